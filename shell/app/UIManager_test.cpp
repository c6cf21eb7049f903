/*
 * Checks the UI manager without controllers or a connection: menu data, devices and settings are
 * put in by hand and the answers read back. The menu tests feed device entries through
 * applyDeviceMenuData and select a device in the registry, since availability depends on both. The
 * port tests change the stored settings first and then apply them, watching the registry, the
 * connected port and the message boxes. The remaining tests cover the diagnostics defaults, the
 * variants switched on by settings and the base configuration lists.
 */
#include "shell/app/UIManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controllers/DeviceMenuController.h"
#include "controllers/MenuController.h"
#include "discovery/testing/MapSource.h"
#include "discovery/testing/NetworkFixture.h"
#include "foundation/FileAppSettings.h"
#include "foundation/testing/TempHome.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

using Discovery::testing::makeName;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The two names differ in the first argument alone, so a test that tells them apart does so by
// that part of the name.
constexpr uint64_t kNode = makeName(0x2035, 273, 0, 140, 40);
constexpr uint64_t kOther = makeName(0x2036, 273, 0, 140, 40);

DeviceMenuEntry entry(int id, bool enabled) {
  DeviceMenuEntry e;
  e.commandId = id;
  e.enabled = enabled;
  return e;
}

// Each test gets a fresh manager over a temporary home. initControllers is not called, so no menu
// signal arrives and the application menu has to be handed to the observer here.
class UIManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui = std::make_unique<UIManager>();
    ui->getMenusObserver().onMenusChanged(MenuController::buildMenuModel());
  }

  // Feeds the manager one device's menu as a controller would. The display name carries the low 16
  // bits of the device name in decimal, which the registry test computes again to compare.
  void addDevice(uint64_t name, std::vector<DeviceMenuEntry> entries) {
    ui->applyDeviceMenuData(
        {false, name, "N2K", "Node " + std::to_string(name & 0xFFFF), std::move(entries)});
  }
  // Selecting is separate from addDevice: it sets the registry's selected device and brings no
  // menu entries. Tests that need both call addDevice first.
  void select(uint64_t name) {
    ui->getDeviceRegistry().setSelectedDevice(Discovery::testing::busDevice(name, 35));
  }

  Pelorvane::Testing::TempHome home;
  std::unique_ptr<UIManager> ui;
};

TEST_F(UIManagerTest, AvailabilityAndHintsComeFromTheSelectedDeviceElseTheApplicationMenu) {
  struct Case {
    int id;
    bool available;
    const char* hint;
  };
  // With nothing selected the answers come from the application menu. An id that no menu knows,
  // 4711, is unavailable and has an empty hint, so an empty hint does not by itself mean that a
  // command can run.
  const Case noDevice[] = {
      {10000, true, ""},
      {10001, false, "Select a connected device that supports configuration to load its settings."},
      {10004, false,
       "No configuration is open. Open or create a configuration before saving it to a file."},
      {10024, false, "Select a connected device to reboot."},
      {4711, false, ""},
  };
  for (const Case& c : noDevice) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ui->isCommandAvailable(c.id), c.available);
    EXPECT_EQ(ui->getUnavailableHint(c.id), c.hint);
  }
  EXPECT_THAT(ui->getSubmenuItems(10005), IsEmpty());

  // 10005 is listed but disabled, unlike 10001 and 10024. That gives the two kinds of hint below:
  // a command the device does not offer gets the plain "select a device" text, while one it offers
  // but cannot be reached for gets the "no longer available" prefix.
  addDevice(kNode,
            {entry(10001, true), entry(10003, true), entry(10024, true), entry(10005, false)});
  select(kNode);
  // The device's menu offers a load and a reboot, but no network holds the device here: what
  // works on the device is off, what works on files stays on.
  const Case withDevice[] = {
      {10001, false,
       "The selected device is no longer available. Select a connected device that supports "
       "configuration to load its settings."},
      {10003, true, ""},
      {10024, false,
       "The selected device is no longer available. Select a connected device to reboot."},
      {10005, false, "Select a connected device that supports firmware changes."},
      {10000, true, ""},
      {10004, false,
       "No configuration is open. Open or create a configuration before saving it to a file."},
  };
  for (const Case& c : withDevice) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ui->isCommandAvailable(c.id), c.available);
    EXPECT_EQ(ui->getUnavailableHint(c.id), c.hint);
  }
  // A firmware change and its version items too.
  DeviceMenuEntry firmware = entry(10005, true);
  // 10007 exists only as a submenu item of 10005, so its availability and its hint have to be
  // found through the parent entry.
  firmware.submenu.push_back({10007, "2.100 (Latest)", 2100});
  addDevice(kOther, {firmware});
  select(kOther);
  for (int id : {10005, 10007}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(ui->isCommandAvailable(id));
    EXPECT_EQ(ui->getUnavailableHint(id),
              "The selected device is no longer available. Select a connected device that "
              "supports firmware changes.");
  }
  // The checks below rely on kNode's entries: 10003 is enabled there, and 10021 is not listed at
  // all.
  select(kNode);
  // The context menu asks the same question.
  EXPECT_FALSE(ui->getMenusObserver().isEnabled(10001));
  EXPECT_TRUE(ui->getMenusObserver().isEnabled(10003));
  EXPECT_FALSE(ui->getMenusObserver().isEnabled(10024));
  EXPECT_FALSE(ui->getMenusObserver().isEnabled(10021));

  ui->onCommand(10000);
  EXPECT_EQ(ui->getCurrentCommand(), 10000);
}

