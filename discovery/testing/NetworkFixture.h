// A simulated gateway with nodes behind it on a pseudo-terminal, a serial runtime on its port and
// a manual discovery clock. The gateway logs ISO Requests on the same clock. sync() runs a
// command through the gateway and back: once it returns, every request sent before it has been
// answered and every answer has been taken in by the receive path.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "commands/Connection.h"
#include "discovery/testing/ManualClock.h"
#include "simulator/NetworkGateway.h"

namespace Pelorvane::Discovery::testing {

constexpr uint64_t makeName(uint32_t identity, uint16_t maker, uint8_t instance, uint8_t function,
                            uint8_t deviceClass) {
  return identity | uint64_t{maker} << 21 | uint64_t{instance} << 32 | uint64_t{function} << 40 |
         uint64_t{deviceClass} << 49 | 4ULL << 60 | 1ULL << 63;
}

constexpr uint16_t kGatewayModel = 14;  // a PC gateway with a baud rate and P-codes
constexpr uint32_t kGatewaySerial = 1000001;
constexpr uint8_t kGatewayAddress = 10;
constexpr uint64_t kGatewayName = makeName(0x1001, 273, 0, 130, 25);
constexpr uint64_t kMakerNode = makeName(0x2035, 273, 0, 140, 40);   // at 35
constexpr uint64_t kOtherNode = makeName(0x2036, 381, 0, 140, 40);   // at 36
constexpr uint16_t kMakerNodeModel = 47;

class NetworkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    gateway.setClock([this] { return clock.tickMs(); });
    gateway.setIdentity(kGatewayModel, kGatewaySerial);
    gateway.setOperatingMode(2);
    Simulator::GatewayState state = gateway.state();
    for (int i = 0; i < 8; ++i) state.name[i] = static_cast<uint8_t>(kGatewayName >> (8 * i));
    state.currentAddress = kGatewayAddress;
    state.pcodes = {1, 0, 2, 1};
    state.ports[1].storeBaud = 38400;
    gateway.setState(state);
    runtime = createRuntime("Serial", kRuntimeSerial);
    ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), 115200), 0);
  }
  void TearDown() override { destroyRuntime(runtime); }

  void addNodes() {
    Simulator::BusNode maker;
    maker.address = 35;
    maker.name = kMakerNode;
    maker.modelId = kMakerNodeModel;
    maker.product.modelId = "TVY-1";
    maker.product.serialCode = "0035";
    maker.product.loadEquivalency = 3;
    gateway.addBusNode(maker);
    Simulator::BusNode other;
    other.address = 36;
    other.name = kOtherNode;
    other.product.modelId = "Depth 9";
    other.product.serialCode = "0036";
    other.configTexts = {"Bow", "", "Another maker"};
    gateway.addBusNode(other);
  }

  // A command through the gateway and back.
  void sync() {
    DecodeTotalTime_s reply{};
    ASSERT_EQ(runtime->endPoint()->getTotalTime(&reply), 0);
  }
  // One tick of the discovery thread, then everything it provoked has come back.
  void tick() {
    ASSERT_TRUE(clock.step()) << "the discovery thread did not come back to its wait";
    sync();
  }
  void ticks(int count) {
    for (int i = 0; i < count; ++i) tick();
  }
  // Ticks until `done` holds; the real-time limit only guards against a hang.
  bool tickUntil(const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      tick();
      if (::testing::Test::HasFatalFailure()) return false;
    }
    return true;
  }
  uint32_t nowMs() { return clock.tickMs(); }
  std::vector<Simulator::IsoRequestSeen> isoRequestsTo(uint32_t pgn, uint8_t destination) {
    std::vector<Simulator::IsoRequestSeen> out;
    for (const auto& r : gateway.isoRequests()) {
      if (r.pgn == pgn && r.destination == destination) out.push_back(r);
    }
    return out;
  }

  ManualClock clock;
  Simulator::NetworkGateway gateway;
  IRuntime* runtime = nullptr;
};

}  // namespace Pelorvane::Discovery::testing
