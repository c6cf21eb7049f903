#include "controls/DeviceGridCtrlMFC.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <set>
#include <thread>

#include "controls/ModalPrompts.h"
#include "controls/testing/GuiTest.h"
#include "datamodel/testing/ScriptedGridTable.h"

namespace WindowsLib {
namespace {

using namespace Pelorvane::Testing;
using Pelorvane::ContextMenu;

// Device rows keyed "dev<row>".
class DeviceTable : public ScriptedGridTable {
 public:
  using ScriptedGridTable::ScriptedGridTable;
  uint64_t findRow(const std::string& key) const override {
    for (uint64_t row = 0; row < getRowCount(); ++row) {
      if (key == "dev" + std::to_string(row)) return row;
    }
    return getRowCount();
  }
};

class Provider : public Pelorvane::IContextMenuObserver {
 public:
  const std::vector<ContextMenu>& getContextMenus() override { return entries; }
  bool isEnabled(int id) override { return enabled.count(id) > 0; }
  std::vector<ContextMenu> entries;
  std::set<int> enabled;
};

class DeviceGridCtrlMFCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PromptOverrides prompts;
    prompts.popupMenu = [this](wxWindow*, wxMenu& menu, const wxPoint& at) {
      menus.push_back(describe(menu));
      menuPoints.push_back(at);
      return choice;
    };
    setPromptOverrides(prompts);
  }
  void TearDown() override { clearPromptOverrides(); }

  DeviceGridCtrlMFC* makeGrid(std::vector<int> hidden = {}) {
    auto* grid = new DeviceGridCtrlMFC("Grid N2K Device List", {{0, 180}});
    grid->setHiddenColumns(std::move(hidden));
    EXPECT_TRUE(grid->createListWindow(wxRect(0, 0, 500, 300), wxID_ANY, frame.get()));
    frame.show();
    return grid;
  }
  void rightClick(DeviceGridCtrlMFC* grid, int row = 0) {
    wxGridEvent click(grid->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, grid, row, 0);
    grid->ProcessWindowEvent(click);
  }

  // "Read|Firmware[Main|Boot]"
  static std::string describe(const wxMenu& menu) {
    std::string text;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
      if (!text.empty()) text += "|";
      text += item->GetItemLabelText().utf8_string();
      if (item->GetSubMenu()) text += "[" + describe(*item->GetSubMenu()) + "]";
    }
    return text;
  }

  // The screen point of the row's lower edge, and the centre of one of its cells in the grid
  // window's coordinates.
  static wxPoint rowBottom(wxGrid* grid, int row) {
    const wxRect cell = grid->CellToRect(row, 0);
    return grid->GetGridWindow()->ClientToScreen(
        grid->CalcScrolledPosition(wxPoint(cell.x, cell.GetBottom())));
  }
  static wxPoint cellCentre(wxGrid* grid, int row, int column = 0) {
    const wxRect cell = grid->CellToRect(row, column);
    return grid->CalcScrolledPosition(cell.GetPosition()) +
           wxPoint(cell.width / 2, cell.height / 2);
  }
  // The first row in sight and the last whole one.
  static std::pair<int, int> rowsInSight(wxGrid* grid) {
    const wxSize client = grid->GetGridWindow()->GetClientSize();
    const int first = grid->YToRow(grid->CalcUnscrolledPosition(wxPoint(0, 0)).y);
    const int below = grid->YToRow(grid->CalcUnscrolledPosition(wxPoint(0, client.y)).y);
    return {first, below == wxNOT_FOUND ? grid->GetNumberRows() - 1 : below - 1};
  }

  TestFrame frame{wxSize(500, 300)};
  std::vector<wxPoint> menuPoints;
  std::vector<std::string> menus;
  int choice = 0;
};

