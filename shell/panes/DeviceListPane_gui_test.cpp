// The device list pane on its own, with grids made by the test: filters, the bar between the
// columns, and the property half built from cell metadata.
#include "shell/panes/DeviceListPane.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/generic/stattextg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

#include "controls/DeviceGridCtrlMFC.h"
#include "controls/ModalPrompts.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "controls/testing/GuiTest.h"
#include "datamodel/Grid.h"
#include "datamodel/testing/ScriptedGridTable.h"
#include "foundation/FileAppSettings.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::ScriptedGridTable;
using WindowsLib::CMFCPropertyGridEditableProperty;
using Filter = std::tuple<bool, bool, bool>;

int stored(const std::string& key, int fallback = -1) {
  return FileAppSettings().file().readInt(DeviceListPane::kSection, key, fallback);
}

// A property table as the device properties controller makes them: rows named, "Value" and an
// empty extra column, metadata in column 2.
class PropertyTable : public ScriptedGridTable {
 public:
  PropertyTable(std::string id, std::vector<std::string> rows, bool live = false,
                std::string deviceKey = {})
      : ScriptedGridTable({"Property", "Value", "None"}, rows.size(), false, "fields",
                          std::move(id)),
        rows_(std::move(rows)),
        live_(live),
        deviceKey_(std::move(deviceKey)) {}
  std::string getRowId(uint64_t row) const override {
    return row < rows_.size() ? rows_[row] : "ROW Error";
  }
  bool hasLiveValues() const override { return live_; }
  std::string getDeviceKey() const override { return deviceKey_; }

 private:
  std::vector<std::string> rows_;
  bool live_;
  std::string deviceKey_;
};

// A property table whose write runs the event loop, as the blocking write to a device does, and
// lets rows arrive meanwhile.
class WritingTable : public PropertyTable {
 public:
  using PropertyTable::PropertyTable;
  std::function<void()> duringWrite;
  void setCellMetaData(int row, int column, const std::string& text) override {
    PropertyTable::setCellMetaData(row, column, text);
    if (duringWrite) duringWrite();
  }
};

// A device list as the device map makes it: one device key a row, and the choice held by the
// table, with the key of a chosen device that left and is awaited back.
class ChoosingTable : public ScriptedGridTable {
 public:
  ChoosingTable(std::vector<std::string> keys, std::string chosen, std::string awaited = {})
      : ScriptedGridTable({"Name"}, keys.size()),
        keys_(std::move(keys)),
        chosen_(std::move(chosen)),
        awaited_(std::move(awaited)) {
    for (uint64_t row = 0; row < keys_.size(); ++row) setMetaData(row, 0, keys_[row]);
  }
  uint64_t findRow(const std::string& key) const override {
    return static_cast<uint64_t>(std::find(keys_.begin(), keys_.end(), key) - keys_.begin());
  }
  std::optional<std::string> getChosenKey() const override { return chosen_; }
  std::string getAwaitedKey() const override { return awaited_; }

 private:
  std::vector<std::string> keys_;
  std::string chosen_;
  std::string awaited_;
};

class DeviceListPaneTest : public ::testing::Test {
 protected:
  DeviceListPane* make(const std::string& splitterName = "N2K_SplitterRatio") {
    auto* made = new DeviceListPane("Grid Test Devices", 341, splitterName);
    EXPECT_TRUE(made->createPane(frame.get()));
    made->SetSize(frame->GetClientSize());
    frame.show();
    runPendingEvents();
    return made;
  }
  std::vector<wxPGProperty*> groups(DeviceListPane& pane) {
    std::vector<wxPGProperty*> out;
    wxPGProperty* root = pane.propertyGrid()->GetRoot();
    for (unsigned i = 0; i < root->GetChildCount(); ++i) out.push_back(root->Item(i));
    return out;
  }

  // The properties of `device` delivered to the pane: a writable Device Instance showing
  // `instance`, and a product group.
  std::shared_ptr<WritingTable> deliverInstanceRow(DeviceListPane& pane, const std::string& device,
                                                   const std::string& instance) {
    auto name = std::make_shared<WritingTable>(
        "Name", std::vector<std::string>{"Device Instance"}, false, device);
    name->setCell(0, "Value", instance);
    name->setCell(0, "None", "");
    name->setMetaData(0, 2, R"({"write":true,"numeric":true,"min":0,"max":255})");
    auto rows = std::make_shared<Grid>("Empty");
    rows->addTable(name);
    rows->addTable(
        std::make_shared<PropertyTable>("NMEA Product Info", std::vector<std::string>{"Model"}));
    pane.propertiesObserver()->onGridChanged(rows);
    runPendingEvents();
    return name;
  }
  // The list of devices 1 and 2, with `key` chosen.
  void chooseInList(DeviceListPane& pane, const std::string& key) {
    auto list = std::make_shared<Grid>("devices");
    list->addTable(
        std::make_shared<ChoosingTable>(std::vector<std::string>{"1,N2K", "2,N2K"}, key));
    pane.onGridChanged(list);
    runPendingEvents();
  }

