// The panes, the ribbon and the status light of the program as an installer meets them, at the
// window sizes of a laptop (1280 x 800) and a desktop (1600 x 1000): the dock and the documents
// share the width, the device list, the selected device's properties and the Data View's details
// show their texts whole (a value too long for its column shows whole in a tooltip), the ribbon
// folds to its tabs, a panel folded to a button opens as a window of its own and closes as a
// drop-down does, no tooltip covers a drop-down menu, a button leaves no highlight behind the
// dialog it opened, and the status light shows the closed port's colour only while the port is
// closed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/popupwin.h>
#include <wx/propgrid/propgrid.h>
#include <wx/ribbon/panel.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "controllers/DeviceDataController.h"
#include "controllers/DeviceMapController.h"
#include "controls/CMFCRibbonColorComboBox.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridPaneMFC.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/ModalPrompts.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "controls/testing/ModalScript.h"
#include "controls/testing/QuickClick.h"
#include "controls/testing/ShownTooltips.h"
#include "controls/testing/ShownWindows.h"
#include "datamodel/DeviceMap.h"
#include "foundation/HexDisplayFlag.h"
#include "gauges/ui/CustomGaugeManDlg.h"
#include "shell/frame/FrameKeyboard.h"
#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonIds.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/ProgramFixture.h"
#include "shell/testing/RibbonTabStrip.h"
#include "shell/testing/WindowManagerForTest.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane::Quayset {
namespace program_panes_test {

using Pelorvane::Testing::clickAt;
using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::moveMouseTo;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::resizeWindow;
using Pelorvane::Testing::runUntil;
using Pelorvane::Testing::saveScreenshot;
using Pelorvane::Testing::shownProgramWindows;
using Pelorvane::Testing::shownTooltips;
using Testing::kWindowManagerMs;
using Testing::TabStrip;

const std::string kGatewayKey = Testing::key(Testing::kGatewayName, "Local");
const wxSize kLaptop(1280, 800);
const wxSize kDesktop(1600, 1000);

std::string sizeName(const wxSize& size) {
  return std::to_string(size.x) + "x" + std::to_string(size.y);
}

wxPoint centreOf(const wxRect& rect) {
  return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// The left presses on a window by the X server's clock, and the double clicks the toolkit made of
// them. The toolkit takes a press within its double-click time of the one before (a triple click
// within twice that) for a double click, which a ribbon's toggle does not take for a click: a user
// clicking twice at a pace of their own presses later.
class Presses {
 public:
  explicit Presses(wxWindow* window) : window_(window) {
    window_->Bind(wxEVT_LEFT_DOWN, &Presses::onPress, this);
    window_->Bind(wxEVT_LEFT_DCLICK, &Presses::onDoubleClick, this);
    window_->Bind(wxEVT_MOTION, &Presses::onMotion, this);
  }
  ~Presses() {
    window_->Unbind(wxEVT_LEFT_DOWN, &Presses::onPress, this);
    window_->Unbind(wxEVT_LEFT_DCLICK, &Presses::onDoubleClick, this);
    window_->Unbind(wxEVT_MOTION, &Presses::onMotion, this);
  }
  Presses(const Presses&) = delete;
  Presses& operator=(const Presses&) = delete;

  // Moves the pointer about `at` until the server's clock, which stamps each motion, has passed
  // twice the toolkit's double-click time since the last press: a press then is a click alone.
  bool waitForAClickOfItsOwn(const wxPoint& at) {
    gint doubleClickMs = 0;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doubleClickMs, nullptr);
    int step = 0;
    const auto past = [&] {
      moveMouseTo(window_, at + wxPoint(++step % 2, 0));
      return lastMotion_ > lastPress_ + 2 * doubleClickMs;
    };
    return runUntil(past, 30000);
  }

  int doubleClicks = 0;

 private:
  void onPress(wxMouseEvent& event) {
    event.Skip();
    lastPress_ = event.GetTimestamp();
  }
  void onDoubleClick(wxMouseEvent& event) {
    event.Skip();
    lastPress_ = event.GetTimestamp();
    ++doubleClicks;
  }
  void onMotion(wxMouseEvent& event) {
    event.Skip();
    lastMotion_ = event.GetTimestamp();
  }

  wxWindow* window_;
  long lastPress_ = 0;
  long lastMotion_ = 0;
};

// Runs `act` inside the loop of the popup menu that `open` opens, once the menu is open; `act`
// closes the menu as the user does, by keys.
class InsideMenu : public wxEventFilter {
 public:
  InsideMenu() { wxEvtHandler::AddFilter(this); }
  ~InsideMenu() override { wxEvtHandler::RemoveFilter(this); }
  InsideMenu(const InsideMenu&) = delete;
  InsideMenu& operator=(const InsideMenu&) = delete;

  // True when `act` ran.
  bool run(const std::function<void()>& open, const std::function<void()>& act) {
    opened_ = false;
    bool acted = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (!opened_) return;
      timer.Stop();
      act();
      acted = true;
    });
    timer.Start(20);
    open();
    timer.Stop();
    return acted;
  }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_MENU_OPEN) opened_ = true;
    return Event_Skip;
  }

 private:
  bool opened_ = false;
};

