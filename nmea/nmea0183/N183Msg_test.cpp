/*
 * Feeds sentence texts to N183Msg and compares the rows, names, field infos and buffers that come
 * out, so it exercises the splitter, the sentence tables and the value formatting together. One
 * table-driven test covers well-formed sentences of many kinds. The others each pin one rule or
 * limit: checksum states, length and field limits, repeated groups, proprietary lookups, copying
 * and texts that do not parse. Expected names are compared literally, so rewording a table entry
 * breaks the matching case here.
 */
#include "nmea/nmea0183/N183Msg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Pelorvane {
namespace {

// The degree sign is the single byte 0xB0, as in Latin-1. Written as UTF-8 it would be two bytes
// and the comparisons would fail.
const std::string kDeg = "\xB0";

// The index counts field infos, not data fields. In the RMC case latitude and longitude each fold
// two data fields into one info, so the speed is data field 6 but info 4.
struct FieldCheck {
  size_t index;
  std::string name;
  std::string value;
};

// infoCount is the number of infos after folding, while the field checks may cover just some of
// them.
struct SentenceCase {
  std::string text;
  std::string name;
  size_t infoCount;
  std::vector<FieldCheck> fields;
};

// Real-world sentences: each must parse into the right rows, field names and value texts.
TEST(N183MsgTest, RealWorldSentencesParseIntoNamedFieldsWithUnits) {
  // The counts show the folding: RMC has 12 data fields and 9 infos because three value and letter
  // pairs merge, and ZDA has 6 and 4 because day, month and year merge. XDR has two blocks of four
  // and GSV three leading fields plus four blocks of four, 19 in all. An empty value reads "-" in
  // most cases here, but the empty deviation pair in HDG reads "(null)". The RMC text also ends in
  // CR LF, which must not disturb its checksum.
  const std::vector<SentenceCase> cases = {
      {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*07\r\n",
       "Recommended Minimum Specific GNSS Data",
       9,
       {{0, "UTC of position fix", "12:35:19"},
        {2, "Latitude, N/S", "48" + kDeg + " 07.038' N"},
        {3, "Longitude, E/W", "011" + kDeg + " 31.000' E"},
        {4, "Speed over ground", "022.4 Knots"},
        {5, "Course over ground, true", "084.4" + kDeg},
        {6, "Date, ddmmyy", "23-03-94"},
        {7, "Magnetic variation, E/W", "003.1" + kDeg + " W"},
        {8, "Mode indicator", "A"}}},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
       "Global Positioning System Fix Data",
       10,
       {{3, "GPS quality indicator", "1"},
        {6, "Antenna altitude above mean sea level", "545.4 Metres"},
        {7, "Geoidal separation", "46.9 Metres"},
        {8, "Age of differential GPS data, seconds", "-"}}},
      {"$GPGLL,4916.45,N,12311.12,W,225444,A,A*5C",
       "Geographic Position Latitude/Longitude",
       5,
       {{0, "Latitude, N/S", "49" + kDeg + " 16.45' N"},
        {1, "Longitude, E/W", "123" + kDeg + " 11.12' W"},
        {2, "UTC of position", "22:54:44"}}},
      {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A*25",
       "Course Over Ground and Ground Speed",
       5,
       {{0, "Course over ground, true", "054.7" + kDeg + " True"},
        {1, "Course over ground, magnetic", "034.4" + kDeg + " Magnetic"},
        {2, "Speed over ground, knots", "005.5 Knots"},
        {3, "Speed over ground, km/h", "010.2 KPH"}}},
      {"$HCHDG,101.1,,,7.1,W*3C",
       "Heading, Deviation & Variation",
       3,
       {{0, "Magnetic sensor heading", "101.1" + kDeg + " Magnetic"},
        {1, "Magnetic deviation, E/W", "(null)"},
        {2, "Magnetic variation, E/W", "7.1" + kDeg + " W"}}},
      {"$HEHDT,274.07,T*19", "Heading, True", 1, {{0, "Heading, true", "274.07" + kDeg + " True"}}},
      {"$WIMWV,214.8,R,0.1,K,A*28",
       "Wind Speed and Angle (Relative/Theoretical)",
       4,
       {{0, "Wind angle", "214.8" + kDeg + " Relative/Apparent"},
        {1, "Wind speed", "0.1"},
        {2, "Wind speed units, K/M/N", "K"}}},
      {"$WIMWD,245.1,T,245.1,M,12.4,N,6.4,M*6F",
       "Wind Direction & Speed",
       4,
       {{0, "Wind direction, true", "245.1" + kDeg + " True"},
        {1, "Wind direction, magnetic", "245.1" + kDeg + " Magnetic"},
        {3, "Wind speed, metres/second", "6.4 Metre/Sec"}}},
      {"$SDDBT,7.8,f,2.4,M,1.3,F*0D",
       "Depth Below Transducer",
       3,
       {{0, "Depth below transducer, feet", "7.8 Feet"},
        {1, "Depth below transducer, metres", "2.4 Metres"},
        {2, "Depth below transducer, fathoms", "1.3 Fathoms"}}},
      {"$SDDPT,2.4,0.5,100*49",
       "Depth",
       3,
       {{0, "Water depth relative to the transducer", "2.4 Metres"},
        {2, "Maximum range scale in use", "100 Metres"}}},
      {"$VWVHW,,T,,M,5.2,N,9.6,K*5C",
       "Water Speed and Heading",
       4,
       {{0, "Heading, true", "-"},
        {2, "Speed through water, knots", "5.2 Knots"},
        {3, "Speed through water, km/h", "9.6 KPH"}}},
      {"$IIXDR,C,19.52,C,TempAir,P,1.02481,B,Barometer*7E",
       "Transducer Measurements",
       8,
       {{0, "Transducer type", "C"},
        {3, "Transducer ID", "TempAir"},
        {4, "Transducer type", "P"},
        {5, "Measurement data", "1.02481"},
        {7, "Transducer ID", "Barometer"}}},
      {"$IIRSA,10.5,A,,V*4D",
       "Rudder Sensor Angle",
       4,
       {{0, "Starboard (or single) rudder sensor", "10.5" + kDeg},
        {2, "Port rudder sensor", "-"},
        {3, "Status", "V"}}},
      {"$TIROT,-3.5,A*10", "Rate Of Turn", 2, {{0, "Rate of turn", "-3.5" + kDeg + "/Minute"}}},
      {"$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74",
       "GNSS Satellites in View",
       19,
       {{2, "Total number of satellites in view", "11"},
        {3, "Satellite ID number", "03"},
        {5, "Azimuth, true", "111" + kDeg},
        {15, "Satellite ID number", "13"},
        {18, "SNR (C/No), dB-Hz", "00"}}},
      {"$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39",
       "GNSS DOP and Active Satellites",
       17,
       {{2, "ID number of satellite used in solution", "04"},
        {13, "ID number of satellite used in solution", "-"},
        {14, "Position dilution of precision", "2.5"},
        {16, "Vertical dilution of precision", "2.1"}}},
      {"$GPZDA,160012.71,11,03,2004,-1,00*7D",
       "Time & Date",
       4,
       {{0, "UTC", "16:00:12.71"},
        {1, "Date, day, month, year", "11-03-2004"},
        {2, "Local zone hours", "-1"},
        {3, "Local zone minutes", "00"}}},
      {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C",
       "AIS VHF Datalink Message",
       6,
       {{2, "Sequential message identifier", "-"},
        {3, "AIS channel", "B"},
        {4, "Encapsulated ITU-R M.1371 radio message", "177KQJ5000G?tO`K>RA1wUbN0TKH"}}},
      {"!AIVDO,1,1,,A,B5NJ;PP005l4ot5Isbl03wsUkP06,0*74",
       "AIS VHF Datalink Own vessel report",
       6,
       {{5, "Number of fill bits", "0"}}},
      {"$GPTXT,01,01,02,ANTSTATUS=OK*3B",
       "Text Transmission",
       4,
       {{3, "Text message", "ANTSTATUS=OK"}}},
      {"$PGRME,15.0,M,45.0,M,25.0,M*1C",
       "Estimated Position Error",
       6,
       {{0, "Estimated horizontal position error", "15.0"}, {5, "Position error units", "M"}}},
  };
  for (const SentenceCase& c : cases) {
    SCOPED_TRACE(c.text);
    const N183Msg msg(1234, c.text);
    EXPECT_TRUE(msg.getParse().valid);
    // checksumOk is also true when there is no checksum at all, so presence has to be checked
    // separately.
    EXPECT_TRUE(msg.getParse().hasChecksum);
    EXPECT_TRUE(msg.getParse().checksumOk);
    EXPECT_EQ(msg.getSentenceName(), c.name);
    // A failed ASSERT leaves the whole test function, so a wrong count also keeps the later
    // sentences from being checked.
    ASSERT_EQ(msg.getFieldInfoCount(), c.infoCount);
    for (const FieldCheck& f : c.fields) {
      SCOPED_TRACE(f.index);
      const N183FieldInfo& info = msg.getFieldInfo(f.index);
      EXPECT_EQ(info.getName(), f.name);
      EXPECT_EQ(info.formatValueWithUnits(), f.value);
    }
  }
}

