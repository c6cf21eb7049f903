/*
 * The cases build an EngineTime from plain text and check its caption, its HHHHHH:MM:SS text,
 * staleness, the firmware gate and the write request. Staleness is reached by moving the update
 * stamp back, so nothing has to wait. Captions, error messages and JSON are compared as literal
 * text, so a changed wording or key order fails here.
 */
#include "nmea/devices/EngineTime.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Pelorvane {
namespace {

TEST(EngineTimeTest, CaptionValueAndTargets) {
  EngineTime t(74565, "1", "3599");
  EXPECT_EQ(t.getCaption(), "Total Engine 1 Time");
  EXPECT_EQ(t.getValueText(), "00:59:59");
  EXPECT_EQ(t.getTargets(), std::vector<std::string>{"74565"});
  // Hours grow past two digits (360000 / 3600 = 100), while text that is no number or exceeds 32
  // bits is shown as zero.
  for (auto [value, text] : {std::pair{"0", "00:00:00"},
                             {"3723", "01:02:03"},
                             {"360000", "100:00:00"},
                             {"garbage", "00:00:00"},
                             {"99999999999", "00:00:00"}}) {
    EXPECT_EQ(EngineTime(1, "0", value).getValueText(), text) << value;
  }
}

TEST(EngineTimeTest, StaleOnceAfterASecond) {
  EngineTime t(1, "0", "10");
  t.setFirmwareVersion(1028);
  EXPECT_FALSE(t.checkStale());
  t.setUpdatedAt(std::time(nullptr) - 5);
  EXPECT_TRUE(t.checkStale());
  EXPECT_FALSE(t.checkStale());
  EXPECT_NE(t.getMetaData().find("\"stale\":true"), std::string::npos);
  EXPECT_EQ(t.getColour(), 0xFFFFFF);
  // An unchanged value returns false yet still ends the stale state, as the colour then shows; the
  // new value below returns true.
  EXPECT_FALSE(t.refresh("10"));
  EXPECT_FALSE(t.isStale());
  EXPECT_EQ(t.getColour(), 0x008CFF);
  EXPECT_TRUE(t.refresh("11"));
}

TEST(EngineTimeTest, WritableFromFirmware1028) {
  EngineTime t(1, "0", "10");
  for (auto [version, writable] :
       {std::pair{0u, false}, {1027u, false}, {1028u, true}, {2000u, true}}) {
    t.setFirmwareVersion(version);
    EXPECT_EQ(t.isWritable(), writable) << version;
    EXPECT_EQ(t.getMetaData().empty(), !writable) << version;
  }
  EXPECT_EQ(t.getMetaData(),
            R"({"write":true,"numeric":false,"desc":"Format HHHHHH:MM:SS","stale":false})");
}

TEST(EngineTimeTest, WriteRequest) {
  const EngineTime t(1, "2", "0");
  EXPECT_EQ(t.makeWriteRequest("12:34:56"),
            R"({"data_instance":"2","field_name":"Engine Hours","value":"45296"})");
  // Empty parts between separators are dropped, so extra colons do no harm.
  EXPECT_EQ(t.makeWriteRequest("::12::34:56:"), t.makeWriteRequest("12:34:56"));
  // 999999 * 3600 + 3599 = 3599999999 does not fit a signed 32-bit integer.
  EXPECT_NE(t.makeWriteRequest("999999:59:59").find("\"3599999999\""), std::string::npos);
  const std::pair<const char*, const char*> refused[] = {
      {"1234567:00:00", "Invalid hours"},
      {"12:60:00", "Minutes must be less than 60"},
      {"12:00:60", "Seconds must be less than 60"},
      {"12:34", "Format must be HHHHHH:MM:SS"},
      {"12:3a:00", "3a is not a number"},
      {"12:00:99999999999999999999999", "Seconds must be less than 60"},
  };
  for (const auto& [text, message] : refused) {
    try {
      t.makeWriteRequest(text);
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), message) << text;
    }
  }
}

}  // namespace
}  // namespace Pelorvane
