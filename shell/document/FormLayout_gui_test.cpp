// Every kind of configuration document the program opens, in the main frame at the two screen
// sizes an installer has (a laptop's 1280 x 800, a desktop's 1600 x 1000): no control of the form
// lies over another, no text is cut (the gateway's two lists each in turn), and the form needs no
// sideways scrolling. The mouse wheel over any of its drop-downs scrolls and leaves every setting
// as it was.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/notebook.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "controls/GridTableListCtrlMFC.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ReadableLayout.h"
#include "foundation/testing/TempHome.h"
#include "shell/document/PeloDeviceView.h"
#include "shell/frame/DockingManager.h"
#include "shell/testing/DocumentFixture.h"

namespace Pelorvane::Quayset {
namespace {

namespace fs = std::filesystem;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;
using WindowsLib::PeloComboBoxMFC;

struct DocumentKind {
  int family;
  int translateType;
};

std::string kindName(const DocumentKind& kind) {
  return "family" + std::to_string(kind.family) + "_type" + std::to_string(kind.translateType);
}

// Every family and base configuration the new-configuration wizard offers, and the family that
// only a device's own configuration brings.
const DocumentKind kEveryKind[] = {{1, 3}, {1, 4}, {1, 8}, {3, 9}, {4, 0}, {6, 4},
                                   {6, 8}, {6, 10}, {7, 4}, {7, 8}, {7, 10}};
// A laptop's screen and a desktop's.
const wxSize kScreens[] = {wxSize(1280, 800), wxSize(1600, 1000)};

class FormTest : public Testing::DocumentFixture {
 protected:
  // Opens the kind from a file in a frame of the screen's size, its values loaded and its grids
  // filled as the refresh timer fills them.
  CPelorvaneQuaysetView* openAt(const DocumentKind& kind, const wxSize& screen) {
    // Where the screen is smaller, the frame stands off its left edge: the documents' side shows.
    const int left = std::min(0, wxGetDisplaySize().x - screen.x);
    frame->SetSize(left, 0, screen.x, screen.y);
    runPendingEvents();
    const fs::path path = folder() / (kindName(kind) + "_" + std::to_string(screen.x) + ".pvnc");
    Pelorvane::Testing::writeFile(path, "{\"base_model_id\":" + std::to_string(kind.family) +
                                            ",\"translate_type\":" +
                                            std::to_string(kind.translateType) + "}");
    CPelorvaneQuaysetDoc* document = openFile(path);
    if (document == nullptr) return nullptr;
    CPelorvaneQuaysetView* view = viewOf(document);
    if (auto* gateway = dynamic_cast<HRBDeviceView*>(view->deviceView())) {
      for (auto* grid : {gateway->n2kGrid(), gateway->n183Grid()}) grid->onRefreshTimer();
    }
    for (int i = 0; i < 5; ++i) runPendingEvents();
    return view;
  }
};

class FormLayoutTest : public FormTest, public ::testing::WithParamInterface<DocumentKind> {};

TEST_P(FormLayoutTest, EveryControlHasItsOwnRoomAndTheFormFitsThePage) {
  for (const wxSize screen : kScreens) {
    SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
    CPelorvaneQuaysetView* view = openAt(GetParam(), screen);
    ASSERT_NE(view, nullptr);
    wxScrolledWindow* form = view->form();
    for (const std::string& finding : Pelorvane::Testing::overlappingControls(form)) {
      ADD_FAILURE() << finding;
    }
    for (const std::string& finding : Pelorvane::Testing::cutTexts(form)) ADD_FAILURE() << finding;
    // Every kind fits a laptop's page too.
    EXPECT_LE(form->GetVirtualSize().x, form->GetClientSize().x)
        << "the form needs sideways scrolling in a page of " << form->GetClientSize().x;
    if (auto* gateway = dynamic_cast<HRBDeviceView*>(view->deviceView())) {
      // The enable lists open at their first rows.
      for (auto* grid : {gateway->n2kGrid(), gateway->n183Grid()}) {
        EXPECT_EQ(grid->GetFirstFullyVisibleRow(), 0) << grid->GetName();
      }
      // The list of the other tab shows its titles and names whole too.
      wxNotebook* tabs = gateway->tabs();
      for (size_t page = 0; page < tabs->GetPageCount(); ++page) {
        SCOPED_TRACE(tabs->GetPageText(page).utf8_string());
        tabs->SetSelection(page);
        for (int i = 0; i < 3; ++i) runPendingEvents();
        ASSERT_TRUE(tabs->GetPage(page)->IsShown());
        for (const std::string& finding : Pelorvane::Testing::cutTexts(tabs)) {
          ADD_FAILURE() << finding;
        }
      }
      tabs->SetSelection(0);
      runPendingEvents();
    }
    Pelorvane::Testing::saveScreenshot(view->frame(), "form-" + kindName(GetParam()) + "-" +
                                                          std::to_string(screen.x));
    ASSERT_TRUE(documents->CloseDocument(view->document(), true));
    runPendingEvents();
  }
}

// Where each shown control of the form sits on the whole form, scrolled or not.
std::vector<std::pair<std::string, wxRect>> formPlaces(wxScrolledWindow* form) {
  std::vector<std::pair<std::string, wxRect>> places;
  for (wxWindow* child : form->GetChildren()) {
    if (!child->IsShown()) continue;
    wxRect rect = child->GetRect();
    rect.SetPosition(form->CalcUnscrolledPosition(rect.GetPosition()));
    places.emplace_back(child->GetLabel().utf8_string(), rect);
  }
  return places;
}

// The page made narrow (a document beside wide panes), the form scrolled sideways to its right
// end, and the page widened again: every control and text is back where it was, none of it left
// of the page's edge, also once the form is scrolled back.
TEST_P(FormLayoutTest, TheFormIsWholeAgainAfterANarrowPageWasScrolledSideways) {
  CPelorvaneQuaysetView* view = openAt(GetParam(), kScreens[0]);
  ASSERT_NE(view, nullptr);
  wxScrolledWindow* form = view->form();
  const auto before = formPlaces(form);
  // The divider between the panes and the documents dragged to the right, as far as it goes.
  auto* dockSite = dynamic_cast<FrameAuiManager*>(wxAuiManager::GetManager(frame));
  ASSERT_NE(dockSite, nullptr);
  wxWindow* panes = frame->getDockingManager()->notebook();
  const int dockWidth = dockSite->dockWidth(panes);
  dockSite->setDockWidth(panes, dockWidth + form->GetClientSize().x - 500);
  dockSite->Update();
  ASSERT_TRUE(runUntil([&] { return form->GetClientSize().x <= 520; })) << form->GetClientSize().x;
  for (int i = 0; i < 3; ++i) runPendingEvents();
  int columns = 0;
  form->GetVirtualSize(&columns, nullptr);
  int unit = 0;
  form->GetScrollPixelsPerUnit(&unit, nullptr);
  ASSERT_GT(columns, form->GetClientSize().x) << "the narrow page scrolls sideways";
  form->Scroll(columns / unit, -1);
  runPendingEvents();
  ASSERT_GT(form->GetViewStart().x, 0);

  dockSite->setDockWidth(panes, dockWidth);
  dockSite->Update();
  ASSERT_TRUE(runUntil([&] { return form->GetClientSize().x > 520; }));
  for (int i = 0; i < 3; ++i) runPendingEvents();
  form->Scroll(0, -1);
  runPendingEvents();
  EXPECT_EQ(formPlaces(form), before);
  for (wxWindow* child : form->GetChildren()) {
    if (child->IsShown()) {
      EXPECT_GE(child->GetPosition().x, 0) << child->GetLabel() << " starts left of the page";
    }
  }
  Pelorvane::Testing::saveScreenshot(view->frame(), "form-widened-" + kindName(GetParam()));
  ASSERT_TRUE(documents->CloseDocument(view->document(), true));
  runPendingEvents();
}

// Every window of `top` that scrolls in a scrolled window of the toolkit's, `top` among them.
void addScrolled(wxWindow* top, std::vector<wxWindow*>& scrolled) {
  if (GTK_IS_SCROLLED_WINDOW(top->GetHandle())) scrolled.push_back(top);
  for (wxWindow* child : top->GetChildren()) {
    if (!child->IsTopLevel()) addScrolled(child, scrolled);
  }
}

// The pointer resting away from it, whatever scrolls in a document (the form, the gateway's two
// lists) shows its scroll bar beside what it scrolls, taking its room: the toolkit's overlay bar
// shows only while the pointer moves over it, and after each pin or slide-out of a pane beside
// the document it faded in and out there for a second or more, redrawing its column every frame.
TEST_P(FormLayoutTest, WhatScrollsShowsItsScrollBarBesideItWithThePointerAway) {
  CPelorvaneQuaysetView* view = openAt(GetParam(), kScreens[1]);
  ASSERT_NE(view, nullptr);
  Pelorvane::Testing::moveMouseTo(frame, wxPoint(2, 2));
  runPendingEvents();
  std::vector<wxWindow*> scrolled;
  addScrolled(view->frame(), scrolled);
  ASSERT_NE(std::find(scrolled.begin(), scrolled.end(), view->form()), scrolled.end());
  for (wxWindow* window : scrolled) {
    EXPECT_FALSE(
        gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(window->GetHandle())))
        << window->GetName() << " has the toolkit's overlay scroll bar";
  }
  auto* gateway = dynamic_cast<HRBDeviceView*>(view->deviceView());
  if (gateway != nullptr) {
    // Each list, in front, with more rows than it shows: its bar stands right of the rows.
    wxNotebook* tabs = gateway->tabs();
    for (size_t page = 0; page < tabs->GetPageCount(); ++page) {
      SCOPED_TRACE(tabs->GetPageText(page).utf8_string());
      tabs->SetSelection(page);
      auto* grid = dynamic_cast<wxGrid*>(tabs->GetPage(page));
      ASSERT_NE(grid, nullptr);
      ASSERT_TRUE(runUntil([&] { return grid->IsShownOnScreen(); }));
      for (int i = 0; i < 3; ++i) runPendingEvents();
      ASSERT_GT(grid->GetNumberRows() * grid->GetDefaultRowSize(),
                grid->GetGridWindow()->GetClientSize().y)
          << "every row in view";
      EXPECT_NE(std::find(scrolled.begin(), scrolled.end(), grid), scrolled.end());
      ASSERT_NO_FATAL_FAILURE(Pelorvane::Testing::expectScrollBarBesideRows(grid));
    }
    tabs->SetSelection(0);
    runPendingEvents();
  }
  ASSERT_TRUE(documents->CloseDocument(view->document(), true));
  runPendingEvents();
}

INSTANTIATE_TEST_SUITE_P(EveryDocumentKind, FormLayoutTest, ::testing::ValuesIn(kEveryKind),
                         [](const ::testing::TestParamInfo<DocumentKind>& info) {
                           return kindName(info.param);
                         });

// The drop-down lists the form shows, in the order it made them, each with the item it shows.
using Choices = std::vector<std::pair<PeloComboBoxMFC*, std::string>>;
Choices shownChoices(wxWindow* form) {
  Choices choices;
  for (wxWindow* child : form->GetChildren()) {
    auto* list = dynamic_cast<PeloComboBoxMFC*>(child);
    if (list != nullptr && list->IsShown()) {
      choices.emplace_back(list, list->GetValue().utf8_string());
    }
  }
  return choices;
}

wxPoint middleOf(wxWindow* window) {
  return wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2);
}