TEST(N183MsgTest, AddressKeyAndStartCharacter) {
  const N183Msg rmc(0, "$GPRMC,,V,,,,,,,,,,N*53");
  EXPECT_EQ(rmc.getKey(), "GP_RMC");
  EXPECT_EQ(rmc.getTalker(), "GP");
  EXPECT_EQ(rmc.getParse().start, '$');
  // The row is dereferenced without a null check, so this line relies on RMC being in the sentence
  // table.
  EXPECT_EQ(rmc.getSentenceRow()->start, '$');

  const N183Msg vdm(0, "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C");
  EXPECT_EQ(vdm.getParse().start, '!');
  EXPECT_EQ(vdm.getSentenceRow()->start, '!');
  EXPECT_EQ(vdm.getKey(), "AI_VDM");

  const N183Msg grm(0, "$PGRME,15.0,M,45.0,M,25.0,M*1C");
  EXPECT_EQ(grm.getKey(), "P_GRME");
  EXPECT_EQ(grm.getTalker(), "P");
  // For a proprietary sentence the formatter is the address after the "P", here four characters
  // and not the usual three.
  EXPECT_EQ(grm.getFormatter(), "GRME");
  EXPECT_EQ(grm.getSentenceRow(), nullptr);
  ASSERT_NE(grm.getSpecialRow(), nullptr);
  EXPECT_EQ(grm.getManufacturerName(), "GARMIN CORPORATION");
  // Sentences explained by a special row get one info per data field with no folding, so the unit
  // belongs to info 1, the "M" field, and info 0 with the 15.0 has none.
  EXPECT_EQ(grm.getFieldInfo(1).getUnit(), "M");
  EXPECT_EQ(grm.getFieldInfo(0).getUnit(), "-");
}

