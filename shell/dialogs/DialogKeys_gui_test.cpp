// Enter, Escape and Space in every dialog of the program, pressed through the X server as a user
// presses them with each button focused in turn. In the dialogs of the base that eats Enter and
// Escape (Send To Device, the transfer dialogs, the gauge editor and manager) Enter never presses
// a button; everywhere Space presses the focused button, and in the other dialogs Enter presses
// the focused button too, never the default one. What each dialog does with Escape is its own.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/eventfilter.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controllers/testing/ControllerFixture.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "foundation/testing/TempHome.h"
#include "gauges/custom/CustomGauges.h"
#include "gauges/ui/CustomGaugeDlg.h"
#include "gauges/ui/CustomGaugeExtrapolateDlg.h"
#include "gauges/ui/CustomGaugeManDlg.h"
#include "gauges/ui/CustomGaugeTemplateDlg.h"
#include "shell/app/CAboutDlg.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/DeviceConfigProgressDlg.h"
#include "shell/dialogs/DiagnosticsSheet.h"
#include "shell/dialogs/FirmwarePatchDlg.h"
#include "shell/dialogs/SendToDeviceDlg.h"
#include "shell/dialogs/SourceAddressDlg.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace dialog_keys_gui_test {

using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;

constexpr int kStayedOpen = 4242;
constexpr int kUnknownResult = -4242;
// The X server's input reaches the program in its own time: the limit only guards a hang.
constexpr int kInputMs = 60000;

// Counts the releases of one key that reach the program: once the release is in, the press
// before it has been handled, and with it whatever the press did.
class KeyReleases : public wxEventFilter {
 public:
  explicit KeyReleases(int keyCode) : keyCode_(keyCode) { wxEvtHandler::AddFilter(this); }
  ~KeyReleases() override { wxEvtHandler::RemoveFilter(this); }
  KeyReleases(const KeyReleases&) = delete;
  KeyReleases& operator=(const KeyReleases&) = delete;
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_KEY_UP &&
        static_cast<wxKeyEvent&>(event).GetKeyCode() == keyCode_) {
      ++seen;
    }
    return Event_Skip;
  }
  int seen = 0;

 private:
  int keyCode_;
};

// The key pressed on the focused window; returns once its release has come and been handled, or
// the dialog has ended on the press (its release then reaches no window of the program).
void pressAndWait(int keyCode, const wxDialog* dialog = nullptr) {
  KeyReleases releases(keyCode);
  Pelorvane::Testing::pressKey(keyCode);
  EXPECT_TRUE(runUntil(
      [&] { return releases.seen > 0 || (dialog != nullptr && !dialog->IsModal()); }, kInputMs))
      << "the key never came";
  runPendingEvents();
}

void collectButtons(wxWindow* window, std::vector<wxButton*>& buttons) {
  for (wxWindow* child : window->GetChildren()) {
    if (child->IsTopLevel()) continue;
    if (auto* button = dynamic_cast<wxButton*>(child)) {
      if (button->IsShownOnScreen() && button->IsEnabled()) buttons.push_back(button);
    } else {
      collectButtons(child, buttons);
    }
  }
}

std::string labelOf(wxButton* button) { return wxStripMenuCodes(button->GetLabel()).utf8_string(); }

// What a key did in a dialog: the buttons it pressed ("pressed OK"), "ended" when the dialog
// ended without a button, or "nothing".
struct KeyTrial {
  std::string focused;
  std::string outcome;
};

// Every shown, enabled button of the dialog focused in turn and the key pressed on it. A press
// is recorded and goes no further, so no button's work runs and the dialog stays for the next.
std::vector<KeyTrial> tryKeyOnEveryButton(wxDialog& dialog, int keyCode) {
  std::vector<KeyTrial> trials;
  std::vector<wxButton*> buttons;
  EXPECT_TRUE(runUntil(
      [&] {
        buttons.clear();
        collectButtons(&dialog, buttons);
        return dialog.IsShownOnScreen() && !buttons.empty();
      },
      kInputMs));
  EXPECT_FALSE(buttons.empty()) << "a dialog without buttons";
  std::vector<std::string> pressed;
  for (wxButton* button : buttons) {
    button->Bind(wxEVT_BUTTON,
                 [&pressed, button](wxCommandEvent&) { pressed.push_back(labelOf(button)); });
  }
  dialog.Raise();
  for (wxButton* button : buttons) {
    if (!dialog.IsModal()) break;
    button->SetFocus();
    EXPECT_TRUE(runUntil([&] { return wxWindow::FindFocus() == button; }, kInputMs))
        << labelOf(button) << " takes the focus";
    pressed.clear();
    pressAndWait(keyCode, &dialog);
    KeyTrial trial{labelOf(button), "nothing"};
    if (!pressed.empty()) {
      trial.outcome.clear();
      for (const std::string& each : pressed) {
        trial.outcome += (trial.outcome.empty() ? "pressed " : ", pressed ") + each;
      }
    } else if (!dialog.IsModal()) {
      trial.outcome = "ended";
    }
    trials.push_back(trial);
  }
  if (dialog.IsModal()) dialog.EndModal(kStayedOpen);
  return trials;
}

