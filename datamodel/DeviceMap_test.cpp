// The device list over the unified device map: live from the simulated gateway and its nodes on a
// pseudo-terminal, and over fixed device lists for sorting, filtering and diagnostics. The list's
// "DeviceMap_100ms" timer runs on a stepped clock: tick() lets a marked rebuild run.
#include "datamodel/DeviceMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "datamodel/testing/LineLogger.h"
#include "datamodel/testing/ManagedNetworkFixture.h"
#include "datamodel/testing/RecordingControllers.h"
#include "datamodel/testing/RecordingGridObserver.h"
#include "discovery/testing/MapSource.h"
#include "foundation/Tick.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "foundation/testing/TraceCapture.h"

namespace Pelorvane::DIZozadAri {
namespace {

using Discovery::testing::busDevice;
using Discovery::testing::ipDevice;
using Discovery::testing::kGatewayName;
using Discovery::testing::kMakerNode;
using Discovery::testing::kOtherNode;
using Discovery::testing::MapSource;
using Testing::LineLogger;
using Testing::RecordingControllers;
using Testing::RecordingGridObserver;
using Strings = std::vector<std::string>;

// The device list, its timer on a stepped clock, and the recording controllers and observer.
class MapDriver {
 public:
  void make(std::weak_ptr<RuntimeManager> manager, Discovery::UnifiedDeviceMap* unified) {
    map = std::make_shared<DeviceMap>(std::move(manager), routes, unified, &clock);
    map->addObserver(&observer);
  }
  // One timer tick: what is marked is rebuilt (at once after a rest), the wait for the period
  // after it ends, and the tick is over once the timer rests again or waits for a further period
  // (a mark that came meanwhile). The clock moves only to the ends of the timer's waits, so no
  // rebuild runs between two ticks. Without a mark nothing runs.
  void tick() {
    const auto giveUp = std::chrono::steady_clock::now() + Testing::kHangLimit;
    bool ended = false;
    while (std::chrono::steady_clock::now() < giveUp) {
      if (map->waitForRebuilds(std::chrono::milliseconds(1))) return;
      const std::vector<WaitClock::TimePoint> begun =
          clock.waitsBegun(waits + 1, std::chrono::milliseconds(1));
      if (begun.size() <= waits) continue;
      if (ended) return;
      clock.advanceTo(begun[waits++]);
      ended = true;
    }
    FAIL() << "the device list's timer neither rested nor waited";
  }
  void rebuild() {
    map->invalidate();
    tick();
  }
  // A rebuild, after which the timer waits out its period on the stepped clock, which only tick()
  // moves: what is marked from here on is rebuilt at the next tick(), however busy the machine.
  void holdAfterARebuild() {
    map->invalidate();
    ASSERT_GT(clock.waitsBegun(waits + 1).size(), waits) << "the device list's timer did not wait";
  }
  size_t count(const std::string& call) const {
    const Strings calls = observer.calls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
  Strings column(const std::string& name) const {
    Strings texts;
    for (uint64_t row = 0; row < map->getRowCount(); ++row)
      texts.push_back(map->getCellText(row, name));
    return texts;
  }

  Testing::SteppedWaitClock clock;  // outlives the map's timer
  std::shared_ptr<RecordingControllers> routes = std::make_shared<RecordingControllers>();
  RecordingGridObserver observer;
  std::shared_ptr<DeviceMap> map;
  size_t waits = 0;
};

std::string key(uint64_t name, const char* kind) { return std::to_string(name) + "," + kind; }

// ---- live, against the simulated gateway in mode 2 with nodes 35 and 36

class LiveDeviceMapTest : public Testing::ManagedNetworkFixture,
                          public Discovery::ISerialDeviceDiscoveryObserver {
 protected:
  void SetUp() override {
    ManagedNetworkFixture::SetUp();
    manager.setLogger(logger);
    unified.bindSources(&discovery, nullptr);
    list.routes->serial = &discovery;
    list.make(managerHandle, &unified);
    discovery.addObserver(this);  // after the unified map, so it has merged when told
    setTickMs(clock.tickMs());    // device records age on the discovery clock
    addNodes();
  }
  void TearDown() override {
    discovery.removeObserver(this);
    manager.setLogger(nullptr);
    ManagedNetworkFixture::TearDown();
    followSteadyClock();
  }
  // As the device map controller does: a change marks the list dirty.
  void onSerialDevicesChanged() override { list.map->invalidate(); }
  void onLocalOperatingMode(uint32_t, uint32_t) override {}

  // One discovery tick, with the records' clock following.
  void step() {
    tick();
    setTickMs(clock.tickMs());
  }
  bool stepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) {
      step();
      if (HasFatalFailure()) return false;
    }
    return done();
  }
  bool identified(uint64_t name) {
    auto d = device(name);
    return d && d->isIdentified() && d->getProductInfoState() == kItemValid;
  }
  bool nodesIdentified() {
    return identified(kMakerNode) && identified(kOtherNode) &&
           device(kMakerNode)->getHardwareInfoState() == kItemValid;
  }
  Strings deviceMapLines() {
    Strings out;
    for (const std::string& l : logger->lines()) {
      if (l.find("Device map") != std::string::npos) out.push_back(l);
    }
    return out;
  }

