// The program's window as an installer meets it on a first start over the simulated gateway: the
// ribbon across the top and wide enough for every group, the dock wide enough for the device
// list, and the dock's pages and the document tabs clicked in turn with documents opening and
// closing in between.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/odcombo.h>
#include <wx/propgrid/propgrid.h>
#include <wx/ribbon/panel.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "controllers/DeviceMapController.h"
#include "controllers/DeviceMenuController.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridPaneMFC.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/ModalPrompts.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "controls/testing/ModalScript.h"
#include "datamodel/DeviceMap.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonIds.h"
#include "shell/frame/WindowManager.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/ProgramFixture.h"
#include "shell/testing/WindowManagerForTest.h"

namespace Pelorvane::Quayset {
namespace program_window_gui_test {

using Pelorvane::Testing::clickAt;
using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;
using Pelorvane::Testing::saveScreenshot;

const std::string kGatewayKey = Testing::key(Testing::kGatewayName, "Local");
const std::string kNodeKey = Testing::key(Testing::kMakerNode, "N2K");
// The X server's input reaches the program in its own time, later on a busy machine: the limit
// only guards against a hang.
constexpr int kInputMs = 60000;

struct ReleaseWatch {
  void onRelease(wxMouseEvent& event) {
    released = true;
    event.Skip();
  }
  bool released = false;
};

class ProgramWindow : public Testing::ProgramFixture {
 protected:
  // Listed, and known to the runtime, all at the same time, so that choosing any of their rows
  // chooses that device. One at a time is not enough: a device found first may have left the
  // runtime's view by the time the last is found.
  bool tickUntilKnown(const std::vector<std::string>& keys) {
    auto map = routes().getDeviceMapController()->getDeviceMap();
    WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
    return tickUntil([&] {
      map->onTimer();
      runPendingEvents();
      return std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
        return grid->currentTable() && grid->currentTable()->findRow(key) < grid->itemCount() &&
               runtime().findDeviceByKey(key) != nullptr;
      });
    });
  }
  std::string selectedDevice() {
    auto device = ui().getDeviceRegistry().getSelectedDevice();
    return device ? device->getDeviceKey() : std::string("<none>");
  }
  // The row of the device list that shows the device now.
  int rowOf(const std::string& key) {
    return static_cast<int>(docking().deviceListPane()->deviceGrid()->currentTable()->findRow(key));
  }
  // A right-click on the device's row as the user makes it, `menu` answering the context menu in
  // the user's place. The row is found just before the click. Returns once the list has seen the
  // button come up: the press, and the menu it opened or not, have been handled by then, so the
  // answer is not taken away before it could be asked for.
  void rightClickRow(const std::string& key, int column,
                     std::function<int(wxWindow*, wxMenu&, const wxPoint&)> menu) {
    WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
    wxWindow* cells = grid->GetGridWindow();
    ReleaseWatch watch;
    cells->Bind(wxEVT_RIGHT_UP, &ReleaseWatch::onRelease, &watch);
    WindowsLib::PromptOverrides prompts;
    prompts.popupMenu = std::move(menu);
    WindowsLib::setPromptOverrides(prompts);
    const wxRect cell = grid->CellToRect(rowOf(key), column);
    clickAt(cells, grid->CalcScrolledPosition(cell.GetPosition()) + wxPoint(10, cell.height / 2),
            wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(runUntil([&] { return watch.released; }, kInputMs)) << "the click never came";
    WindowsLib::clearPromptOverrides();
    cells->Unbind(wxEVT_RIGHT_UP, &ReleaseWatch::onRelease, &watch);
    runPendingEvents();
  }
  // The value of the selected device's property `label`, "<none>" without one.
  std::string shownProperty(const char* label) {
    wxPropertyGrid* properties = docking().deviceListPane()->propertyGrid();
    for (wxPropertyGridIterator it = properties->GetIterator(); !it.AtEnd(); ++it) {
      if ((*it)->GetLabel() == label) return (*it)->GetValueAsString().utf8_string();
    }
    return "<none>";
  }
  // Every page of the dock clicked in turn: the dock follows, the documents do not.
  void clickEveryDockPage(const std::string& document, const std::string& device) {
    wxAuiNotebook* dock = docking().notebook();
    for (size_t page = 0; page < dock->GetPageCount(); ++page) {
      SCOPED_TRACE(dock->GetPageText(page).utf8_string());
      clickTab(dock, dock->GetPage(page));
      EXPECT_EQ(dock->GetSelection(), static_cast<int>(page));
      EXPECT_EQ(activeDocument(), document);
      EXPECT_EQ(selectedDevice(), device);
    }
  }
  // The device list's main columns and the selected device's property values whole, as the user
  // sees them in the dock now.
  void expectDeviceListWhole() {
    const int share = static_cast<int>(DockingManager::kSharedWidth * frame().GetClientSize().x);
    wxAuiNotebook* dock = docking().notebook();
    wxPropertyGrid* properties = docking().deviceListPane()->propertyGrid();
    // Each main column as wide as its title and its widest text, measured with the grid's fonts.
    WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
    wxWindow* cells = grid->GetGridWindow();
    wxClientDC labels(grid->GetGridColLabelWindow());
    labels.SetFont(grid->GetLabelFont());
    wxClientDC texts(cells);
    texts.SetFont(grid->GetDefaultCellFont());
    std::vector<int> mainColumns;
    for (int column = 0; column < grid->GetNumberCols(); ++column) {
      const std::string title = grid->GetColLabelValue(column).utf8_string();
      const auto& main = DeviceListPane::kMainColumns;
      if (std::find(std::begin(main), std::end(main), title) == std::end(main)) continue;
      mainColumns.push_back(column);
      int needed = labels.GetTextExtent(title).x + grid->FromDIP(8);
      for (int row = 0; row < grid->GetNumberRows(); ++row) {
        needed = std::max(
            needed, texts.GetTextExtent(grid->GetCellValue(row, column)).x + grid->FromDIP(4));
      }
      EXPECT_GE(grid->GetColSize(column), needed) << title;
    }
    ASSERT_EQ(mainColumns.size(), std::size(DeviceListPane::kMainColumns));
    // What the user sees of them: all in view where the dock is narrower than its share, and then
    // no wider than they need; held at its share, those it cannot show come into view sideways.
    const int shown = cells->GetClientSize().x;
    int end = 0;
    for (int column : mainColumns) end = std::max(end, grid->CellToRect(0, column).GetRight());
    if (dock->GetSize().x < share - 2) {
      EXPECT_LE(end, shown);
      EXPECT_GE(end, shown - grid->FromDIP(48)) << "a dock no wider than the columns need";
    } else if (end > shown) {
      EXPECT_GE(dock->GetSize().x, share - 2) << "the dock took all it may";
    }
    for (int column : mainColumns) {
      SCOPED_TRACE(grid->GetColLabelValue(column).utf8_string());
      grid->MakeCellVisible(0, column);
      runPendingEvents();
      const wxRect cell(grid->CalcScrolledPosition(grid->CellToRect(0, column).GetPosition()),
                        grid->CellToRect(0, column).GetSize());
      EXPECT_GE(cell.x, 0);
      EXPECT_LE(cell.GetRight(), shown);
    }
    grid->MakeCellVisible(0, 0);
    runPendingEvents();

    // Names and values whole, measured with the grid's font.
    const int valueWidth = properties->GetState()->GetColumnWidth(1);
    int values = 0;
    for (wxPropertyGridIterator it = properties->GetIterator(wxPG_ITERATE_NORMAL); !it.AtEnd();
         ++it) {
      const wxString value = (*it)->GetValueAsString();
      if (value.empty()) continue;
      ++values;
      EXPECT_LE(properties->GetTextExtent((*it)->GetLabel()).x + properties->GetMarginWidth(),
                properties->GetSplitterPosition())
          << (*it)->GetLabel();
      EXPECT_LE(properties->GetTextExtent(value).x + properties->FromDIP(8), valueWidth)
          << (*it)->GetLabel() << ": " << value;
    }
    EXPECT_GT(values, 10);
  }
  // Every document tab clicked in turn, each followed by every dock page.
  void clickEveryDocumentTab(const std::string& device) {
    wxAuiNotebook* tabs = frame().GetNotebook();
    for (size_t page = 0; page < tabs->GetPageCount(); ++page) {
      const std::string title = tabs->GetPageText(page).utf8_string();
      SCOPED_TRACE(title);
      clickTab(tabs, tabs->GetPage(page));
      EXPECT_TRUE(runUntil([&] { return activeDocument() == title; })) << activeDocument();
      clickEveryDockPage(title, device);
    }
  }
};

TEST_F(ProgramWindow, TheRibbonSpansTheTopAndAFirstStartsDockFitsTheDeviceList) {
  // Maximised, also where no window manager carries that out.
  EXPECT_EQ(frame().GetRect(), wxDisplay(&frame()).GetClientArea());
  const wxSize client = frame().GetClientSize();
  wxRibbonBar* ribbon = frame().getRibbon()->bar();
  EXPECT_EQ(ribbon->GetPosition(), wxPoint(0, 0));
  EXPECT_NEAR(ribbon->GetSize().x, client.x, 2) << "the whole width, short of the dock's border";
  wxAuiNotebook* dock = docking().notebook();
  EXPECT_GE(dock->GetPosition().y, ribbon->GetRect().GetBottom());
  EXPECT_GE(frame().GetClientWindow()->GetPosition().y, ribbon->GetRect().GetBottom());
  // The documents keep the most of the width.
  const int share = static_cast<int>(DockingManager::kSharedWidth * client.x);
  EXPECT_LE(dock->GetSize().x, share + 2);

  // Every group in sight, none cut short: titles whole, the baud rate readable.
  wxRibbonPage* page = ribbon->GetPage(ribbon->GetActivePage());
  for (wxWindow* child : page->GetChildren()) {
    auto* panel = dynamic_cast<wxRibbonPanel*>(child);
    if (panel == nullptr) continue;
    SCOPED_TRACE(panel->GetLabel().utf8_string());
    EXPECT_LE(panel->GetRect().GetRight(), page->GetClientSize().x);
    EXPECT_GE(panel->GetSize().x, panel->GetTextExtent(panel->GetLabel()).x);
  }
  wxOwnerDrawnComboBox* bauds = frame().getRibbon()->baudList();
  EXPECT_GE(bauds->GetTextRect().width, bauds->GetTextExtent("115200").x);

  // The device list's main columns and the selected device's property values, whole.
  ASSERT_TRUE(tickUntilListed(kGatewayKey));
  docking().deviceListPane()->selectDeviceRow(kGatewayKey);
  wxPropertyGrid* properties = docking().deviceListPane()->propertyGrid();
  ASSERT_TRUE(tickUntil([&] { return properties->GetRoot()->GetChildCount() > 2; }));
  clickTab(dock, docking().deviceListPane());
  runPendingEvents();
  expectDeviceListWhole();
  // As wide as a larger laptop's screen.
  const wxRect maximised = frame().GetRect();
  frame().SetSize(wxRect(maximised.GetPosition(), wxSize(1600, 1000)));
  ASSERT_TRUE(runUntil([&] { return frame().GetSize() == wxSize(1600, 1000); }));
  runPendingEvents();
  {
    SCOPED_TRACE("1600 wide");
    expectDeviceListWhole();
  }
  frame().SetSize(maximised);
  ASSERT_TRUE(runUntil([&] { return frame().GetRect() == maximised; }));
  runPendingEvents();
  saveScreenshot(&frame(), "program-first-start");

  // Every text of the status bar whole, the port's path too.
  wxStatusBar* status = frame().getStatusBar()->window();
  EXPECT_FALSE(status->GetStatusText(MainStatusBar::kComPort).empty());
  for (int field = 0; field < status->GetFieldsCount(); ++field) {
    const wxString text = status->GetStatusText(field);
    if (text.empty()) continue;
    wxRect rect;
    ASSERT_TRUE(status->GetFieldRect(field, rect));
    EXPECT_GE(rect.width, status->GetTextExtent(text).x) << text;
  }

  // The message log's lines whole (a longer one scrolls).
  clickTab(dock, docking().outputPane());
  WindowsLib::GridTableListCtrlMFC* log = docking().outputPane()->list();
  ASSERT_TRUE(runUntil([&] { return log->GetNumberRows() > 0; }));
  int result = 0;
  while (result < log->GetNumberCols() && log->GetColLabelValue(result) != "Result") ++result;
  ASSERT_LT(result, log->GetNumberCols());
  for (int row = 0; row < log->GetNumberRows(); ++row) {
    const wxString line = log->GetCellValue(row, result);
    EXPECT_LE(log->GetTextExtent(line).x, log->GetColSize(result)) << line;
  }
  saveScreenshot(&frame(), "program-output");
}

// A window manager may size the window to almost nothing for a moment while it maximises it:
// the layout afterwards is the one before, with the whole ribbon and the dock's shared width.
TEST_F(ProgramWindow, AWindowSqueezedForAMomentComesBackWithItsRibbonAndDock) {
  wxRibbonBar* ribbon = frame().getRibbon()->bar();
  wxAuiNotebook* dock = docking().notebook();
  const wxRect screen = frame().GetRect();
  const int ribbonHeight = ribbon->GetSize().y;
  const int dockWidth = dock->GetSize().x;
  ASSERT_GT(ribbonHeight, 100);
  for (const wxSize squeezed : {wxSize(2, 1), wxSize(60, 40)}) {
    SCOPED_TRACE(std::to_string(squeezed.x) + "x" + std::to_string(squeezed.y));
    frame().SetSize(wxRect(screen.GetPosition(), squeezed));
    runUntil([&] { return frame().GetSize() != screen.GetSize(); });
    runPendingEvents();
    // The status bar's texts change meanwhile (its timer runs on): a field of no height is not
    // repainted as a rectangle of negative size, which the drawing library reports on stderr.
    MainStatusBar& status = *frame().getStatusBar();
    if (squeezed.y == 1) {
      // The bar takes its new size with its own size event.
      EXPECT_TRUE(runUntil([&] {
        wxRect field;
        return status.window()->GetFieldRect(MainStatusBar::kBaudRate, field) &&
               field.height <= 0;
      })) << "the bar is squeezed";
    }
    ::testing::internal::CaptureStderr();
    status.setComStatus("/dev/ttyUSB7", "38400", "Closed");
    status.showHelp("Opens the port");
    runPendingEvents();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find("Invalid rectangle"), std::string::npos) << stderrText;
    status.showHelp("");
    frame().SetSize(screen);
    ASSERT_TRUE(runUntil([&] { return frame().GetSize() == screen.GetSize(); }));
    runPendingEvents();
    EXPECT_EQ(ribbon->GetSize().y, ribbonHeight);
    EXPECT_EQ(dock->GetSize().x, dockWidth);
    EXPECT_GE(dock->GetPosition().y, ribbon->GetRect().GetBottom());
  }
  saveScreenshot(&frame(), "program-after-squeeze");
}

