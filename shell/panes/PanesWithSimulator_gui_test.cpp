// The panes in the main frame, wired by the docking layout to the controllers of a composition
// root over the simulated gateway and its nodes on a pseudo-terminal. Discovery and the timers run
// on the fixture's clocks; the windows get their posted work by running events.
#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/docview.h>
#include <wx/generic/stattextg.h>

#include <algorithm>
#include <future>

#include "controllers/DeviceDataController.h"
#include "controllers/DevicePropertiesController.h"
#include "controllers/testing/ControllerFixture.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridPaneMFC.h"
#include "controls/ModalPrompts.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "controls/testing/GuiTest.h"
#include "datamodel/DeviceMap.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "datamodel/MessageContainer.h"
#include "foundation/FileAppSettings.h"
#include "foundation/HexDisplayFlag.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/frame/CMainFrame.h"
#include "shell/frame/DockingManager.h"
#include "shell/frame/RibbonIds.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace panes_with_simulator_gui_test {

using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;
using Strings = std::vector<std::string>;
using WindowsLib::CMFCPropertyGridEditableProperty;

class PanesWithSimulator : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    ui = std::make_unique<UIManager>();
    ui->initControllers(routeHandler);
    ui->loadSettings();  // the data panes come with the settings
  }
  void TearDown() override {
    closeFrame();
    ui.reset();
    ControllerFixture::TearDown();
  }
  void openFrame() {
    MainFrameOptions options;
    options.adaptersFromSystem = false;
    frame = new CMainFrame(&documents, ui.get(), routeHandler, options);
    frame->SetSize(1280, 900);
    frame->Show();
    ASSERT_TRUE(runUntil([&] { return frame->IsShownOnScreen(); }));
    runPendingEvents();
  }
  void closeFrame() {
    if (!frame) return;
    frame->Destroy();
    runPendingEvents();
    frame = nullptr;
  }
  DockingManager& docking() { return *frame->getDockingManager(); }
  DeviceListPane& list() { return *docking().deviceListPane(); }
  // The keys of the rows the device list shows, after one rebuild reached the pane.
  Strings shownKeys() {
    listKeys();
    runPendingEvents();
    Strings keys;
    auto table = list().deviceGrid()->currentTable();
    for (uint64_t row = 0; row < list().deviceGrid()->itemCount(); ++row) {
      keys.push_back(table->getCellMetaData(row, 0));
    }
    return keys;
  }
  int rowOf(const std::string& key) {
    const Strings keys = shownKeys();
    const auto at = std::find(keys.begin(), keys.end(), key);
    return at == keys.end() ? -1 : static_cast<int>(at - keys.begin());
  }
  bool tickUntilShown(const std::string& key, bool shown = true) {
    return tickUntil([&] { return (rowOf(key) >= 0) == shown; });
  }
  // Listed, and known to the runtime manager, which the properties controller asks.
  bool tickUntilKnown(uint64_t name, const std::string& key) {
    return tickUntil([&] {
      const char* kind = key.ends_with("Local") ? "Local" : "N2K";
      return rowOf(key) >= 0 && runtimeManager->findDevice(name, kind) != nullptr;
    });
  }
  // The device list's page in front, so clicks reach its windows.
  void showDeviceList() {
    docking().notebook()->SetSelection(
        static_cast<size_t>(docking().notebook()->GetPageIndex(&list())));
    runPendingEvents();
  }
  Strings groupCaptions() {
    Strings captions;
    wxPGProperty* root = list().propertyGrid()->GetRoot();
    for (unsigned i = 0; i < root->GetChildCount(); ++i) {
      captions.push_back(root->Item(i)->GetLabel().utf8_string());
    }
    return captions;
  }

  Pelorvane::Testing::TempHome home;
  wxDocManager documents;
  std::unique_ptr<UIManager> ui;
  CMainFrame* frame = nullptr;
};

const std::string kGatewayKey = Testing::key(Testing::kGatewayName, "Local");
const std::string kMakerKey = Testing::key(Testing::kMakerNode, "N2K");
const std::string kOtherKey = Testing::key(Testing::kOtherNode, "N2K");