  std::shared_ptr<RuntimeManager> managerHandle{&manager, [](RuntimeManager*) {}};
  std::shared_ptr<LineLogger> logger = std::make_shared<LineLogger>();
  Discovery::UnifiedDeviceMap unified;
  MapDriver list;
};

TEST_F(LiveDeviceMapTest, ListsTheNetworkInTheUnifiedMapsOrder) {
  DeviceMap& map = *list.map;
  list.tick();
  EXPECT_EQ(list.count("grid"), 0u) << "nothing marked it dirty";

  startDiscovery();
  ASSERT_TRUE(stepUntil([&] { return unified.getEntries().size() == 3; }));
  list.tick();
  ASSERT_EQ(map.getRowCount(), 3u);
  EXPECT_EQ(list.column("N2K Src"), (Strings{"10", "35", "36"}));
  EXPECT_EQ(list.column("Connection"), (Strings{"Local", "N2K", "N2K"}));
  EXPECT_EQ(map.getRowForeground(0), 0x8CFF);
  EXPECT_EQ(map.getRowForeground(1), 0xC0C0C0) << "claimed, not yet settled";
  EXPECT_EQ(map.getRowForeground(2), 0xC0C0C0);
  EXPECT_EQ(map.getRowForeground(3), 0xC0C0C0) << "out of range";
  // The first mark after the rest was rebuilt at once, during the discovery steps.
  EXPECT_GE(list.count("grid"), 1u);
  EXPECT_EQ(list.count("refreshed"), list.count("grid")) << "one of each per rebuild";

  const Strings added = deviceMapLines();
  ASSERT_EQ(added.size(), 3u) << "one line per device";
  const auto gw = device(kGatewayName);
  // What an installer reads: the device by name, without the keys and discovery states.
  EXPECT_EQ(added[0], "[0] Device map + " + gw->getDisplayName() + " addr=10 serial=\"0012345\"");
  EXPECT_EQ(
      added[1].rfind("[0] Device map + " + device(kMakerNode)->getDisplayName() + " addr=35", 0),
      0u)
      << added[1];
  EXPECT_EQ(
      added[2].rfind("[0] Device map + " + device(kOtherNode)->getDisplayName() + " addr=36", 0),
      0u)
      << added[2];

  ASSERT_TRUE(stepUntil([&] { return nodesIdentified(); }));
  list.tick();
  EXPECT_EQ(map.getRowForeground(1), 0);
  EXPECT_EQ(map.getRowForeground(2), 0);
  EXPECT_EQ(deviceMapLines().size(), 3u) << "no line while the same devices stay";
  list.rebuild();
  EXPECT_EQ(deviceMapLines().size(), 3u);

  const auto node = device(kMakerNode);
  const struct {
    uint64_t row;
    const char* column;
    std::string text;
  } cells[] = {
      {1, "Serial Id", "0035"},
      {2, "Serial Id", "0036"},
      {1, "Device Instance", "0 (0x00)"},
      {1, "Software Id", node->getProductInfo().getSoftwareVersion() + " "},
      {1, "Hardware Id", node->getProductInfo().getModelVersion() + " "},
      {1, "Manufacturer", node->getNmeaName().getManufacturerName()},
      {1, "Device Function", node->getNmeaName().getFunctionName()},
      {0, "IP Address", ""},
      {0, "Bogus", "Column Out Of Range"},
      {3, "N2K Src", ""},
  };
  for (const auto& c : cells) EXPECT_EQ(map.getCellText(c.row, c.column), c.text) << c.column;
  EXPECT_EQ(map.getRowId(0), "row");
  EXPECT_EQ(map.getRowId(1), "ROW_01");
  EXPECT_EQ(map.getRowId(3), "ROW Error");
  EXPECT_EQ(map.getCellMetaData(0, 0), key(kGatewayName, "Local"));
  EXPECT_EQ(map.getCellMetaData(2, 4), key(kOtherNode, "N2K"));
  EXPECT_EQ(map.getCellMetaData(3, 0), "0");
  EXPECT_EQ(map.findRow(key(kOtherNode, "N2K")), 2u);
  EXPECT_EQ(map.findRow("junk"), 3u);
  EXPECT_EQ(static_cast<IGrid&>(map).getName(), "DeviceMap");
  EXPECT_EQ(map.getId(), "DeviceMap");
  EXPECT_EQ(map.getTableCount(), 1u);
  EXPECT_EQ(map.getTable("anything").get(), static_cast<IGridTable*>(&map));
  EXPECT_EQ(map.getTable(7).get(), static_cast<IGridTable*>(&map));
  EXPECT_TRUE(map.isKeyed());
}

TEST_F(LiveDeviceMapTest, SelectionFollowsTheDeviceAndTellsTheControllers) {
  DeviceMap& map = *list.map;
  startDiscovery();
  ASSERT_TRUE(stepUntil([&] { return nodesIdentified(); }));
  step();
  list.tick();
  ASSERT_EQ(map.getRowCount(), 3u);
  RecordingControllers& routes = *list.routes;

  const std::string node = key(kMakerNode, "N2K");
  const std::string nodeName = device(kMakerNode)->getDisplayName();
  map.setCellMetaData(0, 0, node);
  EXPECT_EQ(routes.calls.calls(), (Strings{"menu " + std::to_string(kMakerNode) + " N2K",
                                           "select " + std::to_string(kMakerNode) + " N2K"}));
  map.setCellMetaData(2, 3, node);
  EXPECT_EQ(routes.calls.calls().size(), 2u) << "the same key again does nothing";
  EXPECT_NO_THROW(map.setCellMetaData(0, 0, "abc,N2K"));
  EXPECT_NO_THROW(map.setCellMetaData(0, 0, ""));
  EXPECT_NO_THROW(map.setCellMetaData(0, 0, "99999999999999999999999,N2K"));
  EXPECT_EQ(routes.calls.calls().size(), 2u) << "keys without a NAME are refused";
  EXPECT_EQ(map.getSelectedKey(), node);

  list.tick();
  EXPECT_EQ(list.count("selected:1"), 1u);
  list.rebuild();
  EXPECT_EQ(list.count("selected:1"), 1u) << "told once";

  // A new engine instance changes the device's structure; a new value only its values.
  ASSERT_TRUE(gateway.sendEngineHours(35, 1, 3600));
  step();
  list.tick();
  EXPECT_EQ(routes.calls.count("reselect"), 1u);
  const size_t refreshes = routes.calls.count("refresh");
  ASSERT_TRUE(gateway.sendEngineHours(35, 1, 3700));
  step();
  list.tick();
  EXPECT_EQ(routes.calls.count("reselect"), 1u);
  EXPECT_GT(routes.calls.count("refresh"), refreshes);

  // The gateway stops passing the bus: the node leaves and the selection with it, once.
  gateway.setOperatingMode(4);
  ASSERT_TRUE(stepUntil([&] { return unified.getEntries().size() == 1; }));
  list.tick();
  EXPECT_EQ(map.getRowCount(), 1u);
  EXPECT_EQ(list.count("cleared"), 1u);
  EXPECT_EQ(map.getSelectedKey(), "");
  list.rebuild();
  EXPECT_EQ(list.count("cleared"), 1u);
  // Named as the list named it when it came: its first rebuild may run before the node's
  // product information has arrived.
  const Strings lines = deviceMapLines();
  const std::string added = "[0] Device map + ";
  const auto came = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind(added, 0) == 0 && l.find(" addr=35 ") != std::string::npos;
  });
  ASSERT_NE(came, lines.end()) << ::testing::PrintToString(lines);
  const std::string shownName = came->substr(added.size(), came->find(" addr=") - added.size());
  EXPECT_EQ(shownName.rfind(nodeName.substr(0, nodeName.find('(') + 1), 0), 0u) << shownName;
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "[0] Device map - " + shownName + " (no longer visible)"),
            1)
      << ::testing::PrintToString(lines);

  // The bus passes again and the node comes back under its NAME: it is chosen again. Its rebuild
  // runs on the timer's thread and tells no controller, whose commands reach windows; the thread
  // that chooses tells them, once.
  routes.calls.clear();
  gateway.setOperatingMode(2);
  ASSERT_TRUE(stepUntil([&] { return unified.getEntries().size() == 3; }));
  list.tick();
  EXPECT_EQ(map.getSelectedKey(), node);
  const Strings told = list.observer.calls();
  const auto lastChoice = std::find_if(told.rbegin(), told.rend(), [](const std::string& call) {
    return call.rfind("selected:", 0) == 0 || call == "cleared";
  });
  ASSERT_NE(lastChoice, told.rend());
  EXPECT_EQ(*lastChoice, "selected:" + std::to_string(map.findRow(node)));
  EXPECT_TRUE(routes.calls.calls().empty()) << ::testing::PrintToString(routes.calls.calls());
  // The controllers find a device once discovery has read it again.
  ASSERT_TRUE(stepUntil([&] { return identified(kMakerNode); }));
  list.tick();
  EXPECT_TRUE(routes.calls.calls().empty()) << ::testing::PrintToString(routes.calls.calls());
  map.syncSelection();
  map.syncSelection();
  EXPECT_EQ(routes.calls.calls(), (Strings{"menu " + std::to_string(kMakerNode) + " N2K",
                                           "select " + std::to_string(kMakerNode) + " N2K"}));

  // A key without a comma selects with an empty connection.
  routes.calls.clear();
  map.setCellMetaData(0, 0, std::to_string(kGatewayName));
  EXPECT_EQ(routes.calls.calls(), (Strings{"menu " + std::to_string(kGatewayName) + " ",
                                           "select " + std::to_string(kGatewayName) + " "}));
}