using Testing::kWindowManagerMs;

// The program on a desktop: a window manager (openbox where the display has none) carries out the
// maximising and keeps the size the window comes back to.
class ProgramUnderWindowManager : public ProgramWindow {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(manager_.start(home.root() / "openbox.log"));
    ProgramWindow::SetUp();
  }
  void TearDown() override {
    ProgramWindow::TearDown();
    manager_.stop();
  }

 private:
  Testing::WindowManagerForTest manager_;
};

TEST_F(ProgramUnderWindowManager, UnmaximisedTheWindowComesBackAtANormalSizeOnTheScreen) {
  const wxRect area = wxDisplay(&frame()).GetClientArea();
  ASSERT_TRUE(runUntil([&] {
    return frame().IsMaximized() && frame().GetClientSize().x >= area.width * 9 / 10;
  }, kWindowManagerMs));
  runPendingEvents();

  frame().Maximize(false);
  ASSERT_TRUE(runUntil([&] {
    return !frame().IsMaximized() && frame().GetClientSize().x < area.width * 9 / 10;
  }, kWindowManagerMs));
  runPendingEvents();
  // Was a 2x1 dot in the middle of the screen.
  const wxRect normal = normalWindowRect(area);
  const wxSize client = frame().GetClientSize();
  EXPECT_NEAR(client.x, normal.width, 8);
  EXPECT_NEAR(client.y, normal.height, 40) << "short of the title bar";
  EXPECT_TRUE(area.Contains(frame().GetScreenPosition())) << frame().GetScreenPosition().x << ","
                                                           << frame().GetScreenPosition().y;
  EXPECT_GT(frame().getRibbon()->bar()->GetSize().y, 100);
  EXPECT_GT(docking().notebook()->GetSize().x, 200);
  saveScreenshot(&frame(), "program-unmaximised");

  frame().Maximize();
  EXPECT_TRUE(runUntil([&] {
    return frame().IsMaximized() && frame().GetClientSize().x >= area.width * 9 / 10;
  }, kWindowManagerMs));
}

