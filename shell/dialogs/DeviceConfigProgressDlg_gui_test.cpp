// The configuration progress dialog against the real configuration controller: its events and
// signals arrive from other threads, as the controller's worker sends them.
#include "shell/dialogs/DeviceConfigProgressDlg.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include <algorithm>
#include <thread>

#include "controllers/ConfigController.h"
#include "controllers/testing/ControllerFixture.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PeloProgressCtrl.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "datamodel/LoggerAdvanced.h"
#include "foundation/DesktopErr.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/testing/BoxWatch.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runUntil;

// Every dialog in this test file is built for this id, and kDevice + 1 serves as a device whose
// signals the dialog has to ignore.
constexpr uint64_t kDevice = 0x1234;

// An event whose name, code and progress the test picks freely. Progress defaults to 0 of 0, so an
// event such as OnError can be made from a name and a code alone.
class NamedEvent : public FSMEvent {
 public:
  NamedEvent(std::string name, int32_t code, uint32_t done = 0, uint32_t total = 0)
      : FSMEvent(code), name_(std::move(name)), done_(done), total_(total) {}
  std::string name() const override { return name_; }
  uint32_t progress() const override { return done_; }
  uint32_t progressMax() const override { return total_; }

 private:
  std::string name_;
  uint32_t done_;
  uint32_t total_;
};

// As the controller's worker would: from a thread of its own.
void fromWorker(const std::function<void()>& call) { std::thread(call).join(); }

// The log's rows as "level text": level 1 for a negative code.
std::vector<std::string> rows(const LoggerAdvanced& log) {
  std::vector<std::string> out;
  for (uint64_t row = 0; row < log.getRowCount(); ++row) {
    out.push_back(log.getCellText(row, "Level") + " " + log.getCellText(row, "Result"));
  }
  return out;
}

// Fixture that gives the dialog and the test the same configuration controller: the UI manager is
// set up from the base fixture's route handler, and `config` comes from that same handler. A
// signal the test emits on `config` therefore reaches the dialog under test.
class ProgressDialog : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    // The base comes first because `routeHandler`, used two lines on, belongs to it. TearDown runs
    // the opposite way: the controller reference and the UI manager go before the base takes its
    // part down.
    ControllerFixture::SetUp();
    ui = std::make_unique<UIManager>();
    ui->initControllers(routeHandler);
    config = routeHandler->getConfigController();
  }
  void TearDown() override {
    config.reset();
    ui.reset();
    ControllerFixture::TearDown();
  }
  // Opens the dialog, runs `act` inside its modal loop and returns the modal result. The step has
  // to be queued before ShowModal, which does not return until the dialog has ended.
  int run(DeviceConfigProgressDlg& dialog, std::function<void(DeviceConfigProgressDlg&)> act) {
    ModalScript script;
    script.then<DeviceConfigProgressDlg>([act](DeviceConfigProgressDlg& d) {
      // `act` must not end the transfer before the caller's work has run, hence the wait. The
      // assertion leaves only this lambda, so after a timeout `act` is skipped while the dialog is
      // still open.
      ASSERT_TRUE(runUntil([&] { return d.hasStarted(); }));
      act(d);
    });
    return dialog.ShowModal();
  }
  // Ends the transfer as the controller would, with 0 for success and a negative code for failure.
  // The worker is joined, so onEvent has returned by then, but what it posted to the
  // user-interface thread may still be waiting; checks that follow therefore use runUntil.
  void complete(DeviceConfigProgressDlg& d, int32_t code) {
    fromWorker([&] { d.onEvent(std::make_shared<OnCompleteEvent>(code)); });
  }

  Pelorvane::Testing::TempHome home;
  Quayset::Testing::MessageBoxRecorder boxes;
  std::unique_ptr<UIManager> ui;
  std::shared_ptr<ConfigController> config;
};

TEST_F(ProgressDialog, AReadThatCompletesGivesOkAndTheNameOfItsOwnDevice) {
  bool ran = false;
  DeviceConfigProgressDlg dialog(kDevice, [&] { ran = true; }, "Reading device config", nullptr);
  EXPECT_EQ(run(dialog,
                [&](DeviceConfigProgressDlg& d) {
                  fromWorker([&] {
                    // The other device's record goes first: a dialog that took whatever arrived
                    // would already hold "Another" when the name is checked.
                    config->configLoadedSignal.emit({kDevice + 1, "Another"});
                    EXPECT_EQ(d.getConfigName(), "") << "another device's record";
                    config->configLoadedSignal.emit({kDevice, ""});
                  });
                  // Sent only after the first worker has been joined, so the record is stored
                  // before the completion that closes the dialog.
                  complete(d, 0);
                }),
            wxID_OK);
  EXPECT_TRUE(ran);
  EXPECT_EQ(dialog.getConfigName(), "UploadedDB");
  EXPECT_TRUE(boxes.shown.empty());
}

