// The property grid of the selected device over the simulated gateway: which tables each kind of
// device gets, a table that cannot be made, the baud-rate write's announcement and refresh, and
// the order of grids when selections and refreshes meet.
#include "controllers/DevicePropertiesController.h"

#include <gtest/gtest.h>

#include <future>

#include "controllers/AppDataController.h"
#include "controllers/testing/ControllerFixture.h"
#include "controllers/testing/SignalRecorder.h"
#include "datamodel/BaudRate_R.h"
#include "datamodel/Grid.h"
#include "datamodel/IGridTable.h"
#include "datamodel/testing/RecordingGridObserver.h"
#include "discovery/testing/MapSource.h"
#include "foundation/DesktopErr.h"
#include "foundation/Signal.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {
namespace {

using Discovery::testing::kGatewayName;
using Discovery::testing::kMakerNode;
using Discovery::testing::kOtherNode;
using Strings = std::vector<std::string>;
using Testing::SignalRecorder;

// The tables' titles; the product-information adaptor carries its title as its id.
Strings tableNames(const std::shared_ptr<IGrid>& grid) {
  Strings names;
  for (uint64_t i = 0; i < grid->getTableCount(); ++i) {
    const auto table = grid->getTable(i);
    names.push_back(table->getName() == "fields" ? table->getId() : table->getName());
  }
  return names;
}

// A controller whose baud-rate table cannot be made.
class RaisingBaudRate : public DevicePropertiesController {
 public:
  using DevicePropertiesController::DevicePropertiesController;

 protected:
  std::shared_ptr<DIZozadAri::BaudRate_R> makeBaudRateTable(
      const std::shared_ptr<NMEADeviceInfo>&, std::weak_ptr<RuntimeManager>,
      Discovery::SerialDeviceDiscovery*) override {
    throw DesktopErr(-4497, "the baud rate cannot be shown");
  }
};

class DevicePropertiesTest : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    addNodes();
    openPort();
    // The local gateway's baud rate and P-codes are read on discovery's first tick.
    const auto local = device(kGatewayName);
    ASSERT_TRUE(local);
    ASSERT_EQ(local->getBaudRateState(), kItemValid);
    ASSERT_EQ(local->getPortPCodesState(), kItemValid);
  }
  std::shared_ptr<DevicePropertiesController> make() {
    auto controller =
        std::make_shared<DevicePropertiesController>(runtimeManager, routeHandler, &delays);
    controller->setGridObserver(&observer);
    return controller;
  }
  // Everything posted to the discovery scheduler before has run.
  void drainScheduler() {
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    ASSERT_TRUE(serial().getScheduler()->enqueue([&] { done.set_value(); }));
    ran.wait();
  }
  // Drains the scheduler until no more grids come (tables may ask the device once more from a
  // rebuilt grid); the number of grids then.
  size_t settle() {
    size_t before = 0;
    for (int i = 0; i < 10; ++i) {
      before = observer.grids().size();
      drainScheduler();
      if (observer.grids().size() == before) break;
    }
    return observer.grids().size();
  }
  std::shared_ptr<IGrid> lastGrid() {
    const auto grids = observer.grids();
    return grids.empty() ? nullptr : grids.back();
  }

  Pelorvane::Testing::SteppedWaitClock delays;
  Pelorvane::Testing::RecordingGridObserver observer;
};

