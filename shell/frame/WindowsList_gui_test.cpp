// The document tabs' list of windows on a desktop (openbox): the button at the right end of the tab
// area, clicked, drops down the open documents and "&Windows..."; choosing a document brings it to
// the front, and the dialog activates and closes documents, closing asking about unsaved changes
// as the tab's close box asks.
#include "shell/frame/WindowsList.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/aui/auibook.h>
#include <wx/listbox.h>
#include <wx/menu.h>

#include <chrono>
#include <string>
#include <vector>

#include "controls/ModalPrompts.h"
#include "controls/testing/ModalScript.h"
#include "shell/testing/DesktopProgramFixture.h"

namespace Pelorvane::Quayset {
namespace windows_list_gui_test {

using Pelorvane::Testing::clickAt;
using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;

class WindowsListOnADesktop : public Testing::DesktopProgramFixture {
 protected:
  // The window list button of the document tabs clicked as the user clicks it, `answer` choosing
  // from the drop-down in the user's place (given the labels shown, the one checked, and the
  // menu); returns the labels.
  std::vector<std::string> clickWindowList(
      const std::function<int(const std::vector<std::string>&, wxMenu&)>& answer) {
    std::vector<std::string> labels;
    bool asked = false;
    WindowsLib::PromptOverrides prompts;
    wxPoint shownAt;
    prompts.popupMenu = [&](wxWindow*, wxMenu& menu, const wxPoint& at) {
      asked = true;
      shownAt = at;
      for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        labels.push_back(item->GetItemLabel().utf8_string() +
                         (item->IsCheckable() && item->IsChecked() ? " [checked]" : ""));
      }
      return answer(labels, menu);
    };
    WindowsLib::setPromptOverrides(prompts);
    wxAuiNotebook* tabs = frame().GetNotebook();
    wxAuiTabCtrl* strip = nullptr;
    for (wxWindow* child : tabs->GetChildren()) {
      if (auto* each = dynamic_cast<wxAuiTabCtrl*>(child); each && each->IsShown()) strip = each;
    }
    if (strip == nullptr) {
      ADD_FAILURE() << "no document tabs";
      return labels;
    }
    // The strip places its buttons as it draws itself.
    strip->Refresh();
    strip->Update();
    runPendingEvents();
    // The button is found as the pointer finds it, from the right end of the strip.
    wxPoint button(-1, -1);
    for (int y = 0; y < strip->GetClientSize().y && button.x < 0; ++y) {
      for (int x = strip->GetClientSize().x - 1; x >= 0 && button.x < 0; --x) {
        wxAuiTabContainerButton* hit = nullptr;
        if (strip->ButtonHitTest(x, y, &hit) && hit->id == wxAUI_BUTTON_WINDOWLIST) {
          button = wxPoint(hit->rect.x + hit->rect.width / 2, hit->rect.y + hit->rect.height / 2);
        }
      }
    }
    if (button.x < 0) {
      ADD_FAILURE() << "no window list button";
      return labels;
    }
    // A press within the toolkit's double-click time of the last one at the same place is a double
    // click, which the button does not take for a click: a user's next click comes later.
    gint doubleClickMs = 0;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doubleClickMs, nullptr);
    const auto later =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * doubleClickMs);
    runUntil([&] { return std::chrono::steady_clock::now() > later; }, 4 * doubleClickMs + 1000);
    clickAt(strip, button);
    EXPECT_TRUE(runUntil([&] { return asked; }, Testing::kWindowManagerMs))
        << "the drop-down never opened";
    // It opens under its button, not somewhere left of it.
    wxAuiTabContainerButton* hit = nullptr;
    if (strip->ButtonHitTest(button.x, button.y, &hit)) {
      const wxRect onScreen(strip->ClientToScreen(hit->rect.GetTopLeft()), hit->rect.GetSize());
      EXPECT_GE(shownAt.x, onScreen.GetLeft());
      EXPECT_LE(shownAt.x, onScreen.GetRight());
      EXPECT_GE(shownAt.y, onScreen.GetBottom());
    }
    runPendingEvents();
    WindowsLib::clearPromptOverrides();
    return labels;
  }
  static int idOf(wxMenu& menu, const std::string& label) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
      if (item->GetItemLabel().utf8_string() == label) return item->GetId();
    }
    ADD_FAILURE() << "no item " << label;
    return 0;
  }
  static std::vector<std::string> rows(const WindowsDialog& dialog) {
    std::vector<std::string> texts;
    for (unsigned i = 0; i < dialog.list()->GetCount(); ++i) {
      texts.push_back(dialog.list()->GetString(i).utf8_string());
    }
    return texts;
  }
  CPelorvaneQuaysetDoc* document(const std::string& title) {
    for (wxDocument* each : documents().GetDocumentsVector()) {
      auto* config = dynamic_cast<CPelorvaneQuaysetDoc*>(each);
      if (config && config->title() == title) return config;
    }
    return nullptr;
  }
};

