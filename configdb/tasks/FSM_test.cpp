// The state machine alone: states that post what a script says, observers that record.
#include "configdb/tasks/FSM.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DesktopErr.h"
#include "foundation/testing/SteppedWaitClock.h"

namespace Pelorvane {
namespace {

// Writes each event as one line with the observer's tag. Recorders that share a log show the order
// between observers, with lines such as "1 OnProgress 1/3", "2 OnRetry" or "1 OnComplete -1".
class Recorder : public IFSMEventObserver {
 public:
  Recorder(std::string tag, std::vector<std::string>& log) : tag_(std::move(tag)), log_(log) {}
  void onEvent(FSMEventPtr event) override {
    std::string line = tag_ + " " + event->name();
    if (event->name() == "OnProgress") {
      line += " " + std::to_string(event->progress()) + "/" + std::to_string(event->progressMax());
    } else if (event->code() != 0 || event->name() == "OnComplete") {
      line += " " + std::to_string(event->code());
    }
    log_.push_back(line);
  }

 private:
  std::string tag_;
  std::vector<std::string>& log_;
};

// A state whose table and actions come from the test. It counts entries and notes the retried
// events, and a missing action posts nothing.
class ScriptedState : public State {
 public:
  using Action = std::function<void()>;
  ScriptedState(std::string name, std::map<std::string, std::string> table, Action entry = {},
                Action retry = {})
      : State(std::move(name)), entry_(std::move(entry)), retry_(std::move(retry)) {
    // The table belongs to the base class, so it is assigned in the body and not in the
    // initialiser list.
    transitions = std::move(table);
  }
  void onEntry() override {
    // Counted ahead of the action, so an entry that throws is counted as well.
    ++entries;
    if (entry_) entry_();
  }
  void onRetry(FSMEventPtr event) override {
    retried.push_back(event->name());
    if (retry_) retry_();
  }
  int entries = 0;
  std::vector<std::string> retried;

 private:
  Action entry_;
  Action retry_;
};

class Machine : public SynchronousFSM {
 public:
  int progress() const override { return step; }
  int progressMax() const override { return 3; }
  // Set by the test's actions, so the progress lines show which action had already run when they
  // were made.
  int step = 0;
  using FSM::addState;
  size_t queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }
};

template <typename E, typename... A>
FSMEventPtr make(A... args) {
  // The events are made const, as the queue and the observers share the same object.
  return std::make_shared<const E>(args...);
}

TEST(SynchronousFSM, RetryStaysInStateAndEveryEventFollowsItsProgressAtEachObserver) {
  Machine m;
  std::vector<std::string> log;
  Recorder one("1", log), two("2", log);
  m.addObserver(&one);
  m.addObserver(&two);
  // The entry posts OnRetry, which has no transition. The first retry sets step 1 and posts
  // OnRetry again, the second sets step 2 and posts OnConnect, and that leads to End with the step
  // still at 2.
  int attempts = 0;
  auto start = std::make_shared<ScriptedState>(
      "Start", std::map<std::string, std::string>{{"OnConnect", "End"}},
      [&] { m.postEvent(make<OnRetryEvent>()); },
      [&] {
        m.step = ++attempts;
        // Both calls return the same pointer type, which the conditional operator needs to choose
        // between different events.
        m.postEvent(attempts < 2 ? make<OnRetryEvent>() : make<OnConnectEvent>());
      });
  auto end = std::make_shared<ScriptedState>("End", std::map<std::string, std::string>{});
  m.setInitialState(start);
  m.addState(start);
  m.addState(end);
  m.addFinalState(end);
  m.run();

  EXPECT_EQ(start->retried, (std::vector<std::string>{"OnRetry", "OnRetry"}));
  EXPECT_EQ(start->entries, 1);
  EXPECT_EQ(end->entries, 1);
  // For each event both observers get the progress before either gets the event itself. The first
  // line already reads 1/3 because the retry action runs before progress is taken.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "1 OnProgress 1/3", "2 OnProgress 1/3", "1 OnRetry", "2 OnRetry",
                     "1 OnProgress 2/3", "2 OnProgress 2/3", "1 OnRetry", "2 OnRetry",
                     "1 OnProgress 2/3", "2 OnProgress 2/3", "1 OnConnect", "2 OnConnect"}));
  EXPECT_EQ(m.result(), 0);
}

TEST(SynchronousFSM, FinalStateIsKnownByNameAndOneQueuedEventIsDropped) {
  Machine m;
  std::vector<std::string> log;
  Recorder one("1", log);
  m.addObserver(&one);
  // The initial state is a different object carrying the final state's name.
  auto start = std::make_shared<ScriptedState>("End", std::map<std::string, std::string>{}, [&] {
    m.postEvent(make<OnConnectEvent>());
    m.postEvent(make<OnConnectEvent>());
  });
  m.setInitialState(start);
  m.addFinalState(std::make_shared<ScriptedState>("End", std::map<std::string, std::string>{}));
  m.run();
  // The name check ends the loop before an event is taken, so nothing is logged. Of the two posted
  // events run drops one, and the other stays.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(m.queued(), 1u);
}