// ---- over fixed device lists

std::shared_ptr<NMEADeviceInfo> withSerial(std::shared_ptr<NMEADeviceInfo> d, const char* serial) {
  DecodeNMEAProductInfo_s reply{};
  std::strncpy(reply.modelSerialCode, serial, sizeof reply.modelSerialCode - 1);
  std::strncpy(reply.softwareVersion, "1.234", sizeof reply.softwareVersion - 1);
  d->applyProductInfo(reply);
  return d;
}

class FixedDeviceMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager->setLogger(logger);
    for (const auto& d : {gateway, node35, node36, node37, node38, claiming}) {
      serialSource.map.insertDevice(d);
    }
    ipSource.map.insertDevice(twin);
    ipSource.map.insertDevice(ipOnly);
    unified.setSources(&serialSource, &ipSource);
    manager->setUnifiedDeviceMap(&unified);
    list.make(manager, &unified);
    list.rebuild();
  }
  void TearDown() override {
    manager->setLogger(nullptr);
    manager->setUnifiedDeviceMap(nullptr);
  }
  Strings deviceMapLines() {
    Strings out;
    for (const std::string& l : logger->lines()) {
      if (l.find("Device map") != std::string::npos) out.push_back(l);
    }
    return out;
  }

  std::shared_ptr<RuntimeManager> manager = std::make_shared<RuntimeManager>();
  std::shared_ptr<LineLogger> logger = std::make_shared<LineLogger>();
  std::shared_ptr<NMEADeviceInfo> gateway = withSerial(busDevice(1001, 10, true), "7");
  std::shared_ptr<NMEADeviceInfo> node35 = withSerial(busDevice(2035, 35), "100");
  std::shared_ptr<NMEADeviceInfo> node36 = withSerial(busDevice(2036, 36), "99");
  std::shared_ptr<NMEADeviceInfo> node37 = withSerial(busDevice(2037, 37), "12345678901");
  std::shared_ptr<NMEADeviceInfo> node38 = withSerial(busDevice(2038, 38), "4294967396");
  std::shared_ptr<NMEADeviceInfo> twin = ipDevice(2038, "10.0.0.38");
  std::shared_ptr<NMEADeviceInfo> ipOnly = ipDevice(3001, "10.0.0.1");
  std::shared_ptr<NMEADeviceInfo> claiming = [] {
    auto d = busDevice(2039, 39);
    d->setN2kState(kItemRequested);  // listed, not identified
    return d;
  }();
  MapSource serialSource, ipSource;
  Discovery::UnifiedDeviceMap unified;
  MapDriver list;
};

