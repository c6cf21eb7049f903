/*
 * Checks how stored or decoded NMEA 2000 values become NMEA 0183 text, from number formatting up
 * to the staggered transmit schedule. The first two tests call the formatting and text functions
 * directly. The others describe sentence records on a fresh TestEngine, start it, supply values
 * through write2k or decoded frames, run a transmit pass and compare the collected sentences.
 * Where a sentence must not go out, the code left in the builder's error field shows which rule
 * stopped it.
 */
#include "nmea/translate/SentenceBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/testing/N2kFrames.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/testing/TestEngine.h"

namespace Pelorvane {
namespace sentence_builder_test {

using testing::FrameBuilder;
using testing::TestEngine;

constexpr uint8_t kTx = kSentenceTransmit;
constexpr uint8_t kChain = 0x20;

// Negative decimals give a minimum width, not a limit: 7 at -3 is padded to "007", but 1234 at -2
// keeps its four digits. Ten digits still fit, as 4000000000 shows; a longer number yields length
// 0 and so an empty text.
TEST(SentenceNumbers, DecimalsDropTrailingZerosAndNegativeDecimalsPad) {
  struct Case {
    int64_t mantissa;
    int8_t decimals;
    const char* text;
  };
  const Case cases[] = {
      {1250, 2, "12.5"},     {1200, 2, "12"}, {7, -3, "007"},     {-1250, 2, "-12.5"},
      {5, 2, "0.05"},        {0, 2, "0"},     {1234, -2, "1234"}, {4000000000, 0, "4000000000"},
      {123456789012, 1, ""},  // more than 10 digits
  };
  for (const Case& c : cases) {
    char text[32];
    const uint32_t n = formatNumber(c.mantissa, c.decimals, text, sizeof text);
    EXPECT_EQ(std::string(text, n), c.text) << c.mantissa << " " << int(c.decimals);
  }
}

TEST(SentenceText, PositionsAreWrittenOnceAndTextStopsAt100Characters) {
  N183SentenceText s;
  sentenceTextBegin(&s, 4);
  // Position 23 is refused because 22 is the highest there is; the 4 positions in use play no part
  // in that check.
  EXPECT_EQ(sentenceTextWrite(&s, 23, "x", 1), kErrFieldPosition);
  EXPECT_EQ(s.current, -1);
  EXPECT_EQ(sentenceTextWrite(&s, 2, "ab", 2), 0);
  EXPECT_EQ(sentenceTextWrite(&s, 2, "cd", 2), kErrFieldWritten);
  EXPECT_EQ(s.positions[2].length, 2);
  // Position 2 already holds two characters, so 98 of these 99 fit before the shared limit of 100.
  // The call reports the loss but keeps what fitted. Position 1 is written after position 2 here,
  // since text is stored in the order written.
  const std::string many(99, 'z');
  EXPECT_EQ(sentenceTextWrite(&s, 1, many.data(), 99), kErrSentenceFull);
  EXPECT_EQ(s.length, kSentenceChars);
  EXPECT_EQ(s.positions[1].length, 98);
}

// Two engines report their speed: one pass sends one RPM per engine.
TEST(SentenceOutput, OneRpmPerEngine) {
  TestEngine t;
  t.pgns.linkedPgn(127488, kPgnReceive, 100);
  // Field records count data fields from 0, so leaving out field 0 gives the empty field after the
  // address in the expected text.
  t.sentences.sentence("RPM", kTx, 1000, 10, "ER")
      .field(1, DT0183_EngineInstance, 255)
      .field(2, DT0183_VariableNumber, RD_EngineSpeedRPM, {.decimals = 1});
  t.start();
  // The speed is in quarter revolutions per minute: 9600 / 4 = 2400 here and 7202 / 4 = 1800.5 for
  // the second engine.
  t.feed(FrameBuilder(127488).u8(0).u16(9600).u16(0xFFFF).u8(0x7F).u16(0xFFFF).record());
  t.feed(FrameBuilder(127488).u8(1).u16(7202).u16(0xFFFF).u8(0x7F).u16(0xFFFF).record());
  t.passN183();
  EXPECT_EQ(t.sentencesSent, (std::vector<std::string>{"$ERRPM,,0,2400", "$ERRPM,,1,1800.5"}));
}

TEST(SentenceOutput, HeadingOfEachReferenceWithItsLetter) {
  TestEngine t;
  t.sentences.sentence("HDT", kTx)
      .field(0, DT0183_VariableNumber, RD_HeadingSensor,
             {.chain = 3, .units = 1, .flags = 0x40 | kChain});
  t.start();
  // The values are radians: 1.5708 is 90 degrees and 1.6057 is 92. The two keys, 0 and 1, each
  // give a sentence of their own, and the key picks the letter T or M.
  t.write2k(RD_HeadingSensor, 15708, -4, 0);
  t.write2k(RD_HeadingSensor, 16057, -4, 1);
  t.passN183();
  EXPECT_EQ(t.sentencesSent, (std::vector<std::string>{"$GPHDT,90,T", "$GPHDT,92,M"}));
}

TEST(SentenceOutput, SatellitesSpreadOverAGroupOfSentences) {
  TestEngine t;
  t.sentences.sentence("GSV", kTx | kSentenceMulti)
      .field(2, DT0183_VariableNumber, RD_GNSSNumSVsInView, {.decimals = 0})
      .field(3, DT0183_VariableNumber, RD_GNSS_SatPRN, {.decimals = -2})
      .field(4, DT0183_VariableNumber, RD_GNSS_SatElevation, {.chain = 1, .decimals = 0})
      .field(5, DT0183_VariableNumber, RD_GNSS_SatAzimuth, {.chain = 1, .decimals = -3})
      .field(6, DT0183_VariableNumber, RD_GNSS_SatSNR, {.decimals = 0})
      .block(1, 4, 4, RD_GNSSNumSVsInView);
  t.start();
  t.write2k(RD_GNSSNumSVsInView, 14);
  for (uint8_t i = 0; i < 14; ++i) {
    t.write2k(RD_GNSS_SatPRN, i + 1, 0, 0, i);
    t.write2k(RD_GNSS_SatElevation, 7854, -4, 0, i);  // 45 degrees
    t.write2k(RD_GNSS_SatAzimuth, 31416, -4, 0, i);   // 180 degrees
    t.write2k(RD_GNSS_SatSNR, 4000, -2, 0, i);
  }
  t.passN183();
  ASSERT_EQ(t.sentencesSent.size(), 4u);
  EXPECT_EQ(t.sentencesSent[0],
            "$GPGSV,4,1,14,01,45,180,40,02,45,180,40,03,45,180,40,04,45,180,40");
  for (uint32_t n = 0; n < 4; ++n) {
    const std::vector<std::string> f = testing::splitFields(t.sentencesSent[n]);
    EXPECT_EQ(f[1], "4");
    EXPECT_EQ(f[2], std::to_string(n + 1));
    // Fourteen satellites at four a sentence need four sentences, the last holding two. A full one
    // splits into 4 + 4 x 4 = 20 parts, the last into 4 + 2 x 4 = 12, so unused blocks leave no
    // trailing commas.
    EXPECT_EQ(f.size(), n < 3 ? 20u : 12u) << t.sentencesSent[n];
  }
  EXPECT_EQ(t.sentencesSent[3], "$GPGSV,4,4,14,13,45,180,40,14,45,180,40");
}

TEST(SentenceOutput, BearingSentenceFollowsTheCalculationType) {
  // Only the calculation type differs between the two runs: with 0 the BWC goes out, with 1 it is
  // stopped by a format error.
  for (const int64_t calculation : {0, 1}) {
    TestEngine t;
    t.sentences.sentence("BWC", kTx).field(0, DT0183_TimeAndTalkerID, RD_UTC, {.decimals = 0});
    t.start();
    t.write2k(RD_UTC, 452960000, -4);
    t.write2k(RD_CalculationType, calculation);
    t.passN183();
    EXPECT_EQ(t.sentencesSent.size(), calculation == 0 ? 1u : 0u) << calculation;
    if (calculation == 1) {
      EXPECT_EQ(t.engine.sentenceBuilder.error, kErrSentenceFormat);
    }
  }
}

TEST(SentenceOutput, UnusablePositionLeavesItsFieldsEmptyAndTheStatusV) {
  TestEngine t;
  t.sentences.sentence("RMC", kTx)
      .field(0, DT0183_TimeAndTalkerID, RD_UTC, {.decimals = 2})
      .field(2, DT0183_Latitude, RD_LatitudeWGS84, {.decimals = 4, .validity = 1, .flags = 0x42})
      .field(4, DT0183_Longitude, RD_LongitudeWGS84, {.decimals = 4, .validity = 1, .flags = 0x42});
  t.start();
  t.write2k(RD_UTC, 452967800, -4);
  // No position has been stored yet. Status V and four empty fields are expected, while the time,
  // 45296.78 seconds or 12:34:56.78, is still sent.
  t.passN183();
  // -51.5083 degrees is 51 degrees 30.498 minutes south, and 0.125 degrees is 7.5 minutes east,
  // padded to three degree digits.
  t.write2k(RD_LatitudeWGS84, -515083, -4);
  t.write2k(RD_LongitudeWGS84, 1250, -4);
  t.passN183();
  EXPECT_EQ(t.sentencesSent,
            (std::vector<std::string>{"$GPRMC,123456.78,V,,,,",
                                      "$GPRMC,123456.78,A,5130.4980,S,00007.5000,E"}));
}

TEST(SentenceOutput, TextBeyond100CharactersStopsTheSentence) {
  TestEngine t;
  t.sentences.sentence("ZZZ", kTx);
  for (uint8_t p = 0; p < 11; ++p) {
    t.sentences.field(p, DT0183_VariableNumber, RD_DistanceTotal, {.decimals = 0});
  }
  t.start();
  // Eleven fields of ten digits make 110 characters, over the limit of 100 even without the
  // address. Nothing is sent, not even a shortened sentence.
  t.write2k(RD_DistanceTotal, 4000000000);
  t.passN183();
  EXPECT_TRUE(t.sentencesSent.empty());
  EXPECT_EQ(t.engine.sentenceBuilder.error, kErrSentenceFull);
}

TEST(SentenceOutput, FirstPassIsStaggeredByTenMillisecondsARecord) {
  TestEngine t;
  t.sentences.sentence("DPT", kTx).field(0, DT0183_VariableNumber, RD_WaterDepth);
  t.sentences.sentence("HDT", kTx)
      .field(0, DT0183_VariableNumber, RD_HeadingSensor,
             {.chain = 3, .units = 1, .flags = 0x40 | kChain});
  t.sentences.sentence("MTW", kTx)
      .field(0, DT0183_VariableNumber, RD_Temperature, {.chain = 7, .units = 1});
  t.start();
  t.write2k(RD_WaterDepth, 1000, -2);
  t.write2k(RD_HeadingSensor, 15708, -4, 0);
  t.write2k(RD_Temperature, 29365, -2, 0);
  auto pass = [&] {
    while (!n183TransmitStep(&t.engine.n183Controller)) {
    }
  };
  const std::vector<std::string> all{"$GPDPT,10", "$GPHDT,90,T", "$GPMTW,20.5,C"};
  // Each round advances 9 ms and then 1 ms, so the pass at 9 ms proves that the next record is not
  // sent early. The rounds start at 0, 10 and 20 ms, and each adds one sentence.
  for (uint32_t due = 0; due < 3; ++due) {
    pass();
    EXPECT_EQ(t.sentencesSent, std::vector<std::string>(all.begin(), all.begin() + due + 1));
    t.time.advance(9);
    pass();
    EXPECT_EQ(t.sentencesSent.size(), due + 1);
    t.time.advance(1);
  }
  // The loop ends at 30 ms, so this reaches 1000 ms. Only record 0 is due then; the others went at
  // 10 and 20 ms, which leaves a total of four sentences.
  t.time.advance(1000 - 30);  // record 0 is due again 1000 ms after it went
  pass();
  EXPECT_EQ(t.sentencesSent.size(), 4u);
}

}  // namespace
}  // namespace Pelorvane
