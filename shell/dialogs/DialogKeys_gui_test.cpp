// Enter, Escape and Space in every dialog of the program, pressed through the X server as a user
// presses them with each button focused in turn. In the dialogs of the base that eats Enter and
// Escape (Send To Device, the transfer dialogs, the gauge editor and manager) Enter never presses
// a button; everywhere Space presses the focused button, and in the other dialogs Enter presses
// the focused button too, never the default one. What each dialog does with Escape is its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/eventfilter.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controllers/AppDataController.h"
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
#include "shell/app/KeyboardFocus.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/DeviceConfigProgressDlg.h"
#include "shell/dialogs/DiagnosticsSheet.h"
#include "shell/dialogs/FirmwarePatchDlg.h"
#include "shell/dialogs/SendToDeviceDlg.h"
#include "shell/dialogs/SourceAddressDlg.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/testing/MessageBoxRecorder.h"
#include "shell/testing/WindowManagerForTest.h"

namespace Pelorvane::Quayset {
namespace dialog_keys_gui_test {

using Pelorvane::Testing::KeyReleases;
using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;

constexpr int kStayedOpen = 4242;
constexpr int kUnknownResult = -4242;
// The X server's input reaches the program in its own time: the limit only guards a hang.
constexpr int kInputMs = 60000;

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

// A window as a failure names it: its class and its label, or its id where it has no label.
std::string describe(wxWindow* window) {
  if (window == nullptr) return "nothing";
  const wxString label = wxStripMenuCodes(window->GetLabel());
  return wxString(window->GetClassInfo()->GetClassName()).utf8_string() + " " +
         (label.empty() ? "#" + std::to_string(window->GetId()) : label.utf8_string());
}

// Whether the dialog has the keyboard and the toolkit draws its focus mark where the keyboard is.
bool focusShown(wxDialog& dialog) {
  GtkWidget* widget = gtk_window_get_focus(GTK_WINDOW(dialog.m_widget));
  return widget != nullptr && gtk_widget_has_visible_focus(widget);
}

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
  // The control the dialog opens with the keyboard on, as describe() names it.
  std::string opensOn;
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
    // The base configurations the wizard offers, as the main window hands them on.
    AppDataController appData(nullptr, {}, nullptr);
    Subscription lists = appData.appDataSignal().connect(
        [this](const AppAllData& data) { ui->setBaseConfigurations(data); });
    appData.emitAppAllData();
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
                     EnterKey::kNothing, "nothing", "wxChoice #372"});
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
                     EnterKey::kNothing, "nothing", "wxButton OK"});
    table.push_back({"Firmware Update",
                     [](auto act) {
                       FirmwarePatchDlg dialog(nullptr, 3100, 3200, "", nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kNothing, "nothing", "wxButton Program"});
    table.push_back({"Add/Edit Custom Gauge",
                     [this](auto act) {
                       CustomGaugeDlg dialog(&gauge, gauges,
                                             WindowsLib::ColumnWidths{{0, 75}, {1, 95}}, true,
                                             nullptr, prompts());
                       return runModal(dialog, act);
                     },
                     EnterKey::kNothing, "ended", "wxTextCtrl #420", wxID_CANCEL});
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
                     EnterKey::kFocusedButton, "ended", "wxTextCtrl #439", wxID_CANCEL});
    table.push_back(
        {"Custom Gauge Manager",
         [this](auto act) {
           CustomGaugeManDlg dialog(WindowsLib::ColumnWidths{{0, 75}, {1, 95}}, nullptr, prompts());
           return runModal(dialog, act);
         },
         EnterKey::kFocusedButton, "ended", "wxButton Create New", wxID_CANCEL});
    table.push_back({"Custom Gauge Template",
                     [](auto act) {
                       CustomGaugeTemplateDlg dialog(nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "ended", "wxListBox #437", wxID_CANCEL});
    table.push_back({"Preferred Source Address",
                     [](auto act) {
                       SourceAddressDlg dialog(nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "pressed Cancel", "wxComboBox #800"});
    table.push_back({"About",
                     [this](auto act) {
                       CAboutDlg dialog(*ui, nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "pressed OK", "wxButton OK"});
    table.push_back({"New Device Configuration",
                     [this](auto act) {
                       NewConfigWizard dialog(*ui, nullptr, "New Device Configuration");
                       dialog.addPage({});
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "pressed Cancel", "wxChoice #349"});
    table.push_back({"Diagnostics",
                     [this](auto act) {
                       DiagnosticsSheet dialog(ui.get(), nullptr);
                       return runModal(dialog, act);
                     },
                     EnterKey::kFocusedButton, "pressed Cancel", "wxButton OK"});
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
  KeyboardFocus focus;  // as the program has it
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

// Tab and Shift+Tab go round every dialog's shown controls and close the circle where they
// started: every stop is a shown, enabled control of the dialog that has the keyboard and shows
// it, and nothing reaches stderr on the way.
TEST_F(DialogKeys, TabGoesRoundEveryDialog) {
  for (const DialogRow& row : rows()) {
    SCOPED_TRACE(row.name);
    row.open([&](wxDialog& d) {
      std::vector<wxButton*> buttons;
      EXPECT_TRUE(runUntil(
          [&] {
            buttons.clear();
            collectButtons(&d, buttons);
            return d.IsShownOnScreen() && !buttons.empty();
          },
          kInputMs));
      if (buttons.empty()) return;
      d.Raise();
      wxWindow* start = buttons.front();
      start->SetFocus();
      EXPECT_TRUE(runUntil([&] { return wxWindow::FindFocus() == start; }, kInputMs));
      for (const int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
        SCOPED_TRACE(modifiers == wxMOD_NONE ? "Tab" : "Shift+Tab");
        std::vector<std::string> walk;
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 40 && d.IsModal(); ++i) {
          KeyReleases releases(WXK_TAB);
          Pelorvane::Testing::pressKey(WXK_TAB, modifiers);
          EXPECT_TRUE(runUntil([&] { return releases.seen > 0; }, kInputMs));
          runPendingEvents();
          wxWindow* now = wxWindow::FindFocus();
          walk.push_back(describe(now));
          if (now == nullptr) {
            ADD_FAILURE() << "the focus was lost: " << ::testing::PrintToString(walk);
            break;
          }
          EXPECT_TRUE(now->IsShownOnScreen()) << walk.back();
          EXPECT_TRUE(now->IsEnabled()) << walk.back();
          EXPECT_EQ(wxGetTopLevelParent(now), &d) << walk.back();
          EXPECT_TRUE(focusShown(d)) << walk.back() << " shows no focus";
          if (now == start) break;
        }
        EXPECT_EQ(describe(wxWindow::FindFocus()), describe(start))
            << "the walk did not close its circle: " << ::testing::PrintToString(walk);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      }
      if (d.IsModal()) d.EndModal(kStayedOpen);
    });
  }
}

// Each dialog opens with the keyboard on its first control to change, or on its default button
// where it has nothing to change, and shows it there before any key is pressed. Under a window
// manager, which gives a new dialog the keyboard.
TEST_F(DialogKeys, EveryDialogOpensWithItsFocusShown) {
  Testing::WindowManagerForTest manager;
  ASSERT_NO_FATAL_FAILURE(manager.start(home.root() / "openbox.log"));
  {
    // The manager hands out the keyboard once it has made one window active.
    Pelorvane::Testing::TestFrame first;
    first.show();
    ASSERT_TRUE(Testing::WindowManagerForTest::activate(*first.get()));
  }
  runPendingEvents();
  for (const DialogRow& row : rows()) {
    SCOPED_TRACE(row.name);
    row.open([&](wxDialog& d) {
      EXPECT_TRUE(runUntil(
          [&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus != nullptr && wxGetTopLevelParent(focus) == &d && focusShown(d);
          },
          Testing::kWindowManagerMs))
          << describe(wxWindow::FindFocus()) << ", shown " << focusShown(d);
      EXPECT_EQ(describe(wxWindow::FindFocus()), row.opensOn);
      if (d.IsModal()) d.EndModal(kStayedOpen);
    });
  }
}

}  // namespace dialog_keys_gui_test
}  // namespace Pelorvane::Quayset
