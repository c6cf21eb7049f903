// Device commands that open dialogs: the preferred source address reaching the gateway, and the
// firmware change's questions before its patch dialog.
#include <gtest/gtest.h>
#include <wx/combobox.h>

#include "controllers/testing/ControllerFixture.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "foundation/AppFolders.h"
#include "foundation/FileAppSettings.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/FirmwarePatchDlg.h"
#include "shell/dialogs/SourceAddressDlg.h"
#include "shell/menus/AppCommands.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/testing/EventWatch.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace device_commands_gui_test {

// Ticks of discovery a busy machine may need before every record is in.
constexpr int kSlowLimit = 3000;

using Pelorvane::Testing::ModalScript;
using Testing::kGatewayName;
using Testing::kMakerNode;

constexpr const char* kLastResortCaption = "Firmware reprogramming - last resort";

// The entry carries only an id and the enabled flag; its other fields keep the defaults of
// DeviceMenuEntry, so a test that needs versions or flags sets them afterwards.
DeviceMenuEntry entry(int id) {
  DeviceMenuEntry e;
  e.commandId = id;
  e.enabled = true;
  return e;
}

class CommandDialogs : public Testing::ControllerFixture {
 protected:
  // The UI manager is bound to the route handler and initialised before the port opens, and the
  // address claims go out on the open port. The wait ends when the gateway's model id has been
  // read, not as soon as the device appears, because the tests act on an identified device.
  void SetUp() override {
    ControllerFixture::SetUp();
    addNodes();
    ui = std::make_unique<UIManager>();
    ui->initControllers(routeHandler);
    ui->initialise(nullptr);
    openPort();
    ASSERT_TRUE(gateway.sendAddressClaims());
    ASSERT_TRUE(tickUntil([&] {
      auto g = device(kGatewayName);
      return g && g->getHardwareInfo().getModelId() == Discovery::testing::kGatewayModel;
    }, kSlowLimit));
  }
  // The picker is set through a free function and would outlive the test, so it is put back to
  // empty here. The UI manager goes before the base fixture takes down the controllers it was
  // given.
  void TearDown() override {
    setZipFilePicker({});
    ui.reset();
    ControllerFixture::TearDown();
  }
  // Publishes the record for the chosen device once discovery has it identified.
  void publish(uint64_t name, const char* kind, std::vector<DeviceMenuEntry> entries) {
    // One record is not enough: until the device is identified the selection does not take its
    // NAME. Each round therefore merges the device map, sends the same record again and looks at
    // the selection, until the NAME matches or kSlowLimit runs out.
    ASSERT_TRUE(tickUntil([&] {
      routeHandler->getUnifiedDeviceMap()->merge();
      ui->getDeviceMenusObserver().onDeviceMenusChanged({true, name, kind, "Device", entries});
      auto selected = ui->getDeviceRegistry().getSelectedDevice();
      return selected && selected->getNmeaName().getName() == name;
    }, kSlowLimit));
  }
  // The firmware entry of a device running 1.300 with the versions on offer.
  void publishFirmware(uint64_t name, const char* kind, bool chooseFile, bool lastResort) {
    // Versions are whole numbers in thousandths, so 1300 is shown as 1.300. 10005 is the parent
    // command and the ids in its submenu each stand for one version: 10007 is newer than the
    // running one, 10008 equals it and 10009 is older.
    DeviceMenuEntry firmware = entry(10005);
    firmware.currentVersion = 1300;
    firmware.newestVersion = 1400;
    firmware.upgradeFromZip = chooseFile;
    firmware.lastResortUpgrade = lastResort;
    firmware.submenu = {{10007, "1.400 (Latest)", 1400},
                        {10008, "1.300 (Current)", 1300},
                        {10009, "1.200", 1200}};
    publish(name, kind, {firmware});
  }
  // Runs the command; the change text of the patch dialog it opens (none expected: empty).
  std::string runFirmware(int command, bool opensDialog = true) {
    std::string text;
    // The script has to be in place before the command, because a modal dialog does not return
    // control until it is closed. The handler copies the change text and then cancels, so the
    // patch itself is not started. With opensDialog false no step is added and the text stays
    // empty.
    ModalScript script;
    if (opensDialog) {
      script.then<FirmwarePatchDlg>([&](FirmwarePatchDlg& d) {
        text = d.getChangeText();
        d.onCancel();
      });
    }
    ui->onCommand(command);
    return text;
  }

  Pelorvane::Testing::TempHome home;
  Quayset::Testing::MessageBoxRecorder boxes;
  std::unique_ptr<UIManager> ui;
};

