// The firmware patch dialog: its change text, Cancel in its three states, and runs of the real
// firmware patch controller that push a package to the simulated gateway.
#include "shell/dialogs/FirmwarePatchDlg.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "controllers/DeviceMapController.h"
#include "controllers/DeviceMenuController.h"
#include "controllers/DevicePropertiesController.h"
#include "controllers/FirmwarePatchController.h"
#include "controllers/RouteHandler.h"
#include "controllers/testing/UpgradeRig.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "datamodel/LoggerAdvanced.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "discovery/UnifiedDeviceMap.h"
#include "discovery/testing/ManualClock.h"
#include "foundation/AppFolders.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "foundation/testing/TempHome.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/app/UIManager.h"
#include "shell/testing/BoxWatch.h"
#include "shell/testing/MessageBoxRecorder.h"
#include "simulator/FileTransferGateway.h"
#include "simulator/UpgradableGateway.h"

namespace Pelorvane::Quayset {
namespace firmware_patch_dlg_gui_test {

using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runUntil;

constexpr uint64_t kGatewayName = 0xA0E1'2345'0000'0007ULL;
constexpr int kStayedOpen = 4242;

int run(FirmwarePatchDlg& dialog, std::function<void(FirmwarePatchDlg&)> act) {
  ModalScript script(120000);
  script.then<FirmwarePatchDlg>(std::move(act));
  return dialog.ShowModal();
}

TEST(FirmwarePatchDialogText, WarnsInRedWheneverTheChangeResetsTheConfiguration) {
  struct Case {
    int from;
    int to;
    const char* file;
    bool red;
  };
  const Case cases[] = {
      {1314, 1315, "/tmp/fw_1.315.zip", true},
      {1314, 1315, "", true},  // no device to carry the configuration from
      {1315, 1316, "/tmp/fw_1.316.zip", false},
      {1300, 1314, "/tmp/fw_1.314.zip", false},
      {1400, 1310, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    FirmwarePatchDlg dialog(nullptr, c.from, c.to, c.file, nullptr);
    const std::string plain = "Changing device firmware from version '" +
                              fmt::format("{:.3f}", c.from / 1000.0) + "' to version '" +
                              fmt::format("{:.3f}", c.to / 1000.0) + "' ...";
    EXPECT_EQ(dialog.getChangeText(), c.red ? plain + FirmwarePatchDlg::kResetWarning : plain);
    EXPECT_EQ(dialog.isWarningRed(), c.red);
  }
}

class PatchDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    routeHandler->initialise(runtimeManager, false);
    const uint64_t waits = clock.waits();
    routeHandler->getDeviceMapController()->changeComPort(gateway.portPath(), "KDF-1", 115200);
    ASSERT_TRUE(clock.waitForWaits(waits + 1));
    ui.initControllers(routeHandler);
    controller = routeHandler->getFirmwarePatchController();
    record = std::make_shared<NMEADeviceInfo>(NMEAname(kGatewayName), 0, true, true, true);
    DecodeNMEAProductInfo_s product{};
    std::snprintf(product.softwareVersion, sizeof product.softwareVersion, "1.000,3.100");
    record->applyProductInfo(product);
    std::filesystem::create_directories(getLogFolder());
  }
  void TearDown() override {
    controller->abortProgramming();
    controller.reset();
    routeHandler.reset();
    runtimeManager.reset();
  }
  // A zip package of some size in the log folder; its path.
  std::string writePackage(const std::string& name) {
    package.assign(3000, 0);
    for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<uint8_t>(i * 13 + 5);
    package[0] = 'P';
    package[1] = 'K';
    package[2] = 3;
    package[3] = 4;
    const std::string path = (std::filesystem::path(getLogFolder()) / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), static_cast<long>(package.size()));
    return path;
  }

  // The gateway takes the transfer's Start and answers nothing more.
  void stallAfterStart() {
    Simulator::FileReceiverSettings stalled;
    stalled.answersStart = false;
    gateway.receiver().configure(stalled);
  }
  // Program pressed; back once the Start has left and the dialog knows it is programming.
  void programUntilStalled(FirmwarePatchDlg& dialog) {
    dialog.onProgram();
    ASSERT_TRUE(
        gateway.receiver().waitFor(Simulator::FtEvent::kStart, 1, std::chrono::seconds(60)));
    // Told on the transfer's thread as the Start leaves.
    ASSERT_TRUE(runUntil([&] { return dialog.isProgramming(); }));
  }

  Pelorvane::Testing::TempHome home;
  Quayset::Testing::MessageBoxRecorder boxes;
  Simulator::FileTransferGateway gateway;
  Discovery::testing::ManualClock clock;
  Pelorvane::Testing::SteppedWaitClock timers;
  std::shared_ptr<RuntimeManager> runtimeManager = std::make_shared<RuntimeManager>();
  std::shared_ptr<RouteHandler> routeHandler =
      std::make_shared<RouteHandler>(RouteHandler::Environment{&clock, {}, &timers});
  UIManager ui;
  std::shared_ptr<FirmwarePatchController> controller;
  std::shared_ptr<NMEADeviceInfo> record;
  std::vector<uint8_t> package;
};