TEST_F(FixedDeviceMapTest, SortsByTheSortColumnAndKeepsTheSelection) {
  DeviceMap& map = *list.map;
  EXPECT_EQ(list.column("N2K Src"), (Strings{"10", "35", "36", "37", "38", "39", ""}))
      << "by N2K Src at first; the IP-only row sorts as 256";
  EXPECT_EQ(list.column("Connection"),
            (Strings{"Local", "N2K", "N2K", "N2K", "N2K+IP", "N2K", "IP"}));
  EXPECT_EQ(list.column("IP Address")[4], "10.0.0.38");
  const int colours[] = {0x8CFF, 0, 0, 0, 0x8000, 0xC0C0C0, 0x800000};
  for (uint64_t row = 0; row < 7; ++row) EXPECT_EQ(map.getRowForeground(row), colours[row]) << row;

  map.setCellMetaData(0, 0, node36->getDeviceKey());
  list.tick();
  EXPECT_EQ(list.count("selected:2"), 1u);

  map.sortByColumn("N2K Src", false);
  EXPECT_EQ(list.column("N2K Src"), (Strings{"", "39", "38", "37", "36", "35", "10"}));
  EXPECT_EQ(list.count("selected:4"), 1u) << "the sort re-syncs the selection";

  map.sortByColumn("Serial Id", true);
  EXPECT_EQ(list.column("Serial Id"),
            (Strings{"", "", "7", "99", "100", "4294967396", "12345678901"}));
  list.rebuild();
  EXPECT_EQ(list.column("Serial Id")[6], "12345678901") << "rebuilds keep the sort column";

  map.sortByColumn("Device Instance", true);
  map.sortByColumn("Not a column", false);
  EXPECT_EQ(map.getRowCount(), 7u);
}