TEST_F(ProgramWindow, DockPagesAndDocumentTabsTakeTurnsWhileDocumentsComeAndGo) {
  ASSERT_TRUE(tickUntilListed(kGatewayKey));
  docking().deviceListPane()->selectDeviceRow(kGatewayKey);
  ASSERT_TRUE(runUntil([&] { return selectedDevice() == kGatewayKey; })) << selectedDevice();

  clickEveryDockPage("<none>", kGatewayKey);
  newConfig("Mast");
  clickEveryDockPage("Mast (Offline)", kGatewayKey);
  newConfig("Keel");
  clickEveryDocumentTab(kGatewayKey);
  saveScreenshot(&frame(), "program-two-documents");

  // The first document goes; the other stays active through the dock's pages.
  clickTab(frame().GetNotebook(), frame().GetNotebook()->GetPage(0));
  ASSERT_TRUE(runUntil([&] { return activeDocument() == "Mast (Offline)"; }));
  closeDocument();
  EXPECT_EQ(activeDocument(), "Keel (Offline)");
  clickEveryDocumentTab(kGatewayKey);
  closeDocument();
  clickEveryDockPage("<none>", kGatewayKey);
}

// Only the page whose tab is chosen is drawn, however the pages came back: on start, after pages
// closed by the user are shown again, and from the layout of the last close.
TEST_F(ProgramWindow, TheDockDrawsOnlyThePageWhoseTabIsChosen) {
  wxAuiNotebook* dock = docking().notebook();
  const auto onlyTheChosenIsShown = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_NE(dock->GetSelection(), wxNOT_FOUND);
    for (size_t page = 0; page < dock->GetPageCount(); ++page) {
      EXPECT_EQ(dock->GetPage(page)->IsShown(), static_cast<int>(page) == dock->GetSelection())
          << dock->GetPageText(page).utf8_string();
    }
  };
  onlyTheChosenIsShown("on start");

  clickTab(dock, docking().deviceListPane());
  for (wxWindow* closed : {static_cast<wxWindow*>(docking().outputPane()),
                           static_cast<wxWindow*>(docking().dataViewPane())}) {
    wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, dock->GetId());
    close.SetSelection(dock->GetPageIndex(closed));
    close.SetEventObject(dock);
    dock->GetEventHandler()->ProcessEvent(close);
  }
  ASSERT_EQ(dock->GetPageCount(), 1u);
  docking().showAllPanes();
  runPendingEvents();
  ASSERT_EQ(dock->GetPageCount(), 3u);
  onlyTheChosenIsShown("after closed pages are shown again");
  EXPECT_EQ(dock->GetPage(static_cast<size_t>(dock->GetSelection())), docking().deviceListPane());

  docking().saveWorkspace();
  ASSERT_TRUE(docking().restoreWorkspace());
  runPendingEvents();
  onlyTheChosenIsShown("from the layout of the last close");
  EXPECT_EQ(dock->GetPage(static_cast<size_t>(dock->GetSelection())), docking().deviceListPane());
}

