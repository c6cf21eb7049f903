/*
 * Feeds NMEA 2000 messages to an engine and compares the NMEA 0183 sentences it sends, for
 * distress calls, pseudorange errors and one proprietary message. Each test builds its own engine,
 * passes records to feed and reads the text collected in sentencesSent. The engine for calls and
 * errors fills its tables in its constructor before it starts, while the proprietary test sets its
 * option on an engine already running.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/testing/N2kFrames.h"
#include "nmea/translate/SentenceBuilder.h"
#include "nmea/translate/testing/TestEngine.h"

namespace Pelorvane {
namespace {

using testing::FrameBuilder;
using testing::TestEngine;

constexpr uint8_t kStreamOut = kSentenceTransmit | kSentenceStream;
constexpr uint32_t kNotAvailable32 = 0xFFFFFFFF;
constexpr uint32_t kNoPosition = 0x7FFFFFFF;

// DSC and DSE out of DSC call information, GST out of pseudorange error statistics.
struct CallEngine : TestEngine {
  CallEngine() {
    pgns.linkedPgn(129808, kPgnReceive, 0xFFFF).linkedPgn(129547, kPgnReceive, 0xFFFF);
    testing::addDscSentences(sentences, kSentenceTransmit);
    sentences.sentence("GST", kStreamOut)
        .field(0, DT0183_TimeAndTalkerID, RD_UTC, {.decimals = 2})
        .field(1, DT0183_VariableNumber, RD_GNSSPRES_RMSStdDevRange, {.decimals = 2})
        .field(4, DT0183_VariableNumber, RD_GNSSPRES_OrientationErrorEllipse,
               {.chain = 1, .decimals = 1})
        .field(5, DT0183_VariableNumber, RD_GNSSPRES_StdDevLatitudeError, {.decimals = 2});
    start();
  }
};

// A distress call from 338040079 about the same ship, with its expansions.
N2KMsg_s distressCall(uint8_t second, uint32_t latitude, uint32_t longitude, uint32_t time,
                      const std::vector<std::pair<uint8_t, std::string>>& expansions) {
  FrameBuilder f(129808);
  // The address is five bytes of two decimal digits each: 0x21 0x50 0x28 0x07 0x5A are 33 80 40 07
  // 90, the ship's number followed by a zero.
  f.u8(112).u8(112).hex("21 50 28 07 5A").u8(106).u8(second);
  f.text("", 12, 0xFF).u8(2).u8(1);  // proposed channels; no telephone number
  f.u32(latitude).u32(longitude).u32(time).hex("21 50 28 07 5A").u8(127).u8(0xFD);
  f.text("", 12, 0xFF).u32(kNotAvailable32).u16(0xFFFF).u16(0xFFFF);
  for (const auto& [symbol, data] : expansions) {
    // The length byte counts itself and the encoding byte too, so "1234" goes out with length 6.
    f.u8(symbol).u8(static_cast<uint8_t>(data.size() + 2)).u8(1);
    f.text(data, static_cast<uint32_t>(data.size()));
  }
  return f.record();
}

// Missing position and time become runs of 9 and 8, not empty fields, and symbol 110 gives nature
// of distress 10.
TEST(StreamConverters, DistressWithoutPositionOrTime) {
  CallEngine t;
  EXPECT_EQ(t.feed(distressCall(110, kNoPosition, kNoPosition, kNotAvailable32, {})), 0);
  ASSERT_EQ(t.sentencesSent.size(), 1u);
  EXPECT_EQ(t.sentencesSent[0], "$CDDSC,12,3380400790,12,06,00,9999999999,8888,3380400790,10,S,E");
}

// Latitude 425243150 is 42 degrees 31.4589 minutes: DSC keeps 4231 and the expansion carries the
// 4589. Time 731400000, in 0.1 ms, is 73140 s or 20:19.
TEST(StreamConverters, PositionTimeAndTwoExpansionsMakeDscThenOneDse) {
  CallEngine t;
  t.feed(distressCall(126, 425243150, static_cast<uint32_t>(-832074900), 731400000,
                      {{100, "45894494"}, {101, "1234"}}));
  ASSERT_EQ(t.sentencesSent.size(), 2u);
  // 126 is no nature of distress: it stays the second telecommand.
  EXPECT_EQ(t.sentencesSent[0], "$CDDSC,12,3380400790,12,06,26,1423108312,2019,3380400790,,S,E");
  EXPECT_EQ(t.sentencesSent[1], "$CDDSE,1,1,R,3380400790,00,45894494,01,1234");
}

// The overflow holds back the DSC sentence as well, not just the DSE that would carry the
// expansions.
TEST(StreamConverters, ExpansionBeyondItsBufferSendsNothing) {
  CallEngine t;
  const std::string forty(40, '7');
  t.feed(distressCall(110, kNoPosition, kNoPosition, kNotAvailable32,
                      {{100, forty}, {101, forty}, {102, forty}}));
  EXPECT_TRUE(t.sentencesSent.empty());
  // The stream's failure does not outlive it.
  t.feed(distressCall(110, kNoPosition, kNoPosition, kNotAvailable32, {{100, "1"}}));
  EXPECT_EQ(t.sentencesSent.size(), 2u);
}

// Orientation 7854 is 0.7854 rad and prints as 45 degrees. Fields 2 and 3 have no mapping and stay
// empty.
TEST(StreamConverters, PseudorangeErrorsBecomeGst) {
  CallEngine t;
  // The PGN brings no time of day, so it is stored beforehand: 45296.78 s is 12:34:56.78.
  t.write2k(RD_UTC, 452967800, -4);
  t.feed(FrameBuilder(129547)
             .u8(1)
             .u16(250)
             .u16(0xFFFF)
             .u16(0xFFFF)
             .u16(7854)
             .u16(125)
             .u16(0xFFFF)
             .u16(0xFFFF)
             .record());
  EXPECT_EQ(t.sentencesSent, (std::vector<std::string>{"$GPGST,123456.78,2.5,,,45,1.25"}));
}

TEST(StreamConverters, ProprietaryPgnBecomesPtbq) {
  TestEngine t;
  t.start();
  // Manufacturer 591, industry 4, field 3 zero, field 5 (bit 25) 2, then fields 6-13.
  const uint64_t bits = 591ull | 4ull << 13 | 2ull << 25 | 5ull << 28 | 3ull << 32 | 1ull << 35 |
                        2ull << 40 | 700ull << 43;
  const N2KMsg_s m = FrameBuilder(65535).le(bits, 8).record();
  // This refused feed sends nothing, since the one sentence expected at the end comes from the
  // second feed.
  EXPECT_EQ(t.feed(m), kErrPgnNotTranslated);
  t.engine.n2kInput.options = kN2kOptionProprietary;
  EXPECT_EQ(t.feed(m), 0);
  EXPECT_EQ(t.sentencesSent, (std::vector<std::string>{"$PTBQ,STEDS,Q,5,3,1,2,700"}));
}

}  // namespace
}  // namespace Pelorvane
