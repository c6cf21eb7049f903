/*
 * Checks N2KMsg from the outside: payload bytes written in hex go in through FrameBuilder, and row
 * keys, table cells, title texts and RUV bytes come out and are compared exactly. The two large
 * tables hold plain records; their loops build a message from each record, read its key while it
 * is still undecoded, and then compare its cells through shared helpers, which triggers the
 * decoding. Lookups with getField come after such a call, because getField does not decode by
 * itself. The smaller tests cover the edges: data that ends inside a field, group counts, no-data
 * codes, reuse of a freed field list, size limits and content comparison.
 */
#include "nmea/nmea2000/N2KMsg.h"

#include <gtest/gtest.h>

#include <vector>

#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/nmea2000/testing/N2kFrames.h"

namespace Pelorvane {
namespace {

using testing::FrameBuilder;

// One expected row of the field table, as getCell gives it with unit conversion off.
struct FieldText {
  std::string name;
  std::string value;
  // Empty for a field without a unit. getCell also leaves this column blank when the field is
  // flagged as carrying its units inside the value text.
  std::string units;
};

// Expected texts of one field with conversion on, for checks that getCell cannot make because it
// asks for unconverted texts.
struct ConvertedText {
  // Position in the decoded list, counted from 0, so it is one less than the number in the Fld
  // column. In a repeating group it counts the repeated fields too: 14 in the satellite case is
  // the SNR of the second satellite.
  uint32_t field;
  std::string value;
  std::string units;
};

// One table row: a record to decode and the texts it must give.
struct FrameCase {
  const char* shape;
  // Kept as the plain record so that the message itself is built inside the loop, undecoded, and
  // the key can be checked before any field work is done.
  N2KMsg_s record;
  std::string key;
  std::vector<FieldText> fields;
  // Defaults to empty, so a case that has no conversion to check can leave it out.
  std::vector<ConvertedText> converted = {};
};

// Reads the whole field table through getCell, the same path a view takes. The getFieldCount call
// in the loop condition decodes the message on its first use; later calls return the size of the
// finished list.
std::vector<FieldText> fieldTexts(const N2KMsg& m) {
  std::vector<FieldText> out;
  for (uint32_t i = 0; i < m.getFieldCount(); ++i) {
    out.push_back({m.getCell(i, "Name"), m.getCell(i, "Value"), m.getCell(i, "Units")});
  }
  return out;
}

// Compares all rows of a message with the expected ones, and leaves the message decoded for checks
// that follow.
void expectFields(const N2KMsg& m, const std::vector<FieldText>& expected) {
  const std::vector<FieldText> got = fieldTexts(m);
  // Must stop here on a mismatch, because the loop indexes expected with positions taken from got.
  // A failed ASSERT returns from this helper alone, so the calling test carries on with its next
  // statement.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Labelled by index, since a wrong name usually means the walk has shifted; the value and
    // units checks are labelled by the expected name instead.
    EXPECT_EQ(got[i].name, expected[i].name) << "field " << i;
    EXPECT_EQ(got[i].value, expected[i].value) << expected[i].name;
    EXPECT_EQ(got[i].units, expected[i].units) << expected[i].name;
  }
}

// Covers the layouts the field walk has to handle: whole-byte numbers, bit fields, fixed strings,
// 64-bit values, a counted group, proprietary data and a PGN without a layout.
TEST(N2KMsgFrames, ShapesDecodeToExactKeysNamesValuesAndUnits) {
  // Numbers in the payloads are low byte first. In the first case 401F is 0x1F40 = 8000 and reads
  // 2000, a step of 0.25, while 0A00 is 10 and reads 1000, a step of 100. In the position case
  // 11016 days after 1 January 1970 is 29/02/2000, and 453000000 steps of 0.0001 s are 45300 s, or
  // 12:35:00. The satellite case gives 4 leading fields plus 2 groups of 7, which makes 18 rows.
  const std::vector<FrameCase> cases = {
      {"single-frame with an instance",
       FrameBuilder(127488).hex("01 401F 0A00 05 FFFF").record(),
       "p127488_i001_s23_dFF",
       {{"Instance", "1 (Dual Engine Starboard)", ""},
        {"Speed", "2000", "Revolution per Minute"},
        {"Boost Pressure", "1000", "Pascal"},
        {"Tilt/Trim", "5", "Percent"},
        {"Reserved", "1111111111111111", ""}},
       {{2, "0.15", "PSI"}, {1, "2000", "Revolution per Minute"}}},
      {"single-frame with signed values and SID",
       FrameBuilder(127508).hex("01 E204 F6FF 2B73 07").record(),
       "p127508_i001_s23_dFF",
       {{"Instance", "1", ""},
        {"Voltage", "12.50", "Volt"},
        {"Current", "-1.0", "Ampere"},
        {"Temperature", "294.83", "Kelvin"},
        {"SID", "7", ""}},
       {{3, "21.68", "\xB0 C"}, {1, "12.50", "Volt"}}},
      {"bit fields and a lookup",
       FrameBuilder(129026).hex("09 FC 1027 7600 FFFF").record(),
       "p129026_i000_s23_dFF",
       {{"SID", "9", ""},
        {"COG Reference", "0 (True)", ""},
        {"Reserved", "111111", ""},
        {"COG", "1.0000", "Radian"},
        {"SOG", "1.18", "Metre per Second"},
        {"Reserved", "1111111111111111", ""}},
       {{3, "57.296", "Degree"}, {4, "2.29", "Knots"}}},
      {"4-bit instance with a volume",
       FrameBuilder(127505).hex("10 E803 A0860100 FF").record(),
       "p127505_i016_s23_dFF",
       {{"Instance", "0", ""},
        {"Type", "1 (Water)", ""},
        {"Level", "4.000", "Percent"},
        {"Capacity", "10.0000", "Cubic Metre"},
        {"Reserved", "11111111", ""}},
       {{3, "10000.00", "Litres"}, {2, "4.000", "Percent"}}},
      {"ISO address claim with the maker's code",
       FrameBuilder(60928).u32(0x22200001).hex("0A 82 46 C4").record(),
       "p060928_i196_s23_dFF",
       {{"Unique Number", "1", ""},
        {"Manufacturer Code", "Pelorvane (273)", ""},
        {"Device Instance Lower", "2", ""},
        {"Device Instance Upper", "1", ""},
        {"Device Function", "130", ""},
        {"Spare", "", ""},
        {"Device Class", "35 (Electrical Generation)", ""},
        {"System Instance", "4", ""},
        {"Industry Group", "4 (Marine)", ""},
        {"Arbitrary address capable", "1 (Yes)", ""}}},
      {"proprietary single-frame",
       FrameBuilder(65280).hex("1199 112233445566").record(),
       "p065280_i000_s23_dFF",
       {{"Manufacturer Code", "Pelorvane (273)", ""},
        {"Reserved", "11", ""},
        {"Industry Code", "4 (Marine)", ""},
        {"Data", "11 22 33 44 55 66", ""}}},
      {"proprietary fast-packet: the rest of the data is one binary field",
       FrameBuilder(126720).hex("1199 AABBCCDDEEFF0011").record(),
       "p126720_i000_s23_dFF",
       {{"Manufacturer Code", "Pelorvane (273)", ""},
        {"Reserved", "11", ""},
        {"Industry Code", "4 (Marine)", ""},
        {"Data", "AA BB CC DD EE FF 00 11", ""}}},
      {"fast-packet with fixed strings",
       FrameBuilder(126996)
           .u16(2100)
           .u16(1234)
           .text("KDF-1", 32)
           .text("1.2.3", 32, 0xFF)
           .text("Rev B", 32, ' ')
           .text("000042", 32)
           .u8(1)
           .u8(2)
           .record(),
       "p126996_i000_s23_dFF",
       {{"NMEA 2000 Version", "2.100", ""},
        {"Product Code", "1234", ""},
        {"Model ID", "KDF-1", ""},
        {"Software Version Code", "1.2.3", ""},
        {"Model Version", "Rev B                           ", ""},
        {"Model Serial Code", "000042", ""},
        {"Certification Level", "1 (Level B)", ""},
        {"Load Equivalency", "2", ""}}},
      {"fast-packet with 64-bit latitude and longitude, date and time",
       FrameBuilder(129029)
           .u8(3)
           .u16(11016)
           .u32(453000000)
           .i64(515000000000000000LL)
           .i64(-1000000000000000LL)
           .i64(12500000)
           .hex("12 FC 08 6E00 C800 E8030000 00")
           .record(),
       "p129029_i000_s23_dFF",
       {{"SID", "3", ""},
        {"Date", "29/02/2000", "Day"},
        {"Time", "12:35:00", "Second"},
        {"Latitude", "0.8988446411", "Radian"},
        {"Longitude", "-0.0017453294", "Radian"},
        {"Altitude", "12.500000", "Metre"},
        {"GNSS type", "2 (GPS+GLONASS)", ""},
        {"Method", "1 (GNSS fix)", ""},
        {"Integrity", "0 (No integrity checking)", ""},
        {"Reserved", "111111", ""},
        {"Number of SVs", "8", ""},
        {"HDOP", "1.10", ""},
        {"PDOP", "2.00", ""},
        {"Geoidal Separation", "10.00", "Metre"},
        {"Reference Stations", "0", ""}},
       {{3, "51\xB0 30.000000' N", "Deg Min"},
        {4, "00\xB0 06.000000' W", "Deg Min"},
        {5, "0.007", "NM"},
        {2, "12:35:00", "Second"},
        {1, "29/02/2000", "Day"}}},
      {"repeating group with its count field",
       FrameBuilder(129540)
           .hex("01 FD 02")
           .hex("05 E803 1027 D007 00000000 F2")
           .hex("0C 0000 0000 FF7F 00000000 F0")
           .record(),
       "p129540_i000_s23_dFF",
       {{"SID", "1", ""},
        {"Range Residual Mode", "1 (Range residuals were calculated after the position)", ""},
        {"Reserved", "111111", ""},
        {"Number of SVs", "2", ""},
        {"PRN (Sat ID)", "5", ""},
        {"Elevation", "0.1000", "Radian"},
        {"Azimuth", "1.0000", "Radian"},
        {"SNR", "20.00", "Decibel"},
        {"Range residuals", "0.00000", "Metre"},
        {"Status", "2 (Used)", ""},
        {"Reserved", "1111", ""},
        {"PRN (Sat ID)", "12", ""},
        {"Elevation", "0.0000", "Radian"},
        {"Azimuth", "0.0000", "Radian"},
        {"SNR", "Data not available", "Decibel"},
        {"Range residuals", "0.00000", "Metre"},
        {"Status", "0 (Not tracked)", ""},
        {"Reserved", "1111", ""}},
       {{5, "5.730", "Degree"}, {7, "20.00", "Decibel"}, {14, "Data not available", "Decibel"}}},
      {"unknown PGN in a fast-packet window",
       FrameBuilder(126989).hex("0102030405060708").record(),
       "p126989_i000_s23_dFF",
       {}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.shape);
    N2KMsg m(c.record);
    // The key takes the whole byte at the PGN's instance offset, not the decoded instance field.
    // For the tank level case that byte is 0x10, so the key says i016 although the 4-bit Instance
    // cell reads 0 and the upper half reads as Type 1.
    EXPECT_EQ(m.getKey(), c.key);
    expectFields(m, c.fields);
    // Relies on expectFields having decoded the message: getField on an undecoded message returns
    // null. The listed fields include some that have no other unit, such as volts, whose texts
    // must come through conversion unchanged.
    for (const ConvertedText& t : c.converted) {
      ASSERT_NE(m.getField(t.field), nullptr);
      // For example, 2B73 is 0x732B = 29483, shown as 294.83 Kelvin unconverted, and 294.83 -
      // 273.15 gives the converted 21.68. A missing value keeps its no-data text while its units
      // are still named.
      EXPECT_EQ(m.getField(t.field)->getValueText(true), t.value) << t.field;
      EXPECT_EQ(m.getField(t.field)->getUnitsText(true), t.units) << t.field;
    }
  }
}

// In PGN 126208 the first byte selects the layout of the rest, and the length of a parameter's
// value depends on the PGN and field number that the message itself names. These cases check that
// both are resolved from the data.
TEST(N2KMsgFrames, GroupFunctionsDecodeByTheirFunctionCode) {
  const FieldText code0 = {"Function Code", "0 (Request)", ""};
  const FieldText code1 = {"Function Code", "1 (Command)", ""};
  // Traced for the 16-bit command: 01 is the function code, 00F201 is PGN 0x01F200 = 127488, F8
  // holds priority 8 and four reserved ones, 01 is the count, and 02 names the Speed field. That
  // field is 16 bits long, so the value takes B8 0B. Where the target field is unknown the value
  // runs to the end of the data. A pair count of 0 skips the selection fields without consuming
  // any bytes when another group follows, as in Read Fields.
  const std::vector<FrameCase> cases = {
      {"Request of a PGN at an interval, no parameters",
       FrameBuilder(126208).hex("00 12F101 E8030000 FFFF 00").record(),
       "p126208_i000_s23_dFF",
       {code0,
        {"PGN", "127250", ""},
        {"Transmission interval", "1.000", "Second"},
        {"Transmission interval offset", "Data not available", "Second"},
        {"Number of Parameters", "0", ""}}},
      {"Request for one instance: the value is as long as the field it selects",
       FrameBuilder(126208).hex("00 00F201 FFFFFFFF FFFF 01 01 01").record(),
       "p126208_i000_s23_dFF",
       {code0,
        {"PGN", "127488", ""},
        {"Transmission interval", "Data not available", "Second"},
        {"Transmission interval offset", "Data not available", "Second"},
        {"Number of Parameters", "1", ""},
        {"Parameter", "1", ""},
        {"Value of first requested parameter", "01", ""}}},
      {"Command of a 16-bit field, priority left unchanged",
       FrameBuilder(126208).hex("01 00F201 F8 01 02 B80B").record(),
       "p126208_i000_s23_dFF",
       {code1,
        {"PGN", "127488", ""},
        {"Priority", "8 (Leave priority unchanged)", ""},
        {"Reserved", "1111", ""},
        {"Number of Parameters", "1", ""},
        {"Parameter", "2", ""},
        {"Value", "B8 0B", ""}}},
      {"Command of two one-byte fields (the device instance)",
       FrameBuilder(126208).hex("01 00EE00 F8 02 03 03 04 05").record(),
       "p126208_i000_s23_dFF",
       {code1,
        {"PGN", "60928", ""},
        {"Priority", "8 (Leave priority unchanged)", ""},
        {"Reserved", "1111", ""},
        {"Number of Parameters", "2", ""},
        {"Parameter", "3", ""},
        {"Value", "03", ""},
        {"Parameter", "4", ""},
        {"Value", "05", ""}}},
      {"Command of two texts, each as long as its length byte",
       FrameBuilder(126208).hex("01 16F001 03 02 01 05014B4446 02 030141").record(),
       "p126208_i000_s23_dFF",
       {code1,
        {"PGN", "126998", ""},
        {"Priority", "3", ""},
        {"Reserved", "0000", ""},
        {"Number of Parameters", "2", ""},
        {"Parameter", "1", ""},
        {"Value", "05 01 4B 44 46", ""},
        {"Parameter", "2", ""},
        {"Value", "03 01 41", ""}}},
      {"Command of an unknown PGN: the value runs to the end",
       FrameBuilder(126208).hex("01 0DF001 F8 01 01 AABB").record(),
       "p126208_i000_s23_dFF",
       {code1,
        {"PGN", "126989", ""},
        {"Priority", "8 (Leave priority unchanged)", ""},
        {"Reserved", "1111", ""},
        {"Number of Parameters", "1", ""},
        {"Parameter", "1", ""},
        {"Value", "AA BB", ""}}},
      {"Command of a proprietary PGN without a layout: the rest is raw bytes",
       FrameBuilder(126208).hex("01 07FF00 F8 03 01 1199 09 AA BB").record(),
       "p126208_i000_s23_dFF",
       {code1,
        {"PGN", "65287", ""},
        {"Priority", "8 (Leave priority unchanged)", ""},
        {"Reserved", "1111", ""},
        {"Number of Parameters", "3", ""},
        {"Parameter", "1", ""},
        {"Value", "11 99", ""},
        {"Parameter", "9", ""},
        {"Value", "AA BB", ""}}},
      {"Acknowledge with an error code per parameter",
       FrameBuilder(126208, 0x23, 0x05).hex("02 00F201 00 02 30 FF").record(),
       "p126208_i000_s23_d05",
       {{"Function Code", "2 (Acknowledge)", ""},
        {"PGN", "127488", ""},
        {"PGN error code", "0 (Acknowledge)", ""},
        {"Transmission interval/Priority error code", "0 (Acknowledge)", ""},
        {"Number of Parameters", "2", ""},
        {"Parameter error code", "0 (Acknowledge)", ""},
        {"Parameter error code", "3 (Parameter out of range)", ""}}},
      {"Acknowledge refusing the PGN",
       FrameBuilder(126208, 0x23, 0x05).hex("02 00F201 F1 00 FF FF").record(),
       "p126208_i000_s23_d05",
       {{"Function Code", "2 (Acknowledge)", ""},
        {"PGN", "127488", ""},
        {"PGN error code", "1 (PGN not supported)", ""},
        {"Transmission interval/Priority error code", "Data not available", ""},
        {"Number of Parameters", "0", ""},
        // As in every group counted 0, its first field still shows and the decoding ends.
        {"Parameter error code", "Data not available", ""}}},
      {"Read Fields with a selection pair and two parameters",
       FrameBuilder(126208).hex("03 01F201 07 01 02 01 00 07 08").record(),
       "p126208_i000_s23_dFF",
       {{"Function Code", "3 (Read Fields)", ""},
        {"PGN", "127489", ""},
        {"Unique ID", "7", ""},
        {"Number of Selection Pairs", "1", ""},
        {"Number of Parameters", "2", ""},
        {"Selection Parameter", "1", ""},
        {"Selection Value", "00", ""},
        {"Parameter", "7", ""},
        {"Parameter", "8", ""}}},
      {"Read Fields without a selection pair goes on to the parameters",
       FrameBuilder(126208).hex("03 01F201 07 00 01 07").record(),
       "p126208_i000_s23_dFF",
       {{"Function Code", "3 (Read Fields)", ""},
        {"PGN", "127489", ""},
        {"Unique ID", "7", ""},
        {"Number of Selection Pairs", "0", ""},
        {"Number of Parameters", "1", ""},
        {"Parameter", "7", ""}}},
      {"Read Fields of a proprietary PGN names its manufacturer",
       FrameBuilder(126208).hex("03 00FF01 1199 05 00 01 03").record(),
       "p126208_i000_s23_dFF",
       {{"Function Code", "3 (Read Fields)", ""},
        {"PGN", "130816", ""},
        {"Manufacturer Code", "Pelorvane (273)", ""},
        {"Reserved", "11", ""},
        {"Industry Code", "4 (Marine)", ""},
        {"Unique ID", "5", ""},
        {"Number of Selection Pairs", "0", ""},
        {"Number of Parameters", "1", ""},
        {"Parameter", "3", ""}}},
      {"Read Fields Reply with the engine hours",
       FrameBuilder(126208).hex("04 01F201 07 01 01 01 00 07 100E0000").record(),
       "p126208_i000_s23_dFF",
       {{"Function Code", "4 (Read Fields Reply)", ""},
        {"PGN", "127489", ""},
        {"Unique ID", "7", ""},
        {"Number of Selection Pairs", "1", ""},
        {"Number of Parameters", "1", ""},
        {"Selection Parameter", "1", ""},
        {"Selection Value", "00", ""},
        {"Parameter", "7", ""},
        {"Value", "10 0E 00 00", ""}}},
      {"Write Fields of the engine hours of instance 1",
       FrameBuilder(126208).hex("05 01F201 01 01 01 01 01 07 100E0000").record(),
       "p126208_i000_s23_dFF",
       {{"Function Code", "5 (Write Fields)", ""},
        {"PGN", "127489", ""},
        {"Unique ID", "1", ""},
        {"Number of Selection Pairs", "1", ""},
        {"Number of Parameters", "1", ""},
        {"Selection Parameter", "1", ""},
        {"Selection Value", "01", ""},
        {"Parameter", "7", ""},
        {"Value", "10 0E 00 00", ""}}},
      {"Write Fields Reply with two parameters",
       FrameBuilder(126208).hex("06 01F201 01 00 02 07 100E0000 02 2003").record(),
       "p126208_i000_s23_dFF",
       {{"Function Code", "6 (Write Fields Reply)", ""},
        {"PGN", "127489", ""},
        {"Unique ID", "1", ""},
        {"Number of Selection Pairs", "0", ""},
        {"Number of Parameters", "2", ""},
        {"Parameter", "7", ""},
        {"Value", "10 0E 00 00", ""},
        {"Parameter", "2", ""},
        {"Value", "20 03", ""}}},
      {"a reserved function code keeps only what every group function has",
       FrameBuilder(126208).hex("09 00F201 AABBCC").record(),
       "p126208_i000_s23_dFF",
       {{"Function Code", "9", ""}, {"PGN", "127488", ""}, {"Data", "AA BB CC", ""}}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.shape);
    N2KMsg m(c.record);
    // These keys show i000 although the first payload byte varies from 0 to 9, so the function
    // code must not be taken for an instance.
    EXPECT_EQ(m.getKey(), c.key);
    // The name belongs to the PGN, not to the layout picked by the function code, so it stays the
    // same for commands, replies and the reserved code.
    EXPECT_EQ(m.getPgnName(), "NMEA - Request group function");
    expectFields(m, c.fields);
  }
}

}  // namespace
}  // namespace Pelorvane

