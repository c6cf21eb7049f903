// The guard against tooltips over a modal dialog, an open menu or drop-down list, and the
// toolkit's behaviour it works around: GTK shows the tooltip of a window behind a modal dialog or
// an open menu once the pointer rests on that window.
#include "controls/ModalTooltipGuard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/odcombo.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <chrono>
#include <optional>

#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "controls/testing/ShownTooltips.h"

namespace WindowsLib {
namespace modal_tooltip_guard_gui_test {

using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::moveMouseTo;
using Pelorvane::Testing::runUntil;
using Pelorvane::Testing::shownTooltips;

// A frame with a panel that has a tooltip, and a modal dialog beside it with a button that has
// one too; `act` runs while the dialog is up.
struct BehindADialog {
  BehindADialog() {
    frame.show();
    panel = new wxPanel(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(200, 200));
    panel->SetToolTip("Behind");
  }
  void whileModal(const std::function<void(wxDialog&)>& act) {
    wxDialog dialog(frame.get(), wxID_ANY, "Modal", wxPoint(420, 60), wxSize(220, 160));
    inside = new wxButton(&dialog, wxID_ANY, "Inside", wxPoint(10, 10));
    inside->SetToolTip("Inside");
    ModalScript script;
    script.then<wxDialog>([&](wxDialog& shown) {
      EXPECT_TRUE(runUntil([&] { return shown.IsShownOnScreen(); }));
      act(shown);
      shown.EndModal(wxID_CANCEL);
    });
    dialog.ShowModal();
    EXPECT_TRUE(script.done());
  }
  // The pointer comes to rest on the panel, behind the dialog.
  void restOnPanel() {
    moveMouseTo(panel, wxPoint(50, 50));
    moveMouseTo(panel, wxPoint(60, 55));
  }

  Pelorvane::Testing::TestFrame frame{wxSize(400, 300)};
  wxPanel* panel = nullptr;
  wxButton* inside = nullptr;
};

// Should this fail, the toolkit keeps such tooltips away itself and the guard can go.
TEST(ModalTooltipGuard, TheToolkitShowsTheTooltipOfAWindowBehindAModalDialog) {
  BehindADialog setUp;
  bool shown = false;
  setUp.whileModal([&](wxDialog&) {
    setUp.restOnPanel();
    shown = runUntil([] { return !shownTooltips().empty(); });
  });
  EXPECT_TRUE(shown);
}

// A popup menu beside the panel, open while `act` runs; the user closes it with Escape.
void whileMenuOpen(wxWindow* owner, const wxPoint& at, const std::function<void()>& act) {
  wxMenu menu;
  menu.Append(wxID_OPEN, "Open");
  menu.Append(wxID_SAVE, "Save");
  bool acted = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    timer.Stop();
    act();
    acted = true;
    Pelorvane::Testing::pressKey(WXK_ESCAPE);
  });
  // Fires inside the menu's own loop.
  timer.StartOnce(50);
  owner->PopupMenu(&menu, at);
  EXPECT_TRUE(acted);
}

// Should this fail, the toolkit keeps tooltips off an open menu itself and the guard's menu part
// can go.
TEST(ModalTooltipGuard, TheToolkitShowsTheTooltipOfAWindowUnderAnOpenMenu) {
  BehindADialog setUp;
  bool shown = false;
  whileMenuOpen(setUp.frame.get(), wxPoint(250, 20), [&] {
    setUp.restOnPanel();
    shown = runUntil([] { return !shownTooltips().empty(); });
  });
  EXPECT_TRUE(shown);
}

TEST(ModalTooltipGuard, NoWindowHasATooltipWhileAMenuOrADropDownListIsOpen) {
  ModalTooltipGuard guard;
  BehindADialog setUp;
  auto* list = new wxOwnerDrawnComboBox(setUp.frame.get(), wxID_ANY, "", wxPoint(220, 10),
                                        wxSize(150, -1), 0, nullptr, wxCB_READONLY);
  list->Append("One");
  list->Append("Two");
  list->SetToolTip("List");
  whileMenuOpen(setUp.frame.get(), wxPoint(250, 60), [&] {
    EXPECT_EQ(setUp.panel->GetToolTipText(), "");
    EXPECT_EQ(list->GetToolTipText(), "");
    EXPECT_TRUE(tooltipWouldCover(setUp.panel));
    setUp.restOnPanel();
    // As long as the dialog's test waits.
    EXPECT_FALSE(runUntil([] { return !shownTooltips().empty(); }, 3000));
  });
  EXPECT_EQ(setUp.panel->GetToolTipText(), "Behind");
  EXPECT_EQ(list->GetToolTipText(), "List");
  EXPECT_FALSE(tooltipWouldCover(setUp.panel));

  list->Popup();
  EXPECT_TRUE(runUntil([&] { return list->IsPopupShown(); }));
  EXPECT_EQ(list->GetToolTipText(), "");
  EXPECT_EQ(setUp.panel->GetToolTipText(), "");
  list->Dismiss();
  EXPECT_TRUE(runUntil([&] { return !list->IsPopupShown(); }));
  EXPECT_EQ(list->GetToolTipText(), "List");
  EXPECT_EQ(setUp.panel->GetToolTipText(), "Behind");
}

