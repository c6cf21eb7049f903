/*
 * Exercises the NMEA 0183 input from single fields up to the PGNs that come out at the far end.
 * The field tests parse a text and call decodeN183Field directly, while the others register
 * sentence and PGN records on a TestEngine, call start() and feed whole sentences through the
 * input. Stored sentences are checked by reading the NMEA 0183 store back by data type, key and
 * instance, and for positions also by running passN2k() and looking at the sent messages. Stream
 * sentences need no such pass: their message is in t.sent as soon as the feed returns. The
 * fixtures only build up records, and what they add has to be in place before start().
 */
#include "nmea/translate/N183Input.h"

#include <gtest/gtest.h>

#include <string>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/testing/AisSentences.h"
#include "nmea/translate/testing/TestEngine.h"

namespace Pelorvane {
namespace {

using testing::N183FieldOptions;
using testing::TestEngine;

constexpr uint8_t kRx = kSentenceReceive;
// The kFieldChainContinues bit. The depth cases show its effect: with 0x40 | kChain the letter f
// is accepted and converted, without them the same letter is an incorrect unit.
constexpr uint8_t kChain = 0x20;

// Takes the three values that differ in nearly each case as plain arguments and the rest from the
// options. The record is filled by position, so this order has to follow the member order of
// DBSentenceFieldRecord: chain and units stand before the item, not after it.
DBSentenceFieldRecord fieldAt(uint8_t position, uint8_t type, uint8_t item,
                              N183FieldOptions o = {}) {
  return DBSentenceFieldRecord{position, type,       o.chain,    o.units,
                               item,     o.decimals, o.validity, o.flags};
}

// Joins four little-endian bytes. The top byte is widened to unsigned before its shift by 24, so
// that a set high bit does not go through a signed int; the final cast then gives negative values
// such as a western longitude.
int32_t le32(const N2KMsg_s& m, uint32_t at) {
  return static_cast<int32_t>(m.data[at] | m.data[at + 1] << 8 | m.data[at + 2] << 16 |
                              uint32_t{m.data[at + 3]} << 24);
}

// One row of the table below: the return code and the value's status are separate expectations,
// because they do not go together. Month 13 gives kStatusError with code 0, and so does a number
// with too many digits with kStatusOverflow, whereas an unknown units letter sets both.
struct FieldCase {
  const char* name;
  const char* sentence;
  DBSentenceFieldRecord field;
  int64_t mantissa;  // in the repository data type's scale
  uint32_t status;
  int32_t code;
};

// One field of a sentence by its type, units letter and validity, in the store's scale.
TEST(N183FieldDecode, EveryTypeIntoItsDataTypesScale) {
  using enum N183DataType_e;
  // The expected mantissas are worked out by hand. 5130.5 is 51 degrees 30.5 minutes, 51.5083 at
  // exponent -16; 00107.25 has one more decimal and gives 1.12083. 12:34:56.78 is 45296.78 s in
  // steps of 0.1 ms. 123.4 degrees are 2.1537 rad, 10 feet 3.05 m, 2 fathoms 3.66 m, and 20.5 C is
  // 293.65 K. A wind 30 degrees to the left is 330 degrees, 5.7596 rad. The zone's sign is turned
  // round and covers its minutes: -05,30 becomes +330. 15 March 2020 is day 18336 from 1970.
  const FieldCase cases[] = {
      {"latitude north", "$GPRMC,,A,5130.5,N", fieldAt(2, DT0183_Latitude, RD_LatitudeWGS84),
       515083'000000000000, 0, 0},
      {"latitude south", "$GPRMC,,A,5130.5,S", fieldAt(2, DT0183_Latitude, RD_LatitudeWGS84),
       -515083'000000000000, 0, 0},
      {"longitude west", "$GPGLL,,,00107.25,W", fieldAt(2, DT0183_Longitude, RD_LongitudeWGS84),
       -112083'00000000000, 0, 0},
      {"latitude cut short", "$GPGLL,51", fieldAt(0, DT0183_Latitude, RD_LatitudeWGS84), 0,
       kStatusError, kErrNotNumeric},
      {"time of day", "$GPZDA,123456.78", fieldAt(0, DT0183_Time, RD_UTC), 452967800, 0, 0},
      {"time too short", "$GPZDA,1234", fieldAt(0, DT0183_Time, RD_UTC), 0, kStatusError,
       kErrSentenceFormat},
      {"not a number", "$GPGGA,12a", fieldAt(0, DT0183_VariableNumber, RD_GNSSHDOP), 0,
       kStatusError, kErrNotNumeric},
      {"more digits than a mantissa", "$GPGGA,123456789012345678901",
       fieldAt(0, DT0183_VariableNumber, RD_GNSSHDOP), 0, kStatusOverflow, 0},
      {"empty", "$GPGGA,", fieldAt(0, DT0183_VariableNumber, RD_GNSSHDOP), 0, kStatusNotAvailable,
       kErrFieldEmpty},
      {"heading true", "$GPHDT,123.4,T",
       fieldAt(0, DT0183_VariableNumber, RD_HeadingSensor,
               {.chain = 3, .units = 1, .flags = 0x40 | kChain}),
       21537, 0, 0},
      {"heading letter unknown", "$GPHDT,123.4,X",
       fieldAt(0, DT0183_VariableNumber, RD_HeadingSensor,
               {.chain = 3, .units = 1, .flags = 0x40 | kChain}),
       0, kStatusN183UnitsIncorrect, kErrUnitsLetter},
      {"heading letter missing", "$GPHDT,123.4,",
       fieldAt(0, DT0183_VariableNumber, RD_HeadingSensor, {.chain = 3, .units = 1}), 0,
       kStatusN183UnitsMissing, kErrFieldEmpty},
      {"depth in feet", "$SDDBT,10,f",
       fieldAt(0, DT0183_VariableNumber, RD_WaterDepth,
               {.chain = 9, .units = 1, .flags = 0x40 | kChain}),
       305, 0, 0},
      {"depth in fathoms", "$SDDBT,2,F",
       fieldAt(0, DT0183_VariableNumber, RD_WaterDepth,
               {.chain = 9, .units = 1, .flags = 0x40 | kChain}),
       366, 0, 0},
      {"depth in metres", "$SDDBT,10,M",
       fieldAt(0, DT0183_VariableNumber, RD_WaterDepth,
               {.chain = 9, .units = 1, .flags = 0x40 | kChain}),
       1000, 0, 0},
      {"feet without the chain", "$SDDBT,10,f",
       fieldAt(0, DT0183_VariableNumber, RD_WaterDepth, {.chain = 9, .units = 1}), 0,
       kStatusN183UnitsIncorrect, kErrUnitsLetter},
      {"celsius to kelvin", "$IIMTW,20.5,C",
       fieldAt(0, DT0183_VariableNumber, RD_Temperature, {.chain = 7, .units = 1}), 29365, 0, 0},
      {"zone west of UTC", "$GPZDA,,,,,-05,30", fieldAt(4, DT0183_TimeOffset, RD_UTCLocalOffset),
       330, 0, 0},
      {"zone east of UTC", "$GPZDA,,,,,05,30", fieldAt(4, DT0183_TimeOffset, RD_UTCLocalOffset),
       -330, 0, 0},
      {"date ddmmyy", "$GPRMC,150320", fieldAt(0, DT0183_DateDDMMYY, RD_Date), 18336, 0, 0},
      {"month 13", "$GPRMC,151320", fieldAt(0, DT0183_DateDDMMYY, RD_Date), 0, kStatusError, 0},
      {"date in three fields", "$GPZDA,,15,03,2020", fieldAt(1, DT0183_Date, RD_Date), 18336, 0, 0},
      {"cross track to the right", "$GPXTE,1.5,R", fieldAt(0, DT0183_XTE, RD_XTE), -150, 0, 0},
      {"wind angle to the left", "$WIVWR,30,L",
       fieldAt(0, DT0183_AngleLR, RD_WindDirection, {.chain = 1}), 57596, 0, 0},
      {"manual 3D", "$GPGSA,M,3", fieldAt(0, DT0183_GNSSSetMode, RD_GNSSSetMode), 2, 0, 0},
      {"automatic", "$GPGSA,A,3", fieldAt(0, DT0183_GNSSSetMode, RD_GNSSSetMode), 3, 0, 0},
      {"actual 2D", "$GPGSA,A,2", fieldAt(1, DT0183_GNSSOpMode, RD_GNSSOpMode), 1, 0, 0},
      {"invalid by its status", "$GPRMC,,V,5130.5,N",
       fieldAt(2, DT0183_Latitude, RD_LatitudeWGS84, {.validity = 1, .flags = 0x42}),
       515083'000000000000, kStatusInvalid, 0},
      {"empty integrity", "$GPGNS,", fieldAt(0, DT0183_GNSSIntegrity, RD_GNSSIntegrity), 0, 0, 0},
      {"hex digit", "$GPGSA,B", fieldAt(0, DT0183_FixedHex, RD_GNSSQualityMethod), 11, 0, 0},
      {"mode differential", "$GPGLL,D", fieldAt(0, DT0183_PosModeIndicator, RD_XTEPosMode), 1, 0,
       0},
  };
  TestEngine t;
  t.start();
  // All rows share one engine, since no sentence record is registered and nothing is fed: the
  // row's own field record is handed straight to the decoder. The trace names the row when an
  // expectation fails.
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    N183Sentence s;
    const std::string text = c.sentence;
    ASSERT_TRUE(parseN183Sentence(text.c_str(), static_cast<uint32_t>(text.size()), &s));
    ReposValue_s v;
    EXPECT_EQ(decodeN183Field(&t.engine.n183Input, &s, &c.field, &v), c.code);
    EXPECT_EQ(v.status, c.status);
    // Beyond kStatusOutOfRange the mantissa is not part of the expectation, so the 0 in such a row
    // is filler and says nothing about what the decoder leaves there.
    if (c.status <= kStatusOutOfRange) {
      EXPECT_EQ(v.mantissa, c.mantissa);
    }
  }
}

// The letter behind a heading does more than choose a unit: it adds a pair of value set and key to
// the context, here set 1 with key 0 for T and key 1 for M. That key is what keeps true and
// magnetic headings apart in the store.
TEST(N183FieldDecode, AUnitsLetterGivesTheReferenceKey) {
  TestEngine t;
  t.start();
  const DBSentenceFieldRecord heading = fieldAt(0, DT0183_VariableNumber, RD_HeadingSensor,
                                                {.chain = 3, .units = 1, .flags = 0x40 | kChain});
  for (const auto& [text, key] : {std::pair{"$GPHDT,90,T", 0}, std::pair{"$GPHDM,90,M", 1}}) {
    N183Sentence s;
    parseN183Sentence(text, static_cast<uint32_t>(std::strlen(text)), &s);
    // Emptied by hand because decodeN183Field is called without the sentence dispatch around it;
    // each pass then counts just the key of its own letter.
    t.engine.n183Input.keys = N183KeyList{};
    ReposValue_s v;
    decodeN183Field(&t.engine.n183Input, &s, &heading, &v);
    ASSERT_EQ(t.engine.n183Input.keys.count, 1u) << text;
    EXPECT_EQ(t.engine.n183Input.keys.pairs[0].valueSet, 1u);
    EXPECT_EQ(t.engine.n183Input.keys.pairs[0].key, key) << text;
  }
}

// The same sentence and data type fed with T and then M must leave two values. 90 degrees are
// 1.5708 rad under key 0 and 92 degrees 1.6057 rad under key 1; were the key ignored, the second
// heading would replace the first.
TEST(N183Input, HeadingsOfBothReferencesAreStoredApart) {
  TestEngine t;
  t.sentences.sentence("HDT", kRx)
      .field(0, DT0183_VariableNumber, RD_HeadingSensor,
             {.chain = 3, .units = 1, .flags = 0x40 | kChain});
  t.start();
  EXPECT_EQ(t.feed("$GPHDT,90.0,T*0C"), 0);
  EXPECT_EQ(t.feed("$GPHDT,92.0,M*17"), 0);
  EXPECT_EQ(t.read183(RD_HeadingSensor, 0).mantissa, 15708);  // pi/2
  EXPECT_EQ(t.read183(RD_HeadingSensor, 1).mantissa, 16057);
}

// Pins the limit from both sides: 127 characters, checksum and line end included, are still taken,
// 128 are refused with kErrSentenceText.
TEST(N183Input, SentenceLengthLimit) {
  TestEngine t;
  t.sentences.sentence("HDT", kRx)
      .field(0, DT0183_VariableNumber, RD_HeadingSensor,
             {.chain = 3, .units = 1, .flags = 0x40 | kChain});
  t.start();
  // Padded in a field of its own, with its checksum and line end at the end.
  const auto padded = [](std::string text, size_t size) {
    // The 5 leaves room for "*", two checksum digits, CR and LF. For 127 the 14 characters given
    // are followed by 108 of padding, which makes 122, and the 5 complete it. The requested size
    // must be at least the text's length plus 5, as the subtraction is unsigned.
    text.append(size - text.size() - 5, 'x');
    return testing::withChecksum(text) + "\r\n";
  };
  const std::string text = padded("$GPHDT,90.0,T,", 127);
  ASSERT_EQ(text.size(), 127u);
  EXPECT_EQ(t.feed(text), 0);
  EXPECT_EQ(t.read183(RD_HeadingSensor).mantissa, 15708);
  const std::string longer = padded("$GPHDT,45.0,T,", 128);
  EXPECT_EQ(t.feed(longer), kErrSentenceText);
  // The refused sentence carried 45 degrees, which would read 7854; the unchanged 15708 shows that
  // nothing of it reached the store.
  EXPECT_EQ(t.read183(RD_HeadingSensor).mantissa, 15708);
  const N183Text none{0, 0, 0, nullptr};
  EXPECT_EQ(translateN183Input(&t.engine.n183Input, &none), kErrSentenceText);
}

// The fixture of the position tests: RMC into the NMEA 0183 store, out as 129025 and 129029.
struct PositionEngine : TestEngine {
  // Latitude and longitude name field 1, the A or V of the sentence, as their validity field,
  // while time and date have none. That is why a V spoils the position but leaves 129029 something
  // to send. The records are added first and start() comes last.
  PositionEngine() {
    sentences.sentence("RMC", kRx)
        .field(0, DT0183_TimeAndTalkerID, RD_UTC)
        .field(2, DT0183_Latitude, RD_LatitudeWGS84, {.decimals = 4, .validity = 1, .flags = 0x42})
        .field(4, DT0183_Longitude, RD_LongitudeWGS84,
               {.decimals = 4, .validity = 1, .flags = 0x42})
        .field(8, DT0183_DateDDMMYY, RD_Date);
    pgns.linkedPgn(129025, kPgnTransmit | 2, 100).linkedPgn(129029, kPgnTransmit | 3, 1000);
    start();
  }
};

// Follows one position all the way. 30.5 minutes are stored as 51.5083 degrees at exponent -16 and
// leave as 515083000 in steps of 1e-7 degree; 7.5 minutes west are 0.125 degrees, so -1250000. The
// low bits beside kPgnTransmit in the fixture, 2 for 129025, come back as the message's priority.
TEST(N183Input, RmcPositionBecomesAPositionPgn) {
  PositionEngine t;
  EXPECT_EQ(t.feed("$GPRMC,123456.00,A,5130.5,N,00007.5,W,,,150320,,,A*4E"), 0);
  const ReposValue_s lat = t.read183(RD_LatitudeWGS84);
  EXPECT_EQ(lat.mantissa, 515083'000000000000);
  EXPECT_EQ(lat.exponent, -16);
  t.passN2k();
  ASSERT_EQ(t.sent.size(), 2u);
  EXPECT_EQ(t.sent[0].pgn, 129025u);
  EXPECT_EQ(t.sent[0].length, 8u);
  EXPECT_EQ(le32(t.sent[0], 0), 515083000);
  EXPECT_EQ(le32(t.sent[0], 4), -1250000);
  EXPECT_EQ(t.sent[0].source, 253);
  EXPECT_EQ(t.sent[0].priority, 2);
}

TEST(N183Input, InvalidPositionTravelsAsNotAvailable) {
  PositionEngine t;
  t.feed("$GPRMC,123456.00,V,5130.5,N,00007.5,W,,,150320,,,N*56");
  EXPECT_EQ(t.read183(RD_LatitudeWGS84).status, kStatusInvalid);
  t.passN2k();
  // 129025 has nothing usable left and is not sent; 129029 still carries date and time.
  ASSERT_EQ(t.sent.size(), 1u);
  const N2KMsg_s& m = t.sent[0];
  EXPECT_EQ(m.pgn, 129029u);
  EXPECT_EQ(m.data[1] | m.data[2] << 8, 18336);
  // Bytes 7 to 14 hold the latitude as a signed 64-bit number, low byte first. "Not available" is
  // its largest positive value, so the bytes are 0xFF except the last, which is 0x7F.
  for (uint32_t i = 7; i < 15; ++i) EXPECT_EQ(m.data[i], i == 14 ? 0x7F : 0xFF) << i;
}

TEST(N183Input, EngineInstanceFieldSetsTheInstance) {
  TestEngine t;
  // The instance field has item 255, kNoField: it yields no value of its own and only chooses the
  // instance under which the speed behind it is stored. 2400 revolutions in quarters are 9600, and
  // 1800.5 are 7202.
  t.sentences.sentence("RPM", kRx)
      .field(1, DT0183_EngineInstance, 255)
      .field(2, DT0183_VariableNumber, RD_EngineSpeedRPM);
  t.start();
  t.feed("$IIRPM,E,1,2400,,A");
  t.feed("$IIRPM,E,2,1800.5,,A");
  t.feed("$IIRPM,E,x,999,,A");  // an instance that does not decode drops the sentence
  EXPECT_EQ(t.read183(RD_EngineSpeedRPM, 0, 1).mantissa, 9600);  // quarter revolutions
  EXPECT_EQ(t.read183(RD_EngineSpeedRPM, 0, 2).mantissa, 7202);
  // Instance 0 is where the speed of the sentence with "x" would show up if an unreadable instance
  // were taken as the default one.
  EXPECT_NE(t.read183(RD_EngineSpeedRPM, 0, 0).status, kStatusValid);
}

// Text of the field's character count only: a longer slot count from the image is cut to the
// type's slot, never written past it.
TEST(N183Input, TextFieldsKeepToTheirSlot) {
  TestEngine t;
  // For these alphabetic fields the decimals option is the number of characters to take. Field 0
  // gives three and the sub code one more of the same data type, so W72 and A are read back as the
  // four bytes "W72A".
  t.sentences.sentence("DTM", kRx)
      .field(0, DT0183_FixedAlpha, RD_DatumLocalCode, {.decimals = 3})
      .field(1, DT0183_DatumLocalSubCode, RD_DatumLocalCode)
      .field(7, DT0183_FixedAlpha, RD_DatumReferenceCode, {.decimals = 60});
  t.start();
  t.feed("$GPDTM,W72,A,,,,,,W84");
  uint8_t bytes[4];
  uint32_t status;
  reposReadBytes(&t.engine.n183Values, RD_DatumLocalCode, 0, 0, bytes, 4, &status);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "W72A");
  // 60 characters asked of a 4-byte slot: the sentence's text is not that long, so no data.
  reposReadBytes(&t.engine.n183Values, RD_DatumReferenceCode, 0, 0, bytes, 4, &status);
  EXPECT_EQ(status, kStatusNoDataYet);
  // Now the 60 characters asked for are really there, 78 in the whole sentence and so within the
  // text limit, and the first four of them fill the slot.
  t.feed("$GPDTM,W72,A,,,,,," + std::string(60, 'Z'));
  reposReadBytes(&t.engine.n183Values, RD_DatumReferenceCode, 0, 0, bytes, 4, &status);
  EXPECT_EQ(status, kStatusValid);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "ZZZZ");
}

// ---------------------------------------------------------------- groups

struct GsvEngine : TestEngine {
  // GSV repeats a block of four field records, from PRN to SNR, that starts at record 1, behind
  // the satellite count at record 0. RTE and TXT are there as further multi-sentence records, so
  // that groups can compete for the tracker's two slots.
  GsvEngine() {
    sentences.sentence("GSV", kRx | kSentenceMulti)
        .field(2, DT0183_VariableNumber, RD_GNSSNumSVsInView)
        .field(3, DT0183_VariableNumber, RD_GNSS_SatPRN)
        .field(4, DT0183_VariableNumber, RD_GNSS_SatElevation, {.chain = 1})
        .field(5, DT0183_VariableNumber, RD_GNSS_SatAzimuth, {.chain = 1})
        .field(6, DT0183_VariableNumber, RD_GNSS_SatSNR)
        .block(1, 4, 4, RD_GNSSNumSVsInView);
    sentences.sentence("RTE", kRx | kSentenceMulti)
        .field(4, DT0183_WaypointID, RD_WptIDDest)
        .block(0, 1, 4, 0);
    sentences.sentence("TXT", kRx | kSentenceMulti).field(3, DT0183_VariableNumber, RD_WptIDOrigin);
    start();
  }
  // Sentence `number` of a GSV group with four satellites from PRN `first` on.
  std::string gsv(int total, int number, int inView, int first) {
    std::string s = "$GPGSV," + std::to_string(total) + "," + std::to_string(number) + "," +
                    std::to_string(inView);
    // Stops at the number in view, so the last sentence of a group may be short: with 10 in view,
    // sentence 3 lists just two satellites. The text gets no "*", and the input takes such a text
    // without a checksum test.
    for (int i = 0; i < 4 && (number - 1) * 4 + i < inView; ++i) {
      s += "," + std::to_string(first + i) + ",45,180,40";
    }
    return s;
  }
  // Returns -1 for an instance without a usable value, which no PRN in these tests equals, so one
  // comparison covers both "nothing there" and "wrong satellite".
  int64_t livePrn(uint8_t instance) {
    const ReposValue_s v = read183(RD_GNSS_SatPRN, 0, instance);
    return valueIsUsable(&v) ? v.mantissa : -1;
  }
  const DBSentenceRecord* record(const char* formatter) {
    return findSentenceRecord(&engine.sentences, formatter);
  }
};

// The first two sentences leave instance 0 empty, since their arrays wait in the staging bank; the
// third makes all 12 visible together. The later group with PRNs from 21 on breaks off after two
// sentences, and the live arrays must still read 1 to 12.
TEST(N183Groups, ArraysChangeOnlyWhenTheGroupIsComplete) {
  GsvEngine t;
  t.feed(t.gsv(3, 1, 12, 1));
  t.feed(t.gsv(3, 2, 12, 5));
  EXPECT_EQ(t.livePrn(0), -1);
  t.feed(t.gsv(3, 3, 12, 9));
  for (uint8_t i = 0; i < 12; ++i) EXPECT_EQ(t.livePrn(i), i + 1) << int(i);
  EXPECT_EQ(t.read183(RD_GNSSNumSVsInView).mantissa, 12);
  // A group that stops after its second sentence changes nothing.
  t.feed(t.gsv(3, 1, 12, 21));
  t.feed(t.gsv(3, 2, 12, 25));
  for (uint8_t i = 0; i < 12; ++i) EXPECT_EQ(t.livePrn(i), i + 1) << int(i);
  // Status: no GSA list, so tracked satellites with an SNR are 1.
  EXPECT_EQ(t.read183(RD_GNSS_SatPRNStatus, 0, 3).mantissa, 1);
}

// Covers both ways to be out of order: a part without an open group, and a part that skips one. In
// the second case the slot is freed and the satellites already staged never become live.
TEST(N183Groups, SentencesOutOfOrderAreRefused) {
  GsvEngine t;
  N183InputContext& ctx = t.engine.n183Input;
  t.feed(t.gsv(3, 2, 12, 5));  // no group open: -885
  EXPECT_EQ(ctx.groups.slots[0].record, nullptr);
  t.feed(t.gsv(3, 1, 12, 1));
  t.feed(t.gsv(3, 3, 12, 9));  // 2 expected: the group is dropped
  EXPECT_EQ(ctx.groups.slots[0].record, nullptr);
  EXPECT_EQ(t.livePrn(0), -1);
}

// First a GSV and an RTE group alternate and both complete, which leaves both slots free. Then two
// groups are left open and a third kind begins, so one of them has to give way.
TEST(N183Groups, TwoGroupsInterleaveAndAThirdEvictsTheSlotAfterTheLastUsed) {
  GsvEngine t;
  N183GroupTracker& g = t.engine.n183Input.groups;
  t.feed(t.gsv(2, 1, 8, 1));
  t.feed("$GPRTE,2,1,c,R1,1,2");
  t.feed(t.gsv(2, 2, 8, 5));
  t.feed("$GPRTE,2,2,c,R1,3");
  EXPECT_EQ(t.livePrn(7), 8);
  EXPECT_EQ(g.slots[0].record, nullptr);
  EXPECT_EQ(g.slots[1].record, nullptr);

  t.feed(t.gsv(2, 1, 8, 11));     // slot 0
  t.feed("$GPRTE,2,1,c,R1,1");    // slot 1, used last
  t.feed("$GPTXT,2,1,01,hello");  // evicts slot 0, the one after the last used
  EXPECT_EQ(g.slots[0].record, t.record("TXT"));
  EXPECT_EQ(g.slots[1].record, t.record("RTE"));
  t.feed(t.gsv(2, 2, 8, 15));  // its group is gone
  // The late GSV part is refused because its slot now belongs to TXT. PRN 1 is still live from the
  // completed group; 11 would mean that the pushed-out group had been published.
  EXPECT_EQ(t.livePrn(0), 1);
}

// ---------------------------------------------------------------- streams

struct DscEngine : TestEngine {
  // Unlike the other fixtures this one does not call start(): the GST test still has to add its
  // own PGN record, so each test starts the engine itself.
  DscEngine() {
    const uint8_t stream = kRx | kSentenceStream;
    testing::addDscSentences(sentences, kRx);
    sentences.sentence("GST", stream)
        .field(0, DT0183_TimeAndTalkerID, RD_UTC)
        .field(1, DT0183_VariableNumber, RD_GNSSPRES_RMSStdDevRange)
        .field(5, DT0183_VariableNumber, RD_GNSSPRES_StdDevLatitudeError);
    sentences.sentence("HDT", kRx)
        .field(0, DT0183_VariableNumber, RD_HeadingSensor,
               {.chain = 3, .units = 1, .flags = 0x40 | kChain});
    pgns.linkedPgn(129808, kPgnTransmit | 6, 0xFFFF);
  }
};

// The final E announces an expansion, which makes the input hold this sentence. The position text
// 1423108312 reads as quadrant 1 (north, west), 42 degrees 31 minutes and 083 degrees 12 minutes.
// The DSE below carries the same address and eight digits, 4589 for the latitude and 4494 for the
// longitude.
constexpr const char* kDistressWithExpansion =
    "$CDDSC,12,3380400790,12,06,00,1423108312,2019,,,S,E*6A";
constexpr const char* kExpansion = "$CDDSE,1,1,A,3380400790,00,45894494*1B";

// The DSC alone sends nothing; the DSE then releases one message for both. The two-digit symbols
// travel with 100 added, so 12 is 112 and 06 is 106, and the address is packed two digits to a
// byte: 33, 80, 40, 07, 90.
TEST(N183Streams, DscWithExpansionThenDseMakeOneMessage) {
  DscEngine t;
  t.start();
  EXPECT_EQ(t.feed(kDistressWithExpansion), 0);
  EXPECT_TRUE(t.sent.empty());
  EXPECT_EQ(t.feed(kExpansion), 0);
  ASSERT_EQ(t.sent.size(), 1u);
  const N2KMsg_s& m = t.sent[0];
  EXPECT_EQ(m.pgn, 129808u);
  EXPECT_EQ(m.data[0], 112);  // format
  EXPECT_EQ(m.data[1], 112);  // category: distress
  EXPECT_EQ(m.data[2], 33);   // address 3380400790
  EXPECT_EQ(m.data[6], 90);
  EXPECT_EQ(m.data[7], 106);  // nature of distress
  // The DSE came first: its expansion symbol and data lead what follows the fixed part.
  ASSERT_GT(m.length, 80u);
  // The expansion text has two bytes in front: its length, 10, which counts both of them and the 8
  // characters, and 1 for ASCII. It ends at byte 88, which puts the refined latitude at 89 and the
  // longitude at 93.
  EXPECT_EQ(m.data[78], 100);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data + 79), 10),
            std::string("\x0A\x01") + "45894494");
  // The DSC's position behind it, refined by the DSE's enhanced position: 42 31.4589 N.
  EXPECT_EQ(le32(m, 89), 425243150);
  EXPECT_EQ(le32(m, 93), -832074900);  // 083 12.4494 W
  EXPECT_FALSE(sinkIsOpen(&t.engine.events));
}

// A DSC is held for exactly one further sentence. The HDT that comes instead of the DSE is used up
// with it, and only the next HDT is stored.
TEST(N183Streams, DscPairingDropsWhatDoesNotPair) {
  DscEngine t;
  t.start();
  t.feed(kExpansion);  // nothing held
  EXPECT_TRUE(t.sent.empty());
  t.feed(kDistressWithExpansion);
  t.feed("$GPHDT,90.0,T");  // not its DSE: both are lost
  EXPECT_TRUE(t.sent.empty());
  EXPECT_NE(t.read183(RD_HeadingSensor).status, kStatusValid);
  t.feed("$GPHDT,90.0,T");
  EXPECT_EQ(t.read183(RD_HeadingSensor).mantissa, 15708);
  // A DSC without an expansion goes at once.
  t.feed("$CDDSC,12,3380400790,12,06,00,1423108312,2019,,,S,*2F");
  EXPECT_EQ(t.sent.size(), 1u);
  // A DSC too long to hold is refused.
  std::string tooLong = "$CDDSC,12,3380400790,12,06,00,1423108312,2019,";
  // Filled up to 82 characters, and ",E" makes it 84 and asks for the hold. The hold buffer has
  // kHeldDscSize, 82, bytes, so the sentence is refused although it is far below the general text
  // limit.
  tooLong += std::string(82 - tooLong.size(), '0') + ",E";
  EXPECT_EQ(t.feed(tooLong), kErrSentenceText);
}

// The same sentence is fed to two engines that differ only in the transmit flag of 129547. With it
// the errors of 2.5 m and 1.25 m appear in centimetres, 250 and 125; without it nothing is sent.
TEST(N183Streams, GstNeedsATransmittingRecord) {
  for (const bool transmit : {false, true}) {
    DscEngine t;
    t.pgns.linkedPgn(129547, transmit ? kPgnTransmit | 3 : 0, 0xFFFF);
    t.start();
    t.feed("$GPGST,123456.00,2.5,,,,1.25,,*4F");
    ASSERT_EQ(t.sent.size(), transmit ? 1u : 0u);
    if (!transmit) continue;
    EXPECT_EQ(t.sent[0].pgn, 129547u);
    EXPECT_EQ(t.sent[0].data[1] | t.sent[0].data[2] << 8, 250);
    EXPECT_EQ(t.sent[0].data[9] | t.sent[0].data[10] << 8, 125);
  }
}

// Two conditions are tried one at a time: the right sentence without the option, then the option
// with another first field. Neither sends anything, and only both together give the message.
TEST(N183Streams, ProprietarySentenceNeedsItsOptionAndStedsAndBecomesPgn65535) {
  TestEngine t;
  t.start();
  const std::string sentence = "$PTBQ,STEDS,R,1,2,3,4,5*0D";
  t.feed(sentence);
  EXPECT_TRUE(t.sent.empty());
  t.engine.n183Input.options = kN183OptionProprietary;
  t.feed("$PTBQ,OTHER,R,1,2,3,4,5*1C");
  EXPECT_TRUE(t.sent.empty());
  t.feed(sentence);
  ASSERT_EQ(t.sent.size(), 1u);
  const N2KMsg_s& m = t.sent[0];
  EXPECT_EQ(m.pgn, 65535u);
  EXPECT_EQ(m.length, 8u);
  // Joins the eight bytes from the last to the first, so byte 0 ends up in the lowest bits and a
  // field can be picked by its bit offset: 11 bits at 0, three at 13 and the letter's three at 25.
  const uint64_t bits = [&] {
    uint64_t x = 0;
    for (int i = 7; i >= 0; --i) x = x << 8 | m.data[i];
    return x;
  }();
  EXPECT_EQ(bits & 0x7FF, 591u);
  EXPECT_EQ(bits >> 13 & 7, 4u);
  EXPECT_EQ(bits >> 25 & 7, 1u);  // 'R'
}

}  // namespace
}  // namespace Pelorvane
