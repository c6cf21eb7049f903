// Arbitrary text as the lines of a text CAN log, each read in both line formats, the frames that
// come out fed to the fast-packet assembler in the log's own time. Checks what comes out: a line
// gives a whole CAN frame of at most eight data bytes, and every assembled message is a 0xD0
// message as long as its length field says, within the assembler's storage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "logs/CanLogLine.h"
#include "logs/FastPacketAssembler.h"

namespace {

using Pelorvane::Fuzz::require;

constexpr size_t kStorage = 4096;

void checkFrame(const uint8_t* frame, uint32_t timeMs, uint32_t& lastTime,
                Pelorvane::FastPacketAssembler& assembler) {
  require(frame[0] == Pelorvane::kRuvCanFrame, "not a CAN frame");
  require(frame[1] >= 6 && frame[1] <= 14, "data count out of range");
  // Lines may step back in time; the assembler must cope either way.
  lastTime = timeMs;
  const Pelorvane::CanFrameRecord record =
      Pelorvane::ruvFrameToCanFrame(frame, frame[1] + 2u, timeMs);
  require(record.error == 0, "a parsed line is not a usable frame");
  uint8_t index = 0;  // left alone for a frame without data
  assembler.feed(record, &index);
  require(index < 32, "frame index outside five bits");
  for (std::vector<uint8_t> m = assembler.takeCompleted(); !m.empty();
       m = assembler.takeCompleted()) {
    require(m.size() >= 13 && m[0] == 0xD0, "assembled message is not a 0xD0 message");
    require(static_cast<size_t>(m[1] | m[2] << 8) == m.size(), "assembled message length field");
    require(m.size() <= 13 + 255, "assembled message too long");
  }
  require(assembler.storageUsed() <= kStorage, "storage over its limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pelorvane::FastPacketAssembler assembler(kStorage, 8);
  uint32_t lastTime = 0;
  size_t at = 0;
  while (at < size) {
    const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data + at, '\n', size - at));
    const size_t end = newline ? static_cast<size_t>(newline - data) : size;
    // An exact-size copy of the line, so that a read past its end is caught.
    const std::vector<char> line(data + at, data + end);
    at = end + 1;
    for (auto parse : {Pelorvane::parseRawLogLine, Pelorvane::parseRxTxLogLine}) {
      uint8_t frame[Pelorvane::kRuvCanFrameMax];
      std::memset(frame, 0xEE, sizeof frame);
      uint32_t timeMs = 0;
      const int rc = parse(line.data(), line.size(), frame, sizeof frame, &timeMs);
      if (rc == 0) checkFrame(frame, timeMs, lastTime, assembler);
    }
    // The line's bytes taken as a frame image too: anything but a CAN frame is refused.
    const auto* raw = reinterpret_cast<const uint8_t*>(line.data());
    const Pelorvane::CanFrameRecord record =
        Pelorvane::ruvFrameToCanFrame(raw, line.size(), lastTime += 100);
    if (record.error == 0) {
      assembler.feed(record);
      (void)assembler.takeCompleted();
    }
  }
  return 0;
}