// The device list's context menu acts on the device whose row was right-clicked: that row is
// selected first, and the menu opens where the pointer is.
TEST_F(ProgramWindow, ARightClickedRowsMenuRebootsThatDevice) {
  ASSERT_TRUE(tickUntilKnown({kGatewayKey, kNodeKey}));
  docking().deviceListPane()->selectDeviceRow(kNodeKey);
  ASSERT_TRUE(runUntil([&] { return selectedDevice() == kNodeKey; })) << selectedDevice();

  WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
  clickTab(docking().notebook(), docking().deviceListPane());
  std::string menuFor;
  wxPoint menuAt;
  std::string offered;
  const auto menu = [&](wxWindow*, wxMenu& menu, const wxPoint& screenPoint) {
    menuFor = selectedDevice();
    menuAt = screenPoint;
    // Reboot is chosen only as the user could: offered in the menu, and enabled.
    for (const wxMenuItem* item : menu.GetMenuItems()) {
      offered +=
          item->GetItemLabelText().utf8_string() + (item->IsEnabled() ? "" : " (off)") + "; ";
    }
    const wxMenuItem* reboot = menu.FindItem(10024);
    if (reboot == nullptr || reboot->GetItemLabelText() != "Reboot Device" ||
        !reboot->IsEnabled()) {
      return 0;  // dismissed
    }
    return 10024;
  };
  boxes.answerWith(kIdYes);
  rightClickRow(kGatewayKey, 1, menu);
  boxes.answerWith(kIdOk);

  EXPECT_EQ(menuFor, kGatewayKey) << "chosen " << selectedDevice() << ", known "
                                  << (runtime().findDeviceByKey(kGatewayKey) != nullptr);
  const wxRect cell = grid->CellToRect(rowOf(kGatewayKey), 1);
  EXPECT_EQ(menuAt, grid->GetGridWindow()->ClientToScreen(grid->CalcScrolledPosition(
                        cell.GetPosition() + wxPoint(10, cell.height / 2))));
  EXPECT_EQ(grid->selectedRow(), rowOf(kGatewayKey)) << "the clicked row is marked";
  EXPECT_NE(offered.find("Reboot Device; "), std::string::npos) << offered;
  const auto question = std::find_if(boxes.shown.begin(), boxes.shown.end(), [](const auto& box) {
    return box.caption == "Reboot Device" && box.style == (kMbIconQuestion | kMbYesNo);
  });
  ASSERT_NE(question, boxes.shown.end());
  const std::string gatewayName = ui().getDeviceRegistry().getDisplayName(Testing::kGatewayName);
  EXPECT_NE(question->text.find("'" + gatewayName + "'"), std::string::npos)
      << "the question names the device: " << question->text;
  EXPECT_TRUE(runUntil([&] { return !gateway.restartRequests().empty(); }));
  EXPECT_EQ(gateway.restartRequests().size(), 1u);
}