  Pelorvane::Testing::TempHome home;
  Pelorvane::Testing::TestFrame frame{wxSize(1000, 600)};
};

TEST_F(DeviceListPaneTest, AllFiltersOffReadAsOnAndTheLastCheckedBoxStaysChecked) {
  {
    FileAppSettings settings;
    for (const char* key : {"FilterShowN2K", "FilterShowLocal", "FilterShowIP"}) {
      settings.file().writeInt(DeviceListPane::kSection, key, 0);
    }
  }
  DeviceListPane* pane = make();
  std::vector<Filter> calls;
  pane->setFilterHandler(
      [&](bool n2k, bool local, bool ip) { calls.emplace_back(n2k, local, ip); });
  ASSERT_EQ(calls, (std::vector<Filter>{{true, true, true}}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pane->filterBox(i)->GetValue());

  auto click = [&](int box) {
    wxCheckBox* check = pane->filterBox(box);
    Pelorvane::Testing::clickAt(check, wxPoint(8, check->GetClientSize().y / 2));
    runPendingEvents();
  };
  click(0);
  click(1);
  EXPECT_EQ(calls,
            (std::vector<Filter>{{true, true, true}, {false, true, true}, {false, false, true}}));
  EXPECT_EQ(stored("FilterShowN2K"), 0);
  EXPECT_EQ(stored("FilterShowLocal"), 0);
  EXPECT_EQ(stored("FilterShowIP"), 1);

  // The last source cannot be switched off: the box comes back, nothing is stored or called.
  FileAppSettings().file().writeInt(DeviceListPane::kSection, "FilterShowIP", 7);
  click(2);
  EXPECT_TRUE(pane->filterBox(2)->GetValue());
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(stored("FilterShowIP"), 7);
}

TEST_F(DeviceListPaneTest, TheBarIsKeptInThousandthsWithinItsBounds) {
  const std::pair<int, double> cases[] = {{50, 0.1}, {990, 0.95}, {700, 0.7}, {-5, 0.1}};
  for (const auto& [thousandths, ratio] : cases) {
    FileAppSettings().file().writeInt(DeviceListPane::kSection, "N2K_SplitterRatio", thousandths);
    DeviceListPane* pane = make();
    EXPECT_DOUBLE_EQ(pane->splitter().ratio(), ratio) << thousandths;
    pane->Destroy();
  }

  DeviceListPane* pane = make();
  PaneSplitter& bar = pane->splitter();
  const int width = pane->GetClientSize().x;
  ASSERT_TRUE(bar.press(bar.rect().GetPosition() + wxPoint(3, 10)));
  bar.moveTo(width * 2 / 3);
  bar.release();
  EXPECT_EQ(stored("N2K_SplitterRatio"),
            static_cast<int>(static_cast<double>(width * 2 / 3) / width * 1000.0));
  EXPECT_GE(stored("N2K_SplitterRatio"), 666);
  EXPECT_LE(stored("N2K_SplitterRatio"), 667);
  // The device grid and the property grid follow the bar.
  const PaneColumns columns = splitColumns(width, bar.ratio());
  EXPECT_EQ(pane->propertyGrid()->GetPosition().x, columns.rightX);
  ASSERT_TRUE(bar.press(bar.rect().GetPosition() + wxPoint(3, 10)));
  bar.moveTo(width + 50);
  bar.release();
  EXPECT_DOUBLE_EQ(bar.ratio(), 0.95);
  bar.moveTo(0);
  EXPECT_DOUBLE_EQ(bar.ratio(), 0.1);
  pane->Destroy();

  // Without a value name nothing is read or written.
  FileAppSettings().file().writeInt(DeviceListPane::kSection, "N2K_SplitterRatio", 300);
  DeviceListPane* unnamed = make("");
  EXPECT_DOUBLE_EQ(unnamed->splitter().ratio(), 0.6);
  unnamed->Destroy();
  EXPECT_EQ(stored("N2K_SplitterRatio"), 300);
}

// Too narrow for the list's main columns beside the properties, the properties go under the
// list, both as wide as the pane; the bar then divides the height at the same share.
TEST_F(DeviceListPaneTest, ANarrowPaneStacksThePropertiesUnderTheListAndTheBarDividesTheHeight) {
  DeviceListPane* pane = make();
  EXPECT_FALSE(pane->splitter().stacked())
      << pane->GetClientSize().x << " against " << pane->sideBySideWidth();
  const int narrow = pane->sideBySideWidth() - 1;
  pane->SetSize(narrow, 600);
  runPendingEvents();
  PaneSplitter& bar = pane->splitter();
  ASSERT_TRUE(bar.stacked());
  const wxRect devices = pane->deviceGrid()->GetRect();
  const wxRect properties = pane->propertyGrid()->GetRect();
  EXPECT_EQ(devices.width, narrow);
  EXPECT_EQ(properties.width, narrow);
  EXPECT_EQ(properties.y, bar.rect().GetBottom() + 1);
  EXPECT_EQ(devices.GetBottom() + 1, bar.rect().y);
  const int height = 600 - DeviceListPane::kFilterBarHeight;
  EXPECT_EQ(devices.height, splitRows(height, 0.6).topHeight);

  ASSERT_TRUE(bar.press(bar.rect().GetPosition() + wxPoint(10, 3)));
  bar.moveTo(DeviceListPane::kFilterBarHeight + height / 4);
  bar.release();
  EXPECT_EQ(stored("N2K_SplitterRatio"), 250);
  EXPECT_EQ(pane->deviceGrid()->GetSize().y, splitRows(height, 0.25).topHeight);

  // Short, the list keeps its header and rows before the properties get their share; the pane's
  // least height then counts the properties' first rows under the bar.
  const int listHeight = pane->deviceGrid()->heightForRows(3);
  pane->setLeastListHeight(listHeight);
  const int shortHeight = DeviceListPane::kFilterBarHeight + listHeight +
                          2 * PaneSplitter::kHalfWidth + pane->propertyGrid()->leastHeight();
  pane->SetSize(narrow, shortHeight);
  runPendingEvents();
  ASSERT_TRUE(bar.stacked());
  EXPECT_EQ(pane->deviceGrid()->GetSize().y, listHeight);
  EXPECT_EQ(pane->propertyGrid()->GetRect().GetBottom() + 1, shortHeight);
  EXPECT_GE(pane->leastHeightAtWidth(narrow), DeviceListPane::kFilterBarHeight + listHeight +
                                                  2 * pane->propertyGrid()->GetRowHeight());
  EXPECT_EQ(pane->leastHeightAtWidth(pane->sideBySideWidth()),
            DeviceListPane::kFilterBarHeight + listHeight);

  pane->SetSize(pane->sideBySideWidth(), 600);
  runPendingEvents();
  EXPECT_FALSE(bar.stacked());
  EXPECT_EQ(pane->propertyGrid()->GetPosition().y, DeviceListPane::kFilterBarHeight);
  pane->Destroy();
}

TEST_F(DeviceListPaneTest, PropertyRowsFollowTheirMetadataAndLiveValuesRefreshInPlace) {
  DeviceListPane* pane = make();
  auto name = std::make_shared<PropertyTable>("Name", std::vector<std::string>{"Address"});
  name->setCell(0, "Value", "10");
  name->setMetaData(0, 2, "");
  auto product = std::make_shared<PropertyTable>("NMEA Product Info",
                                                 std::vector<std::string>{"Model", "Code"});
  product->setCell(1, "Value", "1234");
  auto config = std::make_shared<PropertyTable>(
      "Hardware Info", std::vector<std::string>{"Mode", "Limit", "Old", "Broken"});
  config->setMetaData(0, 2, R"({"write":true,"valid_values":["Normal",7,"Rx all"]})");
  config->setMetaData(1, 2, R"({"numeric":true,"min":0,"max":255,"desc":"the limit"})");
  config->setMetaData(2, 2, R"({"write":true,"stale":true})");
  config->setMetaData(3, 2, "not json");
  auto live = std::make_shared<PropertyTable>("Device Parameters",
                                              std::vector<std::string>{"Engine 0"}, true);
  live->setCell(0, "Value", "1:00:00");
  // Like the device parameters, the live table answers its metadata for any column.
  for (uint64_t column : {0, 2}) live->setMetaData(0, column, R"({"numeric":false})");
  auto grid = std::make_shared<Grid>("properties");
  for (auto table :
       {std::static_pointer_cast<IGridTable>(name), std::static_pointer_cast<IGridTable>(product),
        std::static_pointer_cast<IGridTable>(config), std::static_pointer_cast<IGridTable>(live)}) {
    grid->addTable(table);
  }
  pane->propertiesObserver()->onGridChanged(grid);
  runPendingEvents();

  const auto shown = groups(*pane);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[2]->GetLabel(), "Hardware Info");
  auto row = [&](int group, unsigned index) { return shown[group]->Item(index); };
  EXPECT_EQ(dynamic_cast<CMFCPropertyGridEditableProperty*>(row(0, 0)), nullptr) << "no metadata";
  auto* choice = dynamic_cast<CMFCPropertyGridEditableProperty*>(row(2, 0));
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->GetChoices().GetCount(), 2u) << "only the texts are choices";
  auto* numeric = dynamic_cast<CMFCPropertyGridEditableProperty*>(row(2, 1));
  ASSERT_NE(numeric, nullptr);
  EXPECT_TRUE(numeric->isNumeric());
  EXPECT_EQ(numeric->GetHelpString(), "the limit");
  auto* stale = dynamic_cast<CMFCPropertyGridEditableProperty*>(row(2, 2));
  ASSERT_NE(stale, nullptr);
  EXPECT_TRUE(stale->isStale());
  pane->propertyGrid()->SelectProperty(stale, true);
  runPendingEvents();
  EXPECT_EQ(pane->propertyGrid()->GetEditorControl(), nullptr) << "a stale value opens no editor";
  EXPECT_FALSE(pane->isEditingProperty());
  auto* broken = dynamic_cast<CMFCPropertyGridEditableProperty*>(row(2, 3));
  ASSERT_NE(broken, nullptr) << "metadata that is not JSON still makes an editable row";
  EXPECT_FALSE(broken->isNumeric());

  // An open editor elsewhere stays open while the live values are written in place.
  pane->propertyGrid()->SelectProperty(numeric, true);
  runPendingEvents();
  ASSERT_TRUE(pane->isEditingProperty());
  live->setCell(0, "Value", "2:30:00");
  for (uint64_t column : {0, 2}) live->setMetaData(0, column, R"({"stale":true})");
  pane->propertiesObserver()->onTableRefreshed();
  runPendingEvents();
  EXPECT_EQ(row(3, 0)->GetValueAsString(), "2:30:00");
  EXPECT_TRUE(dynamic_cast<CMFCPropertyGridEditableProperty*>(row(3, 0))->isStale());
  EXPECT_TRUE(pane->isEditingProperty());
  EXPECT_EQ(pane->propertyGrid()->GetSelection(), numeric);

  // Device-list updates wait while the editor is open, like a new properties grid.
  auto devices = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Name"}, 3);
  auto deviceMap = std::make_shared<Grid>("DeviceMap");
  deviceMap->addTable(devices);
  pane->onGridChanged(deviceMap);
  runPendingEvents();
  EXPECT_EQ(pane->deviceGrid()->itemCount(), 0u);
  auto empty = std::make_shared<Grid>("Empty");
  pane->propertiesObserver()->onGridChanged(empty);
  runPendingEvents();
  EXPECT_EQ(groups(*pane).size(), 4u);
  pane->propertyGrid()->UnfocusEditor();
  pane->propertyGrid()->ClearSelection();
  runPendingEvents();
  ASSERT_FALSE(pane->isEditingProperty());
  pane->rebuildProperties();
  EXPECT_TRUE(groups(*pane).empty());
  pane->onGridChanged(deviceMap);  // the next update after the editor closed applies
  runPendingEvents();
  EXPECT_EQ(pane->deviceGrid()->itemCount(), 3u);

  // A live table that gained a row is built again, at the end.
  pane->propertiesObserver()->onGridChanged(grid);
  runPendingEvents();
  live->setRowCount(2);
  pane->propertiesObserver()->onTableRefreshed();
  runPendingEvents();
  EXPECT_EQ(groups(*pane).back()->GetLabel(), "Device Parameters");
  EXPECT_EQ(groups(*pane).back()->GetChildCount(), 2u);

  // Without product information every row is plain.
  product->setCell(1, "Value", "Not Available");
  pane->propertiesObserver()->onGridChanged(grid);
  runPendingEvents();
  for (wxPGProperty* group : groups(*pane)) {
    for (unsigned i = 0; i < group->GetChildCount(); ++i) {
      EXPECT_EQ(dynamic_cast<CMFCPropertyGridEditableProperty*>(group->Item(i)), nullptr);
    }
  }
}