// A drop-down that goes while its list is open may never say that the list closed (the toolkit's
// own lists say so as they go; a drop-down of another make need not): the tooltips come back all
// the same, the guard going by what is open now rather than by a count of opens and closes.
TEST(ModalTooltipGuard, TooltipsComeBackWhenADropDownGoesWhileItsListIsOpen) {
  ModalTooltipGuard guard;
  BehindADialog setUp;
  const wxString choices[] = {"One", "Two"};
  const auto open = [&](wxWindow* list) {
    if (auto* drawn = dynamic_cast<wxComboCtrl*>(list)) {
      drawn->Popup();
      return runUntil([&] { return drawn->IsPopupShown(); });
    }
    if (auto* native = dynamic_cast<wxComboBox*>(list)) {
      // The toolkit opens its list at the user's key only.
      native->SetFocus();
      if (!runUntil([&] { return native->HasFocus(); })) return false;
      Pelorvane::Testing::pressKey(WXK_DOWN, wxMOD_ALT);
      return runUntil([&] {
        gboolean shown = FALSE;
        g_object_get(native->GetHandle(), "popup-shown", &shown, nullptr);
        return shown != FALSE;
      });
    }
    // Says that its list opened, and nothing more.
    wxCommandEvent opened(wxEVT_COMBOBOX_DROPDOWN, list->GetId());
    opened.SetEventObject(list);
    list->HandleWindowEvent(opened);
    return true;
  };
  const struct {
    const char* name;
    std::function<wxWindow*()> make;
  } kinds[] = {
      {"one that never says its list closed",
       [&] { return new wxPanel(setUp.frame.get(), wxID_ANY, wxPoint(220, 10), wxSize(150, 30)); }},
      {"the toolkit's own",
       [&] {
         return new wxComboBox(setUp.frame.get(), wxID_ANY, "", wxPoint(220, 10), wxSize(150, -1),
                               2, choices, wxCB_READONLY);
       }},
      {"drawn by the program",
       [&] {
         return new wxOwnerDrawnComboBox(setUp.frame.get(), wxID_ANY, "", wxPoint(220, 10),
                                         wxSize(150, -1), 2, choices, wxCB_READONLY);
       }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    wxWindow* list = kind.make();
    ASSERT_TRUE(runUntil([&] { return list->IsShownOnScreen(); }));
    ASSERT_TRUE(open(list));
    ASSERT_TRUE(runUntil([&] { return setUp.panel->GetToolTipText().empty(); }));
    EXPECT_TRUE(tooltipWouldCover(setUp.panel));
    list->Destroy();
    EXPECT_TRUE(runUntil([&] { return setUp.panel->GetToolTipText() == "Behind"; }));
    EXPECT_FALSE(tooltipWouldCover(setUp.panel));
    // And the next menu is held back and given back as ever.
    whileMenuOpen(setUp.frame.get(), wxPoint(250, 60),
                  [&] { EXPECT_EQ(setUp.panel->GetToolTipText(), ""); });
    EXPECT_EQ(setUp.panel->GetToolTipText(), "Behind");
  }
}

TEST(ModalTooltipGuard, WindowsBehindAModalDialogHaveNoTooltipUntilItEnds) {
  ModalTooltipGuard guard;
  BehindADialog setUp;
  setUp.whileModal([&](wxDialog& dialog) {
    EXPECT_EQ(setUp.panel->GetToolTipText(), "");
    EXPECT_EQ(setUp.inside->GetToolTipText(), "Inside") << "the dialog's own are kept";
    setUp.restOnPanel();
    // The toolkit shows a tooltip within half a second of the pointer coming to rest; far longer
    // here, so that a slow machine cannot hide one.
    EXPECT_FALSE(runUntil([] { return !shownTooltips().empty(); }, 3000));

    // A box over the dialog: the dialog's tooltips go too, and come back after it.
    wxDialog box(&dialog, wxID_ANY, "Box", wxPoint(460, 300), wxSize(120, 80));
    ModalScript inner;
    inner.then<wxDialog>([&](wxDialog& over) {
      EXPECT_EQ(setUp.inside->GetToolTipText(), "");
      over.EndModal(wxID_OK);
    });
    box.ShowModal();
    EXPECT_TRUE(inner.done());
    EXPECT_EQ(setUp.inside->GetToolTipText(), "Inside");
    EXPECT_EQ(setUp.panel->GetToolTipText(), "") << "until the dialog ends";
  });
  EXPECT_EQ(setUp.panel->GetToolTipText(), "Behind");
}

// A native message box runs a loop of the toolkit's own, and wxWidgets never counts it as modal: a
// ribbon asked whether it may set a tooltip behind it must still hear no.
TEST(ModalTooltipGuard, AWindowBehindANativeMessageBoxIsBehindAModalDialog) {
  ModalTooltipGuard guard;
  BehindADialog setUp;
  wxMessageDialog box(setUp.frame.get(), "Proceed?", "Box", wxYES_NO);
  std::optional<bool> behind;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    GtkWidget* shown = box.GetHandle();
    const bool up = shown != nullptr && gtk_widget_get_mapped(shown);
    if (!up && std::chrono::steady_clock::now() < deadline) return;
    timer.Stop();
    if (up) behind = isBehindModalDialog(setUp.panel);
    // The answer the box's No button gives.
    if (shown != nullptr) gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_NO);
  });
  timer.Start(20);
  EXPECT_EQ(box.ShowModal(), wxID_NO);
  ASSERT_TRUE(behind.has_value()) << "the box never showed";
  EXPECT_TRUE(*behind);
  EXPECT_FALSE(isBehindModalDialog(setUp.panel)) << "the box has ended";
}

}  // namespace modal_tooltip_guard_gui_test
}  // namespace WindowsLib