// One notch over each list of the form, the list in the middle of the page where the form lets
// it: the form moves towards the side it can still move to, where it can move at all.
void wheelOverEachList(CPelorvaneQuaysetView* view) {
  wxScrolledWindow* form = view->form();
  const Choices before = shownChoices(form);
  ASSERT_FALSE(before.empty()) << "the form shows no list";
  int unit = 0;
  form->GetScrollPixelsPerUnit(nullptr, &unit);
  const int lastStart = std::max(0, (form->GetVirtualSize().y - form->GetClientSize().y) / unit);
  for (const auto& [list, value] : before) {
    SCOPED_TRACE(view->controls().controlNameForId(list->GetId()));
    const int top = form->CalcUnscrolledPosition(list->GetPosition()).y;
    const int start = std::clamp((top - form->GetClientSize().y / 2) / unit, 0, lastStart);
    form->Scroll(0, start);
    runPendingEvents();
    ASSERT_EQ(form->GetViewStart().y, start);
    const bool down = start < lastStart;
    Pelorvane::Testing::turnWheelAt(list, middleOf(list), down ? -1 : 1);
    if (lastStart > 0) {
      // The form moves, or (the fault) a setting does.
      runUntil([&] { return form->GetViewStart().y != start || shownChoices(form) != before; });
      const int now = form->GetViewStart().y;
      EXPECT_TRUE(down ? now > start : now < start)
          << "the wheel " << (down ? "down" : "up") << " left the form at " << now;
    }
    EXPECT_FALSE(list->IsPopupShown());
    const Choices after = shownChoices(form);
    ASSERT_EQ(after.size(), before.size()) << "a list was shown or hidden";
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i].second, before[i].second)
          << view->controls().controlNameForId(before[i].first->GetId()) << " changed";
    }
    EXPECT_FALSE(view->document()->IsModified());
    // Once the form is wrong, the lists after this one say nothing new.
    if (::testing::Test::HasFailure()) return;
  }
}