TEST_F(PatchDialog, CancelBeforeProgramEndsAtOnceAndProgramsNothing) {
  FirmwarePatchDlg dialog(record, 3100, 3200, writePackage("KDF-1_3.200.zip"), nullptr);
  EXPECT_EQ(run(dialog, [](FirmwarePatchDlg& d) { d.onCancel(); }), wxID_CANCEL);
  EXPECT_EQ(gateway.receiver().count(Simulator::FtEvent::kStart), 0u);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PatchDialog, APackageRunEndsWithCloseAndTheDeviceHoldsThePackage) {
  FirmwarePatchDlg dialog(record, 3100, 3200, writePackage("KDF-1_3.200.zip"), nullptr);
  EXPECT_EQ(run(dialog,
                [](FirmwarePatchDlg& d) {
                  // Program by the keyboard, as the run's end gives the keyboard back.
                  d.programButton()->SetFocus();
                  ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == d.programButton(); }));
                  Pelorvane::Testing::pressKey(WXK_SPACE);
                  ASSERT_TRUE(runUntil([&] { return !d.programButton()->IsEnabled(); }));
                  ASSERT_TRUE(runUntil([&] { return d.isFinished(); }, 120000));
                  EXPECT_EQ(d.programButton()->GetLabel(), "Close");
                  EXPECT_TRUE(d.programButton()->IsEnabled());
                  EXPECT_FALSE(d.cancelButton()->IsEnabled());
                  // The keyboard is on Close: Space ends the dialog.
                  EXPECT_TRUE(runUntil([&] { return wxWindow::FindFocus() == d.programButton(); }))
                      << "the keyboard is on no button";
                  Pelorvane::Testing::pressKey(WXK_SPACE);
                  if (!runUntil([&] { return !d.IsModal(); })) {
                    ADD_FAILURE() << "Space did not close the dialog";
                    d.onProgram();
                  }
                }),
            wxID_OK);
  EXPECT_EQ(gateway.receiver().file(), package);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

// Programming lines reach the trace log at INFO while the dialog lives; once the run has ended
// the device is read again, its menus are published anew and its properties shown.
TEST_F(PatchDialog, ARunRaisesTheTraceLevelAndEndsWithTheDeviceReadAgain) {
  TraceLogFile& trace = TraceLogFile::instance();
  const int32_t before = trace.level();
  trace.setLevel(TraceLogFile::kWarn);
  record->updateAddress(7, false);  // seen on the bus: the device is identified
  routeHandler->getSerialDeviceDiscovery()->networkInfo().insertLocalDevice(record);
  routeHandler->getUnifiedDeviceMap()->merge();
  ASSERT_TRUE(runtimeManager->findDevice(kGatewayName, record->getSourceKind()));
  ASSERT_NE(record->getProductInfoState(), kItemStale);
  std::vector<uint64_t> published;
  Subscription menus = routeHandler->deviceMenuController()->menusSignal().connect(
      [&](const DeviceMenuData& data) { published.push_back(data.key); });
  {
    FirmwarePatchDlg dialog(record, 3100, 3200, writePackage("KDF-1_3.200.zip"), nullptr);
    EXPECT_EQ(trace.level(), TraceLogFile::kWarn) << "not before Program";
    EXPECT_EQ(run(dialog,
                  [&](FirmwarePatchDlg& d) {
                    d.onProgram();
                    EXPECT_EQ(trace.level(), TraceLogFile::kInfo);
                    ASSERT_TRUE(runUntil([&] { return d.isFinished(); }, 120000));
                    d.onProgram();
                  }),
              wxID_OK);
    EXPECT_EQ(trace.level(), TraceLogFile::kInfo) << "for as long as the dialog exists";
  }
  EXPECT_EQ(trace.level(), TraceLogFile::kWarn);
  trace.setLevel(before);
  EXPECT_EQ(record->getProductInfoState(), kItemStale) << "the device is read again";
  EXPECT_THAT(published, ::testing::Contains(kGatewayName));
  EXPECT_EQ(routeHandler->devicePropertiesController()->selectedName(), kGatewayName);
  EXPECT_EQ(routeHandler->devicePropertiesController()->selectedKind(), record->getSourceKind());
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

TEST_F(PatchDialog, AControllerErrorIsShownOnceAndFinishesTheDialog) {
  FirmwarePatchDlg dialog(nullptr, 3100, 3200, "", nullptr);
  EXPECT_EQ(run(dialog,
                [&](FirmwarePatchDlg& d) {
                  d.onProgram();
                  ASSERT_TRUE(runUntil([&] { return d.isFinished(); }));
                  d.onProgram();
                }),
            wxID_OK);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], (MessageBoxRequest{"Programming Error",
                                               "Cannot find selected device in the list. Please "
                                               "retry.",
                                               kMbOk | kMbIconError}));
}

