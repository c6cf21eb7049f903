#include "controls/DeviceGridCtrlMFC.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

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
    prompts.popupMenu = [this](wxWindow*, wxMenu& menu, const wxPoint&) {
      menus.push_back(describe(menu));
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
  void rightClick(DeviceGridCtrlMFC* grid) {
    wxGridEvent click(grid->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, grid, 0, 0);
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

  TestFrame frame{wxSize(500, 300)};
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
