// A runtime whose serial connection is open on the simulated gateway that answers the whole
// command catalogue; the end-to-end tests of the end point's operations build on it. Commands
// wait on a stepped clock: a reply is never late, and a test ends an unanswered wait itself.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/Runtime.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "simulator/CatalogGateway.h"

namespace Pelorvane::testing {

class CatalogFixture : public ::testing::Test {
 protected:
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
    EXPECT_FALSE(clock.ranOutOfPatience()) << "a wait the test did not end";
  }

  // A round trip on the end point: the gateway answers in order, so everything it sent before
  // this reply has been dispatched when it returns.
  void settle() {
    DecodeOperatingMode_s mode{};
    ASSERT_EQ(ep->getOperatingMode(&mode, 0), 0);
  }

  // Ends wait number `index` (see SteppedWaitClock) by its time-out once it has begun and all the
  // gateway sent before has been dispatched, as if nothing more came. The round trip is a wait of
  // its own: the next attempt's wait is number index + 2. Returns the deadline.
  WaitClock::TimePoint timeOut(size_t index) {
    clock.waitsBegun(index + 1);
    settle();
    const std::vector<WaitClock::TimePoint> ended = clock.endWaits(index, 1);
    return ended.empty() ? WaitClock::TimePoint{} : ended.front();
  }

  Testing::ProcessWaitClock clock;  // first: it outlives the runtime's threads
  Simulator::CatalogGateway gateway;
  IRuntime* runtime = nullptr;
  std::shared_ptr<EndPoint> ep;
};

}  // namespace Pelorvane::testing