// The transfer reports its first progress as it sends its Start: from then on Cancel only
// explains, and the run goes on.
TEST_F(PatchDialog, OnceProgressCameCancelOnlyExplains) {
  stallAfterStart();
  FirmwarePatchDlg dialog(record, 3100, 3200, writePackage("KDF-1_3.200.zip"), nullptr);
  EXPECT_EQ(run(dialog,
                [&](FirmwarePatchDlg& d) {
                  ASSERT_NO_FATAL_FAILURE(programUntilStalled(d));
                  d.onCancel();
                  // The title bar's close box, as the window manager sends it, is Cancel.
                  d.Close();
                  EXPECT_TRUE(d.IsModal());
                  EXPECT_TRUE(d.cancelButton()->IsEnabled());
                  EXPECT_FALSE(d.isFinished());
                  EXPECT_TRUE(controller->isTransferBusy());
                  // Nor may a connection switch cut the transfer short.
                  EXPECT_FALSE(ui.applyComPortSettings());
                  d.EndModal(kStayedOpen);
                }),
            kStayedOpen);
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[2].caption, "COM Port Error");
  for (int i : {0, 1}) {
    EXPECT_EQ(boxes.shown[i],
              (MessageBoxRequest{"Firmware Update",
                                 "Cannot cancel \xE2\x80\x94 programming is in progress.\r\n"
                                 "Please wait for the update to finish.",
                                 kMbOk | kMbIconInformation}));
  }
}

// The "Cannot cancel" box, the window system's own, goes by itself when programming ends: the
// run reports its end while the box is shown, and the dialog is left finished, its Close enabled.
TEST_F(PatchDialog, TheCannotCancelBoxGoesWhenProgrammingEnds) {
  stallAfterStart();
  setMessageBoxSink({});
  FirmwarePatchDlg dialog(record, 3100, 3200, writePackage("KDF-1_3.200.zip"), nullptr);
  Testing::BoxWatch watch([&] {
    // As the controller's thread reports the end of the run.
    std::thread([&] { dialog.onEvent(std::make_shared<OnCompleteEvent>(0)); }).join();
  });
  EXPECT_EQ(run(dialog,
                [&](FirmwarePatchDlg& d) {
                  ASSERT_NO_FATAL_FAILURE(programUntilStalled(d));
                  d.Close();  // back once the box has gone
                  EXPECT_TRUE(d.isFinished());
                  d.onProgram();  // Close
                }),
            wxID_OK);
  EXPECT_EQ(watch.shown, 1);
  EXPECT_EQ(watch.leftStanding, 0) << "the box stayed after programming ended";
  EXPECT_EQ(watch.lastText,
            "Cannot cancel \xE2\x80\x94 programming is in progress.\r\nPlease wait for the update "
            "to finish.");
}

// A programming run whose configuration read hangs: the device has not entered its bootloader,
// so Cancel stops the run, once, and nothing of the bootloader is touched.
TEST(ProgrammingDialog, CancelBeforeTheBootloaderStopsTheRun) {
  Pelorvane::Testing::TempHome home;
  Quayset::Testing::MessageBoxRecorder boxes;
  Simulator::UpgradableGateway device{Simulator::UpgradableGateway::personality(1950), 4};
  Testing::installRunning(device, 2100);
  Testing::writeProduct(2200);
  Discovery::testing::ManualClock clock;
  Pelorvane::Testing::SteppedWaitClock timers;
  auto runtimeManager = std::make_shared<RuntimeManager>();
  auto routeHandler =
      std::make_shared<RouteHandler>(RouteHandler::Environment{&clock, {}, &timers});
  routeHandler->initialise(runtimeManager, false);
  const uint64_t waits = clock.waits();
  routeHandler->getDeviceMapController()->changeComPort(device.portPath(), "HRB-1", 115200);
  ASSERT_TRUE(clock.waitForWaits(waits + 1));
  UIManager ui;
  ui.initControllers(routeHandler);
  const auto record =
      Testing::upgradableRecord(*runtimeManager->getEndPoint(), kGatewayName, true);
  device.withStore([](Simulator::ProgramStore& store) {
    store.setProgramDBFault(Simulator::ProgramStore::kSetSector,
                            Simulator::ProgramDBFault::kSilent);
  });
  {
    FirmwarePatchDlg dialog(record, 2100, 2200, "", nullptr);
    EXPECT_EQ(run(dialog,
                  [&](FirmwarePatchDlg& d) {
                    d.onProgram();
                    ASSERT_TRUE(runUntil([&] {
                      size_t asked = 0;
                      device.withStore([&](Simulator::ProgramStore& store) {
                        asked = store.programDBRequests(Simulator::ProgramStore::kSetSector);
                      });
                      return asked > 0;
                    }));
                    EXPECT_FALSE(routeHandler->getFirmwarePatchController()->hasEnteredBootloader());
                    d.onCancel();
                    EXPECT_FALSE(d.cancelButton()->IsEnabled());
                    ASSERT_TRUE(runUntil([&] { return d.isFinished(); }, 120000));
                    d.onProgram();
                  }),
              wxID_OK);
  }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  EXPECT_EQ(device.requestCount(Simulator::BootRequest::kConnect), 0u);
}

}  // namespace
}  // namespace Pelorvane::Quayset