TEST_F(PanesWithSimulator, TheFirstStartShowsOneGroupAndResetKeepsOneObserverEach) {
  openFrame();
  EXPECT_EQ(list().deviceGrid()->itemCount(), 0u) << "no device, no rows";
  wxAuiNotebook* book = docking().notebook();
  ASSERT_EQ(book->GetPageCount(), 3u);
  EXPECT_EQ(book->GetPageText(0), "Device List");
  EXPECT_EQ(book->GetPageText(1), "Output");
  EXPECT_EQ(book->GetPageText(2), "Data View");
  EXPECT_EQ(book->GetSelection(), 2);
  Pelorvane::Testing::saveScreenshot(frame, "panes_first_start");

  Quayset::Testing::MessageBoxRecorder boxes(kIdYes);
  for (int round = 0; round < 2; ++round) {
    frame->runCommand(kIdResetViews);
    runPendingEvents();
  }
  EXPECT_EQ(std::count_if(boxes.shown.begin(), boxes.shown.end(),
                          [](const MessageBoxRequest& box) { return box.caption == "Reset views"; }),
            2);
  EXPECT_EQ(mapController().getDeviceListObserver(), &list());
  EXPECT_EQ(routeHandler->devicePropertiesController()->getGridObserver(),
            list().propertiesObserver());
  EXPECT_EQ(routeHandler->getDeviceDataController()->getDataViewPane(),
            docking().dataViewPane()->listGridAdapter());
  EXPECT_EQ(book->GetPageCount(), 3u);
  // A rebuild reaches the one pane there is (a pane left registered would be used after free).
  openPort();
  EXPECT_TRUE(tickUntilShown(kGatewayKey));

  // Closing the device list hides its page and clears the device selection; Show Devices brings
  // it back in its place.
  ui->getDeviceRegistry().setSelectedDevice(device(Testing::kGatewayName));
  ASSERT_NE(ui->getDeviceRegistry().getSelectedDevice(), nullptr);
  wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, book->GetId());
  close.SetSelection(book->GetPageIndex(&list()));
  close.SetEventObject(book);
  book->GetEventHandler()->ProcessEvent(close);
  EXPECT_EQ(book->GetPageCount(), 2u);
  EXPECT_EQ(book->GetPageIndex(&list()), wxNOT_FOUND);
  EXPECT_EQ(ui->getDeviceRegistry().getSelectedDevice(), nullptr);
  frame->runCommand(kIdShowDevices);
  EXPECT_EQ(book->GetPageIndex(&list()), 0);

  // The layout of the last close comes back at the next start.
  book->SetSelection(1);
  docking().saveWorkspace();
  closeFrame();
  openFrame();
  EXPECT_EQ(docking().notebook()->GetSelection(), 1);
  EXPECT_NE(FileAppSettings().file().readText("Workspace", "Perspective").value_or("").find(
                DockingManager::kNotebookPane),
            std::string::npos);
}

TEST_F(PanesWithSimulator, ANodeThatLeavesShowsTheGoneLabelUntilItComesBack) {
  addNodes();
  openFrame();
  openPort();
  ASSERT_TRUE(tickUntilKnown(Testing::kMakerNode, kMakerKey));
  list().deviceGrid()->selectAndFocusRow(rowOf(kMakerKey));
  // The map takes the selection now and reports it with its next rebuild.
  ASSERT_TRUE(runUntil([&] {
    listKeys();
    return list().selectedDeviceKey() == kMakerKey;
  }));
  ASSERT_TRUE(runUntil([&] { return !groupCaptions().empty(); }));

  gateway.setNodeSilent(35, true);
  mapController().refreshNetwork();
  ASSERT_TRUE(tickUntilShown(kMakerKey, false));
  ASSERT_TRUE(runUntil([&] { return list().deviceGone(); }))
      << "listed " << ::testing::PrintToString(shownKeys()) << ", properties of "
      << list().selectedDeviceKey() << ", chosen in the map "
      << mapController().getDeviceMap()->getSelectedKey();
  EXPECT_TRUE(list().goneLabel()->IsShown());
  EXPECT_EQ(list().goneLabel()->GetLabel(), "(Device gone - last known values shown)");
  EXPECT_FALSE(list().propertyGrid()->IsEnabled());
  EXPECT_FALSE(groupCaptions().empty()) << "the last known values stay";

  gateway.setNodeSilent(35, false);
  ASSERT_TRUE(gateway.sendAddressClaims());
  ASSERT_TRUE(tickUntilShown(kMakerKey));
  list().deviceGrid()->selectAndFocusRow(rowOf(kMakerKey));
  ASSERT_TRUE(runUntil([&] { return !list().deviceGone(); }));
  EXPECT_FALSE(list().goneLabel()->IsShown());
  EXPECT_TRUE(list().propertyGrid()->IsEnabled());
}