class ProgramPanes : public Testing::ProgramFixture {
 protected:
  // The window at that size, laid out.
  void resizeFrame(const wxSize& size) {
    ASSERT_TRUE(resizeWindow(frame(), wxRect(wxPoint(0, 0), size)));
  }
  // The ribbon's page tab clicked as the user clicks it.
  void clickRibbonTab(size_t page) {
    wxRibbonBar* ribbon = frame().getRibbon()->bar();
    clickAt(ribbon, centreOf(TabStrip(*ribbon).tab(page)));
    ASSERT_TRUE(runUntil([&] { return ribbon->GetActivePage() == static_cast<int>(page); }));
    runPendingEvents();
  }
  // The shown page of the ribbon whole: every panel and every control in it from top to bottom,
  // every button of a bar whole, and each list of the connection panel beside its own label.
  void expectRibbonPageWhole() {
    wxRibbonBar* ribbon = frame().getRibbon()->bar();
    wxRibbonPage* page = ribbon->GetPage(ribbon->GetActivePage());
    const auto expectWithin = [](wxWindow* outer, const wxRect& inner, const wxString& what) {
      EXPECT_GE(inner.GetTop(), 0) << what;
      EXPECT_LE(inner.GetBottom(), outer->GetClientSize().y - 1)
          << what << " cut at the bottom of " << outer->GetClientSize().y;
    };
    expectWithin(ribbon, page->GetRect(), "the page");
    std::function<void(wxWindow*, const wxString&)> visit = [&](wxWindow* parent,
                                                                const wxString& panel) {
      for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown()) continue;
        expectWithin(parent, child->GetRect(),
                     panel + ": " + child->GetClassInfo()->GetClassName());
        if (auto* buttons = dynamic_cast<wxRibbonButtonBar*>(child)) {
          for (size_t i = 0; i < buttons->GetButtonCount(); ++i) {
            const int id = buttons->GetItemId(buttons->GetItem(i));
            expectWithin(buttons, buttons->GetItemRect(id),
                         panel + ": button " + std::to_string(id));
          }
        }
        visit(child, panel);
      }
    };
    for (wxWindow* child : page->GetChildren()) {
      if (auto* panel = dynamic_cast<wxRibbonPanel*>(child); panel != nullptr && panel->IsShown()) {
        expectWithin(page, panel->GetRect(), panel->GetLabel());
        visit(panel, panel->GetLabel());
      }
    }
    if (page != frame().getRibbon()->comPortList()->GetParent()->GetParent()) return;
    RibbonBuilder& builder = *frame().getRibbon();
    const std::pair<const char*, wxWindow*> rows[] = {{"COM port", builder.comPortList()},
                                                      {"Baud rate", builder.baudList()},
                                                      {"IP Network", builder.networkList()}};
    int above = -1;
    for (const auto& [label, list] : rows) {
      const wxRect row = list->GetRect();
      EXPECT_GT(row.y, above) << label << " below the row before";
      above = row.GetBottom();
      bool beside = false;
      for (wxWindow* child : list->GetParent()->GetChildren()) {
        const int middle = child->GetRect().y + child->GetRect().height / 2;
        beside =
            beside || (child->GetLabel() == label && middle >= row.y && middle <= row.GetBottom());
      }
      EXPECT_TRUE(beside) << label << " beside its list";
    }
  }
  void showPage(wxWindow* page) {
    wxAuiNotebook* dock = docking().notebook();
    dock->SetSelection(static_cast<size_t>(dock->GetPageIndex(page)));
    runPendingEvents();
  }
  // The gateway selected, its properties shown.
  void selectGateway() {
    ASSERT_TRUE(tickUntilListed(kGatewayKey));
    docking().deviceListPane()->selectDeviceRow(kGatewayKey);
    wxPropertyGrid* properties = docking().deviceListPane()->propertyGrid();
    ASSERT_TRUE(tickUntil([&] { return properties->GetRoot()->GetChildCount() > 2; }));
  }
  // Every name whole beside a value column; a value cut short shows whole in a tooltip. The
  // toolkit's own rule decides what is cut: it shows a tooltip then. True when a value was cut.
  static bool expectPropertiesWhole(WindowsLib::PropertyGridCtrlMFC& properties) {
    const int nameColumn = properties.GetSplitterPosition();
    EXPECT_GE(nameColumn, 170) << "never narrower than it was made";
    const int valueWidth = properties.GetClientSize().x - nameColumn;
    EXPECT_GE(valueWidth, properties.FromDIP(100));
    wxPGProperty* longest = nullptr;
    wxPGProperty* cut = nullptr;
    for (wxPropertyGridIterator it = properties.GetIterator(); !it.AtEnd(); ++it) {
      const int name = properties.GetTextExtent((*it)->GetLabel()).x;
      EXPECT_LE(name + properties.GetMarginWidth(), nameColumn) << (*it)->GetLabel();
      if (!longest || name > properties.GetTextExtent(longest->GetLabel()).x) longest = *it;
      if (!cut && properties.GetTextExtent((*it)->GetValueAsString()).x > valueWidth) cut = *it;
    }
    EXPECT_NE(longest, nullptr);
    if (longest == nullptr) return false;
    const auto pointAt = [&](wxPGProperty* row, int x) {
      properties.EnsureVisible(row);
      runPendingEvents();
      const wxRect rect = properties.GetPropertyRect(row, row);
      return wxPoint(x, properties.CalcScrolledPosition(rect.GetPosition()).y + rect.height / 2);
    };
    moveMouseTo(&properties, pointAt(longest, nameColumn / 2));
    EXPECT_NE(properties.GetToolTipText(), longest->GetLabel()) << "cut by the toolkit's rule";
    if (cut == nullptr) return false;
    moveMouseTo(&properties, pointAt(cut, nameColumn + valueWidth / 2));
    EXPECT_TRUE(runUntil([&] { return properties.GetToolTipText() == cut->GetValueAsString(); }))
        << cut->GetLabel() << ": \"" << properties.GetToolTipText() << "\"";
    return true;
  }
  // The columns of a list named in `titles` lie whole inside its window.
  template <typename Titles>
  static void expectInView(WindowsLib::GridListView& list, const Titles& titles) {
    for (const char* title : titles) {
      int column = 0;
      while (column < list.GetNumberCols() && list.GetColLabelValue(column) != title) ++column;
      ASSERT_LT(column, list.GetNumberCols()) << title;
      EXPECT_LE(list.CellToRect(0, column).GetRight(), list.GetGridWindow()->GetClientSize().x)
          << title << " in view";
    }
  }
  // Every message name of the list whole, or, where the list has no room right of the columns
  // before it, shown whole in the tooltip over its cell; with `whole`, every name whole.
  static void expectNamesReadable(WindowsLib::GridListView& list, bool whole) {
    int column = 0;
    while (column < list.GetNumberCols() && list.GetColLabelValue(column) != "Name") ++column;
    ASSERT_LT(column, list.GetNumberCols());
    wxClientDC cells(list.GetGridWindow());
    cells.SetFont(list.GetDefaultCellFont());
    bool longName = false;
    for (int row = 0; row < list.GetNumberRows(); ++row) {
      list.MakeCellVisible(row, column);
      runPendingEvents();
      const wxString text = list.GetCellValue(row, column);
      longName = longName || text.StartsWith("Manu. Proprietary");
      if (list.GetColSize(column) >= cells.GetTextExtent(text).x + list.FromDIP(4)) continue;
      EXPECT_FALSE(whole) << "row " << row << ": " << text << " cut in " << list.GetColSize(column);
      EXPECT_GE(list.CellToRect(row, column).x + list.GetColSize(column),
                list.GetGridWindow()->GetClientSize().x)
          << text << ": cut where the list has room";
      const wxRect cell = list.CellToRect(row, column);
      moveMouseTo(list.GetGridWindow(), list.CalcScrolledPosition(cell.GetPosition()) +
                                            wxPoint(cell.width / 2, cell.height / 2));
      EXPECT_TRUE(runUntil([&] { return list.GetGridWindow()->GetToolTipText() == text; }))
          << text << ": \"" << list.GetGridWindow()->GetToolTipText() << "\"";
    }
    EXPECT_TRUE(longName) << "a long name was tried";
    // Off the names, so no tooltip stands over the screenshots.
    moveMouseTo(list.GetGridWindow(), wxPoint(2, 2));
    list.Scroll(0, 0);
    runPendingEvents();
  }
  // Every column title of a list whole, and with `fitted` every text of a row once it is in view.
  static void expectWhole(WindowsLib::GridListView& list, bool fitted) {
    wxClientDC labels(list.GetGridColLabelWindow());
    labels.SetFont(list.GetLabelFont());
    wxClientDC cells(list.GetGridWindow());
    cells.SetFont(list.GetDefaultCellFont());
    for (int column = 0; column < list.GetNumberCols(); ++column) {
      if (!list.IsColShown(column)) continue;
      const wxString title = list.GetColLabelValue(column);
      EXPECT_GE(list.GetColSize(column), labels.GetTextExtent(title).x + list.FromDIP(8))
          << "title " << title;
      if (!fitted) continue;
      for (int row = 0; row < list.GetNumberRows(); ++row) {
        // Columns widen as rows come into view.
        list.MakeCellVisible(row, column);
        list.repaintAllCells();
        runPendingEvents();
        const wxString text = list.GetCellValue(row, column);
        EXPECT_GE(list.GetColSize(column), cells.GetTextExtent(text).x + list.FromDIP(4))
            << title << ", row " << row << ": " << text;
      }
    }
    list.Scroll(0, 0);
    runPendingEvents();
  }
};