constexpr uint32_t kProductInfoPgn = 126996;

// Node 35 is plugged in once the program has found the others.
class ProgramWindowWithALateNode : public ProgramWindow {
 protected:
  void setUpGateway() override {
    ProgramWindow::setUpGateway();
    gateway.setNodeSilent(35, true);
  }
};

// A device listed as soon as it claims its address is not identified until the claim settles.
// Choosing it then takes the device commands from the one chosen before: neither the right-click
// menu nor the ribbon reboots the gateway while node 35 is marked. Node 35's own commands come
// once it is identified, without choosing it again.
TEST_F(ProgramWindowWithALateNode, ADeviceChosenBeforeItIsIdentifiedHasOnlyItsOwnCommands) {
  ASSERT_TRUE(tickUntilKnown({kGatewayKey}));
  docking().deviceListPane()->selectDeviceRow(kGatewayKey);
  ASSERT_TRUE(runUntil([&] { return selectedDevice() == kGatewayKey && enabled(10024); }))
      << selectedDevice();

  // The discovery clock stands still, so the claim cannot settle while the row is clicked. Its
  // product information is held back until it is identified and marked.
  gateway.setIsoAnswer(35, kProductInfoPgn, Simulator::IsoAnswer::kSilent);
  gateway.setNodeSilent(35, false);
  ASSERT_TRUE(gateway.sendAddressClaims());
  auto map = routes().getDeviceMapController()->getDeviceMap();
  WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
  ASSERT_TRUE(runUntil([&] {
    map->onTimer();
    return grid->currentTable()->findRow(kNodeKey) < grid->itemCount();
  }));
  ASSERT_EQ(runtime().findDevice(Testing::kMakerNode, "N2K"), nullptr);
  clickTab(docking().notebook(), docking().deviceListPane());
  std::string offered = "<no menu>";
  bool reboot = true;  // what a mistaken menu is answered with
  const auto menu = [&](wxWindow*, wxMenu& menu, const wxPoint&) {
    offered.clear();
    for (const wxMenuItem* item : menu.GetMenuItems()) {
      offered += item->GetItemLabelText().utf8_string() + "; ";
    }
    return reboot && menu.FindItem(10024) != nullptr ? 10024 : 0;
  };
  // Each click at another column: the toolkit takes a second press near the first, within its
  // double-click time, for a double click.
  boxes.answerWith(kIdYes);
  rightClickRow(kNodeKey, 1, menu);

  EXPECT_EQ(grid->selectedRow(), rowOf(kNodeKey)) << "the clicked row is marked";
  EXPECT_EQ(selectedDevice(), "<none>");
  EXPECT_EQ(offered, "<no menu>") << "no device commands for a device not identified";
  EXPECT_FALSE(enabled(10024)) << "nor in the ribbon";
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;

  ASSERT_TRUE(tickUntil([&] {
    map->onTimer();
    runPendingEvents();
    return selectedDevice() == kNodeKey;
  })) << selectedDevice();
  EXPECT_TRUE(enabled(10024));
  reboot = false;
  rightClickRow(kNodeKey, 3, menu);
  EXPECT_EQ(grid->selectedRow(), rowOf(kNodeKey));
  EXPECT_NE(offered.find("Reboot"), std::string::npos) << offered;
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  EXPECT_TRUE(gateway.restartRequests().empty()) << "nothing was rebooted";

  // Its properties follow what discovery reads of it next.
  gateway.setIsoAnswer(35, kProductInfoPgn, Simulator::IsoAnswer::kAnswer);
  const auto shown = [&](const char* label) { return shownProperty(label); };
  EXPECT_EQ(shown("Manu Model ID"), "") << "not read yet";
  std::string model;
  EXPECT_TRUE(tickUntil([&] {
    map->onTimer();
    runPendingEvents();
    model = runtime().findDevice(Testing::kMakerNode, "N2K")->getProductInfo().getModelId();
    return !model.empty() && shown("Manu Model ID") == model;
  })) << shown("Manu Model ID") << " for " << model;
}