// The instance sits in the bits from 32 up. Names that differ only there belong together for
// forEachIgnoringInstance, while kOther differs elsewhere and must stay out.
TEST_F(UIManagerTest, RegistryNamesAndMatchesDevicesAcrossTheInstanceBits) {
  DeviceRegistry& registry = ui->getDeviceRegistry();
  EXPECT_EQ(registry.getDisplayName(kNode), "unknown");
  const uint64_t instance5 = kNode | uint64_t{5} << 32;
  addDevice(kNode, {});
  addDevice(instance5, {});
  addDevice(kOther, {});
  EXPECT_EQ(registry.getDisplayName(kOther), "Node " + std::to_string(kOther & 0xFFFF));

  std::vector<uint64_t> visited;
  // The lookup uses instance 3, which was never registered. It still visits the entries without
  // those bits and with instance 5, in that order, since ElementsAre checks the order too.
  registry.forEachIgnoringInstance(kNode | uint64_t{3} << 32, [&](DeviceRepresentation& r) {
    visited.push_back(r.getDeviceId());
  });
  EXPECT_THAT(visited, ElementsAre(kNode, instance5));
}

// A successful switch drops the other devices but keeps the selected one, so a user's choice
// survives a change of port or speed. A baud rate that is not a number makes the call return false
// with one error box.
TEST_F(UIManagerTest, ComPortSwitchKeepsTheSelectedDeviceAndRejectsABadBaudRate) {
  Testing::MessageBoxRecorder boxes;
  addDevice(kNode, {entry(10024, true)});
  addDevice(kOther, {entry(10024, true)});
  select(kNode);
  ui->getSettings().setBaudRate("38400");
  EXPECT_TRUE(ui->applyComPortSettings());
  EXPECT_TRUE(ui->getDeviceRegistry().contains(kNode));
  EXPECT_FALSE(ui->getDeviceRegistry().contains(kOther));
  EXPECT_THAT(boxes.shown, IsEmpty());

  ui->getSettings().setBaudRate("abc");
  EXPECT_FALSE(ui->applyComPortSettings());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "COM Port Error");
  EXPECT_EQ(boxes.shown[0].style, unsigned{kMbIconError});
}

