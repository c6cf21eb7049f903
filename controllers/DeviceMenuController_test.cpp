/*
 * Checks the menu rules first on single devices and then through the controller. The first group
 * builds devices with makeDevice() and calls the free functions directly, with no file list, with
 * version lists given by hand, or with programming files written to a temporary folder. The second
 * group puts devices into a serial and an IP source, merges them into the unified map behind a
 * runtime manager, and compares the records that the controller's signal delivers. The recorder
 * keeps its records for the whole test, so later checks count the earlier ones too.
 */
#include "controllers/DeviceMenuController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "controllers/testing/SignalRecorder.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/UnifiedDeviceMap.h"
#include "discovery/testing/MapSource.h"
#include "discovery/testing/NetworkFixture.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/TraceCapture.h"
#include "logs/testing/TempFolder.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/files/PvnpManager.h"
#include "programming/testing/PvnpWriter.h"

namespace Pelorvane::Quayset {
namespace {

using Discovery::testing::busDevice;
using Discovery::testing::ipDevice;
using Discovery::testing::makeName;

// The maker number whose devices count as the maker's own in these tests; the one below stands for
// any other maker.
constexpr uint16_t kMaker = 273;
constexpr uint16_t kOtherMaker = 381;

struct DeviceSpec {
  uint64_t name;
  uint16_t modelId;  // 0xFFFF: no hardware information
  // The part after the comma is the firmware version the menu uses: "1.000,2.419" is read as 2419.
  const char* software = "1.000,2.419";
  const char* modelVersion = "";
  uint8_t address = 40;
  const char* ipAddress = "";  // an IP record when set
};

// Builds a device as discovery would fill it: the record first, then hardware information, then
// product information. The bus address is used only when no IP address is given.
std::shared_ptr<NMEADeviceInfo> makeDevice(const DeviceSpec& spec) {
  std::shared_ptr<NMEADeviceInfo> device = *spec.ipAddress != '\0'
                                               ? ipDevice(spec.name, spec.ipAddress)
                                               : busDevice(spec.name, spec.address);
  // Without hardware information the device keeps its default product model, so the rules that
  // depend on a model are tested without one.
  if (spec.modelId != 0xFFFF) {
    DecodeHardwareInfo_s hardware{};
    hardware.ack.header.modelId = spec.modelId;
    device->applyHardwareInfo(hardware);
  }
  DecodeNMEAProductInfo_s product{};
  // The struct starts zeroed and the copy stops one byte short, so the text stays terminated even
  // when it is cut.
  std::strncpy(product.softwareVersion, spec.software, sizeof product.softwareVersion - 1);
  std::strncpy(product.modelVersion, spec.modelVersion, sizeof product.modelVersion - 1);
  device->applyProductInfo(product);
  return device;
}

// The enabled entries, by id, in the record's order.
std::vector<int> enabledIds(const std::vector<DeviceMenuEntry>& entries) {
  std::vector<int> ids;
  for (const DeviceMenuEntry& e : entries) {
    if (e.enabled) ids.push_back(e.commandId);
  }
  return ids;
}

// The reference points into the caller's vector and is valid only as long as that is. A missing
// entry throws, so a wrong id fails the test instead of comparing against an empty entry.
const DeviceMenuEntry& entryOf(const std::vector<DeviceMenuEntry>& entries, int id) {
  for (const DeviceMenuEntry& e : entries) {
    if (e.commandId == id) return e;
  }
  throw std::runtime_error("no entry " + std::to_string(id));
}

TEST(DeviceMenuEntries, EnableRulesPerDevice) {
  // The set holds the NAME with its instance cleared, while the serial node in the table below
  // gets instance 2. The two match only if the instance is ignored on the device's side as well.
  const uint64_t ipTwinOfNode = makeName(0x3001, kMaker, 7, 140, 40);
  const std::set<uint64_t> ipNames{withoutDeviceInstance(ipTwinOfNode)};
  struct Case {
    const char* what;
    DeviceSpec device;
    std::vector<int> enabled;
    bool lastResort = false;
  };
  // Neighbouring cases differ in one respect where they can. The first gateway at 2.500 is offered
  // the preferred address, the same model at 2.419 is not, and at address 255 it is not offered
  // even with 2.500.
  const Case cases[] = {
      {"another maker's node", {makeName(0x10, kOtherMaker, 0, 140, 40), 0xFFFF}, {10003, 10004}},
      {"a gateway of family 1 with new firmware",
       {makeName(0x11, kMaker, 0, 140, 40), 7, "1.000,2.500"},
       {10001, 10002, 10003, 10004, 10021, 10024}},
      {"the same gateway at 2.419 has no preferred address",
       {makeName(0x12, kMaker, 0, 140, 40), 7, "1.000,2.419"},
       {10001, 10002, 10003, 10004, 10024}},
      {"at address 255 no preferred address",
       {makeName(0x13, kMaker, 0, 140, 40), 7, "1.000,2.500", "", 255},
       {10001, 10002, 10003, 10004, 10024}},
      {"a web-page model outside family 4 over IP",
       {makeName(0x14, kMaker, 0, 140, 40), 50, "1.000,1.100", "", 40, "192.168.1.20"},
       {10003, 10004, 10021, 10022, 10023}},
      {"family 4 is the last resort",
       {makeName(0x15, kMaker, 0, 140, 40), 58},
       {10001, 10002, 10003, 10004, 10021, 10024},
       true},
      {"a serial node whose IP twin differs in the instance only",
       {withoutDeviceInstance(ipTwinOfNode) | uint64_t{2} << 32, 47},
       {10001, 10002, 10003, 10004, 10021, 10022, 10023, 10024}},
      {"the zip road",
       {makeName(0x16, kMaker, 0, 140, 40), 0xFFFF, "1.000,1.200", "VQM-1 rev B"},
       {10003, 10004, 10005, 10024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto device = makeDevice(c.device);
    // No file list is passed, so 10005 can be enabled only by the package model, and no case has a
    // submenu.
    const auto entries = makeDeviceMenuEntries(*device, ipNames, nullptr);
    ASSERT_EQ(entries.size(), 9u);
    // The order is checked separately because enabledIds() shows the positions of enabled entries
    // only.
    const std::vector<int> order{10001, 10002, 10003, 10004, 10021, 10022, 10023, 10005, 10024};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(entries[i].commandId, order[i]);
    EXPECT_EQ(enabledIds(entries), c.enabled);
    EXPECT_EQ(entryOf(entries, 10021).caption, "Preferred Source Address");
    const DeviceMenuEntry& firmware = entryOf(entries, 10005);
    EXPECT_EQ(firmware.caption, "Change Firmware");
    EXPECT_EQ(firmware.lastResortUpgrade, c.lastResort);
    EXPECT_TRUE(firmware.submenu.empty());
  }
}

// Versions are passed in on purpose: they must not turn into a submenu, though the newest one is
// still reported in the entry.
TEST(DeviceMenuEntries, ZipRoadOffersNoVersions) {
  const auto device =
      makeDevice({makeName(0x16, kMaker, 0, 140, 40), 0xFFFF, "1.000,1.200", "VQM-1 rev B"});
  const DeviceMenuEntry entry = makeFirmwareEntry(*device, 1300, {1200, 1300});
  EXPECT_TRUE(entry.enabled);
  EXPECT_TRUE(entry.upgradeFromZip);
  EXPECT_TRUE(entry.submenu.empty());
  EXPECT_EQ(entry.newestVersion, 1300u);
  EXPECT_EQ(entry.currentVersion, 1200u);
}

// Calls makeFirmwareEntry() directly, so the lists can hold repeats and more versions than the
// menu takes.
TEST(DeviceMenuEntries, FirmwareVersionsAreOfferedHighestFirst) {
  struct Case {
    const char* what;
    const char* running;
    uint32_t newest;
    std::vector<uint32_t> compatible;
    std::vector<std::pair<int, std::string>> items;
  };
  std::vector<uint32_t> twelve;
  // Twelve versions, 2401 to 2412, are two more than the menu holds. The expected items run from
  // 10007 for 2.412 to 10016 for 2.403.
  for (uint32_t v = 2401; v <= 2412; ++v) twelve.push_back(v);
  std::vector<std::pair<int, std::string>> highestTen;
  for (int i = 0; i < 10; ++i) {
    highestTen.emplace_back(10007 + i, fmt::format("{:.3f}", (2412 - i) / 1000.0));
  }
  // Only the first item is marked: 2412 is passed as the newest, and the running version 1.000 is
  // not in the list.
  highestTen[0].second += " (Latest)";
  const Case cases[] = {
      {"the newest is added to the list",
       "1.000,2.419",
       2500,
       {2400, 2419},
       {{10007, "2.500 (Latest)"}, {10008, "2.419 (Current)"}, {10009, "2.400"}}},
      {"newest and running: current only",
       "1.000,2.500",
       2500,
       {2500, 2419},
       {{10007, "2.500 (Current)"}, {10008, "2.419"}}},
      {"repeats are kept",
       "1.000,1.000",
       2419,
       {2419, 2400, 2419},
       {{10007, "2.419 (Latest)"}, {10008, "2.419 (Latest)"}, {10009, "2.400"}}},
      {"twelve give the highest ten", "1.000,1.000", 2412, twelve, highestTen},
      {"nothing fits", "1.000,2.419", 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto device = makeDevice({makeName(0x20, kMaker, 0, 140, 40), 7, c.running});
    const DeviceMenuEntry entry = makeFirmwareEntry(*device, c.newest, c.compatible);
    // The entry is enabled exactly when there is something to choose, which the case with no
    // versions covers.
    EXPECT_EQ(entry.enabled, !c.items.empty());
    EXPECT_FALSE(entry.upgradeFromZip);
    EXPECT_EQ(entry.newestVersion, c.newest);
    std::vector<std::pair<int, std::string>> items;
    for (const FirmwareMenuItem& item : entry.submenu) {
      items.emplace_back(item.commandId, item.caption);
      // The number behind an item must agree with its caption. A caption such as "2.500 (Latest)"
      // has its version in the first five characters.
      EXPECT_EQ(fmt::format("{:.3f}", item.version / 1000.0), item.caption.substr(0, 5));
    }
    EXPECT_EQ(items, c.items);
  }
}

// The versions come from the programming files of the folder that fit the device.
TEST(DeviceMenuEntries, FirmwareVersionsComeFromTheFittingProgrammingFiles) {
  TempFolder folder;
  // The fourth file has the highest version but is for model 14. If the model were ignored, 2600
  // would become the newest version for the model 7 device.
  const struct {
    const char* name;
    uint16_t version;
    uint16_t model;
  } files[] = {{"a.pvnp", 2400, 7}, {"b.pvnp", 2419, 7}, {"c.pvnp", 2500, 7}, {"d.pvnp", 2600, 14}};
  for (const auto& f : files) {
    Pelorvane::Testing::FileSpec spec;
    spec.image = Pelorvane::Testing::productImage(11, f.version);
    spec.container = 7;
    spec.modelIds = {f.model};
    spec.subModelIds = {0};
    Pelorvane::Testing::writeBytes((folder.path() / f.name).string(),
                                   Pelorvane::Testing::writeProgrammingFile(spec).bytes);
  }
  PvnpManager manager(folder.path().string());
  manager.loadFolder(nullptr);
  // All four files must load; otherwise the absence of 2600 further down would prove nothing about
  // the model check.
  ASSERT_EQ(manager.files().size(), 4u);

  const auto device = makeDevice({makeName(0x30, kMaker, 0, 140, 40), 7, "1.000,2.419"});
  // Copied into a value, since the vector that entryOf() points into is a temporary and ends with
  // this statement.
  const DeviceMenuEntry firmware = entryOf(makeDeviceMenuEntries(*device, {}, &manager), 10005);
  EXPECT_TRUE(firmware.enabled);
  EXPECT_EQ(firmware.newestVersion, 2500u);
  EXPECT_EQ(firmware.currentVersion, 2419u);
  std::vector<std::string> captions;
  for (const FirmwareMenuItem& item : firmware.submenu) captions.push_back(item.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"2.500 (Latest)", "2.419 (Current)", "2.400"}));
  EXPECT_EQ(firmware.unavailableHint, "");
  // A device that takes a change but has no file in the folder is told what is missing, and where.
  const auto unserved = makeDevice({makeName(0x32, kMaker, 0, 140, 40), 58});
  const DeviceMenuEntry none = entryOf(makeDeviceMenuEntries(*unserved, {}, &manager), 10005);
  EXPECT_FALSE(none.enabled);
  EXPECT_NE(none.unavailableHint.find("no programming file for this device"), std::string::npos)
      << none.unavailableHint;
  EXPECT_NE(none.unavailableHint.find(" in the firmware folder " + folder.path().string()),
            std::string::npos)
      << none.unavailableHint;
  // Another maker's device is never offered firmware.
  const auto other = makeDevice({makeName(0x31, kOtherMaker, 0, 140, 40), 7});
  EXPECT_FALSE(entryOf(makeDeviceMenuEntries(*other, {}, &manager), 10005).enabled);
}

// Serial and IP records behind the runtime manager, as discovery would list them.
class DeviceMenuControllerTest : public ::testing::Test {
 protected:
  // The map takes plain pointers to the two sources, and the manager one to the map; all are
  // members of the fixture and live until the test ends.
  void SetUp() override {
    unified.setSources(&serial, &ip);
    runtimeManager->setUnifiedDeviceMap(&unified);
  }
  void TearDown() override {
    // Detaches the map while it still exists. The pointer is checked because one test has already
    // dropped the manager.
    if (runtimeManager) runtimeManager->setUnifiedDeviceMap(nullptr);
  }
  // Merges after each insertion, since the controller gets its devices by way of the unified map
  // and not from the two sources.
  void add(Discovery::testing::MapSource& side, const std::shared_ptr<NMEADeviceInfo>& device) {
    side.map.insertDevice(device);
    unified.merge();
  }

  Discovery::testing::MapSource serial;
  Discovery::testing::MapSource ip;
  Discovery::UnifiedDeviceMap unified;
  std::shared_ptr<RuntimeManager> runtimeManager = std::make_shared<RuntimeManager>();
  // Its folder is not loaded, so the list is empty but not null; makeDeviceMenuEntries() takes the
  // same path as with real files and finds none.
  PvnpManager noFiles{(std::filesystem::temp_directory_path() / "quayset-no-firmware").string()};
  // Declared after the manager and the file list it is given, and before the recorder, which needs
  // its signal. Members are built in this order, so it must be kept.
  DeviceMenuController controller{runtimeManager, {}, &noFiles, nullptr};
  Testing::SignalRecorder<DeviceMenuData> records{controller.menusSignal()};
};

TEST_F(DeviceMenuControllerTest, RebuildPublishesEachNameOnceSerialFirst) {
  const uint64_t shared = makeName(0x40, kMaker, 0, 140, 40);
  const uint64_t ipOnly = makeName(0x41, kMaker, 0, 140, 40);
  const uint64_t other = makeName(0x42, kOtherMaker, 0, 140, 40);
  // Added before the device with the lower NAME, so the expected order cannot come from the order
  // of insertion.
  add(serial, makeDevice({other, 0xFFFF}));
  add(serial, makeDevice({shared, 47}));
  add(ip, makeDevice({shared, 50, "1.000,1.100", "", 40, "192.168.1.20"}));
  add(ip, makeDevice({ipOnly, 50, "1.000,1.100", "", 40, "192.168.1.21"}));

  std::string trace;
  {
    Pelorvane::Testing::TraceCapture capture(TraceLogFile::kDebug);
    controller.rebuildDeviceMenus();
    // Read while the capture is still active; the text is kept for the checks after the block.
    trace = capture.text();
  }

  const auto values = records.values();
  std::vector<std::pair<uint64_t, std::string>> published;
  for (const DeviceMenuData& r : values) {
    EXPECT_FALSE(r.fromSelection);
    EXPECT_EQ(r.entries.size(), 9u);
    published.emplace_back(r.key, r.connection);
  }
  // Serial in NAME order, then the IP device not already published.
  ASSERT_LT(shared, other);
  const std::vector<std::pair<uint64_t, std::string>> expected{
      {shared, "N2K"}, {other, "N2K"}, {ipOnly, "IPV4"}};
  EXPECT_EQ(published, expected);
  EXPECT_NE(
      trace.find(fmt::format(
          "[DeviceMenu] updateDevicesMenus: skipped map entry ({:#018x}) - duplicate NMEA NAME",
          shared)),
      std::string::npos)
      << trace;
  // The serial record of a device also reachable over IP offers the web page.
  for (const DeviceMenuData& r : values) {
    if (r.key == shared) {
      // The published record is the serial one, of model 47. The web command is enabled because
      // the IP record with the same NAME has an address, though that record itself was skipped as
      // a duplicate.
      EXPECT_TRUE(entryOf(r.entries, 10022).enabled);
    }
  }
}

TEST_F(DeviceMenuControllerTest, PublishCarriesTheCallersConnection) {
  const uint64_t node = makeName(0x50, kMaker, 0, 140, 40);
  const auto device = makeDevice({node, 7, "1.000,2.500"});
  add(serial, device);

  // Three requests that must give no record: key 0, a known device asked for on the wrong
  // connection, and a NAME that is not listed.
  controller.publishDeviceMenu(0, "N2K");
  controller.publishDeviceMenu(node, "IPV4");  // not on that side
  controller.publishDeviceMenu(makeName(0x51, kMaker, 0, 140, 40), "N2K");
  EXPECT_TRUE(records.values().empty());

  controller.publishDeviceMenu(node, "N2K");
  const auto values = records.values();
  ASSERT_EQ(values.size(), 1u);
  // True for publishDeviceMenu() as well: the mark separates a single publish from a rebuild, not
  // the two publish methods from each other.
  EXPECT_TRUE(values[0].fromSelection);
  EXPECT_EQ(values[0].key, node);
  EXPECT_EQ(values[0].connection, "N2K");
  EXPECT_EQ(values[0].displayName, device->getDisplayName());
  // Compared with a direct call using an empty name set, which is right because this test adds no
  // IP device.
  EXPECT_EQ(values[0].entries, makeDeviceMenuEntries(*device, {}, &noFiles));

  // The user's choice of a device not found still says so, with no commands.
  const uint64_t unknown = makeName(0x51, kMaker, 0, 140, 40);
  controller.publishSelection(unknown, "N2K");
  controller.publishSelection(node, "N2K");
  const auto chosen = records.values();
  // One record from before and two new ones: the unknown device now gives a record too, with the
  // key and connection asked for and nothing else.
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[1], (DeviceMenuData{true, unknown, "N2K", "", {}}));
  // For a device that is found, both publish methods give the same record.
  EXPECT_EQ(chosen[2], values[0]);
}

TEST_F(DeviceMenuControllerTest, NothingWithoutTheRuntimeManager) {
  add(serial, makeDevice({makeName(0x60, kMaker, 0, 140, 40), 7}));
  // Detached here because TearDown() can no longer do it once the pointer is reset.
  runtimeManager->setUnifiedDeviceMap(nullptr);
  runtimeManager.reset();
  // Both ways in must return quietly, without a record or an exception, although a device was
  // listed before.
  controller.rebuildDeviceMenus();
  controller.publishDeviceMenu(makeName(0x60, kMaker, 0, 140, 40), "N2K");
  EXPECT_TRUE(records.values().empty());
}

}  // namespace
}  // namespace Pelorvane::Quayset
