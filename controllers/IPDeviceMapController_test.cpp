// The IP device map controller: the throttle of device-list marks on a stepped clock, and the
// simulated multicast DNS device in and out of the shared list (in a private network).
#include "controllers/IPDeviceMapController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "controllers/testing/ControllerFixture.h"
#include "datamodel/DeviceDiscoveryTask.h"
#include "datamodel/DeviceMap.h"
#include "datamodel/testing/SteppedClock.h"
#include "discovery/IPDeviceDiscovery.h"
#include "discovery/testing/PrivateNetwork.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/TraceCapture.h"
#include "simulator/MdnsResponder.h"

namespace Pelorvane::Quayset {
namespace {

class CountingDeviceMap : public DIZozadAri::DeviceMap {
 public:
  // Only the marks are counted: the map's own timer is stopped, so no rebuild runs.
  CountingDeviceMap(WaitClock* clock, std::function<uint64_t()> now)
      : DeviceMap({}, {}, nullptr, clock), now_(std::move(now)) {
    stopTimer();
  }
  void invalidate() override {
    times.push_back(now_());
    DeviceMap::invalidate();
  }
  std::vector<uint64_t> times;  // the test's thread alone marks here

 private:
  std::function<uint64_t()> now_;
};

class IPDeviceMapThrottleTest : public ::testing::Test {
 protected:
  Pelorvane::Testing::SteppedWaitClock timers;  // the map's own timer, stopped
  Pelorvane::Testing::SteppedClock clock{10'000};
  std::shared_ptr<CountingDeviceMap> map =
      std::make_shared<CountingDeviceMap>(&timers, clock.clock());
  IPDeviceMapController controller{nullptr, {}, nullptr, map, clock.clock(), clock.deferredCalls()};
};

TEST_F(IPDeviceMapThrottleTest, BurstsMarkAtOnceAndOnceMoreAfterTheQuarterSecond) {
  struct Case {
    const char* what;
    std::vector<uint64_t> changesAt;  // ms after the start
    int marksAtOnce;                  // right after the last change
    int marksLater;                   // a second on
    std::vector<uint64_t> markTimes;
  };
  const Case cases[] = {
      {"a single change", {0}, 1, 1, {0}},
      {"100 ms apart: the second waits for the quarter second", {0, 100}, 1, 2, {0, 250}},
      {"300 ms apart: both at once", {0, 300}, 2, 2, {0, 300}},
      {"a burst: at once, then one trailing mark", {0, 50, 100, 200}, 1, 2, {0, 250}},
      {"a late change after a trailing mark", {0, 100, 400}, 2, 3, {0, 250, 500}},
  };
  uint64_t base = 10'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base += 10'000;
    map->times.clear();
    for (uint64_t at : c.changesAt) {
      clock.advanceTo(base + at);
      controller.onDevicesChanged();
    }
    EXPECT_EQ(map->times.size(), static_cast<size_t>(c.marksAtOnce));
    clock.advanceTo(base + c.changesAt.back() + 1000);
    EXPECT_EQ(map->times.size(), static_cast<size_t>(c.marksLater));
    std::vector<uint64_t> times;
    for (uint64_t t : map->times) times.push_back(t - base);
    EXPECT_EQ(times, c.markTimes);
  }
}

TEST_F(IPDeviceMapThrottleTest, WithoutIpDiscovery) {
  controller.stop();  // never started: the list is marked all the same
  EXPECT_EQ(map->times.size(), 1u);
  controller.start();  // nothing to start; no logger either
  controller.selectAdapter("fe80::1", "IPv6");
  EXPECT_EQ(controller.getAdapterAddress(), "fe80::1");
}

class IPDeviceMapNetworkTest : public Testing::ControllerFixture {};

using Pelorvane::Testing::eventually;

TEST_F(IPDeviceMapNetworkTest, TheSimulatedDeviceJoinsAndLeavesTheSharedList) {
  QUAYSET_IN_PRIVATE_NETWORK();
  constexpr uint64_t kName = 0xC0A0123456789ABCULL;
  Simulator::IpDeviceIdentity identity;
  identity.name = kName;
  Simulator::MdnsResponderOptions options;
  options.address = "127.0.0.2";
  options.txt = Simulator::txtFrames(identity, {0x42, 0x10, 0x41});
  Simulator::MdnsResponder responder(options, [this] { return clock.tickMs(); });
  ASSERT_TRUE(responder.start()) << responder.error();

  auto app = routeHandler->getAppDataController();
  auto ip = routeHandler->getIPDeviceMapController();
  std::string traced;
  {
    Pelorvane::Testing::TraceCapture trace(TraceLogFile::kInfo);
    app->start();  // the "_ruv._tcp" browse
    ip->selectAdapter("127.0.0.1", "IPv4");
    ip->start();
    traced = trace.text();
  }
  const std::string key = Testing::key(kName, "IPV4");
  auto listed = [&] {
    const auto keys = listKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  ASSERT_TRUE(eventually(listed));
  // The controller's own workings are for the trace log; the Output pane names the device that
  // came, and nothing of the controller.
  EXPECT_NE(traced.find("[IPDeviceMap] IPDeviceMapController::start() ip_discovery started, "
                        "running=1"),
            std::string::npos)
      << traced;
  const auto found = routeHandler->getIPDeviceDiscovery()->findDevice(kName);
  ASSERT_TRUE(found);
  // Named as the list named it when it came: its first rebuild may run before the device's model
  // and serial have arrived, so the name is matched by what its NAME gives.
  const std::string came = "[0] Device map + " + found->getNmeaName().getManufacturerName() + " ";
  const std::string instance =
      ":" + std::to_string(int{found->getNmeaName().getDeviceInstance()}) + ") addr=";
  const auto cameLines = [&] {
    const auto lines = logLines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(came, 0) == 0 && l.find(instance) != std::string::npos;
    });
  };
  // The rebuild that listed the device may run on the controller's thread, which logs the line
  // just after it lets the list go.
  EXPECT_TRUE(eventually([&] { return cameLines() > 0; })) << ::testing::PrintToString(logLines());
  const auto lines = logLines();
  EXPECT_EQ(cameLines(), 1) << ::testing::PrintToString(lines);
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("IPDeviceMapController") != std::string::npos;
  })) << ::testing::PrintToString(lines);

  ip->stop();
  EXPECT_FALSE(listed()) << "gone at the next rebuild";

  // The discovery pause and resume tasks of a transfer to the IP device reach the same controller.
  auto record = routeHandler->getIPDeviceDiscovery()->findDevice(kName);
  EXPECT_FALSE(record) << "forgotten on stop";
  ip->start();
  ASSERT_TRUE(eventually(listed));
  record = routeHandler->getIPDeviceDiscovery()->findDevice(kName);
  ASSERT_TRUE(record);
  auto on = std::make_shared<std::atomic<bool>>(true);
  BLLayer::DisableDeviceDiscoveryTask pause(logger, record, on, ip, nullptr);
  BLLayer::EnableDeviceDiscoveryTask resume(logger, record, on, ip, nullptr);
  EXPECT_EQ(pause.execute(), 0);
  // The pause reaches the list through the controller's thread.
  EXPECT_TRUE(eventually([&] { return !listed(); }));
  EXPECT_EQ(resume.execute(), 0);
  EXPECT_TRUE(eventually(listed));
  ip->stop();
  app->stop();
}

}  // namespace
}  // namespace Pelorvane::Quayset