TEST_F(CommandDialogs, APreferredSourceAddressReachesTheGateway) {
  publish(kGatewayName, "Local", {entry(10021)});
  ModalScript script;
  script.then<SourceAddressDlg>([](SourceAddressDlg& d) {
    // The selection is a list position, while the gateway is expected to receive an address. The
    // test relies on both being the same number: position 17 must arrive as address 17.
    d.addressBox()->SetSelection(17);
    d.onOk();
  });
  ui->onCommand(10021);
  EXPECT_EQ(gateway.state().preferredAddress, 17);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CommandDialogs, AFirmwareVersionAsksOnlyBeforeADowngrade) {
  publishFirmware(kGatewayName, "Local", false, false);
  // The running version and a newer one: straight to the patch dialog.
  EXPECT_NE(runFirmware(10008).find("from version '1.300' to version '1.300'"),
            std::string::npos);
  EXPECT_NE(runFirmware(10007).find("to version '1.400'"), std::string::npos);
  EXPECT_TRUE(boxes.shown.empty());

  // 1200 is below the running 1300, so the question comes up. Answering No ends the command before
  // the patch dialog, which leaves the text empty; the same command answered Yes further down
  // reaches the dialog.
  boxes.answerWith(kIdNo);
  EXPECT_EQ(runFirmware(10009, false), "");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0],
            (MessageBoxRequest{"Firmware Change",
                               "You are about to downgrade your device firmware and you may lose "
                               "features. Do you want to proceed?",
                               kMbIconQuestion | kMbYesNo}));
  boxes.answerWith(kIdYes);
  EXPECT_NE(runFirmware(10009).find("to version '1.200'"), std::string::npos);
}

TEST_F(CommandDialogs, ALastResortChangeOfANodeEndsWithTheNetworkOnlyNotice) {
  publishFirmware(kMakerNode, "N2K", false, true);
  // Two boxes follow each other: the warning with OK and Cancel, then the notice. No patch dialog
  // is expected after them, so the text stays empty.
  EXPECT_EQ(runFirmware(10005, false), "");
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].caption, kLastResortCaption);
  EXPECT_EQ(boxes.shown[0].style, unsigned{kMbIconWarning | kMbOkCancel});
  EXPECT_EQ(boxes.shown[1].caption, kLastResortCaption);
  EXPECT_EQ(boxes.shown[1].style, unsigned{kMbIconInformation});
  // Searching backwards from position 0 can match at index 0 alone, so this checks how the text
  // begins and leaves the rest of it open.
  EXPECT_EQ(boxes.shown[1].text.rfind("This device is currently reachable over the network only.",
                                      0),
            0u);
}

TEST_F(CommandDialogs, AChosenPackageGivesTheVersionFromItsNameAndIsRemembered) {
  publishFirmware(kGatewayName, "Local", true, false);
  std::vector<std::string> offeredFolders;
  std::string chosen = "/srv/fw/image_2.100.zip";
  // The picker holds chosen by reference, so assigning a new path below changes what the next
  // command gets. It also notes the folder it was offered, which shows what was remembered from
  // the time before.
  setZipFilePicker([&](const std::string& folder) {
    offeredFolders.push_back(folder);
    return chosen;
  });
  EXPECT_NE(runFirmware(10005).find("to version '2.100'"), std::string::npos);
  // This name holds no version, so the command ends with an error box and no dialog. Its folder is
  // remembered all the same, as the third offer shows.
  chosen = "/srv/other/release.zip";
  EXPECT_EQ(runFirmware(10005, false), "");
  chosen = "";  // cancelled
  EXPECT_EQ(runFirmware(10005, false), "");
  // Each offer is the folder of the previous pick: the documents folder while nothing is
  // remembered, then /srv/fw/, then /srv/other/.
  EXPECT_EQ(offeredFolders, (std::vector<std::string>{getDocumentsFolder(), "/srv/fw/",
                                                      "/srv/other/"}));
  // A separate settings object reads the folder back after the cancelled pick, so cancelling must
  // leave the stored value as it was.
  FileAppSettings settings;
  EXPECT_EQ(settings.file().readText(FileAppSettings::kSection, "last_folder"), "/srv/other/");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Firmware Change");
  EXPECT_EQ(boxes.shown[0].style, unsigned{kMbOk | kMbIconError});
}

// The reboot waits for the device on a thread of its own: the windows go on handling events
// while the gateway holds its answer.
TEST_F(CommandDialogs, TheRebootWaitsWhileTheWindowsHandleEvents) {
  // The hold-off does not end while the test looks.
  struct StoppedClock {
    // The clock gives the same instant at every call, so no hold-off time passes. The destructor
    // restores the default even when an ASSERT leaves the test early.
    StoppedClock() {
      DeviceRepresentation::setClock([] { return std::chrono::steady_clock::time_point{}; });
    }
    ~StoppedClock() { DeviceRepresentation::setClock({}); }
  } stopped;
  publish(kGatewayName, "Local", {entry(10024)});
  boxes.answerWith(kIdYes);
  gateway.holdRestarts(true);
  // The first callable is the condition, the second releases the gateway. The watch must be
  // running before the command starts, because the command waits for the answer that only this
  // release lets through.
  Testing::EventWatch watch([&] { return !gateway.restartRequests().empty(); },
                           [&] { gateway.holdRestarts(false); });
  watch.start();
  ui->onCommand(10024);
  EXPECT_TRUE(watch.acted()) << "while the gateway held its answer";
  EXPECT_EQ(gateway.restartRequests().size(), 1u);
  ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown.back().text;
  // With the clock standing still the five seconds cannot run out, so the device must still count
  // as restarting however long the wait took.
  EXPECT_TRUE(ui->getDeviceRegistry().find(kGatewayName)->isRestarting());
}

}  // namespace
}  // namespace Pelorvane::Quayset