TEST_F(PanesWithSimulator, TheRxAllBannerSwitchesTheGatewayToMode2) {
  gateway.setOperatingMode(1);
  addNodes();
  openFrame();
  openPort();
  ASSERT_TRUE(gateway.sendAddressClaims());
  ASSERT_TRUE(tickUntil([&] { return mapController().getRxAllHint(); }));
  ASSERT_TRUE(runUntil([&] { return list().banner()->IsShown(); }));
  showDeviceList();
  EXPECT_EQ(list().banner()->GetLabel(),
            "To enable all features, local Gateway must\nswitch to Rx-All mode <Click here>");

  const size_t before = gateway.requestCount(Simulator::GatewayDevice::kOperatingMode);
  Pelorvane::Testing::clickAt(list().banner(), wxPoint(30, 10));
  // The write of the known gateway runs on the discovery scheduler; the map hears of the new
  // mode later on the discovery thread, and only then is its hint due.
  ASSERT_TRUE(tickUntil([&] {
    return gateway.requestCount(Simulator::GatewayDevice::kOperatingMode) > before &&
           gateway.operatingMode() == 2 && !mapController().getRxAllHint();
  }));
  ASSERT_TRUE(runUntil([&] { return !list().banner()->IsShown(); }));

  // A pane made by Reset views while Rx-All is needed shows the banner too, although the signal
  // reports changes only.
  gateway.setOperatingMode(1);
  ASSERT_TRUE(tickUntil([&] { return mapController().getRxAllHint(); }));
  ASSERT_TRUE(runUntil([&] { return list().banner()->IsShown(); }));
  {
    Quayset::Testing::MessageBoxRecorder yes(kIdYes);
    frame->runCommand(kIdResetViews);
  }
  ASSERT_TRUE(runUntil([&] { return list().rxAllNeeded(); }));
  EXPECT_TRUE(list().banner()->IsShown());

  // The device-gone label takes the banner's place.
  list().setDeviceGone(true);
  EXPECT_FALSE(list().banner()->IsShown());
  EXPECT_TRUE(list().goneLabel()->IsShown());
}

TEST_F(PanesWithSimulator, PropertiesFollowTheSelectedDeviceAndThePgnListRefreshAsksAgain) {
  addNodes();
  openFrame();
  openPort();
  ASSERT_TRUE(tickUntilKnown(Testing::kGatewayName, kGatewayKey));
  list().deviceGrid()->selectAndFocusRow(rowOf(kGatewayKey));
  const Strings gatewayTables{"Name",      "NMEA Product Info", "NMEA Config Info", "Hardware Info",
                              "Baud Rate", "P-Code",            "Device Parameters"};
  ASSERT_TRUE(runUntil([&] { return groupCaptions() == gatewayTables; })) << groupCaptions().size();

  // A node with PGN lists: "Refresh" on its transmit list asks it again and rebuilds the grid.
  ASSERT_TRUE(tickUntilKnown(Testing::kMakerNode, kMakerKey));
  showDeviceList();
  list().deviceGrid()->selectAndFocusRow(rowOf(kMakerKey));
  ASSERT_TRUE(runUntil([&] {
    const Strings captions = groupCaptions();
    return std::find(captions.begin(), captions.end(), "Tx PGN List") != captions.end();
  }));
  // A numeric row written through the grid reaches the node: its device instance, commanded
  // over the bus.
  wxPGProperty* nameGroup = list().propertyGrid()->GetRoot()->Item(0);
  CMFCPropertyGridEditableProperty* instance = nullptr;
  for (unsigned i = 0; i < nameGroup->GetChildCount() && !instance; ++i) {
    auto* row = dynamic_cast<CMFCPropertyGridEditableProperty*>(nameGroup->Item(i));
    if (row && row->isNumeric() && !row->isStale()) instance = row;
  }
  ASSERT_NE(instance, nullptr);
  const size_t commands = gateway.groupFunctions().size();
  list().propertyGrid()->ChangePropertyValue(instance, wxVariant("5"));
  ASSERT_TRUE(gateway.waitForGroupFunctions(commands + 1, std::chrono::seconds(60)));
  const auto sent = gateway.groupFunctions().back();
  EXPECT_EQ(sent.destination, 35);
  ASSERT_GE(sent.data.size(), 4u);
  EXPECT_EQ(sent.data[1] | sent.data[2] << 8 | sent.data[3] << 16, 60928);
  runPendingEvents();

  // The node's baud rate, P-codes and new NAME are read on the scheduler, each bringing a new
  // grid: let them come before the rows are pointed at.
  for (int round = 0; round < 10; ++round) {
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    ASSERT_TRUE(serial().getScheduler()->enqueue([&] { done.set_value(); }));
    ran.wait();
    runPendingEvents();
  }
  const Strings captions = groupCaptions();
  wxPGProperty* txList = list().propertyGrid()->GetRoot()->Item(static_cast<unsigned>(
      std::find(captions.begin(), captions.end(), "Tx PGN List") - captions.begin()));
  ASSERT_GT(txList->GetChildCount(), 0u);
  int menus = 0;
  WindowsLib::PromptOverrides prompts;
  prompts.popupMenu = [&](wxWindow*, wxMenu& menu, const wxPoint&) {
    ++menus;
    EXPECT_EQ(menu.GetMenuItemCount(), 1u);
    EXPECT_EQ(menu.FindItemByPosition(0)->GetItemLabelText(), "Refresh");
    return menu.FindItemByPosition(0)->GetId();
  };
  WindowsLib::setPromptOverrides(prompts);
  const size_t asked = isoRequestsTo(126464, 35);
  wxPropertyGrid* grid = list().propertyGrid();
  grid->EnsureVisible(txList->Item(0));
  runPendingEvents();
  const wxRect rowRect = grid->GetPropertyRect(txList->Item(0), txList->Item(0));
  const wxPoint onRow = grid->CalcScrolledPosition(rowRect.GetPosition()) +
                        wxPoint(20, rowRect.height / 2);
  Pelorvane::Testing::moveMouseTo(grid, onRow);
  Pelorvane::Testing::clickAt(grid, onRow, wxMOUSE_BTN_RIGHT);
  WindowsLib::clearPromptOverrides();
  EXPECT_EQ(menus, 1);
  ASSERT_TRUE(tickUntil([&] { return isoRequestsTo(126464, 35) > asked; }));
  ASSERT_TRUE(runUntil([&] {
    const Strings now = groupCaptions();
    return std::find(now.begin(), now.end(), "Tx PGN List") != now.end();
  }));
}