// Node 37, a second node of the maker's, behind the gateway with the others.
constexpr uint64_t kSecondNode = Discovery::testing::makeName(0x2037, 273, 0, 160, 50);
const std::string kSecondNodeKey = Testing::key(kSecondNode, "N2K");

class ProgramWindowWithASecondNode : public ProgramWindow {
 protected:
  void setUpGateway() override {
    ProgramWindow::setUpGateway();
    Simulator::BusNode node;
    node.address = 37;
    node.name = kSecondNode;
    node.modelId = Discovery::testing::kMakerNodeModel;
    node.serialId = 2000037;
    node.product.modelId = "TVY-1";
    node.product.serialCode = "0037";
    gateway.addBusNode(node);
  }
};

// The device list by keyboard: node 35 clicked, Down twice chooses node 37, and what follows the
// chosen device follows it: its row marked, its properties, the ribbon's Reboot Device, and the
// menu that Shift+F10 and the Menu key open under its row. Up, Home and End move it as in a list.
TEST_F(ProgramWindowWithASecondNode, TheKeysChooseTheDeviceTheCommandsActOn) {
  const std::string otherKey = Testing::key(Testing::kOtherNode, "N2K");
  ASSERT_TRUE(tickUntilKnown({kGatewayKey, kNodeKey, otherKey, kSecondNodeKey}));
  auto map = routes().getDeviceMapController()->getDeviceMap();
  WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
  clickTab(docking().notebook(), docking().deviceListPane());
  ASSERT_EQ(rowOf(kSecondNodeKey), rowOf(kNodeKey) + 2) << "node 36 between them";
  const wxRect cell = grid->CellToRect(rowOf(kNodeKey), 1);
  clickAt(grid->GetGridWindow(),
          grid->CalcScrolledPosition(cell.GetPosition()) + wxPoint(10, cell.height / 2));
  ASSERT_TRUE(runUntil([&] { return selectedDevice() == kNodeKey; })) << selectedDevice();

  Pelorvane::Testing::pressKey(WXK_DOWN);
  Pelorvane::Testing::pressKey(WXK_DOWN);
  ASSERT_TRUE(runUntil([&] { return selectedDevice() == kSecondNodeKey; }, kInputMs))
      << selectedDevice();
  EXPECT_EQ(grid->selectedRow(), rowOf(kSecondNodeKey));
  const wxArrayInt marked = grid->GetSelectedRows();
  EXPECT_TRUE(marked.size() == 1 && marked[0] == rowOf(kSecondNodeKey)) << "its row is marked";
  char name[17];
  std::snprintf(name, sizeof name, "%016llX", static_cast<unsigned long long>(kSecondNode));
  EXPECT_TRUE(tickUntil([&] {
    map->onTimer();
    runPendingEvents();
    return shownProperty("Name (64-bit)") == name && enabled(10024);
  })) << shownProperty("Name (64-bit)")
      << " enabled " << enabled(10024);

  boxes.answerWith(kIdNo);
  clickRibbon(10024);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown.back().caption, "Reboot Device");
  const std::string display = ui().getDeviceRegistry().getDisplayName(kSecondNode);
  EXPECT_NE(boxes.shown.back().text.find("'" + display + "'"), std::string::npos)
      << boxes.shown.back().text;

  const int secondRow = rowOf(kSecondNodeKey);
  const int rowBottom = grid->GetGridWindow()
                            ->ClientToScreen(grid->CalcScrolledPosition(
                                wxPoint(0, grid->CellToRect(secondRow, 0).GetBottom())))
                            .y;
  for (const int key : {WXK_MENU, WXK_F10}) {
    SCOPED_TRACE(key);
    std::string menuFor = "<no menu>";
    std::string offered;
    wxPoint menuAt;
    WindowsLib::PromptOverrides prompts;
    prompts.popupMenu = [&](wxWindow*, wxMenu& menu, const wxPoint& screenPoint) {
      menuFor = selectedDevice();
      menuAt = screenPoint;
      for (const wxMenuItem* item : menu.GetMenuItems()) {
        offered += item->GetItemLabelText().utf8_string() + "; ";
      }
      return 0;
    };
    WindowsLib::setPromptOverrides(prompts);
    Pelorvane::Testing::pressKey(key, key == WXK_F10 ? wxMOD_SHIFT : wxMOD_NONE);
    EXPECT_TRUE(runUntil([&] { return menuFor != "<no menu>"; }, kInputMs));
    WindowsLib::clearPromptOverrides();
    EXPECT_EQ(menuFor, kSecondNodeKey);
    EXPECT_NE(offered.find("Reboot Device; "), std::string::npos) << offered;
    EXPECT_EQ(menuAt.y, rowBottom) << "under its row";
  }
  EXPECT_EQ(gateway.restartRequests().size(), 0u);

  const struct {
    int key;
    std::string device;
  } moves[] = {{WXK_UP, otherKey}, {WXK_HOME, kGatewayKey}, {WXK_END, kSecondNodeKey}};
  for (const auto& move : moves) {
    SCOPED_TRACE(move.device);
    Pelorvane::Testing::pressKey(move.key);
    EXPECT_TRUE(runUntil([&] { return map->getSelectedKey() == move.device; }, kInputMs))
        << map->getSelectedKey();
    EXPECT_EQ(grid->selectedRow(), rowOf(move.device));
  }
}

