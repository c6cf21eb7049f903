/*
 * Checks pause and resume at two levels. The fixture tests run the tasks through a task group
 * against a simulated gateway and count the requests that reach it, before, during and after a
 * pause. The plain tests call execute directly with a counting fake for the IP browse, or with
 * parts left out. Both read the shared flag and the logged lines to see that a repeated switch
 * acted only once.
 */
#include "datamodel/DeviceDiscoveryTask.h"

#include <gtest/gtest.h>

#include "datamodel/TaskGroup.h"
#include "datamodel/testing/LineLogger.h"
#include "datamodel/testing/ManagedNetworkFixture.h"
#include "datamodel/testing/ScriptedTask.h"
#include "discovery/testing/MapSource.h"

namespace Pelorvane::BLLayer {
namespace {

using Discovery::testing::busDevice;
using Discovery::testing::ipDevice;
using Discovery::testing::kGatewayName;
using Discovery::testing::kMakerNode;
using Simulator::GatewayDevice;
using Strings = std::vector<std::string>;

// Pause and resume around a live session: the simulated gateway and its bus behind the real
// serial port, serial discovery ticking on the manual clock, the tasks in a task group.
class DiscoveryPauseTest : public Testing::ManagedNetworkFixture {
 protected:
  void TearDown() override {
    // Stopped before the base fixture is torn down, because the tasks hold a bare pointer to its
    // discovery.
    group.stop();
    ManagedNetworkFixture::TearDown();
  }

  template <typename Task>
  Task* task(std::shared_ptr<NMEADeviceInfo> device) {
    // Tasks made by separate calls share the fixture's one flag, which is what pairs a pause with
    // a later resume. The null is the IP controller, not needed for local and bus devices.
    return new Task(logger, std::move(device), enabled, nullptr, &discovery);
  }
  // Queues the tasks as one sequence, the way the controllers do, and waits for its outcome.
  void runSequence(const std::vector<ITaskCommand*>& tasks) {
    testing::OutcomeRecorder outcome;
    // One group serves each sequence of a test in turn, so it is stopped before it is filled
    // again.
    group.stop();
    group.addObserver(&outcome);
    for (ITaskCommand* t : tasks) group.addTask(t);
    // A failed ASSERT leaves only this helper, which must return void for it; the calling test
    // goes on.
    ASSERT_EQ(group.start(), 0);
    ASSERT_TRUE(outcome.waitFor(1));
    EXPECT_EQ(outcome.outcomes(), Strings{"completed"});
  }
  // A probe of the local gateway shows up as an operating-mode request, so this count tells
  // whether probing runs.
  size_t modeRequests() { return gateway.requestCount(GatewayDevice::kOperatingMode); }