namespace Pelorvane {
namespace {

using testing::FrameBuilder;

// The Name column alone, for tests that care about which fields the walk visits and not about
// their values.
std::vector<std::string> names(const N2KMsg& m) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < m.getFieldCount(); ++i) out.push_back(m.getCell(i, "Name"));
  return out;
}

// The walk tests whether a field starts within the data, not whether it ends there, so a cut field
// is still listed and the ones after it are not.
TEST(N2KMsgDecode, ShortDataDecodesMissingFieldsAsNotAvailable) {
  // Engine speed arrives whole, boost pressure only half, the rest not at all.
  N2KMsg m = FrameBuilder(127488).hex("01 401F 0A").build();
  // Four bytes are 32 bits. Boost Pressure starts at bit 24 and is listed, then the position moves
  // to 40 and the walk ends, which leaves three fields.
  ASSERT_EQ(m.getFieldCount(), 3u);
  EXPECT_EQ(m.getCell(1, "Value"), "2000");
  EXPECT_EQ(m.getCell(2, "Value"), "Data not available");
  EXPECT_EQ(m.getField(2)->getValueText(true), "Data not available");

  // A cut text behaves differently from a cut number: the three characters that did arrive are
  // shown instead of the no-data text.
  N2KMsg text = FrameBuilder(126996).u16(2100).u16(1).text("KDF", 3).build();
  ASSERT_EQ(text.getFieldCount(), 3u);
  EXPECT_EQ(text.getCell(2, "Value"), "KDF");
}

