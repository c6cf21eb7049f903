// End to end: the instance observer on a runtime that reads the simulated gateway's
// pseudo-terminal, as the start-up registers it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/Connection.h"
#include "commands/Runtime.h"
#include "commands/testing/Recorders.h"
#include "simulator/GatewayDevice.h"
#include "webview/InstanceInventoryObserver.h"

namespace Pelorvane {
namespace {

TEST(InstanceInventoryOnTheRuntime, TwoTanksOfOneInstanceAreOneConflict) {
  Simulator::GatewayDevice gateway;
  IRuntime* runtime = createRuntime("Serial", kRuntimeSerial);
  ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), 115200), 0);
  InstanceInventoryStore store;
  InstanceInventoryObserver observer(store, findPgnInstanceFieldSpec);
  testing::N2kRecorder after;  // called after the observer, so its count is the observer's
  INMEA2k& traffic = *runtime;
  ASSERT_EQ(traffic.addObserver(&observer), 0);
  ASSERT_EQ(traffic.addObserver(&after), 0);

  // Fluid level: instance 3 of fuel (type 0) from two tanks, and the "not available" instance.
  const std::vector<uint8_t> fuel3 = {0x03, 0x10, 0x27, 0xA0, 0x86, 0x01, 0x00, 0xFF};
  const std::vector<uint8_t> unknown = {0x0F, 0x10, 0x27, 0xA0, 0x86, 0x01, 0x00, 0xFF};
  ASSERT_TRUE(gateway.sendN2k({{.pgn = 127505, .source = 21, .data = fuel3},
                               {.pgn = 127505, .source = 22, .data = fuel3},
                               {.pgn = 127505, .source = 23, .data = unknown},
                               {.pgn = 59904, .source = 24, .data = {0x00, 0xEE, 0x00}}}));
  ASSERT_TRUE(after.waitForCount(4));
  const auto doc = nlohmann::json::parse(store.buildInstancingJson());
  EXPECT_EQ(doc["sourceCount"], 3);
  ASSERT_EQ(doc["conflicts"].size(), 1u);
  EXPECT_EQ(doc["conflicts"][0]["key"], "data-127505-0-3-r0");
  EXPECT_EQ(doc["conflicts"][0]["severity"], "high");

  traffic.removeObserver(&after);
  traffic.removeObserver(&observer);
  destroyRuntime(runtime);
}

}  // namespace
}  // namespace Pelorvane