TEST_F(DevicePropertiesTest, TablesFollowMakerKindAndWhatDiscoveryRead) {
  auto properties = make();
  const Strings common{"Name", "NMEA Product Info", "NMEA Config Info"};
  auto with = [&](Strings more) {
    Strings all = common;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // An IP record of the maker's, as multicast DNS would have found it.
  auto ipRecord = Discovery::testing::ipDevice(kGatewayName, "192.168.1.40");

  struct Case {
    const char* what;
    std::function<void()> select;
    Strings tables;
  };
  const Case cases[] = {
      {"the local gateway", [&] { properties->selectDevice(kGatewayName, "Local"); },
       with({"Hardware Info", "Baud Rate", "P-Code", "Device Parameters"})},
      {"another maker's node",
       [&] {
         ASSERT_TRUE(
             tickUntil([&] { return runtimeManager->findDevice(kOtherNode, "N2K") != nullptr; }));
         properties->selectDevice(kOtherNode, "N2K");
       },
       with({"Tx PGN List", "Rx PGN List"})},
      {"the maker's IP device",
       [&] { properties->updatePropertiesGrid(ipRecord, kGatewayName, "IPV4"); },
       with({"Hardware Info"})},
      {"a device discovery does not know", [&] { properties->selectDevice(12345, "N2K"); }, {}},
      {"nothing selected", [&] { properties->clearSelection(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    observer.reset();
    c.select();
    if (HasFatalFailure()) return;
    const auto grids = observer.grids();
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0]->getName(), "Empty");
    EXPECT_EQ(tableNames(grids[0]), c.tables);
  }
  observer.reset();
  properties->reselectDevice();
  EXPECT_TRUE(observer.grids().empty()) << "a cleared selection is not selected again";
  properties->refreshPropertiesGrid();
  EXPECT_EQ(observer.calls(), Strings{"refreshed"});
}

TEST_F(DevicePropertiesTest, ATableThatCannotBeMadeIsReportedAndTheOthersStillCome) {
  SignalRecorder<ErrorData> errors(routeHandler->getAppDataController()->errorSignal());
  auto properties = std::make_shared<RaisingBaudRate>(runtimeManager, routeHandler, &delays);
  properties->setGridObserver(&observer);
  properties->selectDevice(kGatewayName, "Local");
  ASSERT_NE(lastGrid(), nullptr);
  EXPECT_EQ(tableNames(lastGrid()), (Strings{"Name", "NMEA Product Info", "NMEA Config Info",
                                             "Hardware Info", "P-Code", "Device Parameters"}));
  EXPECT_EQ(errors.values(),
            (std::vector<ErrorData>{{"Desktop Error", "the baud rate cannot be shown", -4497}}));
}

// The local gateway's rate: a taken one is announced (the table shows it already, so no grid is
// built); a refused one is rolled back and the grid built once more.
TEST_F(DevicePropertiesTest, BaudRateWritesAreAnnouncedOrRolledBackWithOneRebuild) {
  auto properties = make();
  Signal<uint32_t> configBaudRate;  // stands for the configuration controller's signal
  SignalRecorder<uint32_t> announced(configBaudRate);
  properties->setBaudRateAnnouncer([&](uint32_t baud) { configBaudRate.emit(baud); });
  SignalRecorder<ErrorData> errors(routeHandler->getAppDataController()->errorSignal());

  properties->selectDevice(kGatewayName, "Local");
  ASSERT_EQ(observer.grids().size(), 1u);
  auto baudTable = [&] { return lastGrid()->getTable("Baud Rate"); };
  ASSERT_EQ(baudTable()->getName(), "Baud Rate");

  // Taken: handed on 500 ms after the gateway's answer, on the announcement clock; no rebuild.
  baudTable()->setCellMetaData(0, 1, "9600");
  const auto due = delays.waitsBegun(1);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0] - delays.now(), std::chrono::milliseconds(500));
  EXPECT_TRUE(announced.values().empty());
  delays.advance(std::chrono::milliseconds(500));
  ASSERT_TRUE(announced.waitFor(1));
  EXPECT_EQ(announced.values(), std::vector<uint32_t>{9600});
  EXPECT_EQ(observer.grids().size(), 1u);

  // Refused: the error reaches the user and the grid is built once more, with the old rate.
  gateway.refuseBaudRate(4800, -86);
  baudTable()->setCellMetaData(0, 1, "4800");
  drainScheduler();
  EXPECT_EQ(errors.values()[0].caption, "Baud Rate Error");
  EXPECT_EQ(errors.values()[0].code, -1);
  EXPECT_EQ(observer.grids().size(), 2u);
  EXPECT_EQ(lastGrid()->getTable("Baud Rate")->getCellText(0, "Value"), "9600");
  EXPECT_EQ(announced.values().size(), 1u);
}