TEST(SynchronousFSM, UnknownNextStateEndsAfterTheEventWasReported) {
  Machine m;
  std::vector<std::string> log;
  Recorder one("1", log);
  m.addObserver(&one);
  // The table names a state that was not added to the machine.
  auto start = std::make_shared<ScriptedState>(
      "Start", std::map<std::string, std::string>{{"OnConnect", "Nowhere"}},
      [&] { m.postEvent(make<OnConnectEvent>()); });
  m.setInitialState(start);
  m.addState(start);
  m.addFinalState(std::make_shared<ScriptedState>("End", std::map<std::string, std::string>{}));
  // A result set beforehand shows that ending on an unknown state leaves it alone.
  m.setResult(7);
  m.run();
  EXPECT_EQ(log, (std::vector<std::string>{"1 OnProgress 0/3", "1 OnConnect"}));
  EXPECT_EQ(m.result(), 7);
}

// One way for an action to fail, with the event name and code that the observers must then see.
// The label identifies the row in a failure message.
struct ErrorCase {
  const char* label;
  std::function<void()> raise;
  std::string eventName;
  int code;
};

TEST(SynchronousFSM, ExceptionFromAnActionEndsTheRunWithItsCode) {
  // A DesktopErr passes on its message and its code unless that is 0, a standard exception gives
  // its text and -1, and anything else, here an int, is reported as "Unknown" with -1.
  const std::vector<ErrorCase> cases = {
      {"desktop", [] { throw DesktopErr(-2990, "Device did not answer"); },
       "Device did not answer", -2990},
      // A code of 0 must not read as success.
      {"desktop 0", [] { throw DesktopErr(0, "page size"); }, "page size", -1},
      {"standard", [] { throw std::runtime_error("broken"); }, "broken", -1},
      {"other", [] { throw 42; }, "Unknown", -1},
  };
  for (const ErrorCase& c : cases) {
    Machine m;
    std::vector<std::string> log;
    Recorder one("1", log);
    m.addObserver(&one);
    // The failing action is the retry, because an exception from the initial entry would leave
    // run. OnRetry is not in the table, so the first event leads straight to it.
    auto start = std::make_shared<ScriptedState>(
        "Start", std::map<std::string, std::string>{{"OnComplete", "End"}},
        [&] { m.postEvent(make<OnRetryEvent>()); }, c.raise);
    m.setInitialState(start);
    m.addState(start);
    m.addFinalState(std::make_shared<ScriptedState>("End", std::map<std::string, std::string>{}));
    m.run();
    EXPECT_EQ(m.result(), c.code) << c.label;
    // The exception skips the usual report, so neither a progress line nor the OnRetry being
    // handled appears, just the error and the completion.
    EXPECT_EQ(log, (std::vector<std::string>{"1 " + c.eventName + " " + std::to_string(c.code),
                                             "1 OnComplete " + std::to_string(c.code)}))
        << c.label;
  }
}

TEST(SynchronousFSM, ExceptionFromTheInitialEntryLeavesRun) {
  Machine m;
  auto start = std::make_shared<ScriptedState>(
      "Start", std::map<std::string, std::string>{},
      [] { throw DesktopErr(-5, "at entry"); });
  m.setInitialState(start);
  m.addState(start);
  // The same exception type as in the case above, but thrown before the try block, so the caller
  // gets it as it is.
  EXPECT_THROW(m.run(), DesktopErr);
}

TEST(SynchronousFSM, ActionThatPostsNothingEndsWithAnErrorAfterTheStallLimit) {
  // Time on this clock moves when the test says so, which spares the test the real five seconds.
  Testing::SteppedWaitClock clock;
  Machine m;
  m.setWaitClock(clock);
  std::vector<std::string> log;
  Recorder one("1", log);
  m.addObserver(&one);
  auto start = std::make_shared<ScriptedState>("Start", std::map<std::string, std::string>{});
  m.setInitialState(start);
  m.addState(start);
  m.addFinalState(std::make_shared<ScriptedState>("End", std::map<std::string, std::string>{}));
  // The run blocks in its wait, so it needs a thread of its own while this one moves the clock.
  std::thread runner([&] { m.run(); });
  const auto begun = clock.waitsBegun(1);
  ASSERT_EQ(begun.size(), 1u);
  // The recorded wait is given by its deadline, so its distance from the clock's start is the
  // stall limit.
  EXPECT_EQ(begun[0] - Testing::SteppedWaitClock::start(), SynchronousFSM::kStallLimit);
  clock.advanceTo(begun[0]);
  // The result and the log are written by the runner without a lock shared with the test, so they
  // are read after the join.
  runner.join();
  EXPECT_EQ(m.result(), -1);
  // The first line carries the error's text with the state's name and is not compared; the second
  // is the completion with its code.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "1 OnComplete -1");
  EXPECT_FALSE(clock.ranOutOfPatience());
}

}  // namespace
}  // namespace Pelorvane