TEST_F(DeviceGridCtrlMFCTest, TheFirstTableFixesTheColumns) {
  auto* grid = makeGrid({2});
  EXPECT_EQ(grid->GetNumberCols(), 0) << "no columns before the first table";
  auto devices =
      std::make_shared<DeviceTable>(std::vector<std::string>{"Device", "Model", "Serial"}, 4);
  grid->setTable(devices);
  EXPECT_EQ(grid->GetNumberCols(), 3);
  EXPECT_EQ(grid->GetNumberRows(), 4);
  EXPECT_EQ(grid->GetColSize(0), 180);
  EXPECT_FALSE(grid->IsColShown(2));
  EXPECT_EQ(grid->GetCellValue(1, 1), "r1 Model");

  grid->setHiddenColumns({1});  // too late for this control
  grid->setTable(std::make_shared<DeviceTable>(std::vector<std::string>{"Other"}, 7));
  EXPECT_EQ(grid->GetNumberCols(), 3);
  EXPECT_EQ(grid->GetColLabelValue(0), "Device");
  EXPECT_TRUE(grid->IsColShown(1));
  EXPECT_EQ(grid->GetNumberRows(), 7);
  grid->setTable(nullptr);
  EXPECT_EQ(grid->GetNumberRows(), 0);
}

TEST_F(DeviceGridCtrlMFCTest, RowsAreSelectedAndFocusedByKey) {
  auto* grid = makeGrid();
  auto devices = std::make_shared<DeviceTable>(std::vector<std::string>{"Device"}, 5);
  grid->setTable(devices);
  int changes = 0;
  frame->Bind(EVT_GRID_LIST_ITEM_CHANGED, [&](wxCommandEvent&) { ++changes; });

  grid->selectRowByKey("dev3");
  EXPECT_EQ(grid->selectedRow(), 3);
  EXPECT_EQ(devices->calls(), (std::vector<std::string>{"tag 3", "meta 3 0 md 3"}));
  EXPECT_EQ(changes, 1);
  grid->selectRowByKey("dev3");  // already selected: the table is not told again
  EXPECT_EQ(devices->calls().size(), 2u);
  EXPECT_EQ(changes, 1);
  grid->selectRowByKey("nobody");
  EXPECT_EQ(grid->selectedRow(), 3);

  grid->focusRowByKey("dev1");
  EXPECT_EQ(grid->GetGridCursorRow(), 1);
  EXPECT_EQ(grid->selectedRow(), 3) << "focus leaves the selection";

  std::thread worker([&] { grid->postClearSelection(); });
  worker.join();
  EXPECT_EQ(grid->selectedRow(), 3) << "posted, not run on the worker";
  ASSERT_TRUE(runUntil([&] { return grid->selectedRow() == -1; }));
}

// The device list is rebuilt under a marked row: a right-click on it makes the device it shows
// now the chosen one before its menu opens.
TEST_F(DeviceGridCtrlMFCTest, ARightClickedRowIsChosenEvenWhenMarkedAlready) {
  auto* grid = makeGrid();
  grid->setTable(std::make_shared<DeviceTable>(std::vector<std::string>{"Device"}, 3));
  grid->selectRowByKey("dev1");
  auto rebuilt = std::make_shared<DeviceTable>(std::vector<std::string>{"Device"}, 3);
  grid->setTable(rebuilt);
  ASSERT_EQ(grid->selectedRow(), 1);
  rightClick(grid, 1);
  EXPECT_EQ(rebuilt->calls(), (std::vector<std::string>{"tag 1", "meta 1 0 md 1"}));
}

