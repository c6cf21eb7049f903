/*
 * Checks how product information is filled from a decoded reply or from a raw message, and what is
 * left when the input is short, unknown or unconvertible. Both paths end in the same getters, with
 * the version numbers and the serial number derived from the texts. Ageing and copying depend on
 * the process tick, so those tests set it before they fill a record and move it on before they
 * read the age.
 */
#include "nmea/devices/NMEAProductInfo_Deprecated.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Tick.h"
#include "nmea/devices/testing/IdentityFrames.h"

namespace Pelorvane {
namespace {

using testing::productInfoFrame;

TEST(NMEAProductInfoTest, DefaultsAreUnknown) {
  const NMEAProductInfo_Deprecated p;
  EXPECT_EQ(p.getState().state, 0);
  EXPECT_EQ(p.getFormatCode(), 0x7FFFFFFFu);
  EXPECT_EQ(p.getNmea2000Version(), 0xFFFF);
  EXPECT_EQ(p.getLoadEquivalency(), 255);
  EXPECT_EQ(p.getCertificationLevelText(), "Not Available");
}

TEST(NMEAProductInfoTest, FromReply) {
  setTickMs(2000);
  const NMEAProductInfo_Deprecated p(
      testing::productInfoReply("HRB-1", "2.600,1.100", "", "012345"));
  EXPECT_EQ(p.getFormatCode(), 17u);
  EXPECT_EQ(p.getNmea2000Version(), 2100);
  EXPECT_EQ(p.getProductCode(), 77);
  EXPECT_EQ(p.getCertificationLevelText(), "A");
  EXPECT_EQ(p.getLoadEquivalency(), 2);
  EXPECT_EQ(p.getModelId(), "HRB-1");
  EXPECT_EQ(p.getModelVersion(), "");  // all 0xFF
  // Version texts become integers in thousandths: "2.600" before the comma gives 2600 and "1.100"
  // after it gives 1100.
  EXPECT_EQ(p.getVersionFirstPart(), 2600);
  EXPECT_EQ(p.getFirmwareVersion(), 1100);
  EXPECT_EQ(p.getSerialNumber(), 12345);
  EXPECT_EQ(p.getState().state, 5);

  // A text that fills all 33 bytes stays inside them.
  DecodeNMEAProductInfo_s full = testing::productInfoReply("", "", "", "");
  // No byte is left for a terminator, so the reader has to stop at the size of the field.
  std::memset(full.modelId, 'A', sizeof full.modelId);
  NMEAProductInfo_Deprecated q;
  q.applyDecoded(full);
  EXPECT_EQ(q.getModelId(), std::string(33, 'A'));
}

TEST(NMEAProductInfoTest, FromMessage) {
  setTickMs(1000);
  NMEAProductInfo_Deprecated p;
  EXPECT_TRUE(p.applyMessage(productInfoFrame("KDF-1", "2.600,1.100", "HW 2", "012345", 2100, 4)));
  EXPECT_EQ(p.getFormatCode(), 17u);
  EXPECT_EQ(p.getNmea2000Version(), 2100);
  EXPECT_EQ(p.getProductCode(), 1234);
  EXPECT_EQ(p.getModelId(), "KDF-1");
  EXPECT_EQ(p.getSoftwareVersion(), "2.600,1.100");
  EXPECT_EQ(p.getModelVersion(), "HW 2");
  EXPECT_EQ(p.getModelSerialCode(), "012345");
  EXPECT_EQ(p.getCertificationLevelText(), "B");
  EXPECT_EQ(p.getLoadEquivalency(), 4);
  EXPECT_EQ(p.getVersionFirstPart(), 2600);
  EXPECT_EQ(p.getFirmwareVersion(), 1100);
  EXPECT_EQ(p.getSerialNumber(), 12345);
  EXPECT_EQ(p.getState().state, 5);

  // Valid ages to stale after 30 s.
  setTickMs(31000);
  // Filled at 1000, the record is exactly 30000 ms old here and still valid; one millisecond more
  // makes it stale.
  EXPECT_EQ(p.getAgedState(), 5);
  setTickMs(31001);
  EXPECT_EQ(p.getAgedState(), 3);
}

TEST(NMEAProductInfoTest, MissingLoadEquivalencyStillFillsButReportsNoResult) {
  NMEAProductInfo_Deprecated p;
  // A load equivalency of 0xFF makes applyMessage() return false, yet the other fields are stored
  // and the state still becomes 5.
  EXPECT_FALSE(p.applyMessage(productInfoFrame("OXV-1", "x.xxx,1.200", "", "A12", 2100, 0xFF)));
  EXPECT_EQ(p.getModelId(), "OXV-1");
  EXPECT_EQ(p.getFirmwareVersion(), 1200);
  EXPECT_EQ(p.getSerialNumber(), 0);
  EXPECT_EQ(p.getLoadEquivalency(), 255);
  EXPECT_EQ(p.getState().state, 5);
}

// Texts that do not convert leave the numbers unknown (0) rather than failing the receive path.
TEST(NMEAProductInfoTest, UnconvertibleTextsLeaveNumbersUnknown) {
  NMEAProductInfo_Deprecated p;
  // 1e999 is beyond a double, 99999999999 beyond 32 bits even before scaling, and the serial text
  // beyond a signed 64-bit integer.
  EXPECT_TRUE(p.applyMessage(
      productInfoFrame("M", "1e999,99999999999", "", "99999999999999999999", 2100, 1)));
  EXPECT_EQ(p.getVersionFirstPart(), 0);
  EXPECT_EQ(p.getFirmwareVersion(), 0);
  EXPECT_EQ(p.getSerialNumber(), 0);
}

TEST(NMEAProductInfoTest, TruncatedMessageKeepsWhatItHolds) {
  N2KMsg_s msg = productInfoFrame("KDF-1", "2.600,1.100", "", "1", 2100, 4);
  // Two 2-byte codes and a 32-byte model ID make 36, so the software version and what follows it
  // are cut off.
  msg.length = 36;  // the codes and the model ID only
  NMEAProductInfo_Deprecated p;
  EXPECT_FALSE(p.applyMessage(msg));
  EXPECT_EQ(p.getNmea2000Version(), 2100);
  EXPECT_EQ(p.getModelId(), "KDF-1");
  EXPECT_EQ(p.getSoftwareVersion(), "");
}

TEST(NMEAProductInfoTest, CopyTakesStateWithFreshStamp) {
  setTickMs(500);
  NMEAProductInfo_Deprecated a;
  a.applyMessage(productInfoFrame("KDF-1", "2.600,1.100", "", "77", 2100, 4));
  setTickMs(40000);
  NMEAProductInfo_Deprecated b;
  b.copyFrom(a);
  EXPECT_EQ(b.getState().state, 5);
  // Had the copy kept the stamp 500, it would be 39500 ms old here and past the 30 s limit.
  EXPECT_EQ(b.getState().stamp, 40000u);
  EXPECT_EQ(b.getFirmwareVersion(), 1100);
  EXPECT_EQ(b.getSerialNumber(), 77);
  EXPECT_EQ(b.getAgedState(), 5);
}

TEST(NMEAProductInfoTest, CertificationTexts) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "A"}, {1, "B"}, {2, "Mandatory"}, {3, "Undefined"}, {255, "Not Available"}};
  for (const auto& [level, text] : cases) {
    N2KMsg_s msg = productInfoFrame("M", "1,1", "", "1", 2100, 1);
    // The certification level follows 4 bytes of codes and four 32-byte texts: 4 + 4 * 32 = 132.
    msg.data[132] = level;
    NMEAProductInfo_Deprecated p;
    p.applyMessage(msg);
    // A uint8_t would print as a character in the failure message, so the level is widened to int.
    EXPECT_EQ(p.getCertificationLevelText(), text) << int{level};
  }
}

}  // namespace
}  // namespace Pelorvane
