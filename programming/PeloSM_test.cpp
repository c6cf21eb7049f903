/*
 * Tests the state machine base through a table-driven subclass that records its dispatches, and a
 * clock that moves only on command, so timing is exact and needs no sleeping. The cases cover
 * timed events and their order, the clock's wrap, the exit and entry sequence, unhandled events,
 * reset and waking a waiter. Expected call lists read as "state:signal", where signal 1 is entry
 * and 2 is exit.
 */
#include "programming/PeloSM.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace Pelorvane {
namespace {

// Moves only when the test moves it.
class ManualClock : public IMsClock {
 public:
  explicit ManualClock(uint64_t startMs) : ms_(startMs) {}
  // Holds 64 bits and gives out the low 32, so a test can go past the wrap simply by counting on:
  // 0x1'0000'00FF reads as 0xFF.
  uint32_t nowMs() const override { return static_cast<uint32_t>(ms_); }
  void advance(uint64_t ms) { ms_ += ms; }
  void set(uint64_t ms) { ms_ = ms; }

 private:
  // Atomic so that the clock may be read on one thread while another moves it.
  std::atomic<uint64_t> ms_;
};

// Answers each (state, signal) from a table: not listed means not handled; every dispatch is
// written down as "state:signal".
class TableMachine : public PeloSM {
 public:
  explicit TableMachine(std::shared_ptr<ManualClock> clock) : PeloSM(std::move(clock)) {}

  PsmDispatchResult dispatch(int32_t state, const std::shared_ptr<PsmEvent>& event) override {
    calls.push_back(std::to_string(state) + ":" + std::to_string(event->signal()));
    auto it = table.find({state, event->signal()});
    // Events missing from the table are still recorded in calls, so a test can tell an unhandled
    // event from one never dispatched.
    return it == table.end() ? PsmDispatchResult::notHandled() : it->second;
  }
  void preStep() override { ++preSteps; }

  std::map<std::pair<int32_t, int32_t>, PsmDispatchResult> table;
  std::vector<std::string> calls;
  int preSteps = 0;
};

class Observer : public IPeloSmObs {
 public:
  void onTrace(std::string text) override { seen.push_back("trace " + text); }
  void onStateChange(std::string text) override { seen.push_back("change " + text); }
  std::vector<std::string> seen;
};

class PeloSMTest : public ::testing::Test {
 protected:
  void handle(int32_t state, int32_t signal) {
    machine.table[{state, signal}] = PsmDispatchResult::handled();
  }

