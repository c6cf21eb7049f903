// A runtime whose serial connection is open on the simulated gateway that answers the whole
// command catalogue; the end-to-end tests of the end point's operations build on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/Runtime.h"
#include "simulator/CatalogGateway.h"

namespace Pelorvane::testing {

class CatalogFixture : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override {
    runtime = createRuntime("Serial", kRuntimeSerial);
    ASSERT_NE(runtime->serialConnection(), nullptr);
    // At 115200 baud the base time-outs apply unchanged.
    ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), 115200), 0);
    ep = runtime->endPoint();
    ASSERT_TRUE(ep);
  }
  void TearDown() override {
    ep.reset();
    destroyRuntime(runtime);
  }

  static int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }

  Simulator::CatalogGateway gateway;
  IRuntime* runtime = nullptr;
  std::shared_ptr<EndPoint> ep;
};

}  // namespace Pelorvane::testing