enum class EnterKey { kNothing, kFocusedButton };

struct DialogRow {
  std::string name;
  // Opens the dialog modally with `act` as the step that meets it; ShowModal's result.
  std::function<int(std::function<void(wxDialog&)> act)> open;
  EnterKey enter;
  // What Escape does, as an outcome: the same whichever button has the focus.
  std::string escape;
  int escapeResult = kStayedOpen;  // what ShowModal gives after Escape
};

template <class Dialog>
int runModal(Dialog& dialog, std::function<void(wxDialog&)> act) {
  ModalScript script(120000);
  script.then<Dialog>([act](Dialog& d) { act(d); });
  return dialog.ShowModal();
}

class DialogKeys : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ui = std::make_unique<UIManager>();
    ui->initControllers(routeHandler);
  }
  void TearDown() override {
    ui.reset();
    ControllerFixture::TearDown();
  }

  std::vector<DialogRow> rows() {
    std::vector<DialogRow> table;
    const std::vector<std::pair<uint64_t, std::string>> devices{{2, "B"}, {1, "A"}};
    table.push_back({"Send To Device",
                     [devices](auto act) {
                       SendToDeviceDlg dialog(devices, "", "Engine", nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kNothing, "nothing"});
    table.push_back({"Configuration progress",
                     [](auto act) {
                       DeviceConfigProgressDlg dialog(
                           1, [] {}, "Sending device config", nullptr);
                       return runModal<DeviceConfigProgressDlg>(dialog, [act](wxDialog& d) {
                         auto& progress = dynamic_cast<DeviceConfigProgressDlg&>(d);
                         EXPECT_TRUE(runUntil([&] { return progress.hasStarted(); }));
                         // A failed transfer: its OK is the one button.
                         std::thread([&] {
                           progress.onEvent(std::make_shared<OnCompleteEvent>(-2990));
                         }).join();
                         EXPECT_TRUE(runUntil([&] { return progress.okButton()->IsEnabled(); }));
                         act(d);
                       });
                     },
                     EnterKey::kNothing, "nothing"});
    table.push_back({"Firmware Update",
                     [](auto act) {
                       FirmwarePatchDlg dialog(nullptr, 3100, 3200, "", nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kNothing, "nothing"});
    table.push_back({"Add/Edit Custom Gauge",
                     [this](auto act) {
                       CustomGaugeDlg dialog(&gauge, gauges,
                                             WindowsLib::ColumnWidths{{0, 75}, {1, 95}}, true,
                                             nullptr, prompts());
                       return runModal(dialog, act);
                     },
                     EnterKey::kNothing, "ended", wxID_CANCEL});
    table.push_back({"Extrapolate",
                     [this](auto act) {
                       CustomGauge pair;
                       pair.getTable().addPoint(0.5, 100000);
                       pair.getTable().addPoint(1, 200000);
                       CustomGaugeDlg editor(&pair, gauges,
                                             WindowsLib::ColumnWidths{{0, 75}, {1, 95}}, false,
                                             nullptr, prompts());
                       ModalScript script(120000);
                       script.then<CustomGaugeDlg>([](CustomGaugeDlg& d) {
                         d.onExtrapolate();
                         d.EndModal(wxID_CANCEL);
                       });
                       script.then<CustomGaugeExtrapolateDlg>([act](CustomGaugeExtrapolateDlg& d) {
                         // OK takes a range wider than the gauge's.
                         d.minimumBox()->SetValue("-100");
                         EXPECT_TRUE(d.okButton()->IsEnabled());
                         act(d);
                       });
                       editor.ShowModal();
                       EXPECT_TRUE(script.done());
                       return kUnknownResult;  // the editor runs it and keeps its result
                     },
                     EnterKey::kFocusedButton, "ended", wxID_CANCEL});
    table.push_back(
        {"Custom Gauge Manager",
         [this](auto act) {
           CustomGaugeManDlg dialog(WindowsLib::ColumnWidths{{0, 75}, {1, 95}}, nullptr, prompts());
           return runModal(dialog, act);
         },
         EnterKey::kFocusedButton, "ended", wxID_CANCEL});
    table.push_back({"Custom Gauge Template",
                     [](auto act) {
                       CustomGaugeTemplateDlg dialog(nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "ended", wxID_CANCEL});
    table.push_back({"Preferred Source Address",
                     [](auto act) {
                       SourceAddressDlg dialog(nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "pressed Cancel"});
    table.push_back({"About",
                     [this](auto act) {
                       CAboutDlg dialog(*ui, nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "pressed OK"});
    table.push_back({"New Device Configuration",
                     [this](auto act) {
                       NewConfigWizard dialog(*ui, nullptr, "New Device Configuration");
                       dialog.addPage({});
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "pressed Cancel"});
    table.push_back({"Diagnostics",
                     [this](auto act) {
                       DiagnosticsSheet dialog(ui.get(), nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "pressed Cancel"});
    return table;
  }

  static GaugePrompts prompts() {
    GaugePrompts answers;
    answers.message = [](const std::string&, const std::string&, long) { return wxOK; };
    return answers;
  }

  Pelorvane::Testing::TempHome home;
  Quayset::Testing::MessageBoxRecorder boxes;
  std::unique_ptr<UIManager> ui;
  std::shared_ptr<CustomGauges> gauges = std::make_shared<CustomGauges>();
  CustomGauge gauge;
};

TEST_F(DialogKeys, EnterEscapeAndSpaceOnEveryButtonOfEveryDialog) {
  for (const DialogRow& row : rows()) {
    SCOPED_TRACE(row.name);
    const struct {
      int key;
      const char* name;
    } keys[] = {{WXK_RETURN, "Enter"}, {WXK_SPACE, "Space"}, {WXK_ESCAPE, "Escape"}};
    for (const auto& key : keys) {
      SCOPED_TRACE(key.name);
      std::vector<KeyTrial> trials;
      const int result = row.open([&](wxDialog& d) { trials = tryKeyOnEveryButton(d, key.key); });
      ASSERT_FALSE(trials.empty());
      for (const KeyTrial& trial : trials) {
        SCOPED_TRACE("focused: " + trial.focused);
        std::string expected = "pressed " + trial.focused;
        if (key.key == WXK_RETURN && row.enter == EnterKey::kNothing) expected = "nothing";
        if (key.key == WXK_ESCAPE) expected = row.escape;
        EXPECT_EQ(trial.outcome, expected);
      }
      if (result != kUnknownResult) {
        EXPECT_EQ(result, key.key == WXK_ESCAPE ? row.escapeResult : kStayedOpen);
      }
    }
  }
}

// Send To Device as it acts: Enter and Escape leave it open whichever button has the focus, and
// Space presses the focused one, OK with the device and the name chosen, Cancel with nothing.
TEST_F(DialogKeys, SendToDeviceSendsOnlyOnItsOkButton) {
  const std::vector<std::pair<uint64_t, std::string>> devices{{2, "B"}, {1, "A"}, {3, "C"}};
  for (const int id : {wxID_OK, wxID_CANCEL}) {
    SCOPED_TRACE(id == wxID_OK ? "OK focused" : "Cancel focused");
    SendToDeviceDlg dialog(devices, "C", "Engine", nullptr);
    const int result = runModal(dialog, [&](wxDialog& d) {
      wxWindow* button = d.FindWindow(id);
      ASSERT_NE(button, nullptr);
      d.Raise();
      button->SetFocus();
      ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == button; }, kInputMs));
      pressAndWait(WXK_RETURN);
      pressAndWait(WXK_NUMPAD_ENTER);
      pressAndWait(WXK_ESCAPE);
      EXPECT_TRUE(d.IsModal()) << "Enter and Escape do nothing";
      pressAndWait(WXK_SPACE);
      if (d.IsModal()) d.EndModal(kStayedOpen);
    });
    EXPECT_EQ(result, id);
    EXPECT_EQ(dialog.getChosenDeviceId(), id == wxID_OK ? 3u : 0u);
    EXPECT_EQ(dialog.getConfigName(), "Engine");
  }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.lastText();
}

}  // namespace dialog_keys_gui_test
}  // namespace Pelorvane::Quayset
