/*
 * Checks the NAME value class through its public interface: unpacking, reading from an address
 * claim, copying, the maker test and the table texts. Most inputs are built by packName(), which
 * places the bits with fixed shifts, so an error in the dictionary-driven unpacking is not
 * repeated in the expected values. The unpacking tests need the dictionary to supply the
 * address-claim entry.
 */
#include "nmea/nmea2000/NMEAname.h"

#include <gtest/gtest.h>

#include "nmea/nmea2000/testing/N2kFrames.h"

namespace Pelorvane {
namespace {

// Packs the standard NAME layout independently of the unpacking under test.
uint64_t packName(uint32_t identity, uint16_t maker, uint8_t instance, uint8_t function,
                  uint8_t cls, uint8_t system, uint8_t group, bool selfConfig) {
  // Each argument is widened to 64 bits before its shift, so no high bits are lost. Nothing is
  // masked, so arguments must fit their fields; a maker above 2047 would spill into the instance.
  // Bit 48 stays 0 because the class starts at bit 49.
  return uint64_t{identity} | uint64_t{maker} << 21 | uint64_t{instance} << 32 |
         uint64_t{function} << 40 | uint64_t{cls} << 49 | uint64_t{system} << 56 |
         uint64_t{group} << 60 | uint64_t{selfConfig} << 63;
}

TEST(NMEAnameTest, UnpacksEveryFieldAtItsBits) {
  struct Case {
    uint64_t name;
    uint32_t identity;
    uint16_t maker;
    uint8_t instance, function, cls, system, group;
    bool selfConfig;
  };
  // All zeros and all ones give the limits of each field; the mixed row uses a different value for
  // each numeric field, so swapped fields show up.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, false},
      {~0ULL, 0x1FFFFF, 2047, 255, 255, 127, 15, 7, true},
      {packName(74565, 273, 10, 130, 25, 3, 4, true), 74565, 273, 10, 130, 25, 3, 4, true},
      // The reserved bit 48 alone changes no field.
      {1ULL << 48, 0, 0, 0, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const NMEAname n(c.name);
    SCOPED_TRACE(c.name);
    // Decoding depends on the dictionary, not on the value, so even NAME 0 must count as decoded.
    EXPECT_TRUE(n.isDecoded());
    EXPECT_EQ(n.getName(), c.name);
    EXPECT_EQ(n.getIdentityNumber(), c.identity);
    EXPECT_EQ(n.getManufacturerCode(), c.maker);
    EXPECT_EQ(n.getDeviceInstance(), c.instance);
    EXPECT_EQ(n.getDeviceFunction(), c.function);
    EXPECT_EQ(n.getDeviceClass(), c.cls);
    EXPECT_EQ(n.getSystemInstance(), c.system);
    EXPECT_EQ(n.getIndustryGroup(), c.group);
    EXPECT_EQ(n.isSelfConfigurable(), c.selfConfig);
  }
}

TEST(NMEAnameTest, FromAddressClaimReadsEightBytesLittleEndian) {
  const uint64_t name = packName(0x12345, 273, 0x21, 140, 25, 2, 4, true);
  const NMEAname n(testing::FrameBuilder(60928).le(name, 8).record());
  // A wrong byte order would fail here, since the bytes of this NAME do not read the same in
  // reverse.
  EXPECT_EQ(n.getName(), name);
  EXPECT_EQ(n.getDeviceInstance(), 0x21);
  EXPECT_EQ(n.getDatabaseVersion(), -1);
  EXPECT_EQ(nameWithoutInstance(name), name & ~(0xFFULL << 32));
}

TEST(NMEAnameTest, DatabaseVersionSurvivesSetNameAndCopies) {
  NMEAname n;
  EXPECT_EQ(n.getDatabaseVersion(), -1);
  n.setDatabaseVersion(2100);
  // Class 5 and system instance 6 are checked below to show that the new NAME was unpacked, not
  // just stored.
  n.setName(packName(1, 2, 3, 4, 5, 6, 7, false));
  EXPECT_EQ(n.getDatabaseVersion(), 2100);
  EXPECT_EQ(n.getDeviceClass(), 5);
  NMEAname copy(n);
  EXPECT_EQ(copy.getDatabaseVersion(), 2100);
  NMEAname assigned;
  assigned = n;
  EXPECT_EQ(assigned.getDatabaseVersion(), 2100);
  EXPECT_EQ(assigned.getSystemInstance(), 6);
}

TEST(NMEAnameTest, MakerTest) {
  EXPECT_TRUE(NMEAname(packName(1, 273, 0, 0, 0, 0, 4, true)).isPelorvaneDevice());
  EXPECT_TRUE(NMEAname(packName(1, 1628, 0, 0, 0, 0, 4, true)).isPelorvaneDevice());
  EXPECT_TRUE(NMEAname(packName(1, 135, 0, 130, 25, 0, 4, true)).isPelorvaneDevice());
  // Each failing case is one value away from a passing one: function 131 for 130, class 30 for 25,
  // code 274 for 273.
  EXPECT_FALSE(NMEAname(packName(1, 135, 0, 131, 25, 0, 4, true)).isPelorvaneDevice());
  EXPECT_FALSE(NMEAname(packName(1, 135, 0, 130, 30, 0, 4, true)).isPelorvaneDevice());
  EXPECT_FALSE(NMEAname(packName(1, 274, 0, 0, 0, 0, 4, true)).isPelorvaneDevice());
}

TEST(NMEAnameTest, FieldTableTexts) {
  EXPECT_EQ(NMEAname::fieldColumnName(2), "Value");
  EXPECT_EQ(NMEAname::fieldColumnName(3), "Unknown Column");
  EXPECT_EQ(NMEAname::fieldRowName(7), "Unique ID");
  EXPECT_EQ(NMEAname::fieldRowName(8), "Unknown Row");

  const NMEAname n(packName(74565, 273, 10, 130, 25, 3, 4, true));
  // By hand: 4 << 4 | 3 with the top bit set is C3, class 25 << 1 is 32, function 130 is 82,
  // instance 10 is 0A, and 273 << 21 | 0x12345 is 22212345.
  EXPECT_EQ(n.fieldCellText(0, "Name"), "C332820A22212345");
  EXPECT_EQ(NMEAname(0x1234).fieldCellText(0, "Name"), "0000000000001234");
  EXPECT_EQ(n.fieldCellText(0, "Value"), "");
  EXPECT_EQ(n.fieldCellText(5, "Value"), "(0x0A)");
  EXPECT_EQ(n.fieldCellText(5, "Name"), "10");
  EXPECT_EQ(n.fieldCellText(7, "Value"), "(0x12345)");
  EXPECT_EQ(n.fieldCellText(7, "Name"), "74565");
  EXPECT_EQ(n.fieldCellText(2, "Value"), "(0x03)");
  EXPECT_EQ(n.fieldCellText(6, "Value"), "(273)");
  // Name texts that come from lookups are compared with the getters, so the test does not depend
  // on their wording.
  EXPECT_EQ(n.fieldCellText(6, "Name"), n.getManufacturerName());
  EXPECT_EQ(n.fieldCellText(4, "Value"), "(130)");
  EXPECT_EQ(n.fieldCellText(4, "Name"), n.getFunctionName());
  EXPECT_EQ(n.fieldCellText(1, "Value"), "(4)");
  EXPECT_EQ(n.fieldCellText(1, "Name"), n.getIndustryGroupName());
  EXPECT_EQ(n.fieldCellText(3, "Field"), "Device Class");
  // Row 8 is refused even for the Field column, which needs no decoded NAME.
  EXPECT_EQ(n.fieldCellText(8, "Field"), "Row out of Range");
  EXPECT_EQ(n.fieldCellText(1, "Other"), "Unknown Column");
  EXPECT_FALSE(n.getIndustryGroupName().empty());
}

}  // namespace
}  // namespace Pelorvane