// The address has five characters and is therefore valid; only the table lookups fail. The data
// field still gets an info, with "-" as its name and the raw text as its value.
TEST(N183MsgTest, UnknownFormatterHasNoRows) {
  const N183Msg msg(0, "$GPXYZ,1*51");
  EXPECT_EQ(msg.getSentenceRow(), nullptr);
  EXPECT_EQ(msg.getSpecialRow(), nullptr);
  EXPECT_EQ(msg.getSentenceName(), "No name available");
  EXPECT_EQ(msg.getKey(), "GP_XYZ");
  ASSERT_EQ(msg.getFieldInfoCount(), 1u);
  EXPECT_EQ(msg.getFieldInfo(0).getName(), "-");
  EXPECT_EQ(msg.getFieldInfo(0).formatValueWithUnits(), "1");
}

// After the "P" the address reads "RMC", which the standard table knows. The proprietary flag must
// keep that lookup from running, and no manufacturer has this mnemonic either.
TEST(N183MsgTest, ProprietaryMnemonicSpellingAFormatterIsNotTheStandardSentence) {
  const N183Msg msg(0, "$PRMC,1,2");
  EXPECT_EQ(msg.getSentenceRow(), nullptr);
  EXPECT_EQ(msg.getSentenceName(), "No name available");
  EXPECT_EQ(msg.getFieldInfo(0).getName(), "-");
}