// A device that has left the network: every command that works on it is off and says why, the
// commands on files stay on, and all come back with the device.
TEST_F(ProgramWindow, CommandsOfADeviceThatLeftAreDisabledWithTheReason) {
  ASSERT_TRUE(tickUntilKnown({kNodeKey}));
  docking().deviceListPane()->selectDeviceRow(kNodeKey);
  const std::vector<int> onDevice{10001, 10021, 10024};
  const auto allOn = [&](const std::vector<int>& ids) {
    return std::all_of(ids.begin(), ids.end(), [&](int id) { return enabled(id); });
  };
  // Its commands follow what discovery has read of it: asked again until its address can be set.
  ASSERT_TRUE(tickUntil([&] {
    routes().deviceMenuController()->publishDeviceMenu(Testing::kMakerNode, "N2K");
    return selectedDevice() == kNodeKey && allOn(onDevice);
  })) << selectedDevice();
  EXPECT_TRUE(enabled(10003));

  gateway.setNodeSilent(35, true);
  routes().getDeviceMapController()->refreshNetwork();
  ASSERT_TRUE(tickUntil([&] { return !runtime().findDevice(Testing::kMakerNode, "N2K"); }));
  EXPECT_EQ(selectedDevice(), kNodeKey) << "the selection stays with the device that left";
  for (int id : onDevice) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(enabled(id));
    EXPECT_FALSE(ui().getMenusObserver().isEnabled(id)) << "the context menu asks the same";
    EXPECT_EQ(ui().getUnavailableHint(id).rfind("The selected device is no longer available. ", 0),
              0u)
        << ui().getUnavailableHint(id);
  }
  EXPECT_TRUE(enabled(10003)) << "a configuration can still be loaded from a file";

  gateway.setNodeSilent(35, false);
  EXPECT_TRUE(tickUntil([&] { return selectedDevice() == kNodeKey && allOn(onDevice); }))
      << "back on the network, the device's commands come back";
}

