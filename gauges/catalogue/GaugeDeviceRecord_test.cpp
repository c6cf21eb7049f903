/*
 * Checks the gauge device record byte by byte, for catalogue gauges, for custom gauges and for the
 * builder called directly. The catalogue cases filter by data type, look a key up and pass that
 * same key as the record's name, so the name bytes at the end are known in advance. Expected
 * numbers are written out as literals instead of being computed with the same scaling, which would
 * hide a change in rounding. Offsets follow the layout: coefficients at 0 and 8, points from 24
 * on.
 */
#include "gauges/catalogue/GaugeDeviceRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gauges/catalogue/Gauges.h"
#include "gauges/custom/CustomGauge.h"
#include "gauges/testing/RecordBytes.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

using Testing::hexBytes;
using Testing::int64At;
using Testing::recordOf;

// Has to filter first, because findByKey sees only the filtered entries; the catalogue keeps that
// filter afterwards. An unknown key or a gauge without a record gives an empty vector, so the size
// needs checking before bytes are read at an offset.
std::vector<uint8_t> catalogueRecord(Gauges& gauges, int32_t rdt, const std::string& key) {
  gauges.filterByRdt(rdt);
  const Gauge* gauge = gauges.findByKey(key);
  if (gauge == nullptr) {
    ADD_FAILURE() << key << " not under " << rdt;
    return {};
  }
  return recordOf(*gauge, key).value_or(std::vector<uint8_t>{});
}