// In a bit field the highest code can mean no data and the one below it out of range, but this
// depends on the field. The cases pin down the exceptions: 2-bit fields have no out-of-range code,
// an enumeration that names its top code keeps it as data, and instance and ISO NAME fields use
// their full range.
TEST(N2KMsgDecode, BitFieldsWithoutALinkReadTheirTopCodesAsNoDataOrOutOfRange) {
  // Out of range is still shown as its number, as for integers.
  const struct {
    const char* why;
    N2KMsg_s record;
    // Index in the decoded list, from 0. In 127505 the byte EF feeds two cases: its low half F is
    // field 0, a valid instance 15, and its high half E is field 1, an out-of-range 14.
    uint32_t field;
    const char* value;
    // Status of decodeValue, checked beside the text because the text alone cannot tell an
    // out-of-range 14 from a valid number.
    uint32_t status;
  } cases[] = {
      {"4-bit number, all ones", FrameBuilder(128259).hex("01 E803 E803 00 FF FF").record(), 4,
       "Data not available", kStatusNotAvailable},
      {"4-bit number, all ones minus one", FrameBuilder(128259).hex("01 E803 E803 00 FE FF").record(),
       4, "14", kStatusOutOfRange},
      {"4-bit number, data", FrameBuilder(128259).hex("01 E803 E803 00 F2 FF").record(), 4, "2",
       kStatusValid},
      {"3-bit lookup, all ones", FrameBuilder(127245).hex("00 FF FF7F FF7F FFFF").record(), 1,
       "Data not available", kStatusNotAvailable},
      {"3-bit lookup, all ones minus one", FrameBuilder(127245).hex("00 FE FF7F FF7F FFFF").record(),
       1, "6", kStatusOutOfRange},
      {"3-bit lookup, a named code", FrameBuilder(127245).hex("00 F9 FF7F FF7F FFFF").record(), 1,
       "1 (Move to starboard)", kStatusValid},
      {"6-bit lookup, all ones", FrameBuilder(130311).hex("01 3F FFFF FF7F FFFF").record(), 1,
       "Data not available", kStatusNotAvailable},
      {"2-bit lookup, all ones", FrameBuilder(130311).hex("01 C0 FFFF FF7F FFFF").record(), 2,
       "Data not available", kStatusNotAvailable},
      {"2 bits have no out-of-range code", FrameBuilder(130311).hex("01 80 FFFF FF7F FFFF").record(),
       2, "2", kStatusValid},
      {"an enumeration naming all ones keeps it as data",
       FrameBuilder(127503).hex("00 01 FF F0 FFFF FFFF FFFF FFFF FFFFFFFF FFFFFFFF FF").record(), 3,
       "3 (Good)", kStatusValid},
      {"a 2-bit lookup without a name for all ones",
       FrameBuilder(127503).hex("00 01 FF F0 FFFF FFFF FFFF FFFF FFFFFFFF FFFFFFFF FF").record(), 2,
       "Data not available", kStatusNotAvailable},
      {"4-bit lookup beside an instance", FrameBuilder(127505).hex("EF 0000 00000000 FF").record(),
       1, "14", kStatusOutOfRange},
      {"an instance field uses every code", FrameBuilder(127505).hex("EF 0000 00000000 FF").record(),
       0, "15", kStatusValid},
      {"ISO NAME fields use every code",
       FrameBuilder(60928).u32(0x22200001).hex("FF 82 46 C4").record(), 2, "7", kStatusValid},
      {"ISO NAME fields use every code",
       FrameBuilder(60928).u32(0x22200001).hex("FF 82 46 C4").record(), 3, "31", kStatusValid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    N2KMsg m(c.record);
    // Decodes the message and also guards the getField dereference below, which would be null for
    // an index past the list.
    ASSERT_GT(m.getFieldCount(), c.field);
    EXPECT_EQ(m.getCell(c.field, "Value"), c.value);
    EXPECT_EQ(m.getField(c.field)->decodeValue().status, c.status);
  }
}

// A count that gives no usable number of repeats must end the decoding instead of letting the
// group run on through the remaining bytes.
TEST(N2KMsgDecode, RepeatingGroupStopsOnZeroOrMissingCount) {
  // The last name is the group's first field. It is appended before the walk stops, so it appears
  // once even when the count is 0.
  const std::vector<std::string> head = {"SID", "Range Residual Mode", "Reserved", "Number of SVs",
                                         "PRN (Sat ID)"};
  // Both counts end the same way: 0 with no further group after it stops the walk, and so does
  // 255, the value countOfGroup also returns when it cannot read the count.
  for (const char* count : {"00", "FF"}) {
    SCOPED_TRACE(count);
    N2KMsg m = FrameBuilder(129540).hex("01FD").hex(count).hex("05 E803 1027 D007").build();
    EXPECT_EQ(names(m), head);
  }
  // The walk ends where the data ends.
  N2KMsg cut = FrameBuilder(129540).hex("01FD").build();
  // Two bytes hold SID, the 2-bit mode and 6 reserved bits. The position is then 16, the end of
  // the data, so the walk stops before the count field and never reaches the group.
  EXPECT_EQ(cut.getFieldCount(), 3u);
}

// This message carries no count field, so the number of PGNs has to follow from its length.
TEST(N2KMsgDecode, PgnListRepeatsThePgnFieldToTheEndOfTheData) {
  N2KMsg m = FrameBuilder(126464).hex("00 00EE00 00EA00 10F101").build();
  // Ten bytes are one leading byte plus (10 - 1) / 3 = 3 PGNs of three bytes each, which gives
  // four fields.
  ASSERT_EQ(m.getFieldCount(), 4u);
  EXPECT_EQ(m.getCell(1, "Value"), "60928");
  EXPECT_EQ(m.getCell(3, "Value"), "127248");
}

// A destroyed message may hand its field list to the next one decoded on the same thread. The
// reused list must be emptied first, and two live messages must never end up with the same one.
TEST(N2KMsgDecode, AShortMessageAfterALongOneOnTheSameThreadKeepsOnlyItsOwnFields) {
  const std::vector<FieldText> expected = {{"Instance", "1 (Dual Engine Starboard)", ""},
                                           {"Speed", "2000", "Revolution per Minute"},
                                           {"Boost Pressure", "1000", "Pascal"},
                                           {"Tilt/Trim", "5", "Percent"},
                                           {"Reserved", "1111111111111111", ""}};
  const N2KMsg_s shortRecord = FrameBuilder(127488).hex("01 401F 0A00 05 FFFF").record();
  // The second round starts with a list left behind by the short messages of the first, so reuse
  // is exercised in both directions.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      // Three satellites: a long field list, freed before the short message is decoded.
      N2KMsg longMsg = FrameBuilder(129540)
                           .hex("01FD03")
                           .hex("05 E803 1027 D007 00000000 F2")
                           .hex("06 E803 1027 D007 00000000 F2")
                           .hex("07 E803 1027 D007 00000000 F2")
                           .build();
      // Also forces the decoding, without which there would be no list to hand on. Three
      // satellites give 4 + 3 * 7 = 25 fields, within the initial capacity of 30, so the list is
      // small enough to be kept as the spare.
      ASSERT_GT(longMsg.getFieldCount(), 20u);
    }
    // Built after the inner scope has closed, because the long message gives up its list in its
    // destructor.
    N2KMsg afterLong(shortRecord);
    expectFields(afterLong, expected);
    // A copy decoded while the first still holds its list reads alike.
    N2KMsg copy(afterLong);
    expectFields(copy, expected);
    // Read after the copy has been decoded, which shows that the first message still holds its own
    // list. Ordinals start at 1 in each message, so index 4 is ordinal 5 and does not continue the
    // long message's numbering.
    EXPECT_EQ(afterLong.getField(4)->getOrdinal(), 5u);
  }
}

