/*
 * Compares the display texts with exact strings, down to the degree byte and the number of
 * decimals. Some cases build a message with FrameBuilder, let N2KMsg decode it and read one field
 * through field(); others pass a ReposValue_s or raw bytes straight to the text functions. The
 * expected numbers rely on the default settings, except for the position style and temperature
 * unit, which settingsWith replaces in a copy.
 */
#include "nmea/nmea2000/N2kFieldText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/nmea2000/testing/N2kFrames.h"

namespace Pelorvane {
namespace {

using testing::FrameBuilder;

// Changes a copy, so one test cannot alter the settings another one sees; speed, distance and the
// rest keep their defaults.
FieldFormatSettings settingsWith(uint8_t latLonStyle, uint8_t temperatureUnit = 0) {
  FieldFormatSettings s = getFieldFormatSettings();
  s.latLonStyle = latLonStyle;
  s.temperatureUnit = temperatureUnit;
  return s;
}

// getField itself does not decode; the count does.
const N2KFieldInfo& field(const N2KMsg& m, uint32_t n) {
  m.getFieldCount();
  const N2KFieldInfo* f = m.getField(n);
  // A wrong index throws, which fails one test instead of dereferencing null and ending the whole
  // run.
  if (f == nullptr) throw std::out_of_range("no such field");
  return *f;
}

std::string converted(const N2KFieldInfo& f, const FieldFormatSettings& s) {
  std::string out;
  f.appendValueText(out, true, s);
  return out;
}

TEST(FieldTexts, LatitudeInThreeStylesAndUnconverted) {
  // 515000000 is 51.5 degrees in steps of 1e-7. The cast keeps the two's complement bits of the
  // negative longitude, -0.12525 degrees.
  N2KMsg m = FrameBuilder(129025).u32(515000000).u32(static_cast<uint32_t>(-1252500)).build();
  ASSERT_EQ(m.getFieldCount(), 2u);
  const N2KFieldInfo& lat = field(m, 0);
  EXPECT_EQ(converted(lat, settingsWith(1)), "51\xB0 30.000000' N");
  EXPECT_EQ(converted(lat, settingsWith(2)), "51\xB0 30' 00.000000\" N");
  EXPECT_EQ(converted(lat, settingsWith(0)), "51.5000000\xB0");
  // 51.5 * 71 / 4068 is 0.8988446, with the seven decimals of the raw value kept.
  EXPECT_EQ(lat.getValueText(false), "0.8988446");
  EXPECT_EQ(lat.getUnitsText(false), "Radian");
  EXPECT_EQ(lat.getUnitsText(true, settingsWith(2)), "DMS");
  EXPECT_EQ(lat.getUnitsText(true, settingsWith(1)), "Deg Min");
  // 0.12525 degrees times 60 is 7.515 minutes; the minus sign becomes the W.
  EXPECT_EQ(converted(field(m, 1), settingsWith(1)), "00\xB0 07.515000' W");
}

TEST(FieldTexts, TemperatureSpeedAndAngleConversions) {
  // 293.15 K, then -10.00 C (263.15 K) which must read 14.00 F exactly.
  N2KMsg warm = FrameBuilder(130312).hex("01 01 00").u16(29315).u16(26315).build();
  EXPECT_EQ(converted(field(warm, 3), settingsWith(1, 0)), "20.00");
  EXPECT_EQ(field(warm, 3).getUnitsText(true, settingsWith(1, 0)), "\xB0 C");
  // 20.00 * 9 / 5 + 32 is 68.00.
  EXPECT_EQ(converted(field(warm, 3), settingsWith(1, 1)), "68.00");
  EXPECT_EQ(field(warm, 3).getUnitsText(true, settingsWith(1, 1)), "\xB0 F");
  EXPECT_EQ(converted(field(warm, 4), settingsWith(1, 1)), "14.00");
  // Kelvin skips the conversion and keeps the value's own two decimals.
  EXPECT_EQ(converted(field(warm, 3), settingsWith(1, 2)), "293.15");

  N2KMsg cog = FrameBuilder(129026).hex("01 FC").u16(15708).u16(100).build();
  // 100 is 1.00 m/s; times 900/463 that is about 1.9438 knots.
  EXPECT_EQ(field(cog, 4).getValueText(true), "1.94");
  EXPECT_EQ(field(cog, 4).getUnitsText(true), "Knots");
  // 1.5708 * 4068 / 71 is about 90.0002, shown with three decimals.
  EXPECT_EQ(field(cog, 3).getValueText(true), "90.000");
  EXPECT_EQ(field(cog, 3).getValueText(false), "1.5708");

  N2KMsg depth = FrameBuilder(128267).hex("01").u32(18520).build();
  // 18520 is 185.20 m, or 0.1852 km, and divided by 1.852 that is 0.1.
  EXPECT_EQ(field(depth, 1).getValueText(true), "0.100");
  EXPECT_EQ(field(depth, 1).getUnitsText(true), "NM");
}

TEST(FieldTexts, StatusNamesAndEnumerations) {
  ReposValue_s v{1, 0, 1, kStatusNotAvailable};
  EXPECT_EQ(valueText(&v, 255), "Data not available");
  // The status says valid here; the zero multiplier alone makes the value unusable.
  v = ReposValue_s{1, 0, 0, kStatusValid};
  EXPECT_EQ(valueText(&v, 255), "Multipler set to zero");
  // 14 is the last index of the name table, so 15 is the first number outside it.
  EXPECT_STREQ(fieldStatusName(15), "Unknown field status!!");
  EXPECT_STREQ(fieldStatusName(14), "Access to the status flag was invalid");

  // A two-bit generic status pair: the value, then its name.
  N2KMsg dsc = FrameBuilder(129808)
                   .hex("70 64 0C22384E5A 00 00")
                   .text("", 6)
                   .text("", 6)
                   .hex("03 01 00 00000000 00000000 FFFFFFFF 0000000000 FF FD")
                   .build();
  ReposValue_s one{1, 0, 1, kStatusValid};
  EXPECT_EQ(formattedValueText(&one, getDictionaryEntry(2), false, false),
            "1 (Yes,On,Enabled,Set,'1')");
  EXPECT_EQ(field(dsc, 1).getValueText(false), "100 (Category: Routine / NoD: Fire, Explosion)");
  // The address bytes 0C 22 38 4E 5A are 12, 34, 56, 78 and 90 in decimal.
  EXPECT_EQ(field(dsc, 2).getValueText(false), "1234567890");
  EXPECT_EQ(formattedValueText(&one, nullptr, false, false), "Null LibN2KDD_s");
}

TEST(FieldTexts, NumbersBitsDatesAndTimes) {
  ReposValue_s v{5, -3, 1, kStatusValid};
  EXPECT_EQ(valueText(&v, 255), "0.005");
  v = ReposValue_s{-12345, -2, 1, kStatusValid};
  EXPECT_EQ(valueText(&v, 255), "-123.45");
  // -123.45 lies halfway between two results and rounds away from zero.
  EXPECT_EQ(valueText(&v, 1), "-123.5");
  v = ReposValue_s{12, 2, 1, kStatusValid};
  EXPECT_EQ(valueText(&v, 255), "1200");
  v = ReposValue_s{3001, 0, -4, kStatusValid};
  // 3001 / 4 is 750.25; the division by a negative multiplier drops the rest.
  EXPECT_EQ(valueText(&v, 255), "750");
  v = ReposValue_s{INT64_MIN, -6, 1, kStatusValid};
  // The magnitude, 2 to the power 63, does not fit a signed 64-bit number, so this fails if the
  // negation is done signed.
  EXPECT_EQ(valueText(&v, 255), "-9223372036854.775808");
  v = ReposValue_s{-4, -3, 1, kStatusValid};
  // Rounds to zero but keeps its sign, while -0.005 below is a half and rounds to -0.01.
  EXPECT_EQ(valueText(&v, 2), "-0.00");
  v = ReposValue_s{-5, -3, 1, kStatusValid};
  EXPECT_EQ(valueText(&v, 2), "-0.01");
  EXPECT_EQ(bitsText(5, 8, true), "00000101");
  EXPECT_EQ(bitsText(5, 8, false), "101");
  EXPECT_EQ(bitsText(0, 8, false), "0");
  // With no bits to print the text is still "0", even when leading zeros are asked for.
  EXPECT_EQ(bitsText(0xFF, 0, true), "0");
  v = ReposValue_s{11016, 0, 1, kStatusValid};
  // 10957 days after 1 January 1970 is 1 January 2000, and 59 more reach the leap day.
  EXPECT_EQ(dateText(&v), "29/02/2000");
  v = ReposValue_s{453001230, -4, 1, kStatusValid};
  // 45300.123 seconds are 12 hours, 35 minutes and 0.123 seconds.
  EXPECT_EQ(timeText(&v), "12:35:00.123");
  v.status = kStatusNotAvailable;
  EXPECT_EQ(timeText(&v), "00:00:00(Invalid)");
}

TEST(FieldTexts, StringsAndDscAddresses) {
  const uint8_t address[5] = {12, 34, 56, 78, 90};
  EXPECT_EQ(dscAddressText(address, 5), "1234567890");
  EXPECT_EQ(dscAddressText(address, 4), "Error - DSC Message address not 5 bytes");
  // Zero padding ends a fixed text rather than landing in the display string.
  const uint8_t padded[6] = {'K', 'D', 0, 0, 'X', 0};
  EXPECT_EQ(fixedStringText(padded, 6), "KD");
  const uint8_t high[3] = {'A', 0xB0, 'B'};
  // 0xB0 is above 127, so it ends the text and the B behind it is not reached.
  EXPECT_EQ(fixedStringText(high, 3), "A");
  std::string record = "x";
  const uint8_t blanks[5] = {'A', 'B', ' ', ' ', ' '};
  appendFixedFieldText(record, blanks, 5);
  // The "x" must survive, as the append form adds to what is there.
  EXPECT_EQ(record, "xAB");
  const uint8_t formatter[4] = {0, 'T', 'D', 'H'};
  EXPECT_EQ(formatterCodeText(formatter), "HDT");
  EXPECT_EQ(formatterCodeText(nullptr), "");
}

TEST(FieldTexts, VariableStringsByEncodingThenLength) {
  // count stands apart from the vector's size so that a row can offer fewer bytes than it holds,
  // as with the length of 4 in a count of 3.
  const struct {
    std::vector<uint8_t> bytes;
    uint32_t count;
    const char* text;
  } cases[] = {
      {{4, 1, 'A', 'B'}, 4, "AB"},
      {{4, 1, 'A', 'B', 'C'}, 5, "AB"},
      {{1, 1}, 2, ""},
      {{4, 1, 'A', 'B'}, 3, "Buffer size gievn is too small [Size=3, Expected 4]"},
      {{5}, 1, "Buffer size gievn is too small [Size=1, Expected 5]"},
      {{}, 0, "Buffer size gievn is too small [Size=0, Expected 2]"},
      // An encoding other than 1 is named before the length is looked at.
      {{4, 0, 'A', 'B'}, 4, "Not a valid string type [Code=0]"},
      {{20, 2, 'A'}, 3, "Not a valid string type [Code=2]"},
      {{0, 255}, 2, "Not a valid string type [Code=255]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(variableStringText(c.bytes.data(), c.count), c.text) << c.text;
  }
}

TEST(FieldTexts, UnalignedStringFieldThrows) {
  N2KMsg m = FrameBuilder(126996).u16(1).u16(1).text("KDF-1", 32).build();
  // The string starts after two 16-bit fields, at bit 32, so 33 puts it one bit off a byte
  // boundary.
  N2KFieldInfo shifted(&m, 3, 33, field(m, 2).getFieldRef());
  EXPECT_THROW(shifted.getValueText(false), std::runtime_error);
  EXPECT_EQ(field(m, 0).renderValue(), "1");
  EXPECT_EQ(field(m, 2).renderValue(), "ch8n - add renderer");
}

TEST(MessageTexts, ColumnFormatsAndVariantColours) {
  EXPECT_EQ(n2kAddressText(7, false), "  7");
  EXPECT_EQ(n2kAddressText(7, true), "0x07");
  EXPECT_EQ(n2kPgnText(59904, false), " 59904");
  EXPECT_EQ(n2kPriorityText(6, true), "0x06");
  EXPECT_EQ(n2kSizeText(3, false), "  3");
  EXPECT_EQ(n2kPgnWidthText(59904, 8, false), "   59904");
  EXPECT_EQ(n2kPgnWidthText(59904, 0, false), "59904");
  // The hex text has seven characters and is not padded to the width of 8.
  EXPECT_EQ(n2kPgnWidthText(59904, 8, true), "0x0EA00");
  const uint8_t bytes[2] = {0xAB, 1};
  EXPECT_EQ(n2kDataText(N2kMessageView{0, 1, 0, 0, 0, 2, 224, bytes}, true, false), "AB 01");
  // A length of 0 is reported even with a valid pointer, and below a null pointer is reported even
  // with a length of 2.
  EXPECT_EQ(n2kDataText(N2kMessageView{0, 1, 0, 0, 0, 0, 224, bytes}, true, false),
            "<Zero size array>");
  EXPECT_EQ(n2kDataText(N2kMessageView{0, 1, 0, 0, 0, 2, 224, nullptr}, true, false), "None");

  EXPECT_EQ(messageVariantOf(0x93), 80);
  EXPECT_EQ(messageVariantOf(0x95), 113);
  EXPECT_EQ(messageVariantOf(0xA4), 66);
  EXPECT_EQ(messageVariantOf(0x42), 48);
  EXPECT_EQ(MsgVariantToColour(48), 0x6030B0u);
  EXPECT_EQ(MsgVariantToColour(69), 0xFF0000u);
  // 99 has no row in the colour table, and there is no default colour to fall back on.
  EXPECT_THROW(MsgVariantToColour(99), std::runtime_error);
}

}  // namespace
}  // namespace Pelorvane