TEST(GaugeDeviceRecord, CatalogueGaugeMatchesTheWorkedRecordByteForByte) {
  Gauges gauges;
  const std::vector<uint8_t> record = catalogueRecord(gauges, RD_FluidLevel, "EQ21_L_T_2");
  // 24 header bytes, 9 points of 16 bytes and a 10-byte name: 24 + 144 + 10 = 178.
  ASSERT_EQ(record.size(), 178u);
  const std::vector<uint8_t> head(record.begin(), record.begin() + 40);
  // 0x1596 is 5526 and the next eight bytes are -11019. FA and 01 are marker and flag, 0A the name
  // length and 09 the point count. The first point follows: 0x0BB8 = 3000 for 3 ohms, then output
  // 0.
  EXPECT_EQ(head, hexBytes("96 15 00 00 00 00 00 00 F5 D4 FF FF FF FF FF FF"
                           "FA 01 0A 00 00 FD FD 09"
                           "B8 0B 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
  EXPECT_EQ(std::string(record.end() - 10, record.end()), "EQ21_L_T_2");
  // The last point, 180 ohms : 100 percent, sits right before the name.
  EXPECT_EQ(int64At(record, 24 + 16 * 8), 180000);
  EXPECT_EQ(int64At(record, 24 + 16 * 8 + 8), 100000);
}

// Products that fall just short of a whole number in double precision must not round up.
TEST(GaugeDeviceRecord, ScaledValuesAreTruncatedTowardZero) {
  // Offset 0 or 8 picks a coefficient, 24 or 32 the input or output of the first point.
  struct Case {
    const char* key;
    int32_t rdt;
    size_t offset;
    int64_t value;
  };
  const Case cases[] = {
      {"EQ11_T_C_T_21_EOT", RD_EngineOilTemp, 8, -15966},  // -0.015967 x 1e6
      {"EQ36_T_C_T_25_ET", RD_EngineTemp, 24, 2089679},    // 2089.68 ohms x 1000
      {"EQ36_T_C_T_25_ET", RD_EngineTemp, 32, 263150},     // 263.15 K x 1000
      {"EQ53_T_T_8_ETT", RD_EngineTiltTrim, 0, 0},
      {"EQ53_T_T_8_ETT", RD_EngineTiltTrim, 8, 1000000},
      {"EQ24_P_B_T_1_FP", RD_EngineFuelPressure, 0, 3560},  // the key names EQ24, the data EQ20
      {"EQ24_P_B_T_1_FP", RD_EngineFuelPressure, 8, -8519},
  };
  Gauges gauges;
  for (const Case& c : cases) {
    const std::vector<uint8_t> record = catalogueRecord(gauges, c.rdt, c.key);
    // int64At needs eight bytes from the offset, so a short or empty record must stop the test
    // here.
    ASSERT_GE(record.size(), c.offset + 8) << c.key;
    EXPECT_EQ(int64At(record, c.offset), c.value) << c.key << " at " << c.offset;
  }
  // The name comes from the caller's key and not from the equation, so this record ends in EQ24
  // although it carries the EQ20 coefficients checked above.
  const std::vector<uint8_t> eq24 =
      catalogueRecord(gauges, RD_EngineFuelPressure, "EQ24_P_B_T_1_FP");
  EXPECT_EQ(std::string(eq24.end() - 15, eq24.end()), "EQ24_P_B_T_1_FP");
}

TEST(GaugeDeviceRecord, EveryBuiltInEquationScalesToItsRecordValues) {
  // The coefficients are given in millionths as the record stores them, already truncated: 5526
  // stands for a first coefficient of about 0.005526.
  struct Case {
    const char* name;
    int64_t coefficient1;
    int64_t coefficient2;
    uint8_t flag;
  };
  const Case cases[] = {
      {"EQ1", 5406, -8243, 1},     {"EQ2", 5327, -8173, 1},    {"EQ3", 2419, -6388, 1},
      {"EQ4", 2420, -6388, 1},     {"EQ5", 69133, -11111, 0},  {"EQ6", 84887, -11872, 0},
      {"EQ7", 4705, -8570, 1},     {"EQ8", 250, -350, 1},      {"EQ9", 4574, -7581, 1},
      {"EQ10", 2096, -6728, 1},    {"EQ11", 92927, -15966, 0}, {"EQ12", 7391, -12315, 1},
      {"EQ13", 3560, -8519, 1},    {"EQ14", 58000, -4255, 0},  {"EQ15", 88659, -11514, 0},
      {"EQ16", 88681, -11669, 0},  {"EQ17", 7196, -13600, 1},  {"EQ18", 800, -927, 1},
      {"EQ19", 58950, -3775, 0},   {"EQ20", 3560, -8519, 1},   {"EQ21", 5526, -11019, 1},
      {"EQ22", 3167, -8629, 1},    {"EQ23", 60000, -4011, 0},  {"EQ24", 103836, -13228, 0},
      {"EQ25", 6999, -13037, 1},   {"EQ26", 4370, -7785, 1},   {"EQ27", 7022, -10997, 1},
      {"EQ28", 3432, -7444, 1},    {"EQ29", 1994, -6544, 1},   {"EQ30", 8004, -13434, 1},
      {"EQ31", 3646, -9017, 1},    {"EQ32", 7055, -11012, 1},  {"EQ33", 3442, -7427, 1},
      {"EQ34", 9713, -11946, 1},   {"EQ35", 9588, -11750, 1},  {"EQ36", 9893, -12439, 1},
      {"EQ37", 10345, -22080, 1},  {"EQ38", 11417, -27980, 1}, {"EQ39", 11410, -28380, 1},
      {"EQ40", 105700, -14151, 0}, {"EQ41", 91000, -10261, 0}, {"EQ42", 9176, -13711, 1},
      {"EQ43", 9802, -12662, 1},   {"EQ44", 16566, -3313, 0},  {"EQ45", 8204, -12207, 1},
      {"EQ46", 5847, -8797, 1},    {"EQ47", 6041, -11937, 1},  {"EQ48", 67213, -11709, 0},
      {"EQ49", 92060, -8561, 0},   {"EQ50", 50532, -11579, 0}, {"EQ51", 83086, -14492, 0},
      {"EQ52", 9800, 0, 0},        {"EQ53", 0, 1000000, 0},    {"EQ54", 3584, -7985, 1},
      {"EQ55", 3822, -6877, 1},    {"EQ56", 10830, -20519, 1}, {"EQ57", 122000, -7042, 0},
      {"SEQ1", 10000, 0, 0},
  };
  // Never used by name, but constructing it fills the shared map that findEquation reads.
  Equations registry;
  // An empty table and an empty name reduce the record to its 24-byte header, so only the equation
  // part varies between rows.
  const InterpolationTable none("none");
  for (const Case& c : cases) {
    const Equation* equation = findEquation(c.name);
    ASSERT_NE(equation, nullptr) << c.name;
    uint32_t length = 0;
    const auto record =
        buildGaugeDeviceRecord({equation->getCoefficient1(), equation->getCoefficient2(),
                                kCatalogueEquationMarker, equation->getFlag()},
                               none, "", length);
    ASSERT_EQ(length, 24u);
    const std::vector<uint8_t> bytes(record.get(), record.get() + length);
    EXPECT_EQ(int64At(bytes, 0), c.coefficient1) << c.name;
    EXPECT_EQ(int64At(bytes, 8), c.coefficient2) << c.name;
    EXPECT_EQ(bytes[17], c.flag) << c.name;
  }
  // Each row was found in the map and the names are distinct, so equal counts mean that no
  // registered equation lacks a row. A newly registered equation fails here until it gets one.
  EXPECT_EQ(equationMap().size(), std::size(cases));
}

// A gauge without points or name is still a valid record and not a null. Only the two FD bytes of
// the header differ from zero.
TEST(GaugeDeviceRecord, EmptyCustomGaugeGivesTheBareHeader) {
  const CustomGauge gauge;
  EXPECT_EQ(recordOf(gauge, ""), hexBytes("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                          "00 00 00 00 00 FD FD 00"));
}

// Gives a custom gauge the points and the name of a catalogue gauge, so that any difference has to
// come from bytes 0 to 17: the two coefficients, the marker and the flag.
TEST(GaugeDeviceRecord, CustomAndCatalogueRecordsDifferOnlyInTheEquationPart) {
  Gauges gauges;
  const std::vector<uint8_t> catalogue = catalogueRecord(gauges, RD_FluidLevel, "EQ21_L_T_2");
  CustomGauge custom(RD_FluidLevel);
  // The look-up relies on the Gauges object above having filled the table registry. The points are
  // copied one by one into the custom gauge's own table.
  for (const InterpolationPoint& p : findInterpolationTable("Level_table 2")->points()) {
    custom.getTable().addPoint(p);
  }
  const auto record = recordOf(custom, "EQ21_L_T_2");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->size(), catalogue.size());
  // The right-hand side is a vector of eighteen zero bytes, not a vector holding the value 18.
  EXPECT_EQ(std::vector<uint8_t>(record->begin(), record->begin() + 18), std::vector<uint8_t>(18));
  EXPECT_EQ(std::vector<uint8_t>(record->begin() + 18, record->end()),
            std::vector<uint8_t>(catalogue.begin() + 18, catalogue.end()));
}

// The counts are single bytes: a gauge the record cannot hold gives no record at all rather
// than one whose count disagrees with what follows it.
TEST(GaugeDeviceRecord, GaugeBeyondWhatTheRecordHoldsGivesNoRecord) {
  constexpr double kHuge = 1e300;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The points count includes `extra`, which is added last; the other points are small whole
  // numbers that scale without trouble.
  struct Case {
    const char* what;
    size_t points;
    size_t nameBytes;
    InterpolationPoint extra;
    bool expectRecord;
  };
  // The last row sits just under the limit: 9.2e15 * 1000 = 9.2e18, while 2^63 is about 9.223e18.
  // The first row fills both one-byte counts to 255.
  const Case cases[] = {
      {"255 points and a 255-byte name", 255, 255, {}, true},
      {"256 points", 256, 1, {}, false},
      {"256-byte name", 1, 256, {}, false},
      {"input too large for 64 bits", 1, 1, {kHuge, 0}, false},
      {"output too large for 64 bits", 1, 1, {0, -kHuge}, false},
      {"input not a number", 1, 1, {nan, 0}, false},
      {"largest value that fits", 1, 1, {9.2e15, -9.2e15}, true},
  };
  for (const Case& c : cases) {
    CustomGauge gauge;
    // Adds one point fewer than asked for, leaving room for `extra`. Written as i + 1 < points so
    // that the unsigned count is never decremented; with one point the loop adds none.
    for (size_t i = 0; i + 1 < c.points; ++i) gauge.getTable().addPoint(i, i);
    gauge.getTable().addPoint(c.extra);
    const auto record = recordOf(gauge, std::string(c.nameBytes, 'n'));
    ASSERT_EQ(record.has_value(), c.expectRecord) << c.what;
    // A refused gauge has no bytes to compare.
    if (!record) continue;
    EXPECT_EQ(record->size(), 24 + 16 * c.points + c.nameBytes) << c.what;
    EXPECT_EQ((*record)[18], c.nameBytes) << c.what;
    EXPECT_EQ((*record)[23], c.points) << c.what;
  }
}

// The range is closed below and open above: -2^63 is the smallest int64_t and converts, while 2^63
// is one more than the largest. -0.9 gives 0, where rounding down would give -1.
TEST(GaugeDeviceRecord, ScaleTruncatedRefusesWhatNoInt64Holds) {
  EXPECT_EQ(scaleTruncated(-0.015967, 1e6), -15966);
  EXPECT_EQ(scaleTruncated(-0.9, 1), 0);
  EXPECT_EQ(scaleTruncated(-0x1p63, 1), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(scaleTruncated(0x1p63, 1), std::nullopt);
  EXPECT_EQ(scaleTruncated(std::numeric_limits<double>::infinity(), 1), std::nullopt);
}

}  // namespace
}  // namespace Pelorvane