// Clicks the cell, as a user opens its editor.
void clickCell(WindowsLib::GridTableListCtrlMFC* grid, int row, int column) {
  const wxRect cell = grid->CellToRect(row, column);
  Pelorvane::Testing::clickAt(
      grid->GetGridWindow(),
      grid->CalcScrolledPosition(cell.GetPosition()) + wxPoint(cell.width / 2, cell.height / 2));
}

// The gateway's drop-downs are its lists' period cells, each a drop-down while it is edited: one
// notch over it scrolls the list down, and the period stays. Before that, a period's editor opened
// and closed again with Escape: the wheel over the list scrolls it as before, and the toolkit has
// nothing to complain of (a complaint fails the test).
void wheelOverPeriodEditor(CPelorvaneQuaysetView* view, WindowsLib::GridTableListCtrlMFC* grid) {
  int column = 0;
  while (column < grid->GetNumberCols() &&
         grid->columnKind(column) != WindowsLib::ColumnKind::kChoice) {
    ++column;
  }
  ASSERT_LT(column, grid->GetNumberCols()) << "the list has no period column";
  const int first = grid->GetFirstFullyVisibleRow();
  ASSERT_GE(first, 0);
  clickCell(grid, first, column);
  ASSERT_TRUE(runUntil([&] { return grid->IsCellEditControlShown(); }));
  Pelorvane::Testing::pressKey(WXK_ESCAPE);
  ASSERT_TRUE(runUntil([&] { return !grid->IsCellEditControlShown(); }));
  Pelorvane::Testing::turnWheelAt(grid->GetGridWindow(), middleOf(grid->GetGridWindow()), -1);
  ASSERT_TRUE(runUntil([&] { return grid->GetFirstFullyVisibleRow() > first; }))
      << "the wheel did not scroll the list";

  const int row = grid->GetFirstFullyVisibleRow();
  const std::string period = grid->GetCellValue(row, column).utf8_string();
  clickCell(grid, row, column);
  ASSERT_TRUE(runUntil([&] { return grid->IsCellEditControlShown(); }));
  wxGridCellEditor* editor = grid->GetCellEditor(row, column);
  auto* dropDown = dynamic_cast<wxComboBox*>(editor->GetWindow());
  editor->DecRef();
  ASSERT_NE(dropDown, nullptr);
  EXPECT_EQ(dropDown->GetValue().utf8_string(), period);
  Pelorvane::Testing::turnWheelAt(dropDown, middleOf(dropDown), -1);
  runUntil([&] {
    return grid->GetFirstFullyVisibleRow() != row || dropDown->GetValue() != period ||
           !grid->IsCellEditControlShown();
  });
  EXPECT_GT(grid->GetFirstFullyVisibleRow(), row) << "the wheel did not scroll the list";
  if (grid->IsCellEditControlShown()) {
    EXPECT_EQ(dropDown->GetValue().utf8_string(), period);
    grid->DisableCellEditControl();
    runPendingEvents();
  }
  EXPECT_EQ(grid->GetCellValue(row, column).utf8_string(), period);
  EXPECT_FALSE(view->document()->IsModified());
}

