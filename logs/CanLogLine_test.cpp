/*
 * Runs both log line parsers over tables of good and bad lines and compares the result code, the
 * RUV 0x95 bytes and the time of day. The parsers share one signature, so checkCases takes either
 * as a function pointer. The table runner passes a full 16-byte buffer, so null arguments and
 * short buffers are tested by direct calls instead.
 */
#include "logs/CanLogLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

struct LineCase {
  const char* text;
  int result;
  Bytes frame{};  // expected output when result is 0
  uint32_t time = 0;
};

void checkCases(int (*parse)(const char*, size_t, uint8_t*, size_t, uint32_t*),
                const std::vector<LineCase>& cases) {
  for (const auto& c : cases) {
    uint8_t out[16] = {};
    uint32_t time = 0;
    EXPECT_EQ(parse(c.text, std::strlen(c.text), out, sizeof out, &time), c.result) << c.text;
    // A refused line is checked for its result code alone.
    if (c.result != 0) continue;
    // The parsers return 0 and not a length, so the expected size sets how much is compared; byte
    // 1 (6 plus the data count) covers the length.
    EXPECT_EQ(Bytes(out, out + c.frame.size()), c.frame) << c.text;
    EXPECT_EQ(time, c.time) << c.text;
  }
}

TEST(CanLogLine, RawLines) {
  // 12:34:56.789 is 45296789 ms, or 0x2B32C95; the low 16 bits stand low byte first as 95 2C, and
  // so does the identifier.
  const Bytes full = {0x95, 0x0E, 0x95, 0x2C, 0x23, 0x01, 0xF8, 0x09,
                      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  Bytes transmitted = full;
  // Bit 7 of the top identifier byte marks a transmitted frame: 0x09 | 0x80 = 0x89.
  transmitted[7] = 0x89;
  checkCases(
      parseRawLogLine,
      {
          {"12:34:56.789 R 09F80123 0102030405060708", 0, full, 45296789},
          {"12:34:56.789 T 09F80123 01 02 03 04 05 06 07 08\r\n", 0, transmitted, 45296789},
          {"123456.789 R 09F80123 01 02",
           0,
           {0x95, 0x08, 0x95, 0x2C, 0x23, 0x01, 0xF8, 0x09, 0x01, 0x02},
           45296789},
          {"123456R09F8012301",
           0,
           {0x95, 0x07, 0x80, 0x29, 0x23, 0x01, 0xF8, 0x09, 0x01},
           45296000},
          {"12:34:56.789 R FFF80123",
           0,
           {0x95, 0x06, 0x95, 0x2C, 0x23, 0x01, 0xF8, 0x1F},
           45296789},
          {"12:34:56 R 09F80123 01", ZVR_LOG_LINE_MISMATCH},         // no milliseconds
          {"12:34:56.789 R", ZVR_LOG_LINE_SHORT},                    // under 17 characters
          {"12:34:56.789 R 09F8", ZVR_LOG_LINE_MISMATCH},            // identifier cut short
          {"1a:34:56.789 R 09F80123 01", ZVR_LOG_LINE_MISMATCH},     // bad time digit
          {"12:34:56.789 X 09F80123 01", ZVR_LOG_LINE_MISMATCH},     // bad direction
          {"12:34:56.789 R 09F8012G 01", ZVR_LOG_LINE_MISMATCH},     // non-hex identifier
          {"12:34:56.789 R 09F80123 01 0G", ZVR_LOG_LINE_MISMATCH},  // non-hex data
          {"12:34:56.789 R 09F80123 01 0", ZVR_LOG_LINE_MISMATCH},   // odd digit count
          {"12:34:56.789 R 09F80123 01 02 03 04 05 06 07 08 09", ZVR_POSITION_PAST_END},
          {"12:34:56.789 R 09F80123 01 02 03 04 05 06 07 08 09 0A 0B", ZVR_POSITION_PAST_END},
      });
}

TEST(CanLogLine, RxTxLines) {
  // 123456 is 0x1E240, so the time bytes are 40 E2. In the Tx line the top byte ff is cut to 0x1F
  // and gains the transmit bit, giving 0x9F.
  checkCases(parseRxTxLogLine,
             {
                 {"Rx 123456 09 F8 01 23 01 02 03 04 05 06 07 08",
                  0,
                  {0x95, 0x0E, 0x40, 0xE2, 0x23, 0x01, 0xF8, 0x09, 1, 2, 3, 4, 5, 6, 7, 8},
                  123456},
                 {"Tx 5 ff f8 01 23 01 02 03 04 05 06 07 08 trailing",
                  0,
                  {0x95, 0x0E, 0x05, 0x00, 0x23, 0x01, 0xF8, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8},
                  5},
                 {"Rx 1 09 F8 01 23 01 02 03 04 05 06 07", ZVR_LOG_LINE_MISMATCH},  // eleven pairs
                 {"Rx", ZVR_LOG_LINE_SHORT},
                 {"Rx abc", ZVR_LOG_LINE_MISMATCH},
                 {"Ry 1 09 F8 01 23 01 02 03 04 05 06 07 08", ZVR_LOG_LINE_MISMATCH},
                 {"Rx 12x 09 F8 01 23 01 02 03 04 05 06 07 08", ZVR_LOG_LINE_MISMATCH},
                 {"Rx 1 09 F8 01 23 01 02 03 04 05 06 07 0G", ZVR_LOG_LINE_MISMATCH},
                 {"Rx 1 09  F8 01 23 01 02 03 04 05 06 07 08", ZVR_LOG_LINE_MISMATCH},
             });
}

TEST(CanLogLine, RejectsMissingArgumentsAndSmallOutput) {
  const char* line = "12:34:56.789 R 09F80123 01";
  uint8_t out[16];
  uint32_t time;
  EXPECT_EQ(parseRawLogLine(nullptr, 5, out, 16, &time), ZVR_MISSING_OBJECT);
  EXPECT_EQ(parseRawLogLine(line, std::strlen(line), out, 7, &time), ZVR_POSITION_PAST_END);
  EXPECT_EQ(parseRxTxLogLine(line, std::strlen(line), nullptr, 16, &time), ZVR_MISSING_OBJECT);
  // The text is no Rx or Tx line either, so this also fixes that capacity is checked before the
  // text.
  EXPECT_EQ(parseRxTxLogLine(line, std::strlen(line), out, 15, &time), ZVR_POSITION_PAST_END);
  // Forty digits hold no direction letter, yet the length error is expected, not a mismatch.
  const std::string longLine(40, '1');
  EXPECT_EQ(parseRawLogLine(longLine.c_str(), longLine.size(), out, 16, &time),
            ZVR_POSITION_PAST_END);
}

}  // namespace
}  // namespace Pelorvane