TEST_F(ProgramPanes, TheDockAndTheDocumentsShareTheWidthAndThePanesShowTheirTextsWhole) {
  ASSERT_NO_FATAL_FAILURE(selectGateway());
  auto data = routes().getDeviceDataController();
  if (!data->isPumping()) data->start();
  ASSERT_TRUE(gateway.sendAddressClaims());
  // A message whose name is long.
  ASSERT_TRUE(gateway.sendBusFrames(
      {Simulator::N2kFrame{6, 65280, 255, 35, 0, {0x00, 0x98, 1, 2, 3, 4, 5, 6}}}));
  ASSERT_TRUE(Testing::syncWithGateway(runtime()));
  ASSERT_TRUE(timers.endWaitsUntil(0, [&] {
    auto grid = data->getDataGrid();
    for (uint64_t row = 0; row < grid->getRowCount(); ++row) {
      if (grid->getCellText(row, "PGN").find("65280") != std::string::npos) return true;
    }
    return false;
  }));

  int cutValues = 0;
  for (const wxSize& size : {kLaptop, kDesktop}) {
    SCOPED_TRACE(sizeName(size));
    ASSERT_NO_FATAL_FAILURE(resizeFrame(size));
    DeviceListPane& list = *docking().deviceListPane();
    showPage(&list);

    // The dock takes what the device list's main columns need, at most two fifths; the
    // documents the rest.
    const int client = frame().GetClientSize().x;
    const int dock = docking().notebook()->GetSize().x;
    EXPECT_LE(dock, DockingManager::kSharedWidth * client + 2);
    EXPECT_GE(frame().GetClientWindow()->GetSize().x, client - dock - 8);
    // The device list shows its main columns whole and the properties keep theirs, side by side
    // or one above the other, neither over the other.
    WindowsLib::DeviceGridCtrlMFC& grid = *list.deviceGrid();
    expectInView(grid, DeviceListPane::kMainColumns);
    expectWhole(grid, true);
    EXPECT_FALSE(grid.GetRect().Intersects(list.propertyGrid()->GetRect()))
        << "the device list over the properties";

    cutValues += expectPropertiesWhole(*list.propertyGrid()) ? 1 : 0;
    saveScreenshot(&frame(), "panes-device-list-" + sizeName(size));

    // The Data View's details of an address claim: each field by its own name, every text whole.
    DataViewPane& view = *docking().dataViewPane();
    showPage(&view);
    WindowsLib::GridTableListCtrlMFC& messages = *view.listHalf()->list();
    ASSERT_TRUE(runUntil([&] { return messages.itemCount() > 0; }));
    int claim = -1;
    for (int row = 0; row < static_cast<int>(messages.itemCount()) && claim < 0; ++row) {
      if (messages.currentTable()->getCellText(row, "PGN").find("60928") != std::string::npos) {
        claim = row;
      }
    }
    ASSERT_GE(claim, 0);
    // The list shows which message each row is whole, and the details lie beside or under it.
    messages.repaintAllCells();
    runPendingEvents();
    expectInView(messages, DataViewPane::kMainColumns);
    expectNamesReadable(messages, size == kDesktop);
    EXPECT_FALSE(view.listHalf()->GetRect().Intersects(view.detailHalf()->GetRect()))
        << "the message list over the details";
    messages.selectAndFocusRow(claim);
    WindowsLib::GridTableListCtrlMFC& details = *view.detailHalf()->list();
    ASSERT_TRUE(
        runUntil([&] { return details.GetNumberRows() > 5 && details.GetNumberCols() > 1; }));
    details.refresh();
    runPendingEvents();
    expectWhole(details, true);
    int name = 0;
    while (name < details.GetNumberCols() && details.GetColLabelValue(name) != "Name") ++name;
    ASSERT_LT(name, details.GetNumberCols());
    std::set<wxString> names;
    for (int row = 0; row < details.GetNumberRows(); ++row) {
      EXPECT_TRUE(names.insert(details.GetCellValue(row, name)).second)
          << details.GetCellValue(row, name) << " twice";
    }
    saveScreenshot(&frame(), "panes-data-view-" + sizeName(size));
    showPage(&list);
  }
  // The user narrows the dock to little more than the properties need: a long value is cut and
  // shows whole in its tooltip, the names stay whole.
  DeviceListPane& list = *docking().deviceListPane();
  auto* dockSite = dynamic_cast<FrameAuiManager*>(wxAuiManager::GetManager(&frame()));
  ASSERT_NE(dockSite, nullptr);
  FrameAuiManager& aui = *dockSite;
  aui.setDockWidth(docking().notebook(), list.propertyGrid()->leastWidth() + list.FromDIP(10));
  aui.Update();
  runPendingEvents();
  cutValues += expectPropertiesWhole(*list.propertyGrid()) ? 1 : 0;
  saveScreenshot(&frame(), "panes-device-list-narrow");
  EXPECT_GT(cutValues, 0) << "a value's tooltip was tried";
  newConfig("Mast");
  saveScreenshot(&frame(), "panes-document-" + sizeName(kDesktop));
  ASSERT_NO_FATAL_FAILURE(resizeFrame(kLaptop));
  saveScreenshot(&frame(), "panes-document-" + sizeName(kLaptop));
}

