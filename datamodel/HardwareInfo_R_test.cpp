// The hardware-information table against the simulated gateway: the mode choices of the model, a
// mode written to the local gateway and spread to every record of the physical device with the
// network behind it found again, the rollback of a failed write, and what is dropped.
#include "datamodel/HardwareInfo_R.h"

#include <gtest/gtest.h>

#include "datamodel/CellMetaData.h"
#include "datamodel/testing/SettingsTableFixture.h"

namespace Pelorvane::DIZozadAri {
namespace {

using Discovery::testing::ipDevice;
using Discovery::testing::kGatewayName;
using Discovery::testing::kMakerNode;
using Discovery::testing::kOtherNode;
using Simulator::GatewayAnswer;
using Testing::recordOfModel;
using Strings = std::vector<std::string>;

constexpr uint8_t kOperatingMode = 0x11;
// The shift binds tighter than the |, so this adds bit 32 to the gateway's NAME. That bit belongs
// to the device instance, which nameWithoutInstance leaves out, so both NAMEs give the same key.
constexpr uint64_t kGatewayInstance1 = kGatewayName | 1ULL << 32;  // its second function, over IP

class HardwareInfoTest : public Testing::SettingsTableFixture {
 protected:
  void TearDown() override {
    // The first test gives the manager the address of a MapSource local to its body, so that
    // pointer is cleared before the base fixture tears down the rest.
    manager.setIpDiscovery(nullptr);
    SettingsTableFixture::TearDown();
  }
  // The gateway's record takes its own hardware information again, which gives the physical
  // device's shared settings its mode, as a report from the device would.
  void shareGatewayMode() {
    const auto gw = gatewayRecord();
    gw->copyHardwareInfoFrom(gw->getHardwareInfo());
  }
  // An empty result means no valid mode is shared, which a plain number couldn't tell from mode 0.
  std::optional<uint16_t> sharedMode() {
    const auto settings = gatewayRecord()->getSharedSettings();
    if (!settings->hasOperatingMode()) return std::nullopt;
    return settings->getOperatingMode();
  }
  // Mode sets the gateway received (requests with a mode in them).
  size_t modeSets() {
    size_t n = 0;
    // A payload of fewer than two bytes carries no mode and counts as 0, so plain queries made by
    // discovery don't disturb the count.
    for (const auto& p : requestsFor(kOperatingMode)) n += p.size() >= 2 ? 1 : 0;
    return n;
  }
};

TEST_F(HardwareInfoTest, ALocalModeIsSharedAtOnceAndTheNetworkIsFoundAgainUnderIt) {
  // Starting in convert mode keeps the nodes behind the gateway out of the device list, so their
  // appearance later proves that the new mode and the rescan took effect.
  ASSERT_NO_FATAL_FAILURE(start(Discovery::testing::kGatewayModel, OPMODE_CONVERT));
  shareGatewayMode();
  Discovery::testing::MapSource ip;
  const auto twin = ipDevice(kGatewayInstance1, "10.0.0.9");
  // The twin is reachable only through the IP source, so it can get the mode only if the spread
  // covers more than the serial records.
  ip.map.insertDevice(twin);
  manager.setIpDiscovery(&ip);
  EXPECT_FALSE(device(kMakerNode)) << "not passed through while converting";

  const auto gw = gatewayRecord();
  const std::string name = gw->getDisplayName();
  HardwareInfo_R t(gw, managerHandle, &discovery, true);
  EXPECT_EQ(t.getName(), "Hardware Info");
  EXPECT_EQ(t.getCellText(0, "Value"), "KDF-1");
  EXPECT_EQ(t.getCellText(2, "Property"), "Operating Mode");
  EXPECT_EQ(t.getCellText(2, "Value"), "Convert");
  EXPECT_EQ(t.getRowBackground(2), 0x8CFF);
  EXPECT_EQ(t.getRowBackground(1), -1);
  EXPECT_EQ(t.getCellMetaData(1, 1), "");
  const CellMetaData meta = CellMetaData::parse(t.getCellMetaData(2, 1));
  EXPECT_EQ(meta.sourceObject, "HardwareInfo_R");
  EXPECT_TRUE(meta.isWritable());
  EXPECT_EQ(meta.desc, "Select the operating mode for this device");
  // The current mode, "Convert", is not among the choices: the cell can show a mode that the list
  // doesn't offer.
  EXPECT_EQ(meta.validValues, (Strings{"Transfer rx normal", "Transfer rx all"}));

  // Marks the place in the log, so loggedSince returns only the lines this change adds.
  const size_t first = lineCount();
  // Keeps the posted task waiting, which makes the state between request and answer observable.
  // Without it the worker could finish before the next check.
  holdScheduler();
  t.setCellMetaData(2, 1, "Transfer rx all");
  EXPECT_EQ(sharedMode(), OPMODE_TRANSFER_RX_ALL) << "before the device answered";
  EXPECT_EQ(t.getCellText(2, "Value"), "Transfer rx all");
  release();
  drainScheduler();
  EXPECT_EQ(gateway.operatingMode(), OPMODE_TRANSFER_RX_ALL);
  // Compares the whole list, so an additional line or a reversed order fails too.
  EXPECT_EQ(loggedSince(first),
            (Strings{"[0] Operating mode change requested: device='" + name +
                         "' target=2 address=254 (local)",
                     "[0] Operating mode change result: device='" + name +
                         "' target=2 err=0 reply_mode=2"}));
  // The twin's NAME differs from the gateway's in bit 32 only, so spreadToPhysicalDevice picks it
  // up along with the gateway's own record.
  EXPECT_EQ(twin->getHardwareInfo().getOperatingMode(), OPMODE_TRANSFER_RX_ALL);
  EXPECT_TRUE(twin->isChanged());
  EXPECT_EQ(HardwareInfo_R(twin, managerHandle, &discovery, true).getCellText(2, "Value"),
            "Transfer rx all");
  EXPECT_TRUE(discovery.isLocalRxAll());
  ASSERT_TRUE(tickUntil([&] { return device(kMakerNode) && device(kOtherNode); }))
      << "the nodes behind the gateway come back";

  // The mode already in force is still written and logged.
  t.setCellMetaData(2, 1, "Transfer rx all");
  drainScheduler();
  // One set for each of the two choices: choosing the mode already in force is not filtered out.
  EXPECT_EQ(modeSets(), 2u);
}

TEST_F(HardwareInfoTest, AFailedWriteGivesThePreviousModeBack) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto gw = gatewayRecord();
  const std::string name = gw->getDisplayName();
  HardwareInfo_R t(gw, managerHandle, &discovery, true);
  // Gives the settings a valid mode, so hadPrevious is true and the rollback has something to
  // return to.
  shareGatewayMode();
  // The refusal comes as a bare error header, which the mode reply's decoder takes as -1140.
  gateway.setAnswer(kOperatingMode, GatewayAnswer::kDeviceError);
  const size_t first = lineCount();
  t.setCellMetaData(2, 1, "Transfer rx normal");
  drainScheduler();
  // The shared mode went from 2 to 1 when the choice was made and back to 2 when the write failed;
  // the gateway itself never left 2.
  EXPECT_EQ(sharedMode(), OPMODE_TRANSFER_RX_ALL);
  EXPECT_EQ(t.getCellText(2, "Value"), "Transfer rx all");
  EXPECT_EQ(gateway.operatingMode(), OPMODE_TRANSFER_RX_ALL);
  // Only the last line is compared, as the request line precedes it. reply_mode=0 shows that the
  // refused reply carried no mode.
  EXPECT_EQ(loggedSince(first).back(), "[-1140] Operating mode change result: device='" + name +
                                           "' target=1 err=-1140 reply_mode=0");

