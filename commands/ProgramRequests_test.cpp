/*
 * Pins the exact bytes of the ProgramDB and bootloader requests, then the limits at which encoding
 * is refused. The layout table and the size tests go through encoded(), which runs one encoder on
 * a fresh buffer and hands back what was written. The last test builds its own buffers, because it
 * needs one that is too small and one that is null.
 */
#include "commands/ProgramRequests.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/PeloBuf.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the result code and returns the written bytes, so a refused request can be compared with
// an empty vector. The 1024 bytes leave ample room, so a full buffer never decides the outcome
// here.
Bytes encoded(const std::function<int32_t(PeloBuf_s*)>& encode, int32_t expected = 0) {
  PeloBuf buf(1024);
  EXPECT_EQ(encode(&buf.body()), expected);
  return Bytes(buf.data(), buf.data() + buf.size());
}

// In the WriteVerify row, 0x08 is the length: four address bytes, one size byte and two data bytes
// make 7, plus 1 for the command byte. The address 0x80 follows as 80 00 00 00, lowest byte first.
TEST(ProgramRequests, LayoutsOfEveryRequest) {
  const uint8_t data[] = {0xD1, 0xD2};
  const struct {
    const char* name;
    std::function<int32_t(PeloBuf_s*)> encode;
    Bytes bytes;
  } cases[] = {
      {"SetSector",
       [](PeloBuf_s* b) { return encodeProgramDBSetSector(b, 0x1234); },
       {0xA4, 0x05, 0x00, 0x34, 0x12, 0x00, 0x00}},
      {"Erase", [](PeloBuf_s* b) { return encodeProgramDBErase(b); }, {0xA4, 0x01, 0x01}},
      {"WriteVerify",
       [&](PeloBuf_s* b) { return encodeProgramDBWriteVerify(b, 0x80, data, 2); },
       {0xA4, 0x08, 0x02, 0x80, 0x00, 0x00, 0x00, 0x02, 0xD1, 0xD2}},
      {"Finalise",
       [](PeloBuf_s* b) { return encodeProgramDBFinalise(b, 0xAABBCCDD); },
       {0xA4, 0x05, 0x03, 0xDD, 0xCC, 0xBB, 0xAA}},
      {"Read",
       [](PeloBuf_s* b) { return encodeProgramDBRead(b, 0x100, 128); },
       {0xA4, 0x06, 0x04, 0x00, 0x01, 0x00, 0x00, 0x80}},
      {"Connect",
       [](PeloBuf_s* b) { return encodeBootloaderConnect(b, 1); },
       {0xA6, 0x02, 0x00, 0x01}},
      {"FinaliseFlash",
       [](PeloBuf_s* b) { return encodeBootFinaliseFlash(b); },
       {0xA6, 0x01, 0x03}},
      {"ReSync", [](PeloBuf_s* b) { return encodeBootReSync(b); }, {0xA6, 0x01, 0x10}},
      {"EraseFlash",
       [](PeloBuf_s* b) { return encodeBootEraseFlash(b, 0x08004000); },
       {0xA8, 0x05, 0x01, 0x00, 0x40, 0x00, 0x08}},
      {"EraseFlashV2",
       [](PeloBuf_s* b) { return encodeBootEraseFlashV2(b, 0x100, 0x1FF); },
       {0xA8, 0x09, 0x03, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x01, 0x00, 0x00}},
      {"WriteFlash",
       [&](PeloBuf_s* b) { return encodeBootWriteFlash(b, 0x10, data, 2); },
       {0xA8, 0x08, 0x02, 0x10, 0x00, 0x00, 0x00, 0x02, 0xD1, 0xD2}},
      {"ReadFlash",
       [](PeloBuf_s* b) { return encodeBootReadFlash(b, 0x10, 128); },
       {0xA8, 0x06, 0x04, 0x10, 0x00, 0x00, 0x00, 0x80}},
      {"CrcFlash",
       [](PeloBuf_s* b) { return encodeBootCrcFlash(b, 0x10, 0x20); },
       {0xA8, 0x09, 0x05, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00}},
      {"WriteEEPROM",
       [&](PeloBuf_s* b) { return encodeBootWriteEEPROM(b, 0x10, data, 1); },
       {0xA8, 0x07, 0x06, 0x10, 0x00, 0x00, 0x00, 0x01, 0xD1}},
      {"ReadEEPROM",
       [](PeloBuf_s* b) { return encodeBootReadEEPROM(b, 0x10, 4); },
       {0xA8, 0x06, 0x07, 0x10, 0x00, 0x00, 0x00, 0x04}},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.encode), c.bytes) << c.name;
}

TEST(ProgramRequests, OversizedDataIsRefusedBeforeAnythingIsWritten) {
  // 219 is the first block size that fails, since 219 + 5 reaches 224; 218 is the last that fits.
  const Bytes big(219, 0x11);
  EXPECT_EQ(encoded([&](PeloBuf_s* b) { return encodeProgramDBWriteVerify(b, 0, big.data(), 219); },
                    ZVR_REQUEST_TOO_LONG),
            Bytes{});
  // The total is three leading bytes (identifier, length, command), five for address and size, and
  // the block: 226.
  EXPECT_EQ(encoded([&](PeloBuf_s* b) {
              return encodeProgramDBWriteVerify(b, 0, big.data(), 218);
            }).size(),
            3u + 5 + 218);
  for (auto* write : {encodeBootWriteFlash, encodeBootWriteEEPROM}) {
    EXPECT_EQ(
        encoded([&](PeloBuf_s* b) { return write(b, 0, big.data(), 129); }, ZVR_BOOT_DATA_TOO_LONG),
        Bytes{});
    // Index 1 is the length byte: 4 + 1 + 128 of payload, plus 1, gives 134.
    EXPECT_EQ(encoded([&](PeloBuf_s* b) { return write(b, 0, big.data(), 128); })[1], 134);
  }
  for (auto* read : {encodeBootReadFlash, encodeBootReadEEPROM}) {
    EXPECT_EQ(encoded([&](PeloBuf_s* b) { return read(b, 0, 129); }, ZVR_BOOT_DATA_TOO_LONG),
              Bytes{});
  }
}

TEST(ProgramRequests, FullBufferAndMissingData) {
  uint8_t storage[6];
  // Six bytes cannot hold this request, which needs 3 + 5 + 4 = 12.
  PeloBuf_s small{0, sizeof storage, 0, storage};
  const uint8_t data[4] = {};
  EXPECT_EQ(encodeBootWriteFlash(&small, 0, data, 4), ZVR_BUFFER_FULL);
  // Unlike an oversized block, a full buffer is found while writing, so part of the request stays
  // behind. Callers must go by the result, not by the length.
  EXPECT_EQ(small.length, sizeof storage);
  PeloBuf buf(64);
  // A null block with a size above zero is reported as missing data, although the buffer has room.
  EXPECT_EQ(encodeProgramDBWriteVerify(&buf.body(), 0, nullptr, 4), ZVR_TRUNCATED);
  // A null buffer gives the same result as one without room.
  EXPECT_EQ(encodeProgramDBErase(nullptr), ZVR_BUFFER_FULL);
}

}  // namespace
}  // namespace Pelorvane