// Panes docked one above the other at the top of a laptop's window, as the user may drag them:
// each keeps its least size, a list's header and a few rows, and a document opened below them gives
// way down to the least room a pane keeps; the toolkit has nothing to complain of in its lists.
TEST_F(ProgramPanes, PanesDockedAboveTheDocumentsKeepAFewRowsAndTheDocumentsGiveWay) {
  ASSERT_NO_FATAL_FAILURE(resizeFrame(kLaptop));
  auto& aui = *dynamic_cast<FrameAuiManager*>(wxAuiManager::GetManager(&frame()));
  PaneLayout& layout = docking().layout();
  auto* output = docking().outputPane();
  DataViewPane* view = docking().dataViewPane();
  const wxPoint corner = frame().GetScreenPosition() + wxPoint(200, 200);
  layout.floatAt(output, corner);
  layout.floatAt(view, corner);
  int row = 0;
  for (wxWindow* pane : {static_cast<wxWindow*>(docking().notebook()),
                         static_cast<wxWindow*>(output), static_cast<wxWindow*>(view)}) {
    aui.GetPane(pane).Top().Layer(0).Row(row++).Dock();
  }
  aui.Update();
  aui.keepDocksWithinFrame();
  aui.Update();
  runPendingEvents();
  ::testing::internal::CaptureStderr();
  newConfig("Mast");
  for (int i = 0; i < 5; ++i) runPendingEvents();
  const std::string complaints = ::testing::internal::GetCapturedStderr();
  const std::pair<const char*, WindowsLib::GridListView*> lists[] = {
      {"Device List", docking().deviceListPane()->deviceGrid()},
      {"Output", output->list()},
      {"Data View", view->listHalf()->list()}};
  for (const auto& [name, list] : lists) {
    EXPECT_GE(list->rowsPerPage(), 3)
        << name << ": " << list->GetGridWindow()->GetClientSize().y << " px below its header";
  }
  EXPECT_GE(frame().GetClientWindow()->GetSize().y,
            frame().FromDIP(FrameAuiManager::kLeastPaneRoom))
      << "of " << frame().GetClientSize().y - frame().getRibbon()->bar()->GetSize().y
      << " below the ribbon";
  EXPECT_EQ(complaints.find("Gtk-CRITICAL"), std::string::npos) << complaints;
  saveScreenshot(&frame(), "panes-docked-above-the-documents");
}