// New properties come while the keyboard is in a row's editor, which goes with the old rows, as
// after an instance typed and sent with Enter, whose node comes back under a new NAME: the
// keyboard stays in the properties, on the row of the same place, and the editor that row shows
// is no edit that holds the next properties back. With no rows left the keyboard goes back to the
// pane's windows before them.
TEST_F(DeviceListPaneTest, TheKeyboardStaysInThePropertiesAsTheirRowsAreMadeAgain) {
  DeviceListPane* pane = make();
  const auto properties = [](const std::string& address) {
    auto name = std::make_shared<PropertyTable>(
        "Name", std::vector<std::string>{"Address", "Device Instance"});
    name->setCell(0, "Value", address);
    name->setCell(1, "Value", "0");
    name->setMetaData(0, 2, "");
    name->setMetaData(1, 2, R"({"write":true,"numeric":true,"min":0,"max":255})");
    auto product =
        std::make_shared<PropertyTable>("NMEA Product Info", std::vector<std::string>{"Model"});
    auto grid = std::make_shared<Grid>("properties");
    grid->addTable(name);
    grid->addTable(product);
    return grid;
  };
  pane->propertiesObserver()->onGridChanged(properties("10"));
  runPendingEvents();
  WindowsLib::PropertyGridCtrlMFC* grid = pane->propertyGrid();
  // On the grid or on the editor of its row now, not on one that went with the old rows.
  const auto inProperties = [&] {
    const wxWindow* focus = wxWindow::FindFocus();
    return focus != nullptr && (focus == grid || focus == grid->GetEditorControl());
  };
  wxPGProperty* instance = groups(*pane)[0]->Item(1);
  grid->SelectProperty(instance, true);
  ASSERT_TRUE(Pelorvane::Testing::runUntil([&] {
    return grid->GetEditorControl() != nullptr && wxWindow::FindFocus() == grid->GetEditorControl();
  }));
  const wxString row = instance->GetName();
  grid->ChangePropertyValue(instance, wxVariant("5"));  // sent, as Enter sends it
  runPendingEvents();
  ASSERT_FALSE(pane->isEditingProperty());

  pane->propertiesObserver()->onGridChanged(properties("11"));
  runPendingEvents();
  EXPECT_TRUE(Pelorvane::Testing::runUntil(inProperties)) << "the keyboard went with the old rows";
  ASSERT_NE(grid->GetSelection(), nullptr);
  EXPECT_EQ(grid->GetSelection()->GetName(), row);
  EXPECT_FALSE(pane->isEditingProperty()) << "the row chosen again counts as an edit begun";
  pane->propertiesObserver()->onGridChanged(properties("12"));
  runPendingEvents();
  EXPECT_EQ(groups(*pane)[0]->Item(0)->GetValueAsString().substr(0, 2), "12")
      << "the next properties were held back";

  // The device goes a while between its old NAME and its new one: the properties are disabled,
  // the keyboard waits in the list and comes back with the device's new properties.
  const auto beforeProperties = [&] {
    wxWindow* focus = wxWindow::FindFocus();
    return focus != nullptr && pane->IsDescendant(focus) && focus != grid &&
           !grid->IsDescendant(focus);
  };
  grid->SetFocus();
  ASSERT_TRUE(Pelorvane::Testing::runUntil(inProperties));
  pane->setDeviceGone(true);
  EXPECT_TRUE(Pelorvane::Testing::runUntil(beforeProperties)) << "the keyboard went nowhere";
  pane->propertiesObserver()->onGridChanged(properties("13"));
  runPendingEvents();
  EXPECT_TRUE(Pelorvane::Testing::runUntil(inProperties)) << "the keyboard stayed in the list";
  ASSERT_NE(grid->GetSelection(), nullptr);
  EXPECT_EQ(grid->GetSelection()->GetName(), row);

  pane->propertiesObserver()->onGridChanged(std::make_shared<Grid>("Empty"));
  runPendingEvents();
  EXPECT_TRUE(Pelorvane::Testing::runUntil(beforeProperties))
      << "with no rows left the keyboard did not go back to the pane's windows before them";
}