// The list's view re-syncs the selection after each rebuild it shows, on its own thread.
TEST_F(FixedDeviceMapTest, AChosenDeviceIsChosenAgainAsDiscoveryReadsIt) {
  DeviceMap& map = *list.map;
  RecordingControllers& routes = *list.routes;
  const std::string name = std::to_string(claiming->getNmeaName().getName());
  const Strings chosen{"menu " + name + " N2K", "select " + name + " N2K"};
  const auto shown = [&] {
    list.rebuild();
    map.syncSelection();
  };

  // Chosen while it only claims its address: the controllers cannot find it yet.
  map.setCellMetaData(0, 0, claiming->getDeviceKey());
  EXPECT_EQ(routes.calls.calls(), chosen);
  shown();
  EXPECT_EQ(routes.calls.calls(), chosen) << "nothing new while it is still unidentified";

  // Identified, but not yet in the unified map's view that the controllers look it up in.
  claiming->setN2kState(kItemValid);
  ASSERT_TRUE(claiming->isIdentified());
  shown();
  EXPECT_EQ(routes.calls.calls(), chosen);

  unified.merge();
  shown();
  Strings twice = chosen;
  twice.insert(twice.end(), chosen.begin(), chosen.end());
  EXPECT_EQ(routes.calls.calls(), twice) << "the controllers hear of the choice again";
  shown();
  EXPECT_EQ(routes.calls.calls(), twice) << "once";

  // Its product information, read next, is told too, and once.
  routes.calls.clear();
  DecodeNMEAProductInfo_s reply{};
  std::strncpy(reply.modelId, "TVY-1", sizeof reply.modelId - 1);
  claiming->applyProductInfo(reply);
  shown();
  shown();
  EXPECT_EQ(routes.calls.calls(), chosen);

  // So is new firmware it reports after a firmware change; the same report again is not.
  routes.calls.clear();
  std::strncpy(reply.softwareVersion, "1.950,2.100", sizeof reply.softwareVersion - 1);
  claiming->applyProductInfo(reply);
  shown();
  claiming->applyProductInfo(reply);
  shown();
  EXPECT_EQ(routes.calls.calls(), chosen);

  // Its configuration texts, asked for after the product information, are told as they come,
  // and the same texts read again are not; asked for again, the texts it had stand.
  routes.calls.clear();
  claiming->setConfigInfoState(kItemRequested);
  shown();
  EXPECT_EQ(routes.calls.calls(), Strings{}) << "asked for, nothing came yet";
  DecodeCANInfoField_s field{};
  std::strncpy(field.text, "Engine room", sizeof field.text - 1);
  field.textLength = 11;
  claiming->setConfigTextFromField(1, field);
  shown();
  shown();
  EXPECT_EQ(routes.calls.calls(), chosen) << "the texts came";
  routes.calls.clear();
  claiming->setConfigTextFromField(1, field);
  claiming->setConfigInfoState(kItemRequested);
  shown();
  EXPECT_EQ(routes.calls.calls(), Strings{}) << "the same texts again";

  // A device chosen once identified is told once.
  routes.calls.clear();
  map.setCellMetaData(0, 0, node36->getDeviceKey());
  shown();
  EXPECT_EQ(routes.calls.calls(), (Strings{"menu 2036 N2K", "select 2036 N2K"}));
}