TEST_F(ProgramPanes, TheRibbonFoldsToItsTabsAndOpensAgain) {
  ASSERT_NO_FATAL_FAILURE(resizeFrame(kLaptop));
  wxRibbonBar* ribbon = frame().getRibbon()->bar();
  wxWindow* documents = frame().GetClientWindow();
  const int open = ribbon->GetSize().y;
  const int documentsTop = documents->GetPosition().y;
  const wxRect toggle = TabStrip(*ribbon).toggle();
  ASSERT_FALSE(toggle.IsEmpty());
  Presses presses(ribbon);

  clickAt(ribbon, centreOf(toggle));
  ASSERT_TRUE(runUntil([&] { return !ribbon->ArePanelsShown(); }));
  EXPECT_TRUE(runUntil([&] { return ribbon->GetSize().y < open / 2; })) << ribbon->GetSize().y;
  EXPECT_LT(documents->GetPosition().y, documentsTop) << "the documents move up";
  EXPECT_LE(documents->GetPosition().y, ribbon->GetRect().GetBottom() + 2);
  EXPECT_GE(docking().notebook()->GetPosition().y, ribbon->GetRect().GetBottom());
  saveScreenshot(&frame(), "ribbon-folded");

  ASSERT_TRUE(presses.waitForAClickOfItsOwn(centreOf(toggle)));
  clickAt(ribbon, centreOf(toggle));
  EXPECT_EQ(presses.doubleClicks, 0);
  ASSERT_TRUE(runUntil([&] { return ribbon->ArePanelsShown(); }));
  EXPECT_TRUE(runUntil([&] { return ribbon->GetSize().y == open; })) << ribbon->GetSize().y;
  EXPECT_EQ(documents->GetPosition().y, documentsTop);
}

// The File tab and Device Configuration have one height, on the first visit and every later one,
// with every panel whole; Reset views gives back the open ribbon from whatever state it was in.
TEST_F(ProgramPanes, TheRibbonTakesItsPagesHeightBackFromTheFileTabAndResetViewsOpensIt) {
  wxRibbonBar* ribbon = frame().getRibbon()->bar();
  const size_t device = static_cast<size_t>(ribbon->GetActivePage());
  ASSERT_EQ(ribbon->GetPage(device)->GetLabel(), "Device Configuration");
  wxWindow* documents = frame().GetClientWindow();
  boxes.answerWith(kIdYes);
  Presses presses(ribbon);
  for (const wxSize& size : {kLaptop, kDesktop}) {
    SCOPED_TRACE(sizeName(size));
    ASSERT_NO_FATAL_FAILURE(resizeFrame(size));
    const int open = ribbon->GetSize().y;
    const int documentsTop = documents->GetPosition().y;
    {
      SCOPED_TRACE("at first");
      expectRibbonPageWhole();
    }

    ASSERT_NO_FATAL_FAILURE(clickRibbonTab(0));
    {
      SCOPED_TRACE("the File page");
      // One height for every page: nothing below the ribbon moves.
      EXPECT_EQ(ribbon->GetSize().y, open);
      EXPECT_EQ(documents->GetPosition().y, documentsTop);
      expectRibbonPageWhole();
    }
    saveScreenshot(ribbon, "ribbon-file-page-" + sizeName(size));
    // The gateway's status reports go on meanwhile, and the status light changes.
    const int light = frame().getRibbon()->largeImage(kIdStatus);
    ASSERT_TRUE(gateway.sendSystemStatus({7, 0, 0, 0, 0, 0}, 2));
    ASSERT_TRUE(runUntil([&] { return frame().getRibbon()->largeImage(kIdStatus) != light; }));

    ASSERT_NO_FATAL_FAILURE(clickRibbonTab(device));
    {
      SCOPED_TRACE("back from the File page");
      EXPECT_EQ(ribbon->GetSize().y, open);
      EXPECT_EQ(documents->GetPosition().y, documentsTop);
      expectRibbonPageWhole();
    }
    saveScreenshot(ribbon, "ribbon-back-from-file-" + sizeName(size));

    // A double click on the tab folds the ribbon, and the documents move up; a click on the tab of
    // the folded ribbon opens it for a moment, as the user reaches Reset views then.
    const wxPoint tab = centreOf(TabStrip(*ribbon).tab(device));
    ASSERT_TRUE(presses.waitForAClickOfItsOwn(tab));
    const int doubleClicks = presses.doubleClicks;
    wxUIActionSimulator().MouseDblClick();
    ASSERT_TRUE(runUntil([&] { return !ribbon->ArePanelsShown(); }));
    EXPECT_EQ(presses.doubleClicks, doubleClicks + 1);
    EXPECT_TRUE(runUntil([&] { return documents->GetPosition().y < documentsTop; }))
        << "the documents move up";
    EXPECT_LE(documents->GetPosition().y, ribbon->GetRect().GetBottom() + 2);
    ASSERT_TRUE(presses.waitForAClickOfItsOwn(tab));
    ASSERT_NO_FATAL_FAILURE(clickRibbonTab(device));
    ASSERT_TRUE(runUntil([&] { return ribbon->ArePanelsShown(); }));
    wxRibbonButtonBar* window = barOf(kIdResetViews);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(runUntil([&] { return window->IsShownOnScreen(); }));
    const size_t asked = boxes.shown.size();
    clickAt(window, centreOf(window->GetItemRect(kIdResetViews)));
    ASSERT_TRUE(runUntil([&] { return boxes.shown.size() == asked + 1; }));
    runPendingEvents();
    {
      SCOPED_TRACE("after Reset views");
      EXPECT_TRUE(ribbon->ArePanelsShown());
      EXPECT_EQ(ribbon->GetDisplayMode(), wxRIBBON_BAR_PINNED);
      EXPECT_EQ(ribbon->GetSize().y, open);
      EXPECT_EQ(documents->GetPosition().y, documentsTop);
      expectRibbonPageWhole();
    }
  }
}