// A device that answers at once (a small configuration on a fast machine): the dialog is up for a
// moment only and ends with OK by itself, and a script waiting for it still meets it open.
TEST_F(ProgressDialog, AReadDoneAtOnceIsStillMetOpenAndEndsWithOkByItself) {
  DeviceConfigProgressDlg* self = nullptr;
  // The action finishes the transfer from within itself. It holds the user-interface thread until
  // the worker is joined, which works only because onEvent stores and posts without waiting for
  // that thread; otherwise both would wait for ever. `self` is set after construction but before
  // ShowModal, which is when the action runs.
  DeviceConfigProgressDlg dialog(kDevice, [&] { complete(*self, 0); }, "Reading device config",
                                 nullptr);
  self = &dialog;
  ModalScript script;
  // The step does nothing on purpose: the OK result has to come from the dialog, and script.done()
  // then shows that the step did meet it open.
  script.then<DeviceConfigProgressDlg>([](DeviceConfigProgressDlg&) {});
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_TRUE(script.done()) << "never met open";
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ProgressDialog, AFailedTransferStaysOpenWithItsReasonUntilOk) {
  DeviceConfigProgressDlg dialog(kDevice, [] {}, "Sending device config", nullptr);
  std::vector<std::string> logged;
  std::string shownReason;
  EXPECT_EQ(run(dialog,
                [&](DeviceConfigProgressDlg& d) {
                  fromWorker([&] {
                    // 50 of 101 is 49.5 percent, and the check further down expects 50; cutting
                    // off the fraction would give 49.
                    d.onEvent(std::make_shared<NamedEvent>("OnProgress", 0, 50, 101));
                    // A long line before it widens the Result column.
                    d.log()->log(0,
                                 "Sector 12 of 40 of the configuration database written to the "
                                 "device and read back from it, its checksum the one it was sent "
                                 "with",
                                 "");
                    d.onEvent(std::make_shared<NamedEvent>("OnError", -2987));
                  });
                  // The title bar's close box waits for the transfer as OK does, and says so.
                  d.Close();
                  // OnError has already arrived at this point, yet the close box is still refused:
                  // it is the completion event that ends the transfer, not the error event.
                  EXPECT_TRUE(d.IsModal());
                  EXPECT_EQ(boxes.shown.size(), 1u) << "the close box says why it waits";
                  complete(d, -2987);
                  ASSERT_TRUE(runUntil([&] { return d.okButton()->IsEnabled(); }));
                  ASSERT_TRUE(runUntil([&] { return d.progressPercent() == 50; }));
                  logged = rows(*d.log());
                  // What the user reads in the list: the failed line's reason, whole in view.
                  WindowsLib::GridTableListCtrlMFC* list = d.list();
                  const auto& titles = list->columnTitles();
                  // The column is found by its title, so the test does not depend on the order of
                  // the columns.
                  const int error = static_cast<int>(
                      std::find(titles.begin(), titles.end(), "Error") - titles.begin());
                  // The list catches up with the log later, so the row count is waited for. The
                  // three rows are the long line, OnError and Failed; the progress event adds
                  // none, and row 2 is the failure.
                  ASSERT_TRUE(runUntil([&] { return list->GetNumberRows() == 3; }));
                  shownReason = list->GetCellValue(2, error).utf8_string();
                  EXPECT_TRUE(list->IsVisible(2, error, false));
                  // And as wide as its text, which is cut nowhere.
                  wxClientDC dc(list->GetGridWindow());
                  // A new device context does not start with the grid's font, so without this line
                  // the text would be measured in another font than the one the cell is drawn in.
                  dc.SetFont(list->GetDefaultCellFont());
                  EXPECT_GT(list->GetColSize(error),
                            dc.GetTextExtent(list->GetCellValue(2, error)).x)
                      << "the reason is cut short";
                  d.onOk();
                }),
            wxID_CANCEL);
  // Asserted, not just expected, because begin() + 1 below needs at least one row. Row 0 is the
  // long line and is left out of the comparison.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()),
            (std::vector<std::string>{"1 OnError", "1 Failed"}));
  // The events carried only the number -2987, so the dialog's side has to find the sentence for it
  // and add the code in brackets.
  EXPECT_EQ(shownReason, "The stream closed while a command waited for its reply (-2987)");
  ASSERT_EQ(boxes.shown.size(), 1u) << "a failure shows no box of its own: " << boxes.lastText();
  EXPECT_EQ(boxes.shown[0], (MessageBoxRequest{"Sending device config",
                                               "Cannot cancel \xE2\x80\x94 the configuration "
                                               "transfer is in progress.\r\nPlease wait for it to "
                                               "finish.",
                                               kMbOk | kMbIconInformation}));
}