// A PGN missing from the dictionary is a normal case: the message keeps its data, and the lookups
// give empty results and a text with the number.
TEST(N2KMsgDecode, UnknownPgnHasNoFieldsAndNamesItself) {
  N2KMsg m = FrameBuilder(126989).hex("0102").build();
  EXPECT_EQ(m.getFieldCount(), 0u);
  EXPECT_FALSE(isKnownPgn(&m.getPgnRef()));
  EXPECT_FALSE(isSingleFramePgn(&m.getPgnRef()));
  EXPECT_EQ(m.getDescription(1), "Unknown PGN (126989)");
  // Null here comes from the empty list, not from missing decoding, as getFieldCount has already
  // run.
  EXPECT_EQ(m.getField(0), nullptr);
}

// Bytes beyond the length are not part of the message and must affect neither the key nor a copy.
TEST(N2KMsgKey, InstanceIsReadOnlyWithinTheDataAndCopiesKeepTheKey) {
  N2KMsg_s r = FrameBuilder(127488).record();
  r.data[0] = 7;  // left over beyond the length
  r.length = 0;
  N2KMsg m(r);
  // The instance byte lies at offset 0, which is not below a length of 0, so the key falls back to
  // instance 0 and the 7 is ignored.
  EXPECT_EQ(m.getKey(), "p127488_i000_s23_dFF");
  N2KMsg copy(m);
  EXPECT_EQ(copy.getKey(), m.getKey());
  // Copying clears the record and then takes over just the bytes within the length, so the
  // leftover 7 is gone.
  EXPECT_EQ(copy.data[0], 0);

  N2KMsg full = FrameBuilder(127488, 0x23).hex("01 401F").build();
  // The copy is keyed without ever being decoded: getKey needs the PGN's table entry and the data,
  // not the field list.
  EXPECT_EQ(N2KMsg(full).getKey(), "p127488_i001_s23_dFF");
}