// The program on a desktop: openbox keeps each window of the program where the user sees it, so a
// panel's window left open shows as a window of the program's own.
class ProgramPanesOnADesktop : public ProgramPanes {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(manager_.start(home.root() / "openbox.log"));
    ProgramPanes::SetUp();
  }
  void TearDown() override {
    ProgramPanes::TearDown();
    manager_.stop();
  }
  Testing::WindowManagerForTest& windowManager() { return manager_; }
  // The window un-maximised at the laptop's size, where the View and Style panels fold into
  // buttons.
  void toLaptopSize() {
    frame().Maximize(false);
    ASSERT_TRUE(runUntil([&] { return !frame().IsMaximized(); }, kWindowManagerMs));
    frame().SetSize(wxRect(wxPoint(0, 0), kLaptop));
    ASSERT_TRUE(runUntil([&] { return panel("View")->IsMinimised(); }, kWindowManagerMs));
    runPendingEvents();
  }
  wxRibbonPanel* panel(const wxString& label) {
    wxRibbonBar* ribbon = frame().getRibbon()->bar();
    wxRibbonPage* page = ribbon->GetPage(ribbon->GetActivePage());
    for (wxWindow* child : page->GetChildren()) {
      auto* found = dynamic_cast<wxRibbonPanel*>(child);
      if (found != nullptr && found->GetLabel() == label) return found;
    }
    ADD_FAILURE() << "no panel " << label;
    return nullptr;
  }
  // A click on the folded panel opens it as a window of the program's own; its button bar. A
  // click that closely follows the one before on the panel is a double click, which the panel
  // does not take for a click: the user's next click comes later.
  wxRibbonButtonBar* open(wxRibbonPanel* folded, Presses& presses) {
    EXPECT_TRUE(folded->IsMinimised());
    const wxPoint centre(folded->GetSize().x / 2, folded->GetSize().y / 2);
    EXPECT_TRUE(presses.waitForAClickOfItsOwn(centre));
    clickAt(folded, centre);
    wxRibbonPanel* expanded = nullptr;
    const bool shown = runUntil(
        [&] {
          expanded = folded->GetExpandedPanel();
          return expanded != nullptr && expanded->IsShownOnScreen() &&
                 shownProgramWindows().size() == 2;
        },
        kWindowManagerMs);
    EXPECT_TRUE(shown) << ::testing::PrintToString(shownProgramWindows());
    if (!shown) return nullptr;
    for (wxWindow* child : expanded->GetChildren()) {
      if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(child)) return bar;
    }
    return nullptr;
  }
  // Closed, its window gone: the program shows its main window alone.
  void expectClosed(wxRibbonPanel* folded, const char* by) {
    SCOPED_TRACE(by);
    EXPECT_TRUE(runUntil(
        [&] {
          return folded->GetExpandedPanel() == nullptr &&
                 shownProgramWindows() == std::vector<std::string>{"Pelorvane Quayset"};
        },
        kWindowManagerMs))
        << ::testing::PrintToString(shownProgramWindows());
  }
  static wxPoint centreOf(wxRibbonButtonBar* bar, int id) {
    const wxRect button = bar->GetItemRect(id);
    return wxPoint(button.x + button.width / 2, button.y + button.height / 2);
  }

 private:
  Testing::WindowManagerForTest manager_;
};

TEST_F(ProgramPanesOnADesktop, AFoldedPanelClosesAfterItsCommandOnEscapeAndOnAClickOutside) {
  ASSERT_NO_FATAL_FAILURE(toLaptopSize());
  wxRibbonPanel* view = panel("View");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(shownProgramWindows(), std::vector<std::string>{"Pelorvane Quayset"});
  Presses presses(view);

  // Its command runs, and it closes.
  wxRibbonButtonBar* buttons = open(view, presses);
  ASSERT_NE(buttons, nullptr);
  saveScreenshot(&frame(), "ribbon-view-panel-open");
  const bool hex = loadBoolFlag(hexDisplayFlag());
  clickAt(buttons, centreOf(buttons, kIdHexValues));
  EXPECT_NE(loadBoolFlag(hexDisplayFlag()), hex);
  expectClosed(view, "its command");

  ASSERT_NE(open(view, presses), nullptr);
  Pelorvane::Testing::pressKey(WXK_ESCAPE);
  expectClosed(view, "Escape");

  // A click on the Data View's list, which takes the focus, clear of the panel's window.
  ASSERT_NE(open(view, presses), nullptr);
  wxWindow* list = docking().dataViewPane()->listHalf()->list()->GetGridWindow();
  ASSERT_TRUE(list->IsShownOnScreen());
  clickAt(list, wxPoint(list->GetClientSize().x - 40, list->GetClientSize().y / 2));
  expectClosed(view, "a click on the list");

  // The main window maximised, or un-maximised, leaves no panel on the desktop.
  ASSERT_NE(open(view, presses), nullptr);
  frame().Maximize();
  expectClosed(view, "the window maximised");
  EXPECT_TRUE(runUntil([&] { return frame().IsMaximized(); }, kWindowManagerMs));

  // A style chosen from the folded Style panel's menu, by keys as a user may.
  ASSERT_NO_FATAL_FAILURE(toLaptopSize());
  wxRibbonPanel* style = panel("Style");
  ASSERT_NE(style, nullptr);
  Presses stylePresses(style);
  wxRibbonButtonBar* styles = open(style, stylePresses);
  ASSERT_NE(styles, nullptr);
  const int look = frame().getRibbon()->currentLook();
  InsideMenu menu;
  EXPECT_TRUE(menu.run([&] { clickAt(styles, centreOf(styles, kIdStyleMenu)); },
                       [&] {
                         // The first item is Blue, the second Black.
                         Pelorvane::Testing::pressKey(WXK_DOWN);
                         Pelorvane::Testing::pressKey(WXK_DOWN);
                         Pelorvane::Testing::pressKey(WXK_RETURN);
                       }));
  EXPECT_EQ(frame().getRibbon()->currentLook(), 216) << "was " << look;
  expectClosed(style, "a style chosen");
  saveScreenshot(&frame(), "ribbon-after-folded-style");
}

