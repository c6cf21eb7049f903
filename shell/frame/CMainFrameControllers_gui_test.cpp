/*
 * Runs a real main frame over the fixture's controllers and checks what reaches the user: message
 * boxes, ribbon lists, tooltips, status fields and stored settings. Two tests emit a controller
 * signal from a second thread and join it before the event loop turns, so the results can only
 * appear once the main thread handles its events. The remaining test calls the frame directly on
 * the main thread.
 */
#include <gtest/gtest.h>
#include <wx/docview.h>

#include <thread>

#include "controllers/AppDataController.h"
#include "controllers/ConfigController.h"
#include "controllers/testing/ControllerFixture.h"
#include "controls/testing/GuiTest.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/frame/CMainFrame.h"
#include "controls/CMFCRibbonColorComboBox.h"
#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonBuilder.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::runUntil;

class MainFrameControllers : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ui = std::make_unique<UIManager>();
    ui->initControllers(routeHandler);
    MainFrameOptions options;
    // Keeps the adapter list independent of the network hardware of the machine running the test.
    options.adaptersFromSystem = false;
    frame = new CMainFrame(&documents, ui.get(), routeHandler, options);
    frame->Show();
    ASSERT_TRUE(runUntil([&] { return frame->IsShownOnScreen(); }));
  }
  void TearDown() override {
    // Destroy only schedules the deletion of a top-level window. The events are run before ui is
    // reset because the frame holds a plain pointer to it.
    frame->Destroy();
    Pelorvane::Testing::runPendingEvents();
    ui.reset();
    ControllerFixture::TearDown();
  }

  Pelorvane::Testing::TempHome home;
  // The frame receives this manager's address, so it is a member that lives on until after
  // TearDown.
  wxDocManager documents;
  std::unique_ptr<UIManager> ui;
  CMainFrame* frame = nullptr;
};

TEST_F(MainFrameControllers, ErrorsFromAWorkerAreEachShownOnceInOrder) {
  Quayset::Testing::MessageBoxRecorder boxes;
  AppDataController& appData = *routeHandler->getAppDataController();
  std::thread worker([&] {
    appData.errorSignal().emit(ErrorData{"First", "one", -1});
    appData.errorSignal().emit(ErrorData{"Second", "two", -1});
  });
  // Both errors are waiting before either can be shown, so a mailbox with room for one would lose
  // "First".
  worker.join();
  ASSERT_TRUE(runUntil([&] { return boxes.shown.size() >= 2; }));
  // Gives a repeated box the chance to appear; the wait above accepts two or more, and the exact
  // count below would then fail.
  Pelorvane::Testing::runPendingEvents();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].caption, "First");
  EXPECT_EQ(boxes.shown[0].text, "one");
  EXPECT_EQ(boxes.shown[1].caption, "Second");
}

TEST_F(MainFrameControllers, TheListsComeFromTheApplicationDataAndOfflineIsPaleYellow) {
  RibbonBuilder& ribbon = *frame->getRibbon();
  // The menu framework built its panels into the ribbon; a disabled command says why.
  ASSERT_NE(ribbon.menuButton(10005), nullptr);
  EXPECT_EQ(ribbon.tooltipOf(10004),
            "Save active device configuration to a file\n\nNo configuration is open. Open or "
            "create a configuration before saving it to a file.");
  // An enabled command shows its description alone, with no reason after a blank line.
  EXPECT_EQ(ribbon.tooltipOf(10000), "Create a new configuration based on a pre-set default");
  ASSERT_GT(ribbon.baudList()->GetCount(), 0u);
  EXPECT_EQ(ribbon.baudList()->GetString(0), "4800");
  // The number of ports ahead of "Offline" depends on the machine, so the row is found from the
  // end.
  const unsigned last = ribbon.comPortList()->GetCount() - 1;
  EXPECT_EQ(ribbon.comPortList()->GetString(last), "Offline");
  frame->restoreConnectionSelections();
  // Read before applyComPortSelection runs, so the stored value cannot be that call's doing.
  EXPECT_EQ(ui->getSettings().comPortFriendly(), "Offline");
  frame->applyComPortSelection();
  EXPECT_EQ(ribbon.comPortList()->backgroundColour(),
            WindowsLib::CMFCRibbonColorComboBox::kLightYellow);
  EXPECT_EQ(frame->getStatusBar()->fieldText(MainStatusBar::kPortStatus), "Closed");
}

TEST_F(MainFrameControllers, ABaudRateTheListLacksIsStoredAndTheConnectionReopened) {
  RibbonBuilder& ribbon = *frame->getRibbon();
  frame->restoreConnectionSelections();
  // 14400 has no row to select, so the selection must stay where the restore left it.
  const int before = ribbon.baudList()->GetSelection();
  std::thread configurationWorker(
      [&] { routeHandler->getConfigController()->baudRateChangedSignal.emit(14400); });
  configurationWorker.join();
  ASSERT_TRUE(runUntil([&] { return ui->getSettings().baudRate() == "14400"; }));
  EXPECT_EQ(ribbon.baudList()->GetSelection(), before);
  EXPECT_EQ(frame->getStatusBar()->fieldText(MainStatusBar::kBaudRate), "14400");
}

}  // namespace
}  // namespace Pelorvane::Quayset