// Bad lengths are refused whole, header included, which is why the checks look at the PGN as well
// as the length.
TEST(N2KMsgConstruction, OversizedOrEmptyInputGivesAnEmptyMessage) {
  // A record full to its 224 bytes is a message; a longer length is not.
  N2KMsg_s big = FrameBuilder(129029).record();
  big.length = kN2kMaxData;
  EXPECT_EQ(N2KMsg(big).getLength(), kN2kMaxData);
  EXPECT_EQ(N2KMsg(big).getPgn(), 129029u);
  // One byte more than the data array holds. The constructor compares the length before copying,
  // since a copy of 225 bytes would read and write past the arrays.
  big.length = kN2kMaxData + 1;
  EXPECT_EQ(N2KMsg(big).getLength(), 0u);
  EXPECT_EQ(N2KMsg(big).getPgn(), 0u);
  const uint8_t full[kN2kMaxData] = {1, 2};
  // The initialiser order is timestamp, PGN, priority, source, destination, length, capacity,
  // data. Length and capacity are neighbours of the same type, so swapping them compiles without
  // complaint.
  EXPECT_EQ(N2KMsg(N2kMessageView{1, 127488, 2, 3, 255, kN2kMaxData, kN2kMaxData, full}).getLength(),
            kN2kMaxData);
  EXPECT_EQ(N2KMsg(N2kMessageView{1, 127488, 2, 3, 255, 225, 225, full}).getPgn(), 0u);
  const uint8_t bytes[2] = {1, 2};
  // An empty view loses its PGN, unlike an empty record, which keeps its header: the view
  // constructor requires at least one byte.
  EXPECT_EQ(N2KMsg(N2kMessageView{1, 127488, 2, 3, 255, 0, 224, bytes}).getPgn(), 0u);
  EXPECT_EQ(N2KMsg(N2kMessageView{1, 127488, 2, 3, 255, 2, 224, nullptr}).getPgn(), 0u);
  N2KMsg fromView(N2kMessageView{1, 127488, 2, 3, 255, 2, 224, bytes});
  EXPECT_EQ(fromView.getKey(), "p127488_i001_s03_dFF");
}