// The same device's new properties wait while a value is typed and come once the edit has ended,
// however it ended, without another message; another device's end the typing at once and drop
// what was typed; and no value goes through properties that are not those of the device the list
// shows chosen.
TEST_F(DeviceListPaneTest, AnotherDevicesPropertiesEndTheTypingTheSameDevicesWaitForItsEnd) {
  DeviceListPane* pane = make();
  std::vector<std::string> refusals;
  pane->propertyGrid()->setRefusalHandler(
      [&](const std::string& property, const std::string& text, const std::string& reason) {
        refusals.push_back(property + " " + text + ": " + reason);
      });
  std::vector<std::shared_ptr<WritingTable>> tables;
  const auto properties = [&](const std::string& device, const std::string& instance) {
    tables.push_back(deliverInstanceRow(*pane, device, instance));
  };
  WindowsLib::PropertyGridCtrlMFC* grid = pane->propertyGrid();
  const auto shown = [&] {
    return groups(*pane).empty() ? std::string("none")
                                 : groups(*pane)[0]->Item(0)->GetValueAsString().utf8_string();
  };
  const auto type = [&](const std::string& text) {
    grid->SelectProperty(groups(*pane)[0]->Item(0), true);
    auto* box = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(Pelorvane::Testing::runUntil([&] { return wxWindow::FindFocus() == box; }));
    box->SelectAll();
    Pelorvane::Testing::typeText(text);
    ASSERT_TRUE(Pelorvane::Testing::runUntil([&] { return box->GetValue() == text; }));
    ASSERT_TRUE(pane->isEditingProperty());
  };
  auto* elsewhere = new wxCheckBox(frame.get(), wxID_ANY, "Elsewhere", wxPoint(0, 560));
  struct Ending {
    const char* name;
    std::function<void()> end;
  };
  // Of these only Tab commits what was typed: the keyboard taken to another window drops it.
  const Ending endings[] = {
      {"Escape", [] { Pelorvane::Testing::pressKey(WXK_ESCAPE); }},
      {"the keyboard elsewhere", [&] { elsewhere->SetFocus(); }},
      {"Enter on the value as it was", [] { Pelorvane::Testing::pressKey(WXK_RETURN); }},
      {"Tab", [] { Pelorvane::Testing::pressKey(WXK_TAB); }},
  };
  const auto choose = [&](const std::string& key) { chooseInList(*pane, key); };
  int instance = 0;
  choose("1,N2K");
  properties("1,N2K", "0");
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    const std::string before = shown();
    const bool unchanged = &ending == &endings[2];
    ASSERT_NO_FATAL_FAILURE(type(unchanged ? before : "7"));
    properties("1,N2K", std::to_string(++instance));
    EXPECT_EQ(shown(), before) << "the same device's rows came while a value was typed";
    ending.end();
    EXPECT_TRUE(Pelorvane::Testing::runUntil([&] { return shown() == std::to_string(instance); }))
        << "the held rows never came: " << shown();
    EXPECT_FALSE(pane->isEditingProperty());
  }
  // Only the value Tab committed was written, into the rows on show as it was typed.
  for (size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i]->calls(),
              i == 3 ? std::vector<std::string>{"meta 0 2 7"} : std::vector<std::string>{})
        << "table " << i;
    tables[i]->clearCalls();
  }

  // Another device chosen while a value is typed.
  ASSERT_NO_FATAL_FAILURE(type("9"));
  choose("2,N2K");
  properties("2,N2K", "4");
  EXPECT_EQ(shown(), "4") << "the rows of the device chosen before stayed";
  EXPECT_EQ(pane->shownPropertiesKey(), "2,N2K");
  EXPECT_FALSE(pane->isEditingProperty());
  elsewhere->SetFocus();
  runPendingEvents();
  for (const auto& table : tables) EXPECT_TRUE(table->calls().empty()) << "the typed 9 was written";

  // The device goes while a value is typed: the value cannot reach it, and is not sent as the
  // keyboard leaves the disabled properties.
  ASSERT_NO_FATAL_FAILURE(type("8"));
  pane->setDeviceGone(true);
  runPendingEvents();
  EXPECT_FALSE(pane->isEditingProperty());
  EXPECT_EQ(shown(), "4");
  elsewhere->SetFocus();
  runPendingEvents();
  for (const auto& table : tables) EXPECT_TRUE(table->calls().empty()) << "the typed 8 was written";
  pane->setDeviceGone(false);

  // The list shows device 1 chosen while device 2's rows are still on show: nothing is written
  // through them, the user is told, and the rows are made again.
  choose("1,N2K");
  grid->ChangePropertyValue(groups(*pane)[0]->Item(0), wxString("5"));
  runPendingEvents();
  EXPECT_TRUE(tables.back()->calls().empty()) << "written to a device not chosen";
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].substr(0, 17), "Device Instance 5");
  EXPECT_EQ(shown(), "4");
}