// The manufacturer is found by the three letters after the "P", so "$PRWIRID" is looked up as
// "RWI" and the rest of the address plays no part. "QQQ" matches nobody and falls through to the
// last default.
TEST(N183MsgTest, KnownManufacturerWithoutSpecialRowIsNamedAfterTheCompany) {
  const struct {
    const char* sentence;
    const char* name;
  } cases[] = {
      {"$PFECX,1", "FURUNO ELECTRIC COMPANY proprietary sentence"},
      {"$PRWIRID,12,01.83,06/09/95,0003,,,", "ROCKWELL INTERNATIONAL proprietary sentence"},
      {"$PSIMSSB,,A,", "SIMRAD, INC. proprietary sentence"},
      {"$PZVRX,1", "PELORVANE proprietary sentence"},
      {"$PQQQX,1", "No name available"},
  };
  for (const auto& c : cases) {
    const N183Msg msg(0, c.sentence);
    // A special row would take precedence over the company name, so its absence is checked first.
    EXPECT_EQ(msg.getSpecialRow(), nullptr) << c.sentence;
    EXPECT_EQ(msg.getSentenceName(), c.name) << c.sentence;
  }
}

TEST(N183MsgTest, SpecialRowWithSubIdNeedsTheMatchingFirstField) {
  EXPECT_EQ(N183Msg(0, "$PAMTC,EN,MWV,1,10").getSentenceName(), "Enable/Disable Sentence");
  EXPECT_EQ(N183Msg(0, "$PUBX,03,1").getSentenceName(), "Satellite Status");
  // The null result also shows that the table has no "UBX" row without a sub-id; such a row would
  // be returned as the fallback for 99.
  EXPECT_EQ(N183Msg(0, "$PUBX,99,1").getSpecialRow(), nullptr);
}