// Distinct source, destination and priority make a swapped header byte visible.
TEST(N2KMsgRuv, EightByteMessageBecomesRuv94) {
  N2KMsg m = FrameBuilder(127250, 0x10, 0x20, 2).hex("0102030405060708").build();
  auto buffer = m.toRuvBuffer();
  // 0x0F is the length 8 + 7, PGN 127250 = 0x01F112 goes out low byte first as 12 F1 01, and
  // destination 0x20 comes before source 0x10. The nine header bytes are followed by the data; the
  // timestamp is set on the buffer and is not among its bytes.
  const std::vector<uint8_t> expected = {0x94, 0x0F, 2, 0x12, 0xF1, 0x01, 0x20, 0x10, 0x08,
                                         1,    2,    3, 4,    5,    6,    7,    8};
  EXPECT_EQ(std::vector<uint8_t>(buffer->data(), buffer->data() + buffer->size()), expected);
}

// Covers the title rows and the table texts, including the fixed answers for a row or column that
// does not exist.
TEST(N2KMsgTexts, DescriptionsCellsAndColumns) {
  N2KMsg m = FrameBuilder(127488, 0x23, 255, 2).hex("01 401F 0A00 05 FFFF").build();
  EXPECT_EQ(m.getDescription(0), "PGN 127488 (1F200)");
  EXPECT_EQ(m.getDescription(1), "Engine Parameters (Rapid Update)");
  EXPECT_EQ(m.getDescription(2), "Source address 35 to Global, at priority 2");
  EXPECT_EQ(m.getDescription(3), "Number of fields = 5");
  EXPECT_EQ(m.getDescription(4), "Bad row");
  EXPECT_EQ(FrameBuilder(127488, 1, 9, 3).build().getDescription(2),
            "Source address 1 to 9, at priority 3");
  EXPECT_EQ(m.getCell(0, "Fld"), "1");
  // Five fields occupy rows 0 to 4, so row 5 is the first one past the end. The row is checked
  // before the column name.
  EXPECT_EQ(m.getCell(5, "Name"), "Row Out Of Range");
  EXPECT_EQ(m.getCell(0, "Size"), "Column Out Of Range");
  EXPECT_EQ(m.getColumnName(2), "Value");
  EXPECT_EQ(m.getColumnName(4), "None");
  EXPECT_EQ(m.getFieldText(3), "field = 3");
}

