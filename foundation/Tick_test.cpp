#include "foundation/Tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace Pelorvane {

TEST(Tick, SetSplitsIntoHundredsAndAdvanceCarries) {
  setTickMs(12345);
  EXPECT_EQ(getTickMs(), 12345u);
  EXPECT_EQ(tick100Ms(), 123u);
  EXPECT_EQ(tickSub100Ms(), 45u);
  for (int i = 0; i < 100; ++i) advanceTickMs();
  EXPECT_EQ(getTickMs(), 12445u);
  EXPECT_EQ(tick100Ms(), 124u);
  EXPECT_EQ(tickSub100Ms(), 45u);
}

TEST(Tick, WrapSkipsZeroAndElapsedSpansWrap) {
  setTickMs(UINT32_MAX);
  advanceTickMs();
  EXPECT_EQ(getTickMs(), 1u);
  setTickMs(16);
  EXPECT_EQ(elapsedTickMs(UINT32_MAX - 15), 32u);
}

// Several writers at once must lose no step.
TEST(Tick, ConcurrentAdvancesAreAllCounted) {
  setTickMs(0);
  constexpr int kThreads = 4;
  constexpr int kSteps = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kSteps; ++i) advanceTickMs();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(getTickMs(), uint32_t{kThreads * kSteps});
  EXPECT_EQ(tick100Ms(), uint32_t{kThreads * kSteps / 100});
  EXPECT_EQ(tickSub100Ms(), 0u);
}

uint32_t steadyMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Nothing has to run for the tick to be current: it is read from the steady clock when asked,
// until a test sets it, and again once told to follow the clock.
TEST(Tick, FollowsTheSteadyClockUnlessSet) {
  followSteadyClock();
  const uint32_t before = steadyMs();
  const uint32_t tick = getTickMs();
  const uint32_t hundreds = tick100Ms();
  const uint32_t after = steadyMs();
  EXPECT_LE(tick - before, after - before);  // before <= tick <= after, across a wrap too
  EXPECT_GE(hundreds, before / 100);
  EXPECT_LE(hundreds, after / 100);

  setTickMs(777);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(getTickMs(), 777u) << "held where it was set";
  EXPECT_EQ(tick100Ms(), 7u);
  EXPECT_EQ(tickSub100Ms(), 77u);

  followSteadyClock();
  const uint32_t again = getTickMs();
  EXPECT_LE(again - after, steadyMs() - after);
  advanceTickMs();
  EXPECT_LE(getTickMs() - again, steadyMs() - again + 1) << "simulated time starts at the clock";
  const uint32_t held = getTickMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(getTickMs(), held);
  followSteadyClock();
}

// A clock of CPU time would stand still while the thread sleeps.
TEST(Tick, ProcessClockIsWallMonotonic) {
  const uint64_t before = processClockMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint64_t after = processClockMs();
  EXPECT_GE(after - before, 30u);
  EXPECT_GE(processClockMs(), after);
}

// Read between two readings of the system clock, whatever the time between them.
TEST(Tick, PreciseSystemTimeIsOnTheFileTimeScale) {
  auto fileTimeNow = [] {
    const auto units = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() /
                       100;
    return static_cast<uint64_t>(units) + 11644473600ULL * 10000000ULL;
  };
  const uint64_t before = fileTimeNow();
  const uint64_t now = preciseSystemTime();
  const uint64_t after = fileTimeNow();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace Pelorvane
