// Arbitrary text as NMEA 0183 lines that may carry NMEA 2000 ($PCDIN whole messages, $MXPGN
// frames of fast-packet messages), reassembled in order as a log reader does. Checks what comes
// out: no message holds more than it can, and every field text of it can be read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "nmea/nmea0183/N183MsgData.h"
#include "nmea/nmea0183/WrappedN2k.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace {

using Pelorvane::Fuzz::require;

// A message object holds at most the 224 data bytes of its record.
void readWhole(const Pelorvane::N2KMsg& message) {
  require(message.getLength() <= Pelorvane::kN2kMaxData, "message length out of range");
  (void)message.getKey();
  (void)message.getLineText(true);
  for (uint32_t row = 0; row < message.getFieldCount(); ++row) {
    for (uint32_t column = 0; column < message.getColumnCount(); ++column) {
      (void)message.getCell(row, message.getColumnName(column));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pelorvane::WrappedFastPacketTable slots{};
  uint32_t timeMs = 0;
  size_t at = 0;
  while (at < size) {
    const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data + at, '\n', size - at));
    const size_t end = newline ? static_cast<size_t>(newline - data) : size;
    const std::vector<char> line(data + at, data + end);  // exact size: over-reads are caught
    at = end + 1;
    // A line beginning with a digit moves the clock that far (hundreds of ms), so that slots
    // time out as in a real log.
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      timeMs += static_cast<uint32_t>(line[0] - '0') * 100;
      continue;
    }
    Pelorvane::N183MsgData parse;
    if (!parse.parse(std::string_view(line.data(), line.size()))) continue;
    Pelorvane::WrappedN2k record;
    if (parse.decodeWrappedN2k(record)) {
      require(record.length >= 1 && record.length <= sizeof record.data, "record length");
      if (const auto whole = Pelorvane::makeWrappedN2kMsg(record, timeMs)) readWhole(*whole);
    }
    if (const auto message = Pelorvane::reassembleWrappedFastPacket(slots, parse, timeMs)) {
      readWhole(*message);
    }
    for (const auto& slot : slots) {
      require(!slot.active || (slot.received < slot.total && slot.total <= 223), "slot state");
    }
  }
  return 0;
}