// Keys as in a list: the row keys move the selection with the focus and the table hears of each
// row chosen, the column keys and Enter leave the selection, and the keyboard's menu is the
// selected row's, under it.
TEST_F(DeviceGridCtrlMFCTest, KeysMoveTheSelectionAsInAList) {
  auto* grid = makeGrid();
  auto devices = std::make_shared<DeviceTable>(std::vector<std::string>{"Device", "Model"}, 40);
  grid->setTable(devices);
  Provider provider;
  provider.entries = {ContextMenu(10024, "Reboot Device")};
  provider.enabled = {10024};
  grid->setMenuProvider(&provider);
  runPendingEvents();
  clickAt(grid->GetGridWindow(), cellCentre(grid, 2));
  ASSERT_TRUE(runUntil([&] { return grid->selectedRow() == 2; }));
  const auto told = [&] {
    std::vector<int> rows;
    for (const std::string& call : devices->calls()) {
      if (call.rfind("tag ", 0) == 0) rows.push_back(std::stoi(call.substr(4)));
    }
    return rows;
  };
  const int page = grid->rowsPerPage() - 1;
  ASSERT_GT(page, 2);
  ASSERT_LT(3 + 2 * page, 39) << "the list is longer than the pages below";

  struct Step {
    const char* name;
    int key;
    int modifiers;
    int row;  // selected and focused after the key
  };
  const Step steps[] = {
      {"Down", WXK_DOWN, wxMOD_NONE, 3},
      {"Down", WXK_DOWN, wxMOD_NONE, 4},
      {"Up", WXK_UP, wxMOD_NONE, 3},
      {"Page Down", WXK_PAGEDOWN, wxMOD_NONE, 3 + page},
      {"Page Down", WXK_PAGEDOWN, wxMOD_NONE, 3 + 2 * page},
      {"Page Up", WXK_PAGEUP, wxMOD_NONE, 3 + page},
      {"End", WXK_END, wxMOD_NONE, 39},
      {"Down at the end", WXK_DOWN, wxMOD_NONE, 39},
      {"Page Down at the end", WXK_PAGEDOWN, wxMOD_NONE, 39},
      {"Home", WXK_HOME, wxMOD_NONE, 0},
      {"Up at the top", WXK_UP, wxMOD_NONE, 0},
      {"Page Up at the top", WXK_PAGEUP, wxMOD_NONE, 0},
      {"Shift+Down", WXK_DOWN, wxMOD_SHIFT, 1},
      {"Right", WXK_RIGHT, wxMOD_NONE, 1},
      {"Left", WXK_LEFT, wxMOD_NONE, 1},
      {"Enter", WXK_RETURN, wxMOD_NONE, 1},
  };
  std::vector<int> expectedTold = {2};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = grid->selectedRow();
    pressKey(step.key, step.modifiers);
    ASSERT_TRUE(runUntil([&] { return grid->selectedRow() == step.row; }))
        << "selected: " << grid->selectedRow();
    EXPECT_EQ(grid->GetGridCursorRow(), step.row);
    const wxArrayInt highlighted = grid->GetSelectedRows();
    EXPECT_TRUE(highlighted.size() == 1 && highlighted[0] == step.row) << "the row is highlighted";
    const auto [first, last] = rowsInSight(grid);
    EXPECT_TRUE(first <= step.row && step.row <= last) << first << ".." << last;
    if (step.row != before) expectedTold.push_back(step.row);
    EXPECT_EQ(told(), expectedTold) << "the table hears of each row chosen, once";
  }
  EXPECT_EQ(grid->GetGridCursorCol(), 0) << "Right, then Left";

  for (const int key : {WXK_MENU, WXK_F10}) {
    SCOPED_TRACE(key);
    pressKey(key, key == WXK_F10 ? wxMOD_SHIFT : wxMOD_NONE);
    ASSERT_TRUE(runUntil([&] { return !menus.empty(); }));
    EXPECT_EQ(menus.back(), "Reboot Device");
    EXPECT_EQ(menuPoints.back().y, rowBottom(grid, 1).y) << "under the selected row";
    menus.clear();
  }
  EXPECT_EQ(grid->selectedRow(), 1);

  // Tab and Shift+Tab leave the list for the next control, as from any list.
  auto* next = new wxTextCtrl(frame.get(), wxID_ANY, "", wxPoint(0, 310), wxSize(100, 30));
  ASSERT_TRUE(runUntil([&] { return next->IsShownOnScreen(); }));
  for (const int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
    SCOPED_TRACE(modifiers);
    // Each click in another cell of the row: a second press near the first, within the toolkit's
    // double-click time, would be a double click.
    const int column = modifiers == wxMOD_NONE ? 0 : 1;
    clickAt(grid->GetGridWindow(), cellCentre(grid, 1, column));
    ASSERT_TRUE(runUntil([&] { return grid->HasFocus(); }));
    pressKey(WXK_TAB, modifiers);
    EXPECT_TRUE(runUntil([&] { return next->HasFocus(); }));
    EXPECT_EQ(grid->selectedRow(), 1);
    EXPECT_EQ(grid->GetGridCursorCol(), column) << "not moved along the row";
  }
}