// Shows how the hex flag changes the column texts and that the requested PGN is read from the
// data, not from the header.
TEST(N2KMsgTexts, IsoRequestLineAndColumnTexts) {
  N2KMsg m = FrameBuilder(59904, 12, 255, 6).hex("00EE00").build();
  // The PGN appears in both bases and the data bytes stay in hex even with the flag off, whereas
  // getDataText below follows the flag and gives 0xEE as 238.
  EXPECT_EQ(m.getLineText(false),
            "PGN  59904/0x0EA00, Src:  12, Dst: 255, Pri: 6, Size:   3,  Data: 00 EE 00");
  // The bytes 00 EE 00, low byte first, are 0x00EE00 = 60928. The message's own PGN must be 59904
  // for this to be anything but 0.
  EXPECT_EQ(m.getRequestedPgn(), 60928u);
  EXPECT_EQ(m.getPgnText(true), "0x0EA00");
  EXPECT_EQ(m.getSourceText(false), " 12");
  EXPECT_EQ(m.getDestinationText(true), "0xFF");
  EXPECT_EQ(m.getDataText(false, true), "0,238,0");
}

// A differing byte is accepted when one SID or reserved field in that byte covers all the changed
// bits.
TEST(N2KMsgSameContent, SidAndReservedBitsMayDifferButDataMayNot) {
  N2KMsg a = FrameBuilder(127250).hex("01 E040 0000 0000 FD").build();
  EXPECT_TRUE(a.isSameContent(FrameBuilder(127250).hex("02 E040 0000 0000 FD").build()));
  // FD against 01 differs in 0xFC. The six reserved bits start at bit 2, so their mask is ((1 <<
  // 6) - 1) << 2 = 0xFC and the difference is ignored.
  EXPECT_TRUE(a.isSameContent(FrameBuilder(127250).hex("01 E040 0000 0000 01").build()));
  EXPECT_FALSE(a.isSameContent(FrameBuilder(127250).hex("01 E140 0000 0000 FD").build()));
  // FD against FE differs in 0x03, the two bits below the reserved ones, which carry data, so the
  // messages are not the same.
  EXPECT_FALSE(a.isSameContent(FrameBuilder(127250).hex("01 E040 0000 0000 FE").build()));
  // The bytes are identical here; the PGN is compared first and decides alone.
  EXPECT_FALSE(a.isSameContent(FrameBuilder(127251).hex("01 E040 0000 0000 FD").build()));
}

// The refused PGN is in the last three bytes, 00 EE 00 = 60928. A result of 0 means there is none:
// the second message has 0 as its first byte, and the third has 7 bytes where exactly 8 are
// required.
TEST(N2KMsgSpecialPgns, NakPgnOnlyForNegativeAcknowledgements) {
  EXPECT_EQ(FrameBuilder(59392).hex("01 00 FFFFFF 00EE00").build().getNakPgn(), 60928u);
  EXPECT_EQ(FrameBuilder(59392).hex("00 00 FFFFFF 00EE00").build().getNakPgn(), 0u);
  EXPECT_EQ(FrameBuilder(59392).hex("01 00 FFFFFF 00EE").build().getNakPgn(), 0u);
}

}  // namespace
}  // namespace Pelorvane
