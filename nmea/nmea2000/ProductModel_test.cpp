/*
 * Checks what a product model reports for a given numeric id: name, family, baud rates, operating
 * modes, web address and support for a preferred address. Each ProductModel is built from an id
 * alone and then queried, so the tests share no state and need no order. Apart from the row count,
 * the expected values are literals written out here, so a changed table row shows up as a failure.
 * The last part covers free functions that take a family number instead of a model id.
 */
#include "nmea/nmea2000/ProductModel.h"

#include <gtest/gtest.h>

#include <set>

namespace Pelorvane {
namespace {

// Drops the texts and keeps the numbers in their given order, so a comparison of the result fails
// on a changed order as well as on a missing or extra choice.
std::vector<uint32_t> codes(const std::vector<ProductModel::Choice>& choices) {
  std::vector<uint32_t> out;
  for (const auto& c : choices) out.push_back(c.first);
  return out;
}

TEST(ProductModelTest, EveryRowIsItsOwnModelAndUnknownIdsFallBack) {
  // A set keeps one copy of equal names. Its size reaches kModelRowCount in the check below only
  // if no two rows share a name.
  std::set<std::string> names;
  for (uint16_t id = 0; id < kModelRowCount; ++id) {
    const ProductModel m(id);
    EXPECT_TRUE(m.isKnown()) << id;
    EXPECT_NE(m.getModelName(), "--------") << id;
    names.insert(m.getModelName());
  }
  EXPECT_EQ(names.size(), kModelRowCount);
  // Ids below kModelRowCount must be known and 70 must not be, so together the two loops hold the
  // row count to at most 70. A new row at 70 means changing this list too.
  for (uint16_t id : {uint16_t{70}, uint16_t{71}, uint16_t{0xFFFF}}) {
    const ProductModel m(id);
    EXPECT_FALSE(m.isKnown());
    // An unknown id is kept as given rather than replaced, so a caller can still report the number
    // it received.
    EXPECT_EQ(m.getModelId(), id);
    EXPECT_EQ(m.getModelName(), "--------");
    EXPECT_EQ(m.getDescription(), "Model ID Not Found");
    EXPECT_FALSE(m.hasWebPage());
    EXPECT_TRUE(m.getOperatingModes().empty());
    // Even a version as high as 9999 must not switch the feature on for a model that is not in the
    // table.
    EXPECT_FALSE(m.supportsPreferredAddress(9999));
  }
}

// Bootloader images and file transfers name these two rows by number.
TEST(ProductModelTest, BootloaderAndDesktopRows) {
  EXPECT_EQ(ProductModel(40).getDescription(), "Bootloader identity");
  EXPECT_EQ(ProductModel(68).getDescription(), "Desktop computer");
  // Both rows have a description of their own and still belong to family 0, so family 0 does not
  // mean that the model is unknown.
  EXPECT_EQ(ProductModel(40).getFamily(), 0);
  EXPECT_EQ(ProductModel(68).getFamily(), 0);
}

TEST(ProductModelTest, Families) {
  // Each entry pairs a family with ids that must map to it. The last one mixes low ids with the
  // unknown 0xFFFF: family 0 is also the fallback, and isKnown is the call that tells the two
  // apart.
  const std::pair<int, std::vector<uint16_t>> families[] = {{1, {7, 28, 30, 31, 47, 49}},
                                                            {2, {14, 16, 27, 29, 32, 34, 35, 36}},
                                                            {3, {24}},
                                                            {4, {11, 43, 44, 48, 52, 57, 58, 60}},
                                                            {5, {50, 66, 67}},
                                                            {6, {59, 69}},
                                                            {7, {61, 62}},
                                                            {8, {1, 9}},
                                                            {9, {10, 13}},
                                                            {14, {65}},
                                                            {0, {0, 20, 63, 0xFFFF}}};
  for (const auto& [family, ids] : families) {
    for (uint16_t id : ids) EXPECT_EQ(ProductModel(id).getFamily(), family) << id;
  }
}

TEST(ProductModelTest, SettingsFollowFlagsAndFamily) {
  // Model 24 shows that the two settings are independent: it has no baud rate setting but does
  // have port P codes.
  EXPECT_FALSE(ProductModel(24).hasBaudRateSetting());
  EXPECT_TRUE(ProductModel(24).hasPortPCodes());  // family 3 without the flag
  EXPECT_TRUE(ProductModel(14).hasBaudRateSetting());
  // The whole list is compared, so the rates must come in ascending order with nothing between or
  // after these seven.
  EXPECT_EQ(codes(ProductModel(14).getBaudRates()),
            (std::vector<uint32_t>{4800, 9600, 19200, 38400, 57600, 115200, 230400}));
  // The text of a choice is its rate in plain decimal digits, without a unit or separators.
  EXPECT_EQ(ProductModel(14).getBaudRates().back().second, "230400");
  EXPECT_TRUE(ProductModel(50).isKnown());
  EXPECT_TRUE(ProductModel(50).getBaudRates().empty());  // known, no flag
  // With a start position of 0, rfind can match only at the beginning, so a result of 0 means that
  // the address starts with this prefix.
  EXPECT_EQ(ProductModel(50).getWebUrl().rfind("http://", 0), 0u);
  EXPECT_EQ(ProductModel(14).getWebUrl(), "");
}

TEST(ProductModelTest, SelectableOperatingModes) {
  // The order matters, and it is not numeric: model 11 lists 21 and 22 before 20. Model 44 has the
  // same list plus 50004, and model 60 has 24 placed before the user modes. Models 11, 43, 44, 48
  // and 60 are all in family 4, yet 43 has no modes, so the family alone does not decide the list.
  const std::pair<uint16_t, std::vector<uint32_t>> cases[] = {
      {11, {21, 22, 20, 50000, 50001, 50002, 50003}},
      {44, {21, 22, 20, 50000, 50001, 50002, 50003, 50004}},
      {48, {16, 17, 18, 20, 21, 22, 50000, 50001}},
      {60, {21, 22, 20, 24, 50000, 50001, 50002, 50003}},
      {7, {4}},
      {14, {1, 2}},
      {59, {1, 2, 4, 5}},
      {61, {1, 2, 4, 50000, 50001, 50002, 50003, 50004}},
      {43, {}},
      {24, {}},
  };
  for (const auto& [id, expected] : cases) {
    EXPECT_EQ(codes(ProductModel(id).getOperatingModes()), expected) << id;
    // The yes/no query has to agree with the list: true for the eight models with modes, false for
    // 43 and 24.
    EXPECT_EQ(ProductModel(id).hasOperatingModes(), !expected.empty()) << id;
  }
  // Model 59 lists 1, 2, 4, 5, so index 3 is code 5, and its text must match the name given to
  // that code in the next test.
  EXPECT_EQ(ProductModel(59).getOperatingModes()[3].second, "CAN Packet");
}

TEST(ProductModelTest, EveryOperatingModeName) {
  // Code 0 has a name of its own, "Undefined", which differs from the "Unknown" given to codes
  // without one. The last four entries probe such codes: 3 and 23 are gaps between named codes,
  // 50005 is one past the last user mode, and 0xFFFF is the 16-bit maximum.
  const std::pair<uint16_t, const char*> names[] = {{0, "Undefined"},
                                                    {1, "Transfer rx normal"},
                                                    {2, "Transfer rx all"},
                                                    {4, "Convert"},
                                                    {5, "CAN Packet"},
                                                    {6, "CAN Packet ASCII"},
                                                    {16, "Buffer 1"},
                                                    {17, "Buffer 2"},
                                                    {18, "Buffer 3"},
                                                    {19, "Autoswitch direct"},
                                                    {20, "Autoswitch"},
                                                    {21, "Combine 1"},
                                                    {22, "Combine 2"},
                                                    {24, "NSI Mode"},
                                                    {256, "Bootloader (no app)"},
                                                    {257, "Bootloader (valid app)"},
                                                    {258, "Bootloader (base)"},
                                                    {259, "Bootloader (codec)"},
                                                    {512, "Normal"},
                                                    {50000, "User 1"},
                                                    {50001, "User 2"},
                                                    {50002, "User 3"},
                                                    {50003, "User 4"},
                                                    {50004, "User 5"},
                                                    {3, "Unknown"},
                                                    {23, "Unknown"},
                                                    {50005, "Unknown"},
                                                    {0xFFFF, "Unknown"}};
  for (const auto& [code, name] : names) EXPECT_EQ(operatingModeName(code), name) << code;
}

TEST(ProductModelTest, PreferredAddressByFirmware) {
  // Model 7 is tested on both sides of its limit: 2419 is still refused and 2420 is accepted, so
  // the limit itself counts as supported. The other models are tested on one side only. Models 58
  // and 20 accept even version 0, while 43 refuses 9999.
  EXPECT_FALSE(ProductModel(7).supportsPreferredAddress(2419));
  EXPECT_TRUE(ProductModel(7).supportsPreferredAddress(2420));
  EXPECT_FALSE(ProductModel(14).supportsPreferredAddress(2209));
  EXPECT_TRUE(ProductModel(24).supportsPreferredAddress(1026));
  EXPECT_FALSE(ProductModel(50).supportsPreferredAddress(1066));
  EXPECT_TRUE(ProductModel(58).supportsPreferredAddress(0));
  EXPECT_FALSE(ProductModel(43).supportsPreferredAddress(9999));
  EXPECT_TRUE(ProductModel(20).supportsPreferredAddress(0));
}

TEST(ProductModelTest, FamilyKinds) {
  // Models 58, 24 and 14 stand for families 4, 3 and 2.
  EXPECT_TRUE(ProductModel(58).hasDeviceMenuEntry());
  EXPECT_TRUE(ProductModel(24).hasDeviceMenuEntry());
  EXPECT_FALSE(ProductModel(14).hasDeviceMenuEntry());
  // From here on the arguments are family numbers, not model ids: 7 means family 7, whereas model
  // 7 belongs to family 1.
  for (int f : {1, 2, 6, 7}) EXPECT_TRUE(hasPgnEnableLists(f));
  for (int f : {0, 3, 4, 5}) EXPECT_FALSE(hasPgnEnableLists(f));
  EXPECT_EQ(defaultDbBuilderTypeForFamily(1), 0);
  EXPECT_EQ(defaultDbBuilderTypeForFamily(3), 9);
  EXPECT_EQ(defaultDbBuilderTypeForFamily(7), 10);
  EXPECT_EQ(defaultDbBuilderTypeForFamily(2), 1);
  // View kinds and config kinds are separate mappings. Family 3 gives 0x10003 in one and 0x100002
  // in the other, so a result of one function must not be compared with a result of the other.
  EXPECT_EQ(viewKindForFamily(4), 0x10001u);
  EXPECT_EQ(viewKindForFamily(3), 0x10003u);
  EXPECT_EQ(viewKindForFamily(2), 0x7FFFFFFFu);
  EXPECT_EQ(configKindForFamily(6), 0x100001u);
  EXPECT_EQ(configKindForFamily(3), 0x100002u);
  EXPECT_EQ(configKindForFamily(5), 0x7FFFFFFFu);
}

}  // namespace
}  // namespace Pelorvane