// A folded panel opened by its key tip shows its buttons' tips on the buttons, where the window
// manager put the panel's window: they stood at the ribbon's top left, the panel's window not yet
// placed when they were.
TEST_F(ProgramPanesOnADesktop, AFoldedPanelsKeyTipsStandOnItsButtons) {
  ASSERT_NO_FATAL_FAILURE(toLaptopSize());
  FrameKeyboard& keys = *frame().getKeyboard();
  auto tipOf = [&](const std::string& caption) {
    for (const FrameKeyboard::Target& target : keys.shownTips()) {
      if (target.caption == caption) return target.tip;
    }
    return std::string();
  };
  for (const char* label : {"Style", "Help", "View"}) {
    SCOPED_TRACE(label);
    wxRibbonPanel* folded = panel(label);
    ASSERT_NE(folded, nullptr);
    ASSERT_TRUE(folded->IsMinimised());
    // The keys go to the window the window manager has made active, as a user's do: the main
    // window again once the last panel's window has gone.
    ASSERT_TRUE(Testing::WindowManagerForTest::activate(frame()));
    docking().deviceListPane()->propertyGrid()->SetFocus();
    ASSERT_TRUE(runUntil(
        [&] {
          wxWindow* focus = wxWindow::FindFocus();
          return focus != nullptr && wxGetTopLevelParent(focus) == &frame();
        },
        kWindowManagerMs));
    Pelorvane::Testing::pressKey(WXK_F10);
    ASSERT_TRUE(runUntil([&] { return !tipOf("Device Configuration").empty(); }, kWindowManagerMs));
    Pelorvane::Testing::pressKey('d');
    ASSERT_TRUE(runUntil([&] { return !tipOf(label).empty(); }, kWindowManagerMs));
    // The tips inside come before the window manager has placed the panel's window, as they may
    // on a busy machine.
    ASSERT_TRUE(windowManager().pause()) << "the test's own window manager";
    for (char key : tipOf(label)) {
      Pelorvane::Testing::pressKey(std::tolower(static_cast<unsigned char>(key)));
    }
    const bool tipsInside = runUntil(
        [&] {
          return folded->GetExpandedPanel() != nullptr && !keys.shownTips().empty() &&
                 keys.shownTips().front().kind == FrameKeyboard::Target::kButton;
        },
        kWindowManagerMs);
    windowManager().resume();
    ASSERT_TRUE(tipsInside);
    auto tipWindows = [&] {
      std::vector<wxWindow*> tips;
      for (wxWindow* child : frame().GetChildren()) {
        if (dynamic_cast<wxPopupWindow*>(child) != nullptr && child->IsShown()) {
          tips.push_back(child);
        }
      }
      return tips;
    };
    EXPECT_EQ(tipWindows().size(), keys.shownTips().size());
    // Where the panel is on the screen now, as the window system says, not where it was asked
    // to be.
    wxWindow* expanded = folded->GetExpandedPanel();
    EXPECT_TRUE(runUntil(
        [&] {
          const wxRect panelRect = expanded->GetScreenRect();
          const std::vector<wxWindow*> tips = tipWindows();
          return !tips.empty() && std::all_of(tips.begin(), tips.end(), [&](wxWindow* tip) {
            const wxRect rect = tip->GetScreenRect();
            return panelRect.Contains(rect.x + rect.width / 2, rect.y + rect.height / 2);
          });
        },
        kWindowManagerMs))
        << "the tips stand outside the panel at " << expanded->GetScreenRect().x << ","
        << expanded->GetScreenRect().y;
    // Escape steps back: the panel closes to its page's tips, then the tabs', then out.
    Pelorvane::Testing::pressKey(WXK_ESCAPE);
    expectClosed(folded, "Escape");
    EXPECT_TRUE(keys.ribbonHasKeyboard());
    const auto tabsTipped = [&] {
      const std::vector<FrameKeyboard::Target> tips = keys.shownTips();
      return std::any_of(tips.begin(), tips.end(), [](const FrameKeyboard::Target& tip) {
        return tip.kind == FrameKeyboard::Target::kPage;
      });
    };
    Pelorvane::Testing::pressKey(WXK_ESCAPE);
    ASSERT_TRUE(runUntil(tabsTipped, kWindowManagerMs));
    Pelorvane::Testing::pressKey(WXK_ESCAPE);
    ASSERT_TRUE(runUntil([&] { return !keys.ribbonHasKeyboard(); }, kWindowManagerMs));
  }
}