  // Declared before machine, which is constructed from it; members are initialised in declaration
  // order.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(5000);
  TableMachine machine{clock};
};

TEST_F(PeloSMTest, EmptyStepCallsPreStepAndChangesNothing) {
  EXPECT_FALSE(machine.step());
  EXPECT_EQ(machine.preSteps, 1);
  EXPECT_TRUE(machine.calls.empty());
  EXPECT_EQ(machine.handledCount(), 0u);
  EXPECT_EQ(machine.state(), 0);
}

TEST_F(PeloSMTest, TimedEventsGoOutWhenDueInPostingOrder) {
  handle(0, 10);
  handle(0, 11);
  handle(0, 12);
  handle(0, 13);
  // Delay 0: the very next step.
  machine.postInTime(10, 0);
  EXPECT_TRUE(machine.step());
  EXPECT_EQ(machine.calls, (std::vector<std::string>{"0:10"}));

  // Two due together leave on two steps, in the order they were posted, though the second was
  // due first.
  machine.postInTime(11, 50);
  // Due at 20 against 50 for signal 11, yet it goes out second, because the queue is searched in
  // posting order.
  machine.postInTime(12, 20);
  clock->advance(50);
  EXPECT_TRUE(machine.step());
  EXPECT_TRUE(machine.step());
  EXPECT_FALSE(machine.step());
  EXPECT_EQ(machine.calls, (std::vector<std::string>{"0:10", "0:11", "0:12"}));

  // One not yet due does not hold back a later one that is.
  machine.calls.clear();
  machine.postInTime(11, 1000);
  machine.postInTime(13, 10);
  // One millisecond short of signal 13's delay, so neither event is due; the next advance makes it
  // exactly due.
  clock->advance(9);
  EXPECT_FALSE(machine.step());
  clock->advance(1);
  EXPECT_TRUE(machine.step());
  EXPECT_EQ(machine.calls, (std::vector<std::string>{"0:13"}));
  // Signal 11 was posted with 1000 ms and 9 + 1 have passed, which leaves 990.
  EXPECT_EQ(machine.msUntilNextTimed(), 990);
}

TEST_F(PeloSMTest, TimedEventFallsDueAcrossTheClockWrap) {
  handle(0, 10);
  clock->set(0xFFFFFF00u);
  machine.postInTime(10, 0x200);  // due at 0x100 after the wrap
  // The clock now reads 0xFF, one tick before the due tick 0x100. A plain comparison of ticks
  // would have called the event due at posting, since 0x100 is less than 0xFFFFFF00.
  clock->set(0x1'0000'0000u + 0xFF);
  EXPECT_FALSE(machine.step());
  EXPECT_EQ(machine.msUntilNextTimed(), 1);
  clock->advance(1);
  EXPECT_TRUE(machine.step());
  EXPECT_EQ(machine.calls, (std::vector<std::string>{"0:10"}));
}

TEST_F(PeloSMTest, TransitionRunsExitThenEntryEvenToTheSameState) {
  Observer observer;
  ASSERT_TRUE(machine.addObserver(&observer));
  EXPECT_FALSE(machine.addObserver(&observer));
  machine.transitionTo(3);
  // Without this the posted entry event would be unhandled and the step below would return false.
  handle(3, PSIG_ENTRY);
  EXPECT_TRUE(machine.step());
  machine.table[{3, 20}] = PsmDispatchResult::to(3);
  machine.table[{3, 21}] = PsmDispatchResult::to(4);
  machine.post(20);
  machine.post(21);
  EXPECT_TRUE(machine.step());
  EXPECT_TRUE(machine.step());
  EXPECT_EQ(machine.state(), 4);
  // The first 3:1 is the entry posted by transitionTo. Signal 20 then leaves and re-enters state 3
  // (3:2, 3:1), and signal 21 leaves 3 and enters 4 (3:2, 4:1).
  EXPECT_EQ(machine.calls,
            (std::vector<std::string>{"3:1", "3:20", "3:2", "3:1", "3:21", "3:2", "4:1"}));
  // Two pairs for two dispatched transitions; transitionTo adds none.
  EXPECT_EQ(observer.seen,
            (std::vector<std::string>{"change ...", "trace ...", "change ...", "trace ..."}));
  // Counts steps, not dispatches: three steps made seven calls.
  EXPECT_EQ(machine.handledCount(), 3u);
  EXPECT_TRUE(machine.removeObserver(&observer));
  EXPECT_FALSE(machine.removeObserver(&observer));
}

TEST_F(PeloSMTest, UnhandledEventIsDroppedWithoutCounting) {
  handle(0, 10);
  machine.post(10);
  ASSERT_TRUE(machine.step());
  const uint32_t activity = machine.lastActivityTick();
  clock->advance(100);
  machine.post(99);
  EXPECT_FALSE(machine.step());
  // The unhandled event was consumed, not left for another try.
  EXPECT_EQ(machine.readyCount(), 0u);
  EXPECT_EQ(machine.lastActivityTick(), activity);
  EXPECT_EQ(machine.handledCount(), 1u);
}

TEST_F(PeloSMTest, ResetEmptiesBothQueuesAndKeepsTheState) {
  // This also queues an entry event, which reset must remove along with signal 10.
  machine.transitionTo(7);
  machine.post(10);
  machine.postInTime(11, 0);
  machine.postInTime(12, 500);
  clock->advance(3);
  machine.reset();
  EXPECT_EQ(machine.state(), 7);
  // The clock started at 5000 and moved by 3; reset takes the current time as the last activity.
  EXPECT_EQ(machine.lastActivityTick(), 5003u);
  EXPECT_EQ(machine.readyCount(), 0u);
  // Signal 11 was already due and signal 12 was not; both must be gone.
  EXPECT_FALSE(machine.msUntilNextTimed());
  EXPECT_FALSE(machine.step());
  EXPECT_TRUE(machine.calls.empty());
}

TEST_F(PeloSMTest, AnEventPostedOnAnotherThreadEndsTheWait) {
  handle(0, 10);
  EXPECT_FALSE(machine.waitForEvent(std::chrono::milliseconds(1)));
  std::thread poster([this] { machine.post(10); });
  // The 30 seconds are only an upper bound: the post ends the wait, and if it came before the wait
  // began, the first look at the queue finds it.
  EXPECT_TRUE(machine.waitForEvent(std::chrono::seconds(30)));
  poster.join();
  EXPECT_TRUE(machine.step());
}

}  // namespace
}  // namespace Pelorvane