// The port a chosen device is awaited on is the one last connected to: the settings applied again
// while they say Offline (Refresh, a baud rate, after the port went away) leave it.
TEST_F(UIManagerTest, OfflineLeavesThePortLastConnectedTo) {
  Testing::MessageBoxRecorder boxes;
  ui->getSettings().setBaudRate("38400");
  // The steps run in order on one manager, and each expects what the earlier ones left. The port
  // is set to Offline twice, once as a lost port and once as an ordinary apply, and both times
  // /dev/ttyUSB0 stays remembered. Only the last step, with a real port, replaces it.
  const struct {
    const char* what;
    const char* port;
    bool portGone;
    const char* connected;
  } steps[] = {
      {"a port chosen", "/dev/ttyUSB0", false, "/dev/ttyUSB0"},
      {"the port gone", "Offline", true, "/dev/ttyUSB0"},
      {"applied again while offline", "Offline", false, "/dev/ttyUSB0"},
      {"another port chosen", "/dev/ttyUSB1", false, "/dev/ttyUSB1"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ui->getSettings().setComPort(step.port, step.port);
    EXPECT_TRUE(ui->applyComPortSettings(step.portGone));
    EXPECT_EQ(ui->connectedPort(), step.connected);
  }
  EXPECT_THAT(boxes.shown, IsEmpty());
}

TEST_F(UIManagerTest, ComPortSwitchIsRefusedWhileATransferRuns) {
  Testing::MessageBoxRecorder boxes;
  // kOther is left unselected on purpose: a switch that went ahead would remove it, so finding it
  // afterwards shows that the refusal comes before any teardown.
  addDevice(kOther, {entry(10024, true)});
  ui->getSettings().setBaudRate("38400");
  ui->setTransferBusyQuery([] { return true; });
  EXPECT_FALSE(ui->applyComPortSettings());
  EXPECT_TRUE(ui->getDeviceRegistry().contains(kOther));  // nothing torn down
  ASSERT_EQ(boxes.shown.size(), 1u);
  // A refusal is a warning, whereas a bad baud rate is an error; the caption alone would not tell
  // them apart.
  EXPECT_EQ(boxes.shown[0].style, unsigned{kMbIconWarning});
}

TEST_F(UIManagerTest, DiagnosticsWithoutConnectionKeepTheSettingsTexts) {
  Testing::MessageBoxRecorder boxes;
  ui->getSettings().setComPort("/dev/ttyUSB0", "KDF-1 (ttyUSB0)");
  ui->getSettings().setBaudRate("38400");
  DiagnosticsSnapshot snapshot;
  snapshot.pcReceiveLoad = 99;  // anything from before is reset
  ui->diagnosticsSnapshot(snapshot);
  EXPECT_EQ(snapshot.comPort, "/dev/ttyUSB0");
  EXPECT_EQ(snapshot.comPortName, "KDF-1 (ttyUSB0)");
  EXPECT_EQ(snapshot.baudRate, "38400");
  // The figures that need a connection carry their own validity flags. A load of 0 with
  // pcReceiveLoadValid false means that nothing was measured, not that the bus is idle.
  EXPECT_FALSE(snapshot.commandTimeouts.valid);
  EXPECT_FALSE(snapshot.pcReceiveLoadValid);
  EXPECT_EQ(snapshot.pcReceiveLoad, 0u);
  EXPECT_FALSE(snapshot.networkLenValid);
  EXPECT_FALSE(snapshot.deviceFiguresValid);
  EXPECT_TRUE(snapshot.showIpDevices);
  EXPECT_EQ(snapshot.programVersion, "v0.1");
  EXPECT_FALSE(snapshot.build.empty());
  EXPECT_FALSE(snapshot.logFolder.empty());
  EXPECT_EQ(snapshot.traceLevel, 1);
  EXPECT_EQ(snapshot.gatewayModel, "");
  EXPECT_THAT(boxes.shown, IsEmpty());
  // The number is split at the thousands and the rest padded to three digits: 1005 gives 1 and
  // 005, hence "v1.005". Zero stands for no known version and gives an empty text.
  EXPECT_EQ(gatewayFirmwareText(1005), "v1.005");
  EXPECT_EQ(gatewayFirmwareText(3107), "v3.107");
  EXPECT_EQ(gatewayFirmwareText(0), "");
}

// The first setting brings variants 5 and 6, and the second adds 7 to them. With both off the list
// is empty.
TEST_F(UIManagerTest, OemVariantsFollowTheirTwoSettings) {
  struct Case {
    bool pebn;
    bool uw1;
    std::vector<int32_t> variants;
  };
  const Case cases[] = {{false, false, {}}, {true, false, {5, 6}}, {true, true, {5, 6, 7}}};
  for (const Case& c : cases) {
    // The settings are written to the file before the manager is built and loaded, because
    // loadSettings is what turns them into variants. A new manager for each case keeps variants of
    // the previous one out.
    FileAppSettings store;
    store.file().writeText(FileAppSettings::kSection, "enable_HRB-1-PEBN1",
                           c.pebn ? "true" : "false");
    store.file().writeText(FileAppSettings::kSection, "enable_HRB-1-UW1", c.uw1 ? "true" : "false");
    UIManager manager;
    manager.loadSettings();
    std::vector<int32_t> numbers;
    for (const auto& [number, text] : manager.getOemDeviceVariants()) {
      numbers.push_back(number);
      EXPECT_EQ(text.front(), ' ');
      EXPECT_TRUE(text.ends_with(" Configuration (38400 baud)")) << text;
    }
    EXPECT_EQ(numbers, c.variants);
  }
}

// Configurations are looked up by the group's preset number, not by its position. Key 1 finds the
// two entries of KDF-1, although position 1 holds JQA-1 with its single entry. An unknown key such
// as 9 gives an empty list.
TEST_F(UIManagerTest, BaseConfigurationsAreListedPerGroup) {
  AppAllData data;
  data.baseConfigurationGroups = {{"KDF-1", 1, {{" Default", 0}, {" Autopilot", 5}}},
                                  {"JQA-1", 3, {{" Engine", 0}}}};
  ui->setBaseConfigurations(data);
  ASSERT_EQ(ui->getBaseConfigurationGroups().size(), 2u);
  EXPECT_EQ(ui->getBaseConfigurationGroups()[1].presetNumber, 3);
  EXPECT_EQ(ui->getBaseConfigurations(1).size(), 2u);
  EXPECT_THAT(ui->getBaseConfigurations(9), IsEmpty());
}

}  // namespace
}  // namespace Pelorvane::Quayset