// No tooltip stands over a drop-down menu: the pointer rests on the button that dropped it down,
// whose tooltip came back over the menu's first items ("Open the Quayset user guide" over User
// Guide). Help and Style fold at this size; their menus drop down from the panels' own windows.
TEST_F(ProgramPanesOnADesktop, NoTooltipCoversTheMenuAButtonDropsDown) {
  ASSERT_NO_FATAL_FAILURE(toLaptopSize());
  for (const auto& [label, id] : {std::pair<const char*, int>{"Help", kIdHelp},
                                  std::pair<const char*, int>{"Style", kIdStyleMenu}}) {
    SCOPED_TRACE(label);
    wxRibbonPanel* folded = panel(label);
    ASSERT_NE(folded, nullptr);
    Presses presses(folded);
    wxRibbonButtonBar* bar = open(folded, presses);
    ASSERT_NE(bar, nullptr);
    const wxPoint centre = centreOf(bar, id);
    InsideMenu menu;
    EXPECT_TRUE(menu.run([&] { Pelorvane::Testing::clickOnArrival(bar, centre); },
                         [&] {
                           EXPECT_EQ(bar->GetToolTipText(), "") << "while the menu is open";
                           moveMouseTo(bar, centre + wxPoint(1, 0));
                           // The toolkit shows a tooltip within half a second of the pointer
                           // coming to rest; far longer here.
                           EXPECT_FALSE(runUntil([] { return !shownTooltips().empty(); }, 3000));
                           Pelorvane::Testing::pressKey(WXK_ESCAPE);
                         }));
    expectClosed(folded, "Escape on the menu");
  }
}

TEST_F(ProgramPanes, AButtonIsNotLeftLitOnceTheDialogItOpenedCloses) {
  // Wide enough for every group to show its buttons.
  ASSERT_NO_FATAL_FAILURE(resizeFrame(kDesktop));
  // The pointer goes to the dialog, as the user's does, and the dialog closes.
  const auto pressAndLeaveBy = [&](int id, const std::function<void()>& script) {
    SCOPED_TRACE(id);
    wxRibbonButtonBar* bar = barOf(id);
    ASSERT_NE(bar, nullptr);
    const wxRect button = bar->GetItemRect(id);
    const wxPoint centre(button.x + button.width / 2, button.y + button.height / 2);
    ASSERT_TRUE(bar->IsShownOnScreen());
    moveMouseTo(bar, centre);
    ASSERT_TRUE(runUntil([&] { return bar->GetHoveredItem() == bar->GetItemById(id); }));
    script();
    clickAt(bar, centre);
    runPendingEvents();
    EXPECT_EQ(bar->GetHoveredItem(), nullptr);
    EXPECT_EQ(bar->GetActiveItem(), nullptr);
  };

  ModalScript manager;
  pressAndLeaveBy(kIdGaugeManager, [&] {
    manager.then<CustomGaugeManDlg>([](CustomGaugeManDlg& dialog) {
      moveMouseTo(&dialog, wxPoint(dialog.GetClientSize().x / 2, dialog.GetClientSize().y / 2));
      dialog.EndModal(wxID_CANCEL);
    });
  });
  EXPECT_TRUE(manager.done());

  pressAndLeaveBy(kIdSaveLocation, [&] {
    WindowsLib::PromptOverrides prompts;
    prompts.folderPath = [&](wxWindow*, const std::string&, const std::string&) {
      moveMouseTo(frame().GetClientWindow(), wxPoint(100, 100));
      return std::string();
    };
    WindowsLib::setPromptOverrides(prompts);
  });
  WindowsLib::clearPromptOverrides();
  saveScreenshot(frame().getRibbon()->bar(), "ribbon-after-dialogs");
}

TEST_F(ProgramPanes, TheStatusLightShowsTheClosedColourOnlyWhileThePortIsClosed) {
  RibbonBuilder& ribbon = *frame().getRibbon();
  ASSERT_EQ(frame().getStatusBar()->fieldText(MainStatusBar::kPortStatus), "Open");
  EXPECT_NE(ribbon.largeImage(kIdStatus), kImageStatusOffline) << "open, no report yet";
  std::vector<int> seen;
  for (int report = 0; report < 4; ++report) {
    const int before = ribbon.largeImage(kIdStatus);
    ASSERT_TRUE(gateway.sendSystemStatus({7, 0, 0, 0, 0, 0}, 2));
    ASSERT_TRUE(runUntil([&] { return ribbon.largeImage(kIdStatus) != before; })) << report;
    seen.push_back(ribbon.largeImage(kIdStatus));
    EXPECT_NE(seen.back(), kImageStatusOffline) << "report " << report;
  }
  EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 2u) << "the light pulses";
  saveScreenshot(ribbon.bar(), "status-light-open");

  // Offline: the closed colour, and a late report leaves it.
  ribbon.comPortList()->SetSelection(ribbon.comPortList()->FindString(CMainFrame::kOffline, true));
  wxCommandEvent chosen(wxEVT_COMBOBOX, kIdComPortList);
  chosen.SetEventObject(ribbon.comPortList());
  ribbon.comPortList()->ProcessWindowEvent(chosen);
  EXPECT_EQ(frame().getStatusBar()->fieldText(MainStatusBar::kPortStatus), "Closed");
  EXPECT_EQ(ribbon.largeImage(kIdStatus), kImageStatusOffline);
}

}  // namespace program_panes_test
}  // namespace Pelorvane::Quayset