// Ctrl+Tab and Ctrl+Shift+Tab belong to the frame (its documents): the list hands them on to its
// parent untouched, and neither moves along the row, nor leaves the list as Tab does, nor changes
// the selection.
TEST_F(DeviceGridCtrlMFCTest, CtrlTabGoesOnToTheParentsUntouched) {
  auto* grid = makeGrid();
  auto devices = std::make_shared<DeviceTable>(std::vector<std::string>{"Device", "Model"}, 5);
  grid->setTable(devices);
  auto* next = new wxTextCtrl(frame.get(), wxID_ANY, "", wxPoint(0, 310), wxSize(100, 30));
  ASSERT_TRUE(runUntil([&] { return next->IsShownOnScreen(); }));
  std::vector<std::string> heard;
  frame.get()->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& key) {
    if (key.GetKeyCode() == WXK_TAB) {
      heard.push_back(std::string(key.ControlDown() ? "Ctrl+" : "") +
                      (key.ShiftDown() ? "Shift+" : "") + "Tab");
    }
    key.Skip();
  });
  clickAt(grid->GetGridWindow(), cellCentre(grid, 1));
  ASSERT_TRUE(runUntil([&] { return grid->HasFocus() && grid->selectedRow() == 1; }));
  const size_t told = devices->calls().size();
  for (const int modifiers : {int{wxMOD_CONTROL}, wxMOD_CONTROL | wxMOD_SHIFT}) {
    pressKey(WXK_TAB, modifiers);
    runPendingEvents();
  }
  EXPECT_TRUE(runUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"Ctrl+Tab", "Ctrl+Shift+Tab"}));
  EXPECT_TRUE(grid->HasFocus());
  EXPECT_EQ(grid->GetGridCursorCol(), 0) << "moved along the row";
  EXPECT_EQ(grid->selectedRow(), 1);
  EXPECT_EQ(devices->calls().size(), told) << "the table heard of a choice";
}

// The keyboard's menu (Shift+F10, the Menu key) with no row selected is the cursor row's, that row
// chosen first, as a right-click chooses the row it meets; with no row at all there is none.
TEST_F(DeviceGridCtrlMFCTest, TheKeyboardsMenuWithNoRowSelectedChoosesTheCursorRowFirst) {
  auto* grid = makeGrid();
  auto devices = std::make_shared<DeviceTable>(std::vector<std::string>{"Device", "Model"}, 5);
  grid->setTable(devices);
  Provider provider;
  provider.entries = {ContextMenu(10024, "Reboot Device")};
  provider.enabled = {10024};
  grid->setMenuProvider(&provider);
  clickAt(grid->GetGridWindow(), cellCentre(grid, 3));
  ASSERT_TRUE(runUntil([&] { return grid->HasFocus() && grid->selectedRow() == 3; }));
  for (const int key : {WXK_F10, WXK_MENU}) {
    SCOPED_TRACE(key);
    // The table's choice stays row 3 while the list shows none, its cursor on row 1.
    grid->clearRowSelection();
    grid->focusRowByKey("dev1");
    ASSERT_TRUE(runUntil([&] { return grid->selectedRow() < 0 && grid->GetGridCursorRow() == 1; }));
    devices->clearCalls();
    menus.clear();
    pressKey(key, key == WXK_F10 ? wxMOD_SHIFT : wxMOD_NONE);
    ASSERT_TRUE(runUntil([&] { return !menus.empty(); }));
    EXPECT_EQ(devices->calls(), (std::vector<std::string>{"tag 1", "meta 1 0 md 1"}))
        << "row 1 is chosen before its menu";
    EXPECT_EQ(grid->selectedRow(), 1);
    EXPECT_EQ(menus.back(), "Reboot Device");
    EXPECT_EQ(menuPoints.back().y, rowBottom(grid, 1).y) << "under the row";
  }

  grid->setTable(std::make_shared<DeviceTable>(std::vector<std::string>{"Device", "Model"}, 0));
  grid->GetGridWindow()->SetFocus();
  ASSERT_TRUE(runUntil([&] { return grid->HasFocus(); }));
  menus.clear();
  pressKey(WXK_F10, wxMOD_SHIFT);
  pressKey(WXK_MENU);
  runPendingEvents();
  EXPECT_TRUE(menus.empty()) << "a menu with no row: " << menus.front();
}

