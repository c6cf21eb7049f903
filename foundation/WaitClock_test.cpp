/*
 * Checks the shared wait loop on real time and on a clock the test steps by hand. Each wait runs
 * on its own thread, and its helper sets the condition under the mutex before notifying. Timeouts
 * count from the clock's reading on that thread.
 */
#include "foundation/WaitClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "foundation/testing/SteppedWaitClock.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;

struct Waiter {
  std::mutex mutex;
  std::condition_variable_any wake;
  bool done = false;

  // Waits on `clock` for `done` at most `timeout`, on a thread of its own.
  std::future<bool> start(WaitClock& clock, std::chrono::milliseconds timeout) {
    return std::async(std::launch::async, [this, &clock, timeout] {
      std::unique_lock lock(mutex);
      return clock.waitUntil(wake, lock, clock.now() + timeout, [this] { return done; });
    });
  }
  void finish() {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    wake.notify_all();
  }
};

TEST(WaitClock, ProcessClockIsTheSteadyClockUntilATestInstallsItsOwn) {
  const auto before = std::chrono::steady_clock::now();
  EXPECT_GE(WaitClock::process().now(), before);
  {
    Testing::ProcessWaitClock stepped;
    EXPECT_EQ(&WaitClock::process(), &stepped);
    EXPECT_EQ(WaitClock::process().now(), Testing::SteppedWaitClock::start());
  }
  EXPECT_GE(WaitClock::process().now(), before);
}

TEST(WaitClock, SteadyWaitEndsWhenDoneOrAtItsDeadline) {
  Waiter waiter;
  // The hour keeps the deadline out of play: finish() may run before the thread takes the mutex or
  // after, and done is seen either way.
  auto answered = waiter.start(WaitClock::process(), 3'600'000ms);
  waiter.finish();
  EXPECT_TRUE(answered.get());

  Waiter silent;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(silent.start(WaitClock::process(), 20ms).get());
  EXPECT_GE(std::chrono::steady_clock::now() - before, 20ms);
}

// On a stepped clock a wait ends on its deadline exactly when the test moves the clock there.
TEST(WaitClock, SteppedWaitEndsWhenTheClockReachesItsDeadline) {
  Testing::SteppedWaitClock clock;
  Waiter waiter;
  auto result = waiter.start(clock, 300ms);
  // Blocks until the wait has recorded its deadline; advancing sooner could push it past start +
  // 300ms, since the thread adds the timeout to clock.now().
  EXPECT_EQ(clock.waitsBegun(1),
            std::vector<WaitClock::TimePoint>{Testing::SteppedWaitClock::start() + 300ms});
  clock.advance(299ms);
  clock.advance(1ms);
  EXPECT_FALSE(result.get());
  EXPECT_FALSE(clock.ranOutOfPatience());

  Waiter answered;
  auto done = answered.start(clock, 300ms);
  // Waits are counted over the clock's life, so this one is the second. Its deadline is start +
  // 600ms while the clock stays at 300ms.
  ASSERT_EQ(clock.waitsBegun(2).size(), 2u);
  answered.finish();
  EXPECT_TRUE(done.get());
  EXPECT_EQ(clock.now(), Testing::SteppedWaitClock::start() + 300ms);
}

}  // namespace
}  // namespace Pelorvane