TEST_F(PanesWithSimulator, TheDataViewListsStreamedKeysAndShowsTheSelectedMessage) {
  openFrame();
  openPort();
  auto data = routeHandler->getDeviceDataController();
  if (!data->isPumping()) data->start();
  DataViewPane& view = *docking().dataViewPane();
  WindowsLib::GridPaneMFC& half = *view.listHalf();

  const auto frameOf = [](uint32_t pgn, uint8_t source) {
    return Simulator::N2kFrame{2, pgn, 255, source, 0, {0x10, 0x20, source, 0xFF, 0x7F, 0xFF, 0x7F, 0xFD}};
  };
  ASSERT_TRUE(gateway.sendBusFrames({frameOf(127250, 35), frameOf(127250, 36), frameOf(130306, 35),
                                     frameOf(127250, 35)}));
  sync();
  ASSERT_TRUE(timers.endWaitsUntil(0, [&] { return data->getDataGrid()->getRowCount() == 3; }));
  ASSERT_TRUE(runUntil([&] { return half.list()->itemCount() == 3; }));
  EXPECT_FALSE(half.titleBox()->IsShown()) << "the message list has one table";

  // The user picks a message: its title lines fill the details' title box.
  WindowsLib::GridPaneMFC& details = *view.detailHalf();
  half.list()->selectAndFocusRow(0);
  ASSERT_TRUE(runUntil([&] { return details.titleBox()->IsShown(); }));
  EXPECT_EQ(details.titleBox()->GetSize().y, 135);
  wxTextAttr first;
  ASSERT_TRUE(details.titleBox()->GetStyle(0, first));
  EXPECT_EQ(first.GetTextColour(), wxColour(148, 0, 211));
  EXPECT_EQ(first.GetFont().GetPointSize(), 16);
  ASSERT_GT(details.list()->itemCount(), 0u);

  // Hex Values: the list repaints on its next tick (the details at once), in hexadecimal.
  auto listTexts = [&] {
    std::string all;
    auto table = half.list()->currentTable();
    for (uint64_t row = 0; row < table->getRowCount(); ++row) {
      all += table->getCellText(row, "PGN") + "|" + table->getCellText(row, "Src") + "|";
    }
    return all;
  };
  storeBoolFlag(hexDisplayFlag(), 0);
  EXPECT_EQ(listTexts().find("0x"), std::string::npos) << listTexts();
  const std::string title = details.titleBox()->GetValue().utf8_string();
  frame->runCommand(kIdHexValues);
  EXPECT_TRUE(loadBoolFlag(hexDisplayFlag()));
  EXPECT_TRUE(half.list()->refreshPending());
  EXPECT_NE(listTexts().find("0x"), std::string::npos) << listTexts();
  EXPECT_EQ(details.titleBox()->GetValue().utf8_string().empty(), title.empty())
      << "the title is written again";
  frame->runCommand(kIdHexValues);

  // The bar stops at a tenth of the width (of the height, the halves stacked) from either side.
  PaneSplitter& bar = view.splitter();
  ASSERT_TRUE(bar.press(bar.rect().GetPosition() + wxPoint(3, 3)));
  bar.moveTo(-40);
  EXPECT_DOUBLE_EQ(bar.ratio(), 0.1);
  bar.moveTo((bar.stacked() ? view.GetClientSize().y : view.GetClientSize().x) + 40);
  EXPECT_DOUBLE_EQ(bar.ratio(), 0.9);
  bar.release();
}

}  // namespace
}  // namespace Pelorvane::Quayset
