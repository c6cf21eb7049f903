// The composition root made as the application makes it, over the simulated gateway with nodes 35
// and 36 on a pseudo-terminal. Serial and IP discovery run on a manual clock and the device list's
// and data pump's timers on a stepped wait clock, so the test drives every tick itself; the
// device records age on the discovery clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "commands/EndPoint.h"
#include "controllers/AppDataController.h"
#include "controllers/DeviceDataController.h"
#include "controllers/DeviceMapController.h"
#include "controllers/IPDeviceMapController.h"
#include "controllers/RouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "datamodel/testing/LineLogger.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "discovery/testing/ManualClock.h"
#include "discovery/testing/NetworkFixture.h"
#include "foundation/Tick.h"
#include "foundation/ZVRErrorCode.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "simulator/NetworkGateway.h"

namespace Pelorvane::Quayset::Testing {

using Discovery::testing::kGatewayName;
using Discovery::testing::kMakerNode;
using Discovery::testing::kOtherNode;

// The gateway as the composition root's tests meet it: its identity, the operating mode that
// passes every frame, its NAME and source address, and its times from `clock`.
inline void prepareGateway(Simulator::NetworkGateway& gateway,
                           Discovery::testing::ManualClock& clock) {
  gateway.setClock([&clock] { return clock.tickMs(); });
  gateway.setIdentity(Discovery::testing::kGatewayModel, Discovery::testing::kGatewaySerial);
  gateway.setOperatingMode(2);
  Simulator::GatewayState state = gateway.state();
  for (int i = 0; i < 8; ++i) state.name[i] = static_cast<uint8_t>(kGatewayName >> (8 * i));
  state.currentAddress = Discovery::testing::kGatewayAddress;
  gateway.setState(state);
}

// Node 35 (the maker's) and node 36 (another maker's) behind the gateway.
inline void addSimulatedNodes(Simulator::NetworkGateway& gateway) {
  Simulator::BusNode maker;
  maker.address = 35;
  maker.name = kMakerNode;
  maker.modelId = Discovery::testing::kMakerNodeModel;
  maker.product.modelId = "TVY-1";
  maker.product.serialCode = "0035";
  gateway.addBusNode(maker);
  Simulator::BusNode other;
  other.address = 36;
  other.name = kOtherNode;
  other.product.modelId = "Depth 9";
  other.product.serialCode = "0036";
  gateway.addBusNode(other);
}

// A command through the gateway and back: everything sent before has been answered and taken in.
// A starved machine can outlast one command's time-out, so a timed-out command is sent again:
// only a gateway silent for the hang limit fails.
inline ::testing::AssertionResult syncWithGateway(RuntimeManager& runtimeManager) {
  auto endPoint = runtimeManager.getEndPoint();
  if (!endPoint) return ::testing::AssertionFailure() << "no end point: the port is not open";
  const auto giveUp = std::chrono::steady_clock::now() + Pelorvane::Testing::kHangLimit;
  int rc = 0;
  do {
    DecodeTotalTime_s reply{};
    rc = endPoint->getTotalTime(&reply);
  } while (rc == ZVR_COMMAND_TIMEOUT && std::chrono::steady_clock::now() < giveUp);
  if (rc != 0) return ::testing::AssertionFailure() << "the gateway did not answer: " << rc;
  return ::testing::AssertionSuccess();
}

// One tick of serial discovery on `clock`, its work taken in.
inline ::testing::AssertionResult stepDiscovery(Discovery::testing::ManualClock& clock,
                                                RuntimeManager& runtimeManager) {
  if (!clock.step()) {
    return ::testing::AssertionFailure() << "the discovery thread did not come back to its wait";
  }
  setTickMs(clock.tickMs());
  return syncWithGateway(runtimeManager);
}

class ControllerFixture : public ::testing::Test {
 protected:
  static constexpr const char* kFriendly = "KDF-1 (simulated)";