  // Without a shared mode before, none is left after.
  const auto unshared = recordOfModel(kGatewayName, 254, 14, OPMODE_TRANSFER_RX_ALL, true);
  // The table is a temporary that is gone at the end of this statement, possibly before the task
  // runs; the task holds the device itself and doesn't refer back to the table. The gateway still
  // refuses, so this write fails as well.
  HardwareInfo_R(unshared, managerHandle, &discovery, true)
      .setCellMetaData(2, 1, "Transfer rx normal");
  drainScheduler();
  // hadPrevious was false, so neither the early change nor restore touched the settings.
  EXPECT_FALSE(unshared->getSharedSettings()->hasOperatingMode());
  EXPECT_TRUE(device(kMakerNode)) << "no rescan";
}

TEST_F(HardwareInfoTest, ChoicesThatCannotBeWrittenPostNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto gw = gatewayRecord();
  const auto otherMaker = recordOfModel(kOtherNode, 36, 14);
  const auto withoutModes = recordOfModel(kMakerNode, 35, 24);
  // An empty line means the change must be dropped without a log entry.
  struct Case {
    const char* what;
    std::shared_ptr<NMEADeviceInfo> device;
    Discovery::SerialDeviceDiscovery* serial;
    bool editable;
    std::string text;
    std::string line;
  };
  // The cases stop at different points of setCellMetaData: the unknown name and the model without
  // modes at the lookup, the missing scheduler and the other maker's device in checkSettingWrite,
  // and the table that isn't editable at the first test, which logs nothing.
  const Case cases[] = {
      {"unknown mode name", gw, &discovery, true, "Turbo",
       "[-1] Operating mode change dropped: unknown mode name 'Turbo'"},
      {"no scheduler", gw, nullptr, true, "Transfer rx all",
       "[-1] Operating mode change dropped: no serial scheduler bound (device '" +
           gw->getDisplayName() + "')"},
      {"another maker's device", otherMaker, &discovery, true, "Transfer rx all",
       "[-1] Operating mode change dropped: '" + otherMaker->getDisplayName() +
           "' is not an Pelorvane-powered device"},
      {"not editable", gw, &discovery, false, "Transfer rx all", ""},
      {"a model without modes", withoutModes, &discovery, true, "Convert",
       "[-1] Operating mode change dropped: unknown mode name 'Convert'"},
  };
  const size_t sets = modeSets();
  for (const Case& c : cases) {
    const size_t first = lineCount();
    HardwareInfo_R t(c.device, managerHandle, c.serial, c.editable);
    t.setCellMetaData(2, 1, c.text);
    // Lets a wrongly posted write reach the gateway, so the final modeSets comparison would catch
    // it.
    drainScheduler();
    EXPECT_EQ(loggedSince(first), c.line.empty() ? Strings{} : Strings{c.line}) << c.what;
  }
  EXPECT_EQ(modeSets(), sets);
  // Covers both ways isModeEditable turns false for row 2: a table that isn't editable although
  // its model has modes, and an editable one whose model has none.
  for (const auto& [device, editable] : {std::pair{gw, false}, std::pair{withoutModes, true}}) {
    HardwareInfo_R t(device, managerHandle, &discovery, editable);
    EXPECT_EQ(t.getCellMetaData(2, 1), "");
    EXPECT_EQ(t.getRowBackground(2), -1);
  }
}

}  // namespace
}  // namespace Pelorvane::DIZozadAri