// A new connection that lists the same devices changes no record: the chosen device is chosen
// again at the next tick all the same, and until then the list names it as awaited.
TEST_F(FixedDeviceMapTest, ADeviceAwaitedAfterANewConnectionIsChosenAgainAtTheNextTick) {
  DeviceMap& map = *list.map;
  map.setCellMetaData(0, 0, node37->getDeviceKey());
  list.tick();
  const std::string selected = "selected:" + std::to_string(map.findRow(node37->getDeviceKey()));
  const size_t before = list.count(selected);
  ASSERT_GE(before, 1u);

  // Held, so the pass it asks for does not come before the list is looked at.
  ASSERT_NO_FATAL_FAILURE(list.holdAfterARebuild());
  map.awaitChosenDevice();
  EXPECT_EQ(map.getSelectedKey(), "");
  EXPECT_EQ(map.getAwaitedKey(), node37->getDeviceKey());
  list.tick();
  EXPECT_EQ(map.getSelectedKey(), node37->getDeviceKey()) << "waited for some other change";
  EXPECT_EQ(map.getAwaitedKey(), "");
  EXPECT_EQ(list.count(selected), before + 1) << "the list was not told";

  // A cleared choice awaits nothing.
  map.awaitChosenDevice();
  map.clearSelection();
  EXPECT_EQ(map.getAwaitedKey(), "");
  list.tick();
  EXPECT_EQ(map.getSelectedKey(), "");
}