// The device list's road: a row selected in the list builds the grid of the route handler's
// controller. A node's baud rate and P-codes, read on the scheduler, bring its grid back with them;
// a rate the node takes is shown at once and needs no new grid.
TEST_F(DevicePropertiesTest, TheDeviceListSelectsANodeWhoseGridFollowsItsBaudRate) {
  auto properties = routeHandler->devicePropertiesController();
  properties->setGridObserver(&observer);
  auto map = mapController().getDeviceMap();
  const std::string nodeKey = Testing::key(kMakerNode, "N2K");
  Strings keys;
  ASSERT_TRUE(tickUntil([&] {
    keys = listKeys();
    const auto node = runtimeManager->findDevice(kMakerNode, "N2K");
    return node && node->getBaudRateState() != kItemNotApplicable &&
           std::find(keys.begin(), keys.end(), nodeKey) != keys.end();
  }));
  const auto row = std::find(keys.begin(), keys.end(), nodeKey) - keys.begin();
  map->setCellMetaData(static_cast<int>(row), 0, nodeKey);
  EXPECT_EQ(properties->selectedName(), kMakerNode);
  // The rate and the P-codes are read on the scheduler; each answer brings a grid with it.
  const size_t settled = settle();
  ASSERT_GE(settled, 2u);
  auto baud = [&] { return lastGrid()->getTable("Baud Rate")->getCellText(0, "Value"); };
  EXPECT_EQ(tableNames(lastGrid()),
            (Strings{"Name", "NMEA Product Info", "NMEA Config Info", "Hardware Info", "Baud Rate",
                     "P-Code", "Tx PGN List", "Rx PGN List", "Device Parameters"}));
  EXPECT_EQ(baud(), "115200");

  lastGrid()->getTable("Baud Rate")->setCellMetaData(0, 1, "19200");
  EXPECT_EQ(settle(), settled);
  EXPECT_EQ(baud(), "19200");
  EXPECT_EQ(runtimeManager->findDevice(kMakerNode, "N2K")->getSharedSettings()->getBaudRate(),
            19200u);
  properties->setGridObserver(nullptr);
}

// A refresh that arrives for a device no longer selected must not replace the grid of the one that
// is; a refresh after the controller has gone does nothing.
TEST_F(DevicePropertiesTest, RefreshesOfAnotherDeviceOrAfterShutDownAreDropped) {
  SignalRecorder<ErrorData> errors(routeHandler->getAppDataController()->errorSignal());
  auto properties = make();
  gateway.refuseBaudRate(4800, -86);
  properties->selectDevice(kGatewayName, "Local");
  auto baud = lastGrid()->getTable("Baud Rate");
  properties->selectDevice(kOtherNode, "N2K");
  const size_t before = observer.grids().size();
  baud->setCellMetaData(0, 1, "4800");  // fails, then asks for a rebuild of the gateway's grid
  drainScheduler();
  ASSERT_EQ(errors.values().size(), 1u);
  EXPECT_EQ(observer.grids().size(), before);
  EXPECT_EQ(properties->selectedName(), kOtherNode);

  properties->selectDevice(kGatewayName, "Local");
  baud = lastGrid()->getTable("Baud Rate");
  const size_t last = observer.grids().size();
  properties.reset();
  baud->setCellMetaData(0, 1, "4800");
  drainScheduler();
  ASSERT_EQ(errors.values().size(), 2u);
  EXPECT_EQ(observer.grids().size(), last);
}

}  // namespace
}  // namespace Pelorvane::Quayset