  void SetUp() override {
    setTickMs(clock.tickMs());
    prepareGateway(gateway, clock);
    runtimeManager->setLogger(logger);
    routeHandler->initialise(runtimeManager, false);
    // After the runtimes are made: a runtime that starts sets the tick free again, and records
    // stamped on the steady clock would look long quiet once the tick is held.
    setTickMs(clock.tickMs());
  }
  void TearDown() override {
    routeHandler.reset();
    runtimeManager.reset();
    followSteadyClock();
  }

  void addNodes() { addSimulatedNodes(gateway); }

  DeviceMapController& mapController() { return *routeHandler->getDeviceMapController(); }
  Discovery::SerialDeviceDiscovery& serial() { return *routeHandler->getSerialDeviceDiscovery(); }

  // Opens the gateway's port through the device map controller and lets discovery's first tick
  // (the gateway's probe) finish.
  void openPort() {
    const uint64_t waits = clock.waits();
    mapController().changeComPort(gateway.portPath(), kFriendly, 115200);
    ASSERT_TRUE(clock.waitForWaits(waits + 1));
    sync();
  }
  // A command through the gateway and back: everything sent before has been answered and taken in.
  void sync() { ASSERT_TRUE(syncWithGateway(*runtimeManager)); }
  // Work the discovery thread handed to its scheduler (a node's hardware information) runs in
  // real time: once this returns, everything given to it before has run.
  void drainScheduler() {
    Discovery::DiscoveryTaskScheduler* scheduler = serial().getScheduler();
    if (scheduler == nullptr) return;
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    // A scheduler that stops drops the item, and with it the promise: the future is ready then.
    if (!scheduler->enqueue([ran] { ran->set_value(); })) return;
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the discovery scheduler did not get through its queue";
  }
  // One discovery tick and everything it set going: the clock moves on only as fast as the work
  // of each tick is done, however slow the machine.
  void tick() {
    ASSERT_TRUE(clock.step()) << "the discovery thread did not come back to its wait";
    setTickMs(clock.tickMs());
    drainScheduler();
    sync();
  }
  bool tickUntil(const std::function<bool()>& done, int limit = 600) {
    for (int i = 0; i < limit && !done(); ++i) {
      tick();
      if (HasFatalFailure()) return false;
    }
    return done();
  }
  // One rebuild of the device list, as its timer would make it.
  std::vector<std::string> listKeys() {
    auto map = mapController().getDeviceMap();
    map->onTimer();
    // As the device list does with each rebuild, on the thread that chooses.
    map->syncSelection();
    std::vector<std::string> keys;
    for (uint64_t row = 0; row < map->getRowCount(); ++row) keys.push_back(map->getCellMetaData(row, 0));
    return keys;
  }
  std::shared_ptr<NMEADeviceInfo> device(uint64_t name) {
    return serial().networkInfo().map().findDevice(name);
  }
  std::vector<std::string> logLines() { return logger->lines(); }
  size_t isoRequestsTo(uint32_t pgn, uint8_t destination) {
    size_t n = 0;
    for (const auto& r : gateway.isoRequests()) n += r.pgn == pgn && r.destination == destination;
    return n;
  }

  Discovery::testing::ManualClock clock;
  Pelorvane::Testing::SteppedWaitClock timers;
  Simulator::NetworkGateway gateway;
  std::shared_ptr<Pelorvane::Testing::LineLogger> logger =
      std::make_shared<Pelorvane::Testing::LineLogger>();
  std::shared_ptr<RuntimeManager> runtimeManager = std::make_shared<RuntimeManager>();
  std::shared_ptr<RouteHandler> routeHandler =
      std::make_shared<RouteHandler>(RouteHandler::Environment{&clock, {}, &timers});
};

inline std::string key(uint64_t name, const char* kind) {
  return std::to_string(name) + "," + kind;
}

}  // namespace Pelorvane::Quayset::Testing