class FormWheelTest : public FormTest,
                      public ::testing::WithParamInterface<std::tuple<DocumentKind, wxSize>> {};

// An installer scrolls the form to read it: one notch of the wheel over a closed drop-down moves
// the form as it would over any other place, and no setting changes.
TEST_P(FormWheelTest, TheWheelOverADropDownScrollsAndChangesNothing) {
  const auto& [kind, screen] = GetParam();
  CPelorvaneQuaysetView* view = openAt(kind, screen);
  ASSERT_NE(view, nullptr);
  if (auto* gateway = dynamic_cast<HRBDeviceView*>(view->deviceView())) {
    wxNotebook* tabs = gateway->tabs();
    for (auto* grid : {gateway->n183Grid(), gateway->n2kGrid()}) {
      SCOPED_TRACE(grid->GetName().utf8_string());
      tabs->SetSelection(static_cast<size_t>(tabs->FindPage(grid)));
      for (int i = 0; i < 3; ++i) runPendingEvents();
      wheelOverPeriodEditor(view, grid);
    }
  } else {
    wheelOverEachList(view);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDocumentKind, FormWheelTest,
                         ::testing::Combine(::testing::ValuesIn(kEveryKind),
                                            ::testing::ValuesIn(kScreens)),
                         [](const ::testing::TestParamInfo<FormWheelTest::ParamType>& info) {
                           return kindName(std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param).x);
                         });

}  // namespace
}  // namespace Pelorvane::Quayset