// Load from File and Save to File prompt in the same folder, the documents folder, and the
// toolkit has nothing to complain about on the way.
std::vector<std::string>* complaints = nullptr;

void recordComplaint(const wxString&, int, const wxString& function, const wxString& condition,
                     const wxString& message) {
  if (complaints != nullptr) {
    complaints->push_back(function.utf8_string() + ": " + condition.utf8_string() + " " +
                          message.utf8_string());
  }
}

// Acts on the first file prompt as it shows: the toolkit's file dialog is no window that
// ModalScript finds.
class OnFilePrompt : public wxModalDialogHook {
 public:
  explicit OnFilePrompt(std::function<void(wxFileDialog&)> action) : action_(std::move(action)) {
    Register();
  }
  int Enter(wxDialog* dialog) override {
    auto* prompt = dynamic_cast<wxFileDialog*>(dialog);
    if (prompt != nullptr && !seen) {
      seen = true;
      prompt->CallAfter([this, prompt] { action_(*prompt); });
    }
    return wxID_NONE;
  }
  bool seen = false;

 private:
  std::function<void(wxFileDialog&)> action_;
};

TEST_F(ProgramWindow, LoadAndSaveToFilePromptInTheDocumentsFolder) {
  std::vector<std::string> heard;
  complaints = &heard;
  const wxAssertHandler_t before = wxSetAssertHandler(&recordComplaint);
  const auto folderShown = [](std::string& folder) {
    return [&folder](wxFileDialog& dialog) {
      folder = dialog.GetDirectory().utf8_string();
      dialog.EndModal(wxID_CANCEL);
    };
  };
  std::string loadIn;
  std::string saveIn;
  {
    OnFilePrompt prompt(folderShown(loadIn));
    clickRibbon(10003);
    EXPECT_TRUE(prompt.seen);
  }
  newConfig("Mast");
  {
    OnFilePrompt prompt(folderShown(saveIn));
    clickRibbon(10004);
    EXPECT_TRUE(prompt.seen);
  }
  wxSetAssertHandler(before);
  complaints = nullptr;

  EXPECT_TRUE(heard.empty()) << heard.front();
  std::string documentsFolder = documents().documentsFolder();
  if (!documentsFolder.empty() && documentsFolder.back() == '/') documentsFolder.pop_back();
  EXPECT_EQ(loadIn, documentsFolder);
  EXPECT_EQ(saveIn, documentsFolder);
}

}  // namespace program_window_gui_test
}  // namespace Pelorvane::Quayset
