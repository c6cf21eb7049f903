/*
 * Runs the AIS conversion through a whole engine in both directions. For input, a payload is put
 * together bit by bit, armoured, cut into sentences by AisEngine::vdm and fed in; the checks then
 * read PGN bytes with le or look at recorded events. For output, a FrameBuilder record is fed in
 * and bitsOf reads the fields back out of the armoured characters. Each test links its PGN and
 * calls start() before it feeds anything, and the last one also sends its sentences back through a
 * receiving engine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/testing/N2kFrames.h"
#include "nmea/translate/SentenceBuilder.h"
#include "nmea/translate/testing/AisSentences.h"
#include "nmea/translate/testing/EventRecorder.h"
#include "nmea/translate/testing/TestEngine.h"

namespace Pelorvane {
namespace {

using testing::EventRecorder;
using testing::FrameBuilder;
using testing::TestEngine;

using Payload = testing::AisPayload;

// Reads bits back out of armoured characters.
uint64_t bitsOf(const std::string& chars, uint32_t offset, uint32_t width) {
  uint64_t v = 0;
  for (uint32_t i = offset; i < offset + width; ++i) {
    uint32_t c = static_cast<uint8_t>(chars[i / 6]);
    // Armour runs in two stretches: '0' to 'W' stand for 0 to 39 and '`' to 'w' for 40 to 63, so
    // 'W' (87) gives 87 - 48 = 39 and '`' (96) gives 96 - 56 = 40.
    c = c >= 96 ? c - 56 : c - 48;
    v = v << 1 | ((c >> (5 - i % 6)) & 1);
  }
  return v;
}

uint32_t le(const N2KMsg_s& m, uint32_t at, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = bytes; i-- > 0;) v = v << 8 | m.data[at + i];
  return v;
}

// A class A position report.
Payload positionReport(uint32_t heading, uint32_t cog, int32_t latitude, int32_t turn = -128) {
  Payload p;
  // The widths add up to 168 bits, 28 characters without fill bits. The cast turns the default
  // turn of -128 into 0x80, which the range table lists as not available.
  p.put(1, 6).put(0, 2).put(244123456, 30).put(0, 4).put(static_cast<uint8_t>(turn), 8);
  p.put(123, 10).put(1, 1).put(static_cast<uint32_t>(-1234567) & 0xFFFFFFF, 28);
  p.put(static_cast<uint32_t>(latitude) & 0x7FFFFFF, 27).put(cog, 12).put(heading, 9);
  p.put(30, 6).put(0, 2).put(0, 3).put(0, 1).put(0x1234, 19);
  return p;
}

// Static and voyage data: 424 bits, 71 characters with 2 fill bits.
Payload staticVoyage() {
  Payload p;
  p.put(5, 6).put(0, 2).put(244123456, 30).put(0, 2).put(9123456, 30).text("PH1234", 7);
  p.text("TEST SHIP", 20).put(70, 8).put(100, 9).put(20, 9).put(5, 6).put(7, 6).put(1, 4);
  p.put(6, 4).put(15, 5).put(14, 5).put(30, 6).put(55, 8).text("ROTTERDAM", 20).put(0, 1);
  p.put(0, 1);
  return p;
}

// A test engine that knows VDM and VDO in one direction. Field positions count from 0 behind the
// address, so the payload is field 4 here but element 5 of splitFields, which keeps the address as
// element 0.
struct AisEngine : TestEngine {
  explicit AisEngine(uint8_t direction) {
    using enum N183DataType_e;
    const uint8_t flags = direction | kSentenceArmoured | kSentenceMulti | kSentenceSequenceId;
    for (const char* formatter : {"VDM", "VDO"}) {
      sentences.sentence(formatter, flags, 1000, 10, "AI")
          .field(3, DT0183_AISChannel, RD_AIS_TransceiverInfo)
          .field(4, DT0183_Enc_ITURM1371, 255)
          .field(5, DT0183_Enc_FillBits, 255);
    }
  }
  // The sentences of a payload, 60 characters each.
  std::vector<std::string> vdm(const Payload& p, char channel = 'A',
                               const char* formatter = "VDM") {
    uint32_t fill;
    const std::string chars = p.armour(&fill);
    const size_t total = (chars.size() + 59) / 60;
    std::vector<std::string> out;
    for (size_t n = 0; n < total; ++n) {
      const bool last = n + 1 == total;
      // The sequential id is filled in only for a group of several sentences, and the fill bits go
      // on the last one: translateAisSentence drops a group whose earlier part has any. Channel 0
      // leaves its field empty.
      out.push_back(
          testing::withChecksum(std::string("!AI") + formatter + "," + std::to_string(total) + "," +
                                std::to_string(n + 1) + "," + (total > 1 ? "7" : "") + "," +
                                (channel != 0 ? std::string(1, channel) : "") + "," +
                                chars.substr(n * 60, 60) + "," + std::to_string(last ? fill : 0)));
    }
    return out;
  }
};

TEST(AisInput, TwoSentenceStaticDataBecomesOnePgnAfterTheSecond) {
  AisEngine t(kSentenceReceive);
  t.pgns.linkedPgn(129794, kPgnTransmit | 6, 0xFFFF);
  t.start();
  const std::vector<std::string> sentences = t.vdm(staticVoyage());
  ASSERT_EQ(sentences.size(), 2u);
  t.feed(sentences[0]);
  EXPECT_TRUE(t.sent.empty());
  t.feed(sentences[1]);
  ASSERT_EQ(t.sent.size(), 1u);
  const N2KMsg_s& m = t.sent[0];
  EXPECT_EQ(m.pgn, 129794u);
  EXPECT_EQ(m.data[0] & 0x3F, 5);
  EXPECT_EQ(le(m, 1, 4), 244123456u);
  EXPECT_EQ(le(m, 5, 4), 9123456u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data + 9), 7), "PH1234@");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data + 16), 9), "TEST SHIP");
  EXPECT_EQ(m.data[36], 70);
  EXPECT_EQ(le(m, 37, 2), 1200u);       // length 100 + 20 m, in decimetres
  EXPECT_EQ(le(m, 39, 2), 120u);        // beam 5 + 7 m
  EXPECT_EQ(le(m, 41, 2), 70u);         // from starboard
  EXPECT_EQ(le(m, 43, 2), 1000u);       // from the bow
  EXPECT_EQ(le(m, 45, 2), 16967u);      // 15 June of 2016: no date known yet
  EXPECT_EQ(le(m, 47, 4), 522000000u);  // 14:30
  EXPECT_EQ(le(m, 51, 2), 550u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data + 53), 9), "ROTTERDAM");
  EXPECT_EQ(m.data[74] & 0x1F, 0);  // channel A, not own ship
}

TEST(AisInput, ChannelGivesTheTransceiver) {
  struct Case {
    const char* formatter;
    char channel;
    uint32_t transceiver;
  };
  // Own-ship sentences (VDO) use a second set of numbers: 2 for channel A, 3 for B and 4 when the
  // channel field is empty, against 0 and 1 for VDM.
  for (const Case& c :
       {Case{"VDM", 'A', 0}, Case{"VDM", 'B', 1}, Case{"VDO", 'B', 3}, Case{"VDO", 0, 4}}) {
    AisEngine t(kSentenceReceive);
    t.pgns.linkedPgn(129038, kPgnTransmit | 4, 0xFFFF);
    t.start();
    t.feed(t.vdm(positionReport(90, 900, 3000000), c.channel, c.formatter)[0]);
    ASSERT_EQ(t.sent.size(), 1u) << c.formatter << c.channel;
    // Byte 20 is shared: its low three bits end the 19-bit communication state, and the five above
    // hold the transceiver.
    EXPECT_EQ(t.sent[0].data[20] >> 3, c.transceiver) << c.formatter << c.channel;
  }
}

TEST(AisInput, ValuesOutsideTheirRangeAreNotAvailableOrErrors) {
  AisEngine t(kSentenceReceive);
  t.pgns.linkedPgn(129038, kPgnTransmit | 4, 0xFFFF);
  t.start();
  EventRecorder seen;
  t.engine.events.monitor = seen.handler();
  // Heading 511, course 3600 and latitude 54600000 are the not-available values of their ranges,
  // as is the default turn of -128.
  t.feed(t.vdm(positionReport(511, 3600, 54600000))[0]);
  EXPECT_EQ(seen.find(kEventValue, RD_AIS_HeadingTrue)->value.status, kStatusNotAvailable);
  EXPECT_EQ(seen.find(kEventValue, RD_AIS_COG)->value.status, kStatusNotAvailable);
  EXPECT_EQ(seen.find(kEventValue, RD_AIS_LatitudeWGS84)->value.status, kStatusNotAvailable);
  EXPECT_EQ(seen.find(kEventValue, RD_AIS_RateOfTurn)->value.status, kStatusNotAvailable);
  ASSERT_EQ(t.sent.size(), 1u);
  EXPECT_EQ(le(t.sent[0], 9, 4), 0x7FFFFFFFu);  // latitude
  EXPECT_EQ(le(t.sent[0], 14, 2), 0xFFFFu);     // COG
  EXPECT_EQ(le(t.sent[0], 21, 2), 0xFFFFu);     // heading
  seen.events.clear();
  // 400 is above 359 but is not 511, so it counts as an error rather than as missing.
  t.feed(t.vdm(positionReport(400, 900, 3000000))[0]);
  EXPECT_EQ(seen.find(kEventValue, RD_AIS_HeadingTrue)->value.status, kStatusError);
  const ReposValue_s latitude = seen.find(kEventValue, RD_AIS_LatitudeWGS84)->value;
  EXPECT_EQ(latitude.status, kStatusValid);
  EXPECT_EQ(latitude.mantissa, 50000000);  // 3000000 ten-thousandths of a minute: 5 degrees
}

TEST(AisInput, OversizePayloadIsDropped) {
  AisEngine t(kSentenceReceive);
  t.pgns.linkedPgn(129038, kPgnTransmit | 4, 0xFFFF);
  t.start();
  // Padding to 1200 bits makes 200 characters, hence four sentences. The part that overruns the
  // assembly's buffer loses the group, and parts after it find none to join.
  Payload big = positionReport(90, 900, 3000000);
  while (big.bits.size() < 1200) big.put(0, 6);
  for (const std::string& s : t.vdm(big)) t.feed(s);
  EXPECT_TRUE(t.sent.empty());
  t.feed(t.vdm(positionReport(90, 900, 3000000))[0]);
  EXPECT_EQ(t.sent.size(), 1u);
}

// ---------------------------------------------------------------- NMEA 2000 to sentences

N2KMsg_s positionPgn(uint16_t turn) {
  FrameBuilder f(129038);
  // Longitude and latitude are in 1e-7 degrees: -2.0576117 degrees times 600000 is about -1234567
  // ten-thousandths of a minute, and 0.5 degrees is 300000.
  f.u8(1).u32(244123456).u32(static_cast<uint32_t>(-20576117)).u32(5000000).u8(0x01);
  f.u16(31416).u16(633).le(0x1234, 3).u16(15708).u16(turn).u8(0).u8(0).u8(0xFF);
  return f.record();
}

TEST(AisOutput, PositionPgnBecomesOneVdmOf28Characters) {
  AisEngine t(kSentenceTransmit);
  t.pgns.linkedPgn(129038, kPgnReceive, 0xFFFF);
  t.start();
  EXPECT_EQ(t.feed(positionPgn(6702)), 0);
  ASSERT_EQ(t.sentencesSent.size(), 1u);
  const std::vector<std::string> f = testing::splitFields(t.sentencesSent[0]);
  ASSERT_EQ(f.size(), 7u) << t.sentencesSent[0];
  EXPECT_EQ(f[0], "!AIVDM");
  EXPECT_EQ(f[1], "1");
  EXPECT_EQ(f[2], "1");
  EXPECT_EQ(f[4], "A");
  EXPECT_EQ(f[5].size(), 28u);
  EXPECT_EQ(f[6], "0");
  const std::string& chars = f[5];
  EXPECT_EQ(bitsOf(chars, 0, 6), 1u);
  EXPECT_EQ(bitsOf(chars, 8, 30), 244123456u);
  EXPECT_EQ(bitsOf(chars, 42, 8), 127u);  // 720 degrees a minute
  EXPECT_EQ(bitsOf(chars, 61, 28), static_cast<uint32_t>(-1234567) & 0xFFFFFFF);
  EXPECT_EQ(bitsOf(chars, 50, 10), 123u);     // 6.33 m/s in tenths of a knot
  EXPECT_EQ(bitsOf(chars, 89, 27), 300000u);  // 0.5 degrees in 1/10000 minutes
  EXPECT_EQ(bitsOf(chars, 116, 12), 1800u);   // 180.0 degrees
  EXPECT_EQ(bitsOf(chars, 128, 9), 90u);
}

TEST(AisOutput, RateOfTurnIndexSaturatesAndMarksNotAvailable) {
  struct Case {
    uint16_t raw;  // 1/32000 rad/s
    uint64_t index;
  };
  // The index is 4.733 times the root of the rate in degrees a minute: 3351 / 32000 rad/s is about
  // 360, giving 90, while 10000 is about 1074 and would give 155, so it stays at 127. Negative
  // rates appear in 8-bit two's complement, and raw 0x7FFF, no data, becomes 0x80.
  for (const Case& c : {Case{6702, 127}, Case{10000, 127}, Case{3351, 90},
                        Case{static_cast<uint16_t>(-3351), 0x100 - 90}, Case{0x7FFF, 0x80}}) {
    AisEngine t(kSentenceTransmit);
    t.pgns.linkedPgn(129038, kPgnReceive, 0xFFFF);
    t.start();
    t.feed(positionPgn(c.raw));
    ASSERT_EQ(t.sentencesSent.size(), 1u);
    EXPECT_EQ(bitsOf(testing::splitFields(t.sentencesSent[0])[5], 42, 8), c.index) << c.raw;
  }
}

TEST(AisOutput, StaticDataPgnMakesTwoSentencesTheSecondWithElevenCharacters) {
  AisEngine t(kSentenceTransmit);
  t.pgns.linkedPgn(129794, kPgnReceive, 0xFFFF);
  t.start();
  FrameBuilder f(129794);
  f.u8(5).u32(244123456).u32(9123456).text("PH1234", 7, ' ').text("TEST SHIP", 20, ' ');
  // The PGN gives length, beam, from starboard and from the bow in decimetres; the message wants
  // four distances in metres, so to stern is (1200 - 1000) / 10 = 20 and to port is (120 - 70) /
  // 10 = 5.
  f.u8(70).u16(1200).u16(120).u16(70).u16(1000).u16(16967).u32(522000000).u16(550);
  f.text("ROTTERDAM", 20, ' ').u8(0x04).u8(0);
  t.feed(f.record());
  ASSERT_EQ(t.sentencesSent.size(), 2u);
  const std::vector<std::string> first = testing::splitFields(t.sentencesSent[0]);
  const std::vector<std::string> second = testing::splitFields(t.sentencesSent[1]);
  EXPECT_EQ(first[1], "2");
  EXPECT_EQ(second[2], "2");
  EXPECT_EQ(first[3], second[3]);  // one sequential id
  EXPECT_EQ(first[5].size(), 60u);
  EXPECT_EQ(first[6], "0");
  EXPECT_EQ(second[5].size(), 11u);
  EXPECT_EQ(second[6], "2");
  const std::string chars = first[5] + second[5];
  EXPECT_EQ(bitsOf(chars, 240, 9), 100u);  // to bow: 100 m
  EXPECT_EQ(bitsOf(chars, 249, 9), 20u);   // to stern: length - to bow
  EXPECT_EQ(bitsOf(chars, 258, 6), 5u);    // to port: beam - to starboard
  EXPECT_EQ(bitsOf(chars, 264, 6), 7u);
  // Month in the upper four bits, day in the lower five: 6 << 5 | 15 = 207.
  EXPECT_EQ(bitsOf(chars, 274, 9), 6u << 5 | 15);
  EXPECT_EQ(bitsOf(chars, 283, 11), 14u << 6 | 30);
  EXPECT_EQ(bitsOf(chars, 294, 8), 55u);

  // And back: the sentences give the same message.
  AisEngine back(kSentenceReceive);
  back.pgns.linkedPgn(129794, kPgnTransmit | 6, 0xFFFF);
  back.start();
  for (const std::string& s : t.sentencesSent) back.feed(s);
  ASSERT_EQ(back.sent.size(), 1u);
  // One byte is compared at each offset, the first of a field. The arrival date comes back
  // unchanged because day 16967 lies in 2016, the year taken when no date is tracked.
  for (uint32_t i : {1u, 5u, 36u, 37u, 39u, 41u, 43u, 45u, 47u, 51u}) {
    EXPECT_EQ(back.sent[0].data[i], f.record().data[i]) << i;
  }
}

}  // namespace
}  // namespace Pelorvane