// This is the GGA sentence from the table above with 48 in place of the matching 47. It is flagged
// but still named, because the checksum verdict does not stop the lookup.
TEST(N183MsgTest, BadChecksum) {
  const N183Msg msg(0, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48");
  EXPECT_TRUE(msg.getParse().hasChecksum);
  EXPECT_FALSE(msg.getParse().checksumOk);
  EXPECT_EQ(msg.getSentenceName(), "Global Positioning System Fix Data");
}

TEST(N183MsgTest, MalformedChecksum) {
  // The three texts have a non-hexadecimal digit, one digit and no digits after the star. The star
  // alone makes the checksum count as present, so each must be reported as wrong and not as
  // missing.
  for (const char* text : {"$GPHDT,274.07,T*1G", "$GPHDT,274.07,T*1", "$GPHDT,274.07,T*"}) {
    SCOPED_TRACE(text);
    const N183Msg msg(0, text);
    EXPECT_TRUE(msg.getParse().hasChecksum);
    EXPECT_FALSE(msg.getParse().checksumOk);
  }
}

TEST(N183MsgTest, MissingChecksum) {
  const N183Msg msg(0, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n");
  EXPECT_FALSE(msg.getParse().hasChecksum);
  // With no star there is nothing to contradict, so checksumOk stays true. Code that insists on a
  // checksum must read hasChecksum as well.
  EXPECT_TRUE(msg.getParse().checksumOk);
  // The 14 data fields fold into 10 infos through four pairs, and the empty field after the last
  // comma is counted.
  EXPECT_EQ(msg.getFieldInfoCount(), 10u);
}

TEST(N183MsgTest, LowerCaseChecksumDigits) {
  EXPECT_TRUE(N183Msg(0, "$WIMWD,245.1,T,245.1,M,12.4,N,6.4,M*6f").getParse().checksumOk);
}

TEST(N183MsgTest, TextOf399BytesIsKeptAnd400IsRefused) {
  std::string text = "$GPTXT,01,01,02,";
  // The prefix has 16 characters, so 383 letters fill the text up to 399, the longest that is
  // accepted.
  text += std::string(399 - text.size(), 'A');
  const N183Msg kept(0, text);
  EXPECT_EQ(kept.getLength(), 399u);
  EXPECT_EQ(kept.getText(), text);
  EXPECT_EQ(kept.getSentenceName(), "Text Transmission");

  // One more byte gives 400, which fails the strict comparison with kTextSize. The message is left
  // empty, not shortened to 399.
  const N183Msg refused(0, text + "A");
  EXPECT_EQ(refused.getLength(), 0u);
  EXPECT_EQ(refused.getText(), "");
  EXPECT_EQ(refused.getFieldInfoCount(), 0u);
  EXPECT_EQ(refused.getSentenceName(), "No name available");
}

TEST(N183MsgTest, OnlyTheFirst26FieldsAreKept) {
  // The address and 30 numbers make 31 fields. The first 26 are kept, which leaves data fields 0
  // to 24, and the numbers 25 to 29 are dropped.
  std::string text = "$GPXDR";
  for (int i = 0; i < 30; ++i) text += "," + std::to_string(i);
  const N183Msg msg(0, text);
  EXPECT_EQ(msg.getParse().fieldCount, 26u);
  EXPECT_EQ(msg.getFieldInfoCount(), 25u);
  EXPECT_EQ(msg.getDataField(24), "24");
  EXPECT_EQ(msg.getDataField(25), "");
}

// Three leading fields and three blocks of four use up all 15 data fields. The 16th field in the
// second text is no full block, since (16 - 3) / 4 is still 3, so it falls past the definitions
// and gets an info without one. Its number is "16" because numbering starts at 1.
TEST(N183MsgTest, GsvGroupRepeatsByTheBlocksPresent) {
  const N183Msg three(0, "$GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00");
  EXPECT_EQ(three.getFieldInfoCount(), 3u + 3u * 4u);
  const N183Msg extra(0, "$GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00,1");
  ASSERT_EQ(extra.getFieldInfoCount(), 16u);
  EXPECT_EQ(extra.getFieldInfo(15).definition(), nullptr);
  EXPECT_EQ(extra.getFieldInfo(15).getNumberText(), "16");
}

TEST(N183MsgTest, MalformedFieldTexts) {
  // A latitude too short to split into degrees and minutes keeps its raw text, with the error note
  // appended directly and no space between.
  EXPECT_EQ(N183Msg(0, "$GPGLL,51,N,,W").getFieldInfo(0).formatValueWithUnits(), "51format error?");
  // An empty longitude reads "(null)" even though its letter W is present.
  EXPECT_EQ(N183Msg(0, "$GPGLL,51,N,,W").getFieldInfo(1).formatValueWithUnits(), "(null)");
  EXPECT_EQ(N183Msg(0, "$GPXTE,A,A,0.67,L,N,A").getFieldInfo(3).formatValueWithUnits(), "Left");
  // Info 2 shows NM although the field straight after 0.67 is the letter L, which has info 3 to
  // itself. In the VWR case below, the L is folded into the angle instead.
  EXPECT_EQ(N183Msg(0, "$GPXTE,A,A,0.67,L,N,A").getFieldInfo(2).formatValueWithUnits(), "0.67 NM");
  EXPECT_EQ(N183Msg(0, "$IIVWR,30,L,5,N,,M,,K").getFieldInfo(0).formatValueWithUnits(),
            "30" + kDeg + " Left");
}

TEST(N183MsgTest, OutOfRangeFieldInfoIsEmpty) {
  const N183Msg msg(0, "$HEHDT,274.07,T*19");
  // This sentence has a single info, so index 5 yields the shared empty one. Its number "0" sets
  // it apart from real infos, which count from 1.
  const N183FieldInfo& info = msg.getFieldInfo(5);
  EXPECT_EQ(info.getName(), "-");
  EXPECT_EQ(info.formatValueWithUnits(), "-");
  EXPECT_EQ(info.getUnit(), "-");
  EXPECT_EQ(info.getNumberText(), "0");
}

// The text is 20 bytes with its CR LF, which the buffer keeps even though the parse ignores it.
// With the id and length byte that makes 22, so the time stamp is not among the bytes.
TEST(N183MsgTest, RuvBuffer) {
  const std::string text = "$HEHDT,274.07,T*19\r\n";
  const auto buf = N183Msg(77, text).toRuvBuffer();
  // This has to be an ASSERT, because the checks below index into the data and would read past a
  // shorter buffer.
  ASSERT_EQ(buf->size(), text.size() + 2);
  EXPECT_EQ(buf->capacity(), 255u);
  EXPECT_EQ(buf->data()[0], 0x9D);
  EXPECT_EQ(buf->data()[1], text.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf->data()) + 2, text.size()), text);

  // Seven characters plus 244 make 251, one over the limit. The text is left out entirely, leaving
  // the id and a zero length.
  const auto longBuf = N183Msg(0, "$GPTXT," + std::string(244, 'A')).toRuvBuffer();
  ASSERT_EQ(longBuf->size(), 2u);
  EXPECT_EQ(longBuf->data()[1], 0);
}

