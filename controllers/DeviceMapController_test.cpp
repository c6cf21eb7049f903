// The device map controller over the simulated gateway on a pseudo-terminal: the port road, the
// port errors the user sees, the receive-all hint and the local gateway's operating mode.
#include "controllers/DeviceMapController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "commands/IRuntime.h"
#include "controllers/testing/ControllerFixture.h"
#include "controllers/testing/SignalRecorder.h"
#include "datamodel/testing/HeldByAnotherProcess.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane::Quayset {
namespace device_map_controller_test {

using Discovery::testing::kGatewayName;
using Discovery::testing::kMakerNode;
using Discovery::testing::kOtherNode;
using Testing::ControllerFixture;
using Testing::key;
using Testing::SignalRecorder;
using Strings = std::vector<std::string>;

// Runs the call and turns its outcome into one comparable string: "code: text" for a DesktopErr,
// such as "-1175: Cannot open ...", or "none" when nothing is thrown. Any other exception passes
// through and fails the test.
template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const DesktopErr& e) {
    return std::to_string(e.code()) + ": " + e.what();
  }
  return "none";
}

bool contains(const Strings& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class DeviceMapControllerTest : public ControllerFixture {};

// Takes one port through its whole life: open, discover, report status, go offline. The later
// checks build on the earlier ones, so a failed ASSERT ends the test.
TEST_F(DeviceMapControllerTest, PortRoadOpensDiscoversReportsStatusAndGoesOffline) {
  addNodes();
  // Set before the port opens. The data controller is already running by then, and this setting is
  // what the isPumping() check after openPort() relies on.
  mapController().setRestartDataOnPortChange(true);
  auto data = routeHandler->getDeviceDataController();
  data->start();
  SignalRecorder<SystemStatusData> status(routeHandler->getAppDataController()->systemStatusSignal());

  openPort();
  ASSERT_TRUE(data->isPumping()) << "restarted after the port change";
  const Strings expected = {key(kGatewayName, "Local"), key(kMakerNode, "N2K"),
                            key(kOtherNode, "N2K")};
  // Discovery advances with the ticks, so the list is polled until each expected key is in it.
  // Further keys would not fail the check, and on a timeout the actual list is printed.
  ASSERT_TRUE(tickUntil([&] {
    const Strings keys = listKeys();
    return std::all_of(expected.begin(), expected.end(), [&](auto& k) { return contains(keys, k); });
  })) << ::testing::PrintToString(listKeys());

  // The gateway's system status reaches the status bar on the runtime's worker; a report without
  // port entries leaves it as it was.
  ASSERT_TRUE(gateway.sendSystemStatus({7, 1, 0, 0, 3, 1}, 2));
  ASSERT_TRUE(gateway.sendSystemStatus({}, 2));
  // A load of 0 is a real report, unlike the empty one before it. Three reports therefore give two
  // values, 7 and 0.
  ASSERT_TRUE(gateway.sendSystemStatus({0, 1, 0, 0, 3, 1}, 2));
  ASSERT_TRUE(status.waitFor(2));
  sync();
  EXPECT_EQ(status.values(), (std::vector<SystemStatusData>{{"(7%)", 7}, {"(0%)", 0}}));
  EXPECT_NE(status.threads()[0], std::this_thread::get_id());

  // Going offline uses the same call as a port change, with "Offline" as port and name and a speed
  // of 0.
  mapController().changeComPort("Offline", "Offline", 0);
  EXPECT_FALSE(runtimeManager->serialRuntime()->serialConnection()->isOpen());
  EXPECT_FALSE(serial().isStarted());
  EXPECT_FALSE(data->isPumping()) << "the data controller stays stopped while offline";
  EXPECT_EQ(listKeys(), Strings{}) << "the serial rows leave at the next tick";
}

// Each failed attempt must leave the controller usable: the test ends by going offline and then
// opening the port that was refused before.
TEST_F(DeviceMapControllerTest, PortErrorsCarryTheTextsTheUserSeesAndOfflineStillWorks) {
  const std::string alreadyOpen =
      "-98: 'KDF-1 (simulated)' already open. Please close the application using this COM port "
      "or close the COM port in that application before trying again. Alternatively, select a "
      "different COM port from the drop-down";
  {
    SCOPED_TRACE("held by another connection of this process");
    IRuntime* other = createRuntime("Other", kRuntimeSerial);
    ASSERT_EQ(other->serialConnection()->open(gateway.portPath(), 115200), 0);
    EXPECT_EQ(errorOf([&] { mapController().changeComPort(gateway.portPath(), kFriendly, 115200); }),
              alreadyOpen);
    // Gone before the next block, so that the refusal there comes from the other process alone.
    destroyRuntime(other);
  }
  {
    SCOPED_TRACE("held by another process");
    // Held for this block only; the openPort() at the end needs the port free again.
    Pelorvane::Testing::HeldByAnotherProcess holder(gateway.portPath());
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(errorOf([&] { mapController().changeComPort(gateway.portPath(), kFriendly, 115200); }),
              alreadyOpen);
  }
  EXPECT_EQ(mapController().getPortName(), gateway.portPath()) << "the new port stays stored";
  EXPECT_FALSE(serial().isStarted());
  // The message quotes the friendly name, not the device path that was tried.
  EXPECT_EQ(errorOf([&] { mapController().changeComPort("/dev/does-not-exist-quayset", "KDF-1 on USB9", 115200); }),
            "-1175: Cannot open 'KDF-1 on USB9'. Please try another COM port");
  EXPECT_EQ(errorOf([&] { mapController().changeComPort("Offline", "Offline", 0); }), "none");
  EXPECT_EQ(errorOf([&] { openPort(); }), "none");
  EXPECT_TRUE(serial().isStarted());
}

// One scenario as a table of steps: what each does and the hint values emitted up to then.
TEST_F(DeviceMapControllerTest, ReceiveAllHintFollowsModeAndRemoteDevices) {
  SignalRecorder<bool> hint(mapController().rxAllHintSignal());
  // Builds a predicate for tickUntil(). The mode is captured by value because the predicate
  // outlives this call's parameter.
  auto modeIs = [&](int32_t mode) {
    return [this, mode] { return mapController().getLocalOperatingMode() == mode; };
  };
  // The emitted list is the whole history since the start, not the step's own share: {true, false}
  // after "mode 2 again" means that step added one value, false.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<bool> emitted;
  };
  const std::vector<Step> steps = {
      {"mode 2 with the gateway alone",
       [&] {
         openPort();
         ASSERT_TRUE(tickUntil(modeIs(2)));
       },
       {}},
      {"mode 1 with only the local gateway",
       [&] {
         gateway.setOperatingMode(1);
         ASSERT_TRUE(tickUntil(modeIs(1)));
       },
       {}},
      {"mode 1 with a remote node",
       [&] {
         addNodes();
         ASSERT_TRUE(gateway.sendAddressClaims());
         // The mode stays 1 here, so the wait is for the hint itself, which the newly found nodes
         // bring about.
         ASSERT_TRUE(tickUntil([&] { return hint.values().size() == 1; }));
       },
       {true}},
      {"a repeated report", [&] { mapController().onOperatingModeChanged(1, 0); }, {true}},
      {"mode 2 again",
       [&] {
         gateway.setOperatingMode(2);
         ASSERT_TRUE(tickUntil(modeIs(2)));
       },
       {true, false}},
      {"mode 2 with remote nodes never sets it",
       [&] {
         // Calls both handlers directly; neither may add to the history while the mode is 2.
         mapController().onDevicesChanged();
         mapController().onOperatingModeChanged(2, 0);
       },
       {true, false}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // An ASSERT inside a step's lambda leaves only that lambda, so the loop has to stop here
    // itself.
    if (HasFatalFailure()) return;
    EXPECT_EQ(hint.values(), step.emitted);
    // The stored hint equals the last value emitted, or false while there has been none.
    EXPECT_EQ(mapController().getRxAllHint(), !step.emitted.empty() && step.emitted.back());
  }
}

TEST_F(DeviceMapControllerTest, LocalOperatingModeIsWrittenKnownGatewayOrNot) {
  // Starts at 1, so that each write below, first 2 and then 1, changes the mode and cannot pass on
  // the old value.
  gateway.setOperatingMode(1);
  serial().pauseLocalProbe();  // nothing discovered yet
  openPort();
  // Counted before the write, so that the wait is for a new request: with 3 so far, it ends at 4.
  const size_t before = gateway.requestCount(Simulator::GatewayDevice::kOperatingMode);
  mapController().setLocalOperatingMode(2);
  ASSERT_TRUE(gateway.waitForRequests(Simulator::GatewayDevice::kOperatingMode, before + 1,
                                      std::chrono::seconds(30)));
  sync();
  EXPECT_EQ(gateway.operatingMode(), 2) << "written to address 254";

  serial().resumeLocalProbe();
  ASSERT_TRUE(tickUntil([&] {
    auto local = device(kGatewayName);
    return local && local->getN2kState() > 2;
  }));
  const size_t known = gateway.requestCount(Simulator::GatewayDevice::kOperatingMode);
  mapController().setLocalOperatingMode(1);  // through the hardware table's mode change
  ASSERT_TRUE(gateway.waitForRequests(Simulator::GatewayDevice::kOperatingMode, known + 1,
                                      std::chrono::seconds(30)));
  // The count tells that a request came, not which mode it carried, so the mode itself is awaited
  // too.
  ASSERT_TRUE(tickUntil([&] { return gateway.operatingMode() == 1; }));
}

}  // namespace
}  // namespace Pelorvane::Quayset