// A device whose written instance gives it a new NAME is listed under it in the pass its old
// record goes in (the gateway, read back): the Output pane says the record was replaced, not that
// the device went. A record that goes with none of its device coming is no longer visible.
TEST_F(FixedDeviceMapTest, ARecordReplacedUnderANewNameIsLoggedAsReplaced) {
  const struct {
    const char* what;
    std::shared_ptr<NMEADeviceInfo> before;
    uint64_t after;  // 0: the record goes alone
  } cases[] = {
      {"the gateway's system instance", gateway, 1001 | uint64_t{3} << 56},
      {"a node's device instance", node35, 2035 | uint64_t{5} << 32},
      {"a node gone", node36, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t logged = deviceMapLines().size();
    const std::string shown = c.before->getDisplayName();
    const uint8_t address = c.before->getSourceAddress();
    const std::string serial = c.before->getProductInfo().getModelSerialCode();
    Strings expected;
    if (c.after == 0) {
      serialSource.map.removeDevice(c.before->getNmeaName().getName());
      expected = {"[0] Device map - " + shown + " (no longer visible)"};
    } else {
      const auto renamed =
          withSerial(busDevice(c.after, address, c.before->isLocal()), serial.c_str());
      if (c.before->isLocal()) {
        serialSource.map.replaceLocalDevice(renamed);
      } else {
        serialSource.map.removeDevice(c.before->getNmeaName().getName());
        serialSource.map.insertDevice(renamed);
      }
      expected = {"[0] Device map + " + renamed->getDisplayName() +
                      " addr=" + std::to_string(address) + " serial=\"" + serial + "\"",
                  "[0] Device map - " + shown + " (replaced: listed under its new NAME)"};
    }
    unified.merge();
    list.rebuild();
    const Strings lines = deviceMapLines();
    EXPECT_EQ(Strings(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end()), expected);
  }
}

TEST_F(FixedDeviceMapTest, RestsWhileNothingIsMarkedAndMarksAfterARebuildWaitForItsPeriod) {
  const size_t grids = list.count("grid");
  const size_t waits = list.clock.waitCount();
  list.tick();
  EXPECT_EQ(list.clock.waitCount(), waits) << "no period waited for while nothing is marked";
  EXPECT_EQ(list.count("grid"), grids);

  // A mark after a rest is rebuilt at once; the marks that follow wait for the period together.
  list.map->invalidate();
  const auto giveUp = std::chrono::steady_clock::now() + Testing::kHangLimit;
  while (list.count("grid") == grids && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(list.count("grid"), grids + 1);
  list.map->invalidate();
  list.map->invalidate();
  list.map->setSourceFilter(true, true, true);
  EXPECT_EQ(list.count("grid"), grids + 1) << "nothing before the period has passed";
  list.tick();
  EXPECT_EQ(list.count("grid"), grids + 2) << "one rebuild for the burst";
}

// Where the test lets go of the list while its timer is inside a rebuild.
enum class LetGoIn { kLogLine, kSelectionNotice, kGridNotice };

// Holds the list's timer once, until the test lets it go on.
struct Hold {
  void once() {
    if (taken.exchange(true)) return;
    entered.countUp();
    release.wait();
  }
  std::atomic<bool> taken{false};
  Testing::Latch entered, release;
};

// Records the notices of the list, holding at the first of one kind; keeps no grid.
class HoldingGridObserver : public IGridObserver {
 public:
  HoldingGridObserver(Hold& hold, LetGoIn at) : hold_(hold), at_(at) {}
  void onGridChanged(std::shared_ptr<IGrid>) override {
    calls.add("grid");
    if (at_ == LetGoIn::kGridNotice) hold_.once();
  }
  void onTableChanged(std::shared_ptr<IGridTable>) override {}
  void onRowSelected(int row) override {
    calls.add("selected:" + std::to_string(row));
    if (at_ == LetGoIn::kSelectionNotice) hold_.once();
  }
  Testing::CallList calls;

 private:
  Hold& hold_;
  const LetGoIn at_;
};

// The Output pane, holding at the first line.
class HoldingLogger : public NullLogger {
 public:
  explicit HoldingLogger(Hold& hold) : hold_(hold) {}
  using NullLogger::logf;
  void logf(int32_t, const char*, ...) override { hold_.once(); }

 private:
  Hold& hold_;
};

// Whoever owns the list may let go of it at any point of a rebuild: the rebuild goes on whole, on
// a list still held (the observers hear of the grid, the controllers are told while the list is
// still held), and the list then goes on the timer's own thread.
TEST_F(FixedDeviceMapTest, LetGoOfDuringARebuildItGoesOnItsTimersThreadOnceTheRebuildIsOver) {
  const struct {
    const char* name;
    LetGoIn at;
  } cases[] = {
      {"in a line of the Output pane", LetGoIn::kLogLine},
      {"in the selection's notice", LetGoIn::kSelectionNotice},
      {"in the grid's notice", LetGoIn::kGridNotice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hold hold;
    HoldingGridObserver holding(hold, c.at);
    const auto holdingLogger = std::make_shared<HoldingLogger>(hold);
    manager->setLogger(c.at == LetGoIn::kLogLine ? std::shared_ptr<ILogger>(holdingLogger)
                                                 : logger);
    // A list of its own, resting: its first rebuild logs every row, finds the chosen one and
    // tells the properties of its change.
    MapDriver driver;
    driver.make(manager, &unified);
    driver.map->removeObserver(&driver.observer);  // it keeps every grid it is given
    driver.map->addObserver(&holding);
    ASSERT_TRUE(driver.map->waitForRebuilds(Testing::kHangLimit));
    RecordingControllers& routes = *driver.routes;
    routes.calls.mustBeHeld(driver.map);
    node38->markChanged();
    driver.map->setCellMetaData(0, 0, node38->getDeviceKey());
    ASSERT_TRUE(hold.entered.wait());

    const std::weak_ptr<DeviceMap> held = driver.map;
    std::atomic<bool> letGo{false};
    // Beside: a list being destroyed under its rebuild would wait for it here.
    std::jthread owner([&] {
      driver.map.reset();
      letGo = true;
    });
    ASSERT_TRUE(Testing::eventually([&] { return letGo.load() || held.expired(); }));
    hold.release.countUp();
    owner.join();
    EXPECT_TRUE(Testing::eventually([&] { return held.expired(); }));
    EXPECT_EQ(holding.calls.calls(), (Strings{"selected:4", "grid"}));
    const Strings told = routes.calls.calls();
    EXPECT_EQ(told.size(), 3u) << ::testing::PrintToString(told);
    EXPECT_TRUE(told.back() == "reselect" || told.back() == "refresh")
        << ::testing::PrintToString(told);
  }
  manager->setLogger(logger);
}

TEST_F(FixedDeviceMapTest, FilteredDevicesAreLoggedOnceAndDropsToo) {
  Testing::TraceCapture capture(TraceLogFile::kDebug);
  const auto traced = [&] { return capture.text(); };
  DeviceMap& map = *list.map;
  EXPECT_EQ(deviceMapLines().size(), 7u);
  map.setSourceFilter(true, true, false);
  EXPECT_FALSE(map.getSourceFilter().ip);
  EXPECT_TRUE(map.getSourceFilter().n2k);
  list.tick();
  EXPECT_EQ(map.getRowCount(), 6u);
  EXPECT_EQ(list.column("Connection")[4], "N2K+IP") << "a paired device stays by its bus side";
  const std::string ipKey = ipOnly->getDeviceKey();
  Strings lines = deviceMapLines();
  // The Output pane hears that the device went; that the filter hides it is for the trace log.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[7], "[0] Device map - " + ipOnly->getDisplayName() + " (no longer visible)");
  EXPECT_NE(
      traced().find("Device map discovered-but-filtered " + ipKey + " (" +
                    ipOnly->getDisplayName() + ") addr=254 n2kSt=0 nameSt=0 prodSt=0 local=0"),
      std::string::npos);
  list.rebuild();
  EXPECT_EQ(deviceMapLines().size(), 8u) << "logged once";

  ipSource.map.removeDevice(3001);
  unified.merge();
  list.rebuild();
  EXPECT_EQ(deviceMapLines().size(), 8u);
  EXPECT_NE(traced().find("Device map dropped-from-discovery " + ipKey), std::string::npos);
}

TEST_F(FixedDeviceMapTest, ChangesOfTheSelectedDeviceAreTracedAndSentUp) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("devicemap-trace-" + std::to_string(::getpid()));
  TraceLogFile& log = TraceLogFile::instance();
  log.configure(folder.string(), "Test");
  log.setLevel(TraceLogFile::kDebug);
  DeviceMap& map = *list.map;
  RecordingControllers& routes = *list.routes;

  const std::string selected = node38->getDeviceKey();
  map.setCellMetaData(0, 0, selected);
  list.tick();
  list.rebuild();
  node38->markChanged();  // a value of the selected device
  list.rebuild();
  twin->markChanged();  // its IP twin
  list.rebuild();
  node35->markChanged();  // another device: nothing to redraw
  list.rebuild();
  EXPECT_EQ(routes.calls.count("refresh"), 2u);
  EXPECT_EQ(routes.calls.count("reselect"), 0u);

  node38->markPgnListsRequested();  // its structure
  list.rebuild();
  EXPECT_EQ(routes.calls.count("reselect"), 1u);

  std::ifstream in(log.currentPath());
  std::stringstream text;
  text << in.rdbuf();
  log.setLevel(0);
  log.configure("", "");
  std::filesystem::remove_all(folder);
  const std::string trace = text.str();
  const std::string diag = "om-diag " + selected +
                           " hasIp=1 ipHwSt=0 ipModelValid=0 ipModel=65535 ipHwOM=0 serHwSt=0 "
                           "serHwOM=0 sharedSettingsShared=1 sharedValid=0 sharedOM=65535";
  size_t count = 0;
  for (size_t at = trace.find(diag); at != std::string::npos; at = trace.find(diag, at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << "written when the signature changes\n" << trace;
  EXPECT_NE(trace.find("om-diag repaint " + selected + " action=Refresh"), std::string::npos);
  EXPECT_NE(trace.find("om-diag repaint " + selected + " action=Rebuild"), std::string::npos);
}

}  // namespace
}  // namespace Pelorvane::DIZozadAri