  std::shared_ptr<Testing::LineLogger> logger = std::make_shared<Testing::LineLogger>();
  DiscoveryFlag enabled = std::make_shared<std::atomic<bool>>(true);
  TaskGroup group{"ConfigController-ProgDB", true};
};

TEST_F(DiscoveryPauseTest, PausingTheLocalGatewayHoldsItsProbeUntilResumed) {
  startDiscovery();
  const std::shared_ptr<NMEADeviceInfo> local = device(kGatewayName);
  ASSERT_TRUE(local);
  const size_t probes = modeRequests();
  ASSERT_EQ(probes, 1u);

  // A second pause before the resume changes nothing.
  runSequence({task<DisableDeviceDiscoveryTask>(local), task<DisableDeviceDiscoveryTask>(local)});
  EXPECT_FALSE(*enabled);
  const uint32_t pausedAt = nowMs();
  ticks(50);
  // Makes sure the 50 ticks covered at least 5 s of the manual clock; otherwise an unchanged count
  // would prove little.
  EXPECT_GE(nowMs() - pausedAt, 5000u);
  EXPECT_EQ(modeRequests(), probes) << "no operating-mode request while paused";

  runSequence({task<EnableDeviceDiscoveryTask>(local)});
  EXPECT_TRUE(*enabled);
  tick();
  EXPECT_EQ(modeRequests(), probes + 1) << "probed on the next tick";
  // A resume on a running state (sent again from another path) changes nothing.
  runSequence({task<EnableDeviceDiscoveryTask>(local)});
  ticks(2);
  EXPECT_EQ(modeRequests(), probes + 1) << "no second immediate probe";
  // Two pauses and two resumes ran, yet each pair left one line, since the second of each found
  // the flag already switched.
  EXPECT_EQ(logger->lines(),
            (Strings{"Stopped Local Device Discovery", "Restarted Local Device Discovery"}));
}

TEST_F(DiscoveryPauseTest, PausingANodeStopsTheNetworkStep) {
  addNodes();
  startDiscovery();
  // Built here and not taken from discovery: the task uses the device only to choose which
  // discovery to switch.
  const std::shared_ptr<NMEADeviceInfo> node = busDevice(kMakerNode, 35);
  runSequence({task<DisableDeviceDiscoveryTask>(node)});
  const size_t isoRequests = gateway.isoRequests().size();
  const size_t probes = modeRequests();
  discovery.queueIsoRequest(126464, 35);  // another part's request waits too
  ticks(40);
  EXPECT_EQ(gateway.isoRequests().size(), isoRequests) << "no ISO request while paused";
  EXPECT_EQ(modeRequests(), probes);

  runSequence({task<EnableDeviceDiscoveryTask>(node)});
  tick();
  // The request queued during the pause was held, not lost, and goes out once on the first tick
  // after the resume.
  EXPECT_EQ(isoRequestsTo(126464, 35).size(), 1u);
  // Discovery must also carry on to its end: the node's product information still becomes valid.
  ASSERT_TRUE(tickUntil([&] {
    auto d = device(kMakerNode);
    return d && d->getProductInfoState() == kItemValid;
  }));
  EXPECT_EQ(logger->lines(),
            (Strings{"Paused NMEA 2000 Device Discovery", "Resumed NMEA 2000 Device Discovery"}));
}

class FakeIpDeviceMapController : public IIPDeviceMapController {
 public:
  void start() override { ++starts; }
  void stop() override { ++stops; }
  int starts = 0;
  int stops = 0;
};

TEST(DeviceDiscoveryTaskTest, AnIpDeviceStopsAndRestartsTheBrowse) {
  const auto ip = ipDevice(0x400, "192.168.1.40");
  for (const bool withController : {true, false}) {
    SCOPED_TRACE(withController ? "with a controller" : "without a controller");
    auto logger = std::make_shared<Testing::LineLogger>();
    auto enabled = std::make_shared<std::atomic<bool>>(true);
    // In the second round the controller is null; flag and log must behave just as in the first.
    auto controller = withController ? std::make_shared<FakeIpDeviceMapController>() : nullptr;
    DisableDeviceDiscoveryTask pause(logger, ip, enabled, controller, nullptr);
    EnableDeviceDiscoveryTask resume(logger, ip, enabled, controller, nullptr);
    EXPECT_STREQ(pause.name(), "DisableDeviceDiscoveryTask");
    EXPECT_STREQ(resume.name(), "EnableDeviceDiscoveryTask");
    EXPECT_EQ(pause.execute(), 0);
    EXPECT_FALSE(*enabled);
    EXPECT_EQ(resume.execute(), 0);
    // The flag is already true, so this resume must neither start the browse again nor log a
    // second line.
    EXPECT_EQ(resume.execute(), 0);
    EXPECT_TRUE(*enabled);
    if (controller) {
      EXPECT_EQ(controller->stops, 1);
      EXPECT_EQ(controller->starts, 1);
    }
    EXPECT_EQ(logger->lines(),
              (Strings{"Stopped IP Device Discovery", "Restarted IP Device Discovery"}));
  }
}

TEST(DeviceDiscoveryTaskTest, WithoutADeviceOrAFlagNothingHappens) {
  auto logger = std::make_shared<Testing::LineLogger>();
  auto enabled = std::make_shared<std::atomic<bool>>(true);
  auto controller = std::make_shared<FakeIpDeviceMapController>();
  EXPECT_EQ(DisableDeviceDiscoveryTask(logger, nullptr, enabled, controller, nullptr).execute(), 0);
  // The missing device is noticed before the exchange, so discovery still counts as on.
  EXPECT_TRUE(*enabled);
  EXPECT_EQ(
      DisableDeviceDiscoveryTask(logger, ipDevice(0x400, "10.0.0.4"), nullptr, controller, nullptr)
          .execute(),
      0);
  // Missing parts only skip their step: no logger, no serial discovery.
  EXPECT_EQ(
      DisableDeviceDiscoveryTask(nullptr, busDevice(0x200, 35, true), enabled, controller, nullptr)
          .execute(),
      0);
  // Set by the third task: without a logger or serial discovery it still claims the switch.
  EXPECT_FALSE(*enabled);
  // The first two tasks never got past the claim, and the third one's bus device is not of the IP
  // kind.
  EXPECT_EQ(controller->stops, 0);
  EXPECT_TRUE(logger->lines().empty());
}

}  // namespace
}  // namespace Pelorvane::BLLayer
