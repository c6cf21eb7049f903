/*
 * Drives the delayed calls with a clock the test moves by hand, so what is due depends on the
 * steps taken and not on real time. The calls run on another thread and report into a shared list;
 * the test waits on that list before it reads results.
 */
#include "datamodel/DelayedCalls.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "datamodel/testing/RecordingControllers.h"
#include "foundation/testing/SteppedWaitClock.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using Testing::CallList;
using Testing::SteppedWaitClock;
using Strings = std::vector<std::string>;

TEST(DelayedCallsTest, CallsComeInDueOrderOnItsOwnThreadWhenTheClockGetsThere) {
  SteppedWaitClock clock;
  DelayedCalls delayed(&clock);
  CallList calls;
  std::thread::id caller;
  delayed.callAfter(500, [&] { calls.add("a"); });
  delayed.callAfter(200, [&] {
    // Stored before the add, so it is set once waitFor(1) has seen "b".
    caller = std::this_thread::get_id();
    calls.add("b");
  });
  delayed.callAfter(500, [&] { calls.add("c"); });
  delayed.callAfter(300, [] { throw std::runtime_error("receiver failed"); });
  EXPECT_EQ(delayed.pending(), 4u);

  clock.advanceTo(SteppedWaitClock::start() + 199ms);
  clock.advanceTo(SteppedWaitClock::start() + 200ms);
  ASSERT_TRUE(calls.waitFor(1));
  EXPECT_EQ(calls.calls(), Strings{"b"}) << "the clock has not reached the others";
  EXPECT_NE(caller, std::this_thread::get_id());

  clock.advanceTo(SteppedWaitClock::start() + 500ms);
  // Three, not four: the call due at 300 throws and records nothing, and both calls due at 500
  // still follow it.
  ASSERT_TRUE(calls.waitFor(3));
  EXPECT_EQ(calls.calls(), (Strings{"b", "a", "c"})) << "a call that threw stops none";
  EXPECT_EQ(delayed.pending(), 0u);
}

TEST(DelayedCallsTest, GoingAwayDropsWhatIsNotDueAndMakesNoLaterCall) {
  SteppedWaitClock clock;
  CallList calls;
  auto delayed = std::make_unique<DelayedCalls>(&clock);
  delayed->callAfter(500, [&] { calls.add("late"); });
  delayed->callAfter(0, [&] { calls.add("now"); });
  ASSERT_TRUE(calls.waitFor(1));
  delayed.reset();
  clock.advanceTo(SteppedWaitClock::start() + 1s);
  EXPECT_EQ(calls.calls(), Strings{"now"});

  // Destroyed by its own call: that call ends, the next is never made.
  auto self = std::make_shared<std::unique_ptr<DelayedCalls>>(std::make_unique<DelayedCalls>(&clock));
  DelayedCalls& owned = **self;
  owned.callAfter(1500, [&, self] {
    self->reset();
    calls.add("released");
  });
  owned.callAfter(1500, [&] { calls.add("after"); });
  // The clock stood at 1 s when both calls were asked for, so both fall due at 2.5 s, which this
  // one step reaches.
  clock.advance(1500ms);
  ASSERT_TRUE(calls.waitFor(2));
  self.reset();
  EXPECT_EQ(calls.calls(), (Strings{"now", "released"}));
}

}  // namespace
}  // namespace Pelorvane