TEST_F(WindowsListOnADesktop, TheDropDownAndTheDialogSwitchAndCloseDocuments) {
  newConfig("Mast");
  newConfig("Keel");
  newConfig("Boom");
  ASSERT_EQ(activeDocument(), "Boom (Offline)");

  // The drop-down lists the documents, the one in front checked, then "&Windows...".
  std::vector<std::string> labels = clickWindowList(
      [](const std::vector<std::string>&, wxMenu& menu) { return idOf(menu, "Mast (Offline)"); });
  EXPECT_EQ(labels, (std::vector<std::string>{"Mast (Offline)", "Keel (Offline)",
                                              "Boom (Offline) [checked]", "&Windows..."}));
  EXPECT_TRUE(runUntil([&] { return activeDocument() == "Mast (Offline)"; })) << activeDocument();

  // The dialog: Activate brings the chosen document to the front and ends the dialog.
  ModalScript activating;
  activating.then<WindowsDialog>([&](WindowsDialog& dialog) {
    EXPECT_EQ(rows(dialog),
              (std::vector<std::string>{"Mast (Offline)", "Keel (Offline)", "Boom (Offline)"}));
    wxArrayInt chosen;
    ASSERT_EQ(dialog.list()->GetSelections(chosen), 1);
    EXPECT_EQ(dialog.list()->GetString(static_cast<unsigned>(chosen[0])), "Mast (Offline)")
        << "the one in front";
    dialog.list()->SetSelection(wxNOT_FOUND);
    dialog.list()->SetSelection(1);
    dialog.activate();
  });
  clickWindowList(
      [](const std::vector<std::string>&, wxMenu& menu) { return idOf(menu, "&Windows..."); });
  ASSERT_TRUE(runUntil([&] { return activating.done(); }));
  EXPECT_TRUE(runUntil([&] { return activeDocument() == "Keel (Offline)"; })) << activeDocument();

  // Close Window(s) asks about unsaved changes as the tab's close box does: Cancel keeps the
  // document, No closes it without saving; the list then shows those left.
  ASSERT_NE(document("Keel (Offline)"), nullptr);
  document("Keel (Offline)")->Modify(true);
  boxes.answerWith(kIdCancel);
  ModalScript closing;
  closing.then<WindowsDialog>([&](WindowsDialog& dialog) {
    dialog.list()->SetSelection(wxNOT_FOUND);
    dialog.list()->SetSelection(1);
    dialog.closeChosen();
    EXPECT_EQ(rows(dialog).size(), 3u) << "cancelled";
    boxes.answerWith(kIdNo);
    dialog.list()->SetSelection(wxNOT_FOUND);
    dialog.list()->SetSelection(1);
    dialog.closeChosen();
    runUntil([&] { return rows(dialog).size() == 2; });
    EXPECT_EQ(rows(dialog), (std::vector<std::string>{"Mast (Offline)", "Boom (Offline)"}));
    dialog.EndModal(wxID_OK);
  });
  frame().runCommand(kIdWindowsDialog);
  ASSERT_TRUE(closing.done());
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "Save changes to Keel (Offline)?");
  EXPECT_EQ(boxes.shown[1], boxes.shown[0]);
  runPendingEvents();
  EXPECT_EQ(document("Keel (Offline)"), nullptr);
  EXPECT_EQ(frame().GetNotebook()->GetPageCount(), 2u);

  // The tab's own close box asks the same.
  document("Boom (Offline)")->Modify(true);
  const size_t asked = boxes.shown.size();
  wxAuiNotebook* tabs = frame().GetNotebook();
  tabs->SetSelection(static_cast<size_t>(tabs->GetPageIndex(
      dynamic_cast<wxWindow*>(document("Boom (Offline)")->GetFirstView()->GetFrame()))));
  wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, tabs->GetId());
  close.SetSelection(tabs->GetSelection());
  close.SetEventObject(tabs);
  tabs->GetEventHandler()->ProcessEvent(close);
  ASSERT_EQ(boxes.shown.size(), asked + 1);
  EXPECT_EQ(boxes.shown.back().text, "Save changes to Boom (Offline)?");
  EXPECT_EQ(boxes.shown.back().style, boxes.shown[0].style);
}

}  // namespace windows_list_gui_test
}  // namespace Pelorvane::Quayset
