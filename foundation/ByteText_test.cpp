/*
 * Checks both directions of the hex conversion, then the array texts with and without their
 * optional parts. The fixed replies for null, empty and oversized input are compared literally.
 */
#include "foundation/ByteText.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pelorvane {

TEST(ByteText, HexDigitsToBytes) {
  EXPECT_EQ(hexPairToByte('a', '5'), 0xA5);
  EXPECT_EQ(hexPairToByte('A', '5'), 0xA5);
  EXPECT_EQ(hexPairToByte('G', '1'), 0x01);
  EXPECT_EQ(hex8ToU32("DEADbeef"), 0xDEADBEEFu);
  // The bad character still takes up its digit's place, so the digits after it do not shift.
  EXPECT_EQ(hex8ToU32("12x45678"), 0x12045678u);
  EXPECT_TRUE(isUpperHexDigit('F'));
  EXPECT_FALSE(isUpperHexDigit('f'));
  EXPECT_FALSE(isUpperHexDigit('G'));
  char out[3];
  byteToHex(out, 0x0A);
  EXPECT_STREQ(out, "0A");
}

TEST(ByteText, BytesToText) {
  const uint8_t bytes[] = {0x01, 0xAB};
  EXPECT_EQ(bytesToHexText(bytes, 2, "0x", ", "), "0x01, 0xAB");
  EXPECT_EQ(bytesToHexText(bytes, 2, nullptr, nullptr), "01AB");
  EXPECT_EQ(bytesToHexText(nullptr, 2, nullptr, nullptr), "None");
  EXPECT_EQ(bytesToHexText(bytes, 0, nullptr, nullptr), "<Zero size array>");
  std::vector<uint8_t> many(1001);
  EXPECT_EQ(bytesToHexText(many.data(), many.size(), "0x", ","), "ERROR: ARRAY SIZE > 1000!");
  // 1000 is the largest count converted, at two digits a byte when prefix and separator are null.
  EXPECT_EQ(bytesToHexText(many.data(), 1000, nullptr, nullptr).size(), 2000u);

  const uint8_t dec[] = {1, 200};
  EXPECT_EQ(bytesToDecimalText(dec, 2, nullptr, ","), "1,200,");
  EXPECT_EQ(bytesToDecimalText(dec, 2, "#", nullptr), "#1#200");
  EXPECT_EQ(bytesToDecimalText(dec, 0, "#", ","), "");
}

}  // namespace Pelorvane
