/*
 * Tests both device checks on device records built in memory. The first test runs a table of model
 * numbers through the family decision and compares the answer and the start of the notice. The
 * second registers a stub document host, records the message boxes, and changes the stub's title
 * between calls to move from no open document to one.
 */
#include "shell/menus/DeviceChecks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "discovery/testing/MapSource.h"
#include "discovery/testing/NetworkFixture.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/menus/DocumentHost.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Name and address are the same for each device made here, so the model number alone decides the
// outcome. The other fields of the hardware reply stay zero.
std::shared_ptr<NMEADeviceInfo> deviceOfModel(uint16_t modelId) {
  auto device = Discovery::testing::busDevice(
      Discovery::testing::makeName(0x2035, 273, 0, 140, 40), 35);
  DecodeHardwareInfo_s hardware{};
  hardware.ack.header.modelId = modelId;
  device->applyHardwareInfo(hardware);
  return device;
}

TEST(DeviceChecks, ConfigurableFollowsTheFamilyTable) {
  struct Case {
    uint16_t modelId;
    bool configurable;
    const char* noticeStart;  // empty: no notice
  };
  // Both outcomes of family 4 are covered: 58 is accepted and 11 is sent to the browser. Models 10
  // and 0xFFFF reach the default branch.
  const Case cases[] = {
      {7, true, ""},   // family 1
      {24, true, ""},  // family 3
      {59, true, ""},  // family 6
      {14, false, "Configuring an KDF-1 using Pelorvane Quayset is not possible"},
      {58, true, ""},  // family 4, yet configured here
      {11, false, "Pelorvane Ethernet IP devices can be configured directly"},
      {50, false, "Pelorvane Wi-Fi IP devices can be configured directly"},
      {1, false, "Configuring a FYC-2 using Pelorvane Quayset is not possible."},
      {10, false, "This device is unrecognised by Pelorvane Quayset."},
      {0xFFFF, false, "This device is unrecognised by Pelorvane Quayset."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modelId);
    // Fresh for each case, because an accepted device leaves the string untouched and text from an
    // earlier case would fail the empty check.
    std::string notice;
    EXPECT_EQ(isDeviceConfigurable(deviceOfModel(c.modelId), notice), c.configurable);
    if (*c.noticeStart == '\0') {
      EXPECT_EQ(notice, "");
    } else {
      EXPECT_THAT(notice, StartsWith(c.noticeStart));
    }
  }
  std::string notice;
  EXPECT_FALSE(isDeviceConfigurable(nullptr, notice));
  EXPECT_EQ(notice, "Device info not loaded from device - check connections");
  // The browser notice ends with the device's own address and a closing quote.
  EXPECT_FALSE(isDeviceConfigurable(deviceOfModel(11), notice));
  EXPECT_THAT(notice, HasSubstr("For this device, type "));
  EXPECT_EQ(notice.back(), '"');
}

TEST(DeviceChecks, AnOpenDocumentOfTheDeviceIsReportedOnce) {
  struct Host : IDocumentHost {
    // The stub's only input; while it is empty the device has no open document.
    std::optional<std::string> title;
    void newDocument() override {}
    void openDocument() override {}
    bool hasActiveConfigDocument() override { return false; }
    void saveActiveDocument() override {}
    std::optional<std::string> documentTitleForDevice(const NMEADeviceInfo&) override {
      return title;
    }
    std::string deviceDisplayName(const NMEADeviceInfo&) override { return "unknown"; }
  } host;
  setDocumentHost(&host);
  Testing::MessageBoxRecorder boxes;
  auto device = deviceOfModel(14);
  EXPECT_FALSE(isDeviceConfigOpen(device));
  EXPECT_FALSE(isDeviceConfigOpen(nullptr));
  host.title = "Boat (SID 123)";
  EXPECT_TRUE(isDeviceConfigOpen(device));
  // Unregistered before the first ASSERT, which can leave the test early while the host is a local
  // object.
  setDocumentHost(nullptr);
  // One box from three calls: the device without a title and the null device both return before
  // the message.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Device");
  EXPECT_EQ(boxes.shown[0].text,
            "Device 'unknown' already has configuration 'Boat (SID 123)' opened. Please close "
            "configuration document before proceeding");
  EXPECT_EQ(boxes.shown[0].style, unsigned{kMbIconWarning});
}

}  // namespace
}  // namespace Pelorvane::Quayset