// Rows that arrive while a value is being taken (the write to the device running, or the "Value
// must be numeric." box up) leave the row taking it on show until it is done, whichever device
// they are of; then they show.
TEST_F(DeviceListPaneTest, RowsArrivingWhileAValueIsTakenWaitForItToBeDone) {
  DeviceListPane* pane = make();
  WindowsLib::PropertyGridCtrlMFC* grid = pane->propertyGrid();
  auto* elsewhere = new wxCheckBox(frame.get(), wxID_ANY, "Elsewhere", wxPoint(0, 560));
  std::shared_ptr<WritingTable> writing;
  const auto properties = [&](const std::string& device, const std::string& instance) {
    return deliverInstanceRow(*pane, device, instance);
  };
  const auto choose = [&](const std::string& key) { chooseInList(*pane, key); };
  const auto shown = [&] { return groups(*pane)[0]->Item(0)->GetValueAsString().utf8_string(); };
  std::vector<std::string> boxes;
  std::function<void()> duringBox;
  WindowsLib::PromptOverrides prompts;
  prompts.errorBox = [&](const std::string& text, const std::string&) {
    boxes.push_back(text);
    // The box takes the keyboard out of the editor while it stands.
    elsewhere->SetFocus();
    runPendingEvents();
    if (duringBox) duringBox();
  };
  WindowsLib::setPromptOverrides(prompts);

  struct Case {
    const char* name;
    bool box;        // the value typed is refused in a box, else it is written
    bool otherDevice;
  };
  const Case cases[] = {
      {"the same device's rows during the write", false, false},
      {"another device's rows during the write", false, true},
      {"the same device's rows under the box", true, false},
      {"another device's rows under the box", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    choose("1,N2K");
    writing = properties("1,N2K", "0");
    ASSERT_EQ(pane->shownPropertiesKey(), "1,N2K");
    wxPGProperty* taking = groups(*pane)[0]->Item(0);
    const std::string device = c.otherDevice ? "2,N2K" : "1,N2K";
    bool arrived = false;
    const auto arrive = [&] {
      if (c.otherDevice) choose(device);
      properties(device, "4");
      arrived = true;
      EXPECT_EQ(groups(*pane)[0]->Item(0), taking) << "the row taking the value was taken down";
      EXPECT_EQ(pane->shownPropertiesKey(), "1,N2K");
    };
    (c.box ? duringBox : writing->duringWrite) = arrive;
    grid->SetFocus();
    grid->SelectProperty(taking, true);
    auto* box = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(Pelorvane::Testing::runUntil([&] { return wxWindow::FindFocus() == box; }));
    box->SelectAll();
    Pelorvane::Testing::typeText(c.box ? "x" : "7");
    ASSERT_TRUE(Pelorvane::Testing::runUntil([&] { return box->GetValue() == (c.box ? "x" : "7"); }));
    Pelorvane::Testing::pressKey(WXK_RETURN);
    EXPECT_TRUE(Pelorvane::Testing::runUntil([&] { return arrived; }));
    EXPECT_TRUE(Pelorvane::Testing::runUntil(
        [&] { return pane->shownPropertiesKey() == device && shown() == "4"; }))
        << "the rows that came meanwhile never showed: " << pane->shownPropertiesKey() << " "
        << shown();
    EXPECT_EQ(boxes, c.box ? std::vector<std::string>{"Value must be numeric."}
                           : std::vector<std::string>{});
    EXPECT_EQ(writing->calls(), c.box ? std::vector<std::string>{}
                                      : std::vector<std::string>{"meta 0 2 7"});
    duringBox = nullptr;
    writing->duringWrite = nullptr;
  }
  WindowsLib::clearPromptOverrides();
}

// The guard on a write: properties of no known device, or of a device that left, take no value
// and say why.
TEST_F(DeviceListPaneTest, AWriteThroughPropertiesOfNoDeviceOrAGoneOneIsRefusedInWords) {
  DeviceListPane* pane = make();
  std::vector<std::string> refusals;
  pane->propertyGrid()->setRefusalHandler(
      [&](const std::string&, const std::string&, const std::string& reason) {
        refusals.push_back(reason);
      });
  struct Case {
    const char* name;
    std::string device;  // the key the properties carry
    bool gone;
    const char* why;
  };
  const Case cases[] = {
      {"no device key", "", false, "The properties on show are of no known device"},
      {"the device gone", "1,N2K", true, "The device is no longer on the network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refusals.clear();
    chooseInList(*pane, "1,N2K");
    const auto name = deliverInstanceRow(*pane, c.device, "0");
    pane->setDeviceGone(c.gone);
    pane->propertyGrid()->ChangePropertyValue(groups(*pane)[0]->Item(0), wxString("5"));
    runPendingEvents();
    EXPECT_TRUE(name->calls().empty()) << "written";
    EXPECT_EQ(refusals, std::vector<std::string>{c.why});
    pane->setDeviceGone(false);
  }
}

// Stacked in a short pane, the properties keep a height the toolkit can lay out with their scroll
// bar, or none, as the gone label or the Rx-All banner takes room from them: a sliver under the
// scroll bar's least length made the toolkit complain (which fails the test).
TEST_F(DeviceListPaneTest, ASqueezedPaneGivesThePropertiesTheirLeastHeightOrNone) {
  DeviceListPane* pane = make();
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("Property " + std::to_string(i));
  auto grid = std::make_shared<Grid>("Empty");
  grid->addTable(std::make_shared<PropertyTable>("Name", names));
  grid->addTable(
      std::make_shared<PropertyTable>("NMEA Product Info", std::vector<std::string>{"Model"}));
  pane->propertiesObserver()->onGridChanged(grid);
  runPendingEvents();
  WindowsLib::PropertyGridCtrlMFC* properties = pane->propertyGrid();
  const int least = properties->leastHeight();
  ASSERT_GT(least, 2 * properties->GetRowHeight() - 1);
  const auto laidOut = [&] {
    const int height = properties->GetSize().y;
    return height == 0 || height >= least;
  };
  // Narrow, so stacked; a few heights around the least, with the label, the banner and neither.
  for (int extra = -10; extra <= 40; extra += 5) {
    SCOPED_TRACE(extra);
    pane->SetSize(300, DeviceListPane::kFilterBarHeight + 2 * least + extra);
    runPendingEvents();
    EXPECT_TRUE(laidOut()) << properties->GetSize().y << " of " << least;
    pane->setDeviceGone(true);
    runPendingEvents();
    EXPECT_TRUE(laidOut()) << "the gone label: " << properties->GetSize().y << " of " << least;
    pane->setDeviceGone(false);
    pane->setRxAllNeeded(true);
    runPendingEvents();
    EXPECT_TRUE(laidOut()) << "the banner: " << properties->GetSize().y << " of " << least;
    pane->setRxAllNeeded(false);
    runPendingEvents();
  }
}

TEST_F(DeviceListPaneTest, GoneLabelAndRxAllBannerShareTheColumn) {
  DeviceListPane* pane = make();
  int clicks = 0;
  pane->setRxAllClickHandler([&] { ++clicks; });
  pane->postRxAllNeeded(true);
  runPendingEvents();
  EXPECT_TRUE(pane->banner()->IsShown());
  EXPECT_EQ(pane->banner()->GetSize().y, DeviceListPane::kBannerHeight);
  EXPECT_EQ(pane->propertyGrid()->GetPosition().y,
            DeviceListPane::kFilterBarHeight + DeviceListPane::kBannerHeight);
  Pelorvane::Testing::clickAt(pane->banner(), wxPoint(20, 10));
  EXPECT_EQ(clicks, 1);

  pane->setDeviceGone(true);
  EXPECT_TRUE(pane->goneLabel()->IsShown());
  EXPECT_FALSE(pane->banner()->IsShown()) << "the device-gone label wins";
  EXPECT_FALSE(pane->propertyGrid()->IsEnabled());
  // A new properties grid means the device is back.
  pane->propertiesObserver()->onGridChanged(std::make_shared<Grid>("Empty"));
  runPendingEvents();
  EXPECT_FALSE(pane->goneLabel()->IsShown());
  EXPECT_TRUE(pane->banner()->IsShown());
  EXPECT_TRUE(pane->propertyGrid()->IsEnabled());
}

// What the list holds decides the gone label, whatever order the list and the properties come in:
// a device that left and is awaited shows as gone, even under properties that were asked for
// before it left; a choice that was cleared shows nobody as gone.
TEST_F(DeviceListPaneTest, TheGoneLabelFollowsTheListNotTheOrderThePropertiesComeIn) {
  DeviceListPane* pane = make();
  const auto list = [&](std::vector<std::string> keys, std::string chosen, std::string awaited) {
    auto grid = std::make_shared<Grid>("devices");
    grid->addTable(
        std::make_shared<ChoosingTable>(std::move(keys), std::move(chosen), std::move(awaited)));
    pane->onGridChanged(grid);
    runPendingEvents();
  };
  const auto properties = [&] {
    auto grid = std::make_shared<Grid>("properties");
    grid->addTable(std::make_shared<PropertyTable>("Name", std::vector<std::string>{"Address"}));
    grid->addTable(
        std::make_shared<PropertyTable>("NMEA Product Info", std::vector<std::string>{"Model"}));
    pane->propertiesObserver()->onGridChanged(grid);
    runPendingEvents();
  };
  list({"10", "35"}, "35", "");
  properties();
  ASSERT_FALSE(pane->goneLabel()->IsShown());

  // Node 35 leaves; its properties, asked for while it was listed, come after.
  list({"10"}, "", "35");
  EXPECT_TRUE(pane->goneLabel()->IsShown());
  properties();
  EXPECT_TRUE(pane->goneLabel()->IsShown()) << "late properties marked a gone device present";
  EXPECT_FALSE(pane->propertyGrid()->IsEnabled());

  // Back in the list: chosen again, not gone.
  list({"10", "35"}, "35", "");
  EXPECT_FALSE(pane->goneLabel()->IsShown());
  EXPECT_TRUE(pane->propertyGrid()->IsEnabled());

  // It leaves again, and the choice is then cleared (another port, Offline): the empty list and
  // the empty properties show nobody as gone, whichever comes first.
  for (const bool listFirst : {true, false}) {
    SCOPED_TRACE(listFirst ? "the list first" : "the properties first");
    list({"10", "35"}, "35", "");
    list({"10"}, "", "35");
    ASSERT_TRUE(pane->goneLabel()->IsShown());
    const auto emptyProperties = [&] {
      pane->propertiesObserver()->onGridChanged(std::make_shared<Grid>("Empty"));
      runPendingEvents();
    };
    if (!listFirst) emptyProperties();
    list({}, "", "");
    EXPECT_FALSE(pane->goneLabel()->IsShown()) << "a cleared choice left a gone label";
    if (listFirst) emptyProperties();
    pane->onSelectionCleared();
    runPendingEvents();
    EXPECT_FALSE(pane->goneLabel()->IsShown());
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset
