#include "datamodel/PhysicalSettingWriteGuard.h"

#include <gtest/gtest.h>

#include "foundation/testing/SteppedWaitClock.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using Kind = SharedPhysicalSettings::Kind;
using Testing::SteppedWaitClock;

class WriteGuardTest : public ::testing::Test {
 protected:
  bool held(Kind kind) {
    std::lock_guard lock(settings->mutex);
    return settings->isHeld(kind);
  }
  uint16_t active(Kind kind) {
    std::lock_guard lock(settings->mutex);
    return settings->activeWrites[kind];
  }
  std::chrono::milliseconds holdLeft(Kind kind) {
    std::lock_guard lock(settings->mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(settings->holdUntil[kind] - SharedPhysicalSettings::steadyNowNs()));
  }
  // Whether the kind is still held just before `at` from the start, and no longer at it.
  bool holdEndsAt(Kind kind, std::chrono::milliseconds at) {
    clock.advanceTo(SteppedWaitClock::start() + at - 1ms);
    const bool before = held(kind);
    clock.advanceTo(SteppedWaitClock::start() + at);
    return before && !held(kind);
  }

  Testing::ProcessWaitClock clock;
  std::shared_ptr<SharedPhysicalSettings> settings = std::make_shared<SharedPhysicalSettings>();
};

TEST_F(WriteGuardTest, OverlappingWritesHoldUntilThreeSecondsAfterTheLastEnds) {
  auto first = makeWriteGuard(settings, Kind::kBaudRate);
  EXPECT_EQ(holdLeft(Kind::kBaudRate), 30s);
  clock.advance(10s);
  auto second = makeWriteGuard(settings, Kind::kBaudRate);
  EXPECT_EQ(active(Kind::kBaudRate), 2);
  EXPECT_EQ(holdLeft(Kind::kBaudRate), 30s) << "from the later start";
  clock.advance(5s);
  first.reset();
  EXPECT_EQ(active(Kind::kBaudRate), 1);
  EXPECT_EQ(holdLeft(Kind::kBaudRate), 25s) << "another write of the kind still runs";
  clock.advance(5s);
  second.reset();
  EXPECT_EQ(active(Kind::kBaudRate), 0);
  EXPECT_TRUE(holdEndsAt(Kind::kBaudRate, 23s));

  // A write that takes longer than 27 s is held no longer than 30 s from its start.
  auto slow = makeWriteGuard(settings, Kind::kBaudRate);
  clock.advance(29s);
  slow.reset();
  EXPECT_TRUE(holdEndsAt(Kind::kBaudRate, 53s));
  EXPECT_FALSE(held(Kind::kOperatingMode));
  EXPECT_FALSE(held(Kind::kPortPCodes));
}

TEST_F(WriteGuardTest, EachKindHoldsAlone) {
  auto mode = makeWriteGuard(settings, Kind::kOperatingMode);
  auto codes = makeWriteGuard(settings, Kind::kPortPCodes);
  mode.reset();
  EXPECT_TRUE(held(Kind::kOperatingMode));
  EXPECT_TRUE(holdEndsAt(Kind::kOperatingMode, 3s));
  EXPECT_TRUE(held(Kind::kPortPCodes));
  EXPECT_FALSE(held(Kind::kBaudRate));
  EXPECT_TRUE(holdEndsAt(Kind::kPortPCodes, 30s));
  EXPECT_EQ(makeWriteGuard(nullptr, Kind::kBaudRate), nullptr);
}

}  // namespace
}  // namespace Pelorvane