// The selected row keeps the selection's colours while another window has the focus, so a row
// painted again in parts (a dialog over it, a cell that changed) shows one colour throughout.
TEST_F(DeviceGridCtrlMFCTest, TheSelectedRowKeepsItsColoursWithoutTheFocus) {
  auto* grid = makeGrid();
  auto* other = new wxTextCtrl(frame.get(), wxID_ANY, "", wxPoint(0, 260), wxSize(100, 30));
  grid->setTable(std::make_shared<DeviceTable>(std::vector<std::string>{"Device", "Model"}, 5));
  clickAt(grid->GetGridWindow(), cellCentre(grid, 1));
  ASSERT_TRUE(runUntil([&] { return grid->selectedRow() == 1; }));
  other->SetFocus();
  ASSERT_TRUE(runUntil([&] { return !grid->HasFocus(); }));
  const wxRect cell = grid->CellToRect(1, 0);
  grid->GetGridWindow()->RefreshRect(
      wxRect(grid->CalcScrolledPosition(cell.GetPosition()), cell.GetSize()), false);
  const wxImage shot = captureWindow(grid->GetGridWindow());
  // The far end of the first cell, clear of its text.
  const wxPoint at = grid->CalcScrolledPosition(wxPoint(cell.GetRight() - 4, cell.y + 3));
  const wxColour pixel(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y),
                       shot.GetBlue(at.x, at.y));
  EXPECT_EQ(pixel.GetAsString(wxC2S_HTML_SYNTAX),
            grid->GetSelectionBackground().GetAsString(wxC2S_HTML_SYNTAX));
}

TEST_F(DeviceGridCtrlMFCTest, WithoutTableCommandsTheProviderMenuShowsWhatIsAvailable) {
  auto* grid = makeGrid();
  grid->setTable(std::make_shared<DeviceTable>(std::vector<std::string>{"Device"}, 2));
  rightClick(grid);
  EXPECT_TRUE(menus.empty()) << "no provider, no menu";

  Provider provider;
  provider.entries = {ContextMenu(10000, "Read Configuration"), ContextMenu(10005, "Firmware"),
                      ContextMenu(10020, "Send Configuration")};
  provider.entries[1].children = {ContextMenu(10007, "Main Application"),
                                  ContextMenu(10008, "Bootloader")};
  grid->setMenuProvider(&provider);
  rightClick(grid);
  EXPECT_TRUE(menus.empty()) << "nothing available, nothing shown";

  provider.enabled = {10000, 10005};
  int arrived = 0;
  frame->Bind(wxEVT_MENU, [&](wxCommandEvent& event) { arrived = event.GetId(); });
  choice = 10008;
  rightClick(grid);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], "Read Configuration|Firmware[Main Application|Bootloader]");
  ASSERT_TRUE(runUntil([&] { return arrived != 0; }));
  EXPECT_EQ(arrived, 10008) << "the chosen command reaches the frame";

  auto withCommands = std::make_shared<DeviceTable>(std::vector<std::string>{"Device"}, 2);
  withCommands->setContextMenu({{12000, "Export to File"}}, false);
  grid->setTable(withCommands);
  choice = 0;
  rightClick(grid);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[1], "Export to File") << "the table's own commands come first";
}

}  // namespace
}  // namespace WindowsLib