// The close box's "Cannot cancel" box, the window system's own, goes by itself when the transfer
// it speaks of ends, whether it ended well or not: the user is not left answering a box about a
// transfer that is over.
TEST_F(ProgressDialog, TheCannotCancelBoxGoesWhenTheTransferEnds) {
  // With an empty sink the real message boxes appear instead of being recorded, which is what
  // BoxWatch needs to observe.
  setMessageBoxSink({});
  for (const int32_t result : {0, -2990}) {
    SCOPED_TRACE(result);
    DeviceConfigProgressDlg dialog(
        kDevice, [] {}, "Sending device config", nullptr);
    bool endedWhileShown = false;
    // The callback runs while the box is standing and ends the transfer from there. The watch has
    // to exist before the dialog runs, because Close does not return until the box has gone.
    Testing::BoxWatch watch([&] {
      complete(dialog, result);
      endedWhileShown = true;
    });
    const int answer = run(dialog, [&](DeviceConfigProgressDlg& d) {
      d.Close();  // back once the box has gone
      // After a success the dialog ends by itself, so only the failed round presses OK.
      if (result != 0) {
        EXPECT_TRUE(d.IsModal()) << "a failure stays open for its reason";
        EXPECT_TRUE(d.okButton()->IsEnabled());
        d.onOk();
      }
    });
    EXPECT_EQ(answer, result == 0 ? wxID_OK : wxID_CANCEL);
    EXPECT_EQ(watch.shown, 1) << "the close box's answer";
    EXPECT_TRUE(endedWhileShown);
    EXPECT_EQ(watch.leftStanding, 0) << "the box stayed after the transfer ended";
    EXPECT_EQ(watch.lastText,
              "Cannot cancel \xE2\x80\x94 the configuration transfer is in progress.\r\nPlease "
              "wait for it to finish.");
  }
}

TEST_F(ProgressDialog, AControllerErrorIsShownAsItCameAndALaterSuccessStillEndsWithOk) {
  DeviceConfigProgressDlg dialog(kDevice, [] {}, "Reading device config", nullptr);
  EXPECT_EQ(run(dialog,
                [&](DeviceConfigProgressDlg& d) {
                  fromWorker([&] {
                    // Quotes and backslashes test that the text is passed on unaltered: in the raw
                    // string \n is two characters, and the box must show both.
                    config->errorSignal.emit({"Cap \"tion\"", R"(C:\path "quoted" \n)", -1});
                  });
                  ASSERT_TRUE(runUntil([&] { return !boxes.shown.empty(); }));
                  // The error alone enables OK but does not settle the result: the completion with
                  // code 0 that follows still gives wxID_OK.
                  EXPECT_TRUE(d.okButton()->IsEnabled());
                  complete(d, 0);
                }),
            wxID_OK);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], (MessageBoxRequest{"Cap \"tion\"", R"(C:\path "quoted" \n)",
                                               kMbOk | kMbIconError}));
}

TEST_F(ProgressDialog, AWorkThatThrowsShowsOneBoxAndCancels) {
  struct Case {
    std::function<void()> work;
    bool prepared;  // the failure comes from the preparation on its own thread
    std::string text;
  };
  const Case cases[] = {
      {[] { throw DesktopErr(-4499, "Device not found"); }, false, "Device not found"},
      {[] { throw DesktopErr(-4495, "No end point"); }, true, "No end point"},
      {[] { throw 7; }, false, "Unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.shown.clear();
    bool actionRan = false;
    // In the prepared case the throwing work moves to the preparation and the action only records
    // that it ran. The check on `actionRan` therefore tells something in that case alone: a failed
    // preparation must keep the action from starting.
    DeviceConfigProgressDlg dialog(
        kDevice, c.prepared ? std::function<void()>([&] { actionRan = true; }) : c.work,
        "Reading device config", nullptr);
    if (c.prepared) dialog.setPreparation(c.work);
    ModalScript script;  // the dialog ends by itself
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(actionRan);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (MessageBoxRequest{"Config Operation", c.text,
                                                 kMbOk | kMbIconError}));
  }
}

TEST_F(ProgressDialog, WithoutAConfigurationControllerTheDialogEndsAtOnce) {
  UIManager bare;
  // Without a route handler there is no configuration controller to be had. No script is set up
  // either, so ShowModal has to return without help.
  bare.initControllers(nullptr);
  bool ran = false;
  DeviceConfigProgressDlg dialog(kDevice, [&] { ran = true; }, "Reading device config", nullptr);
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_FALSE(ran);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Config Operation");
  EXPECT_EQ(boxes.shown[0].text,
            "The configuration service is not available. Please restart the Quayset and try "
            "again.");
}

}  // namespace
}  // namespace Pelorvane::Quayset