TEST(N183MsgTest, CopyReparsesIntoItsOwnText) {
  auto original = std::make_unique<N183Msg>(5, "$SDDBT,7.8,f,2.4,M,1.3,F*0D");
  const N183Msg copy(*original);
  // Destroying the original before the checks exposes a copy whose views or back pointers still
  // refer to it; while the original lives, such a copy would look correct.
  original.reset();
  EXPECT_EQ(copy.getTimeStamp(), 5u);
  EXPECT_EQ(copy.getFieldInfo(1).formatValueWithUnits(), "2.4 Metres");
  // The data text leaves out the address and the checksum.
  EXPECT_EQ(copy.getDataText(), "7.8,f,2.4,M,1.3,F");
}

// The mnemonic "ZVR" does have a manufacturer, as "$PZVRX" shows above, so the empty name proves
// that the lookup was skipped and did not merely fail.
TEST(N183MsgTest, BemSentenceIsNotExplained) {
  const N183Msg msg(0, "!PZVRB,1,1,0123");
  EXPECT_TRUE(msg.isBemSentence());
  EXPECT_EQ(msg.getManufacturerName(), "");
  EXPECT_EQ(msg.getSentenceName(), "No name available");
}

TEST(N183MsgTest, TextsThatDoNotParse) {
  // In order: an empty text, no start character, no address, an empty address before data fields,
  // and a four-character address where five are needed.
  for (const char* text : {"", "GPGGA,1", "$", "$,1,2", "$GPGG,1"}) {
    SCOPED_TRACE(text);
    const N183Msg msg(0, text);
    EXPECT_FALSE(msg.getParse().valid);
    EXPECT_EQ(msg.getSentenceRow(), nullptr);
    EXPECT_EQ(msg.getSentenceName(), "No name available");
  }
}

}  // namespace
}  // namespace Pelorvane
