/*
 * Runs a TaskGroup on scripted tasks and checks which of them ran, what the observers heard and
 * how many tasks were deleted. Most batches are queued before start, so that the worker finds them
 * whole. Where a test must act while a task runs, two latches hold that task: it counts down
 * `entered` once it runs and waits at `gate` until the test opens it. The log is declared before
 * the group, so it still exists when the group's destructor drops tasks left in the queue.
 */
#include "datamodel/TaskGroup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <memory>
#include <thread>

#include "datamodel/testing/ScriptedTask.h"

namespace Pelorvane::BLLayer {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;

// Waits until another thread's stop() has cleared the running flag; the limit only guards
// against a hang.
bool waitUntilStopping(const TaskGroup& group) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // stop clears the flag before it joins the worker, so this loop ends while stop still waits for
  // the task that runs.
  while (group.isRunning()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Step {
  const char* name;
  // Reaches the observers for a returned error or a DesktopErr other than 0; a kThrowStd task with
  // -5 is reported as -1.
  int code;
  Outcome outcome;
};

struct BatchCase {
  const char* label;
  std::vector<Step> steps;
  // Expected names in order: the failing task is among them, the tasks behind it are not.
  Strings ran;
  std::string outcome;
};

TEST(TaskGroupTest, ABatchEndsWithOneOutcomePerObserver) {
  // A DesktopErr with code 0 must come out as -1, because runTask's result 0 would count as
  // success and the batch would go on.
  const BatchCase cases[] = {
      {"three good tasks",
       {{"first", 0, Outcome::kReturn},
        {"second", 0, Outcome::kReturn},
        {"third", 0, Outcome::kReturn}},
       {"first", "second", "third"},
       "completed"},
      {"the second fails with a code",
       {{"first", 0, Outcome::kReturn},
        {"second", -7, Outcome::kReturn},
        {"third", 0, Outcome::kReturn}},
       {"first", "second"},
       "error second -7"},
      {"the second throws a DesktopErr",
       {{"first", 0, Outcome::kReturn},
        {"second", -2990, Outcome::kThrowDesktopErr},
        {"third", 0, Outcome::kReturn}},
       {"first", "second"},
       "error second -2990"},
      {"a DesktopErr with code 0",
       {{"first", 0, Outcome::kThrowDesktopErr}, {"second", 0, Outcome::kReturn}},
       {"first"},
       "error first -1"},
      {"a standard exception",
       {{"first", 0, Outcome::kReturn}, {"second", -5, Outcome::kThrowStd}},
       {"first", "second"},
       "error second -1"},
      {"something that is no standard exception",
       {{"first", 0, Outcome::kThrowOther}, {"second", 0, Outcome::kReturn}},
       {"first"},
       "error first -1"},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    TaskLog log;
    OutcomeRecorder a, b, next;
    TaskGroup group("ConfigController-ProgDB", true);
    group.addObserver(&a);
    group.addObserver(&b);
    // Queued before start: one batch.
    for (const Step& s : c.steps) group.addTask(new ScriptedTask(log, s.name, s.code, s.outcome));
    ASSERT_EQ(group.start(), 0);
    ASSERT_TRUE(a.waitFor(1));
    // Waited for separately: the worker tells the observers one after the other, so a's outcome
    // does not prove b's.
    ASSERT_TRUE(b.waitFor(1));

    // The observers served that batch only. An owner queues a sequence this way, so that the
    // batch before has surely let go of its observers.
    group.stop();
    // runBatch empties the whole observer list after telling it. Added before the worker was
    // joined, `next` could be removed along with a and b and never hear its outcome.
    group.addObserver(&next);
    group.addTask(new ScriptedTask(log, "later"));
    ASSERT_EQ(group.start(), 0);
    ASSERT_TRUE(next.waitFor(1));
    EXPECT_EQ(next.outcomes(), Strings{"completed"}) << "the group runs on after a failure";
    // Joins the worker, so that nothing writes to the log while its threads are read below.
    group.stop();

    Strings ran = c.ran;
    ran.push_back("later");
    EXPECT_EQ(log.ranNames(), ran);
    EXPECT_EQ(a.outcomes(), Strings{c.outcome});
    EXPECT_EQ(b.outcomes(), Strings{c.outcome});
    // Discarded tasks count too: when the second of three fails, only first, second and "later"
    // run, yet 3 + 1 = 4 are deleted.
    EXPECT_EQ(log.destroyedCount(), static_cast<int>(c.steps.size()) + 1)
        << "every task run or discarded is deleted";
    // workerLoop names its thread after the group, so a task run on the test's own thread would
    // show here.
    for (const std::string& thread : log.threads) EXPECT_EQ(thread, "ConfigController-ProgDB");
  }
}

// Both drop the tasks that wait, but stop reports the batch as stopped, while after clear the
// batch ends as completed.
enum class Cut { kStop, kClear };

struct CutCase {
  const char* label;
  Cut cut;
  int taskHeld;  // index of the task that waits at the gate
  Strings ran;
  std::string outcome;
};

TEST(TaskGroupTest, StopOrClearDuringABatch) {
  // A stop during the last task still gives "completed": runBatch looks for an empty queue before
  // it looks at the running flag, and nothing was left to discard.
  const CutCase cases[] = {
      {"stop during the second of three", Cut::kStop, 1, {"first", "second"}, "stopped"},
      {"stop during the last", Cut::kStop, 2, {"first", "second", "third"}, "completed"},
      {"clear during the second of three", Cut::kClear, 1, {"first", "second"}, "completed"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.label);
    TaskLog log;
    OutcomeRecorder observer;
    std::latch entered(1), gate(1);
    TaskGroup group("Quayset TaskGroup", true);
    group.addObserver(&observer);
    const char* names[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
      const bool held = i == c.taskHeld;
      group.addTask(new ScriptedTask(log, names[i], 0, Outcome::kReturn, held ? &entered : nullptr,
                                     held ? &gate : nullptr));
    }
    // Queued before the worker starts: a worker that found only "first" would end that batch
    // before the rest arrived.
    ASSERT_EQ(group.start(), 0);
    // Without this wait a stop could come before the held task was taken, and fewer tasks would
    // run than the case expects.
    entered.wait();
    if (c.cut == Cut::kStop) {
      // stop blocks until the held task returns, and only this thread opens the gate, so calling
      // it here would hang.
      std::thread stopper([&] { group.stop(); });
      // The gate may open only once the flag is cleared; otherwise the worker could take the third
      // task before it saw the stop.
      ASSERT_TRUE(waitUntilStopping(group));
      gate.count_down();
      stopper.join();  // the outcome has been told once stop returns
      EXPECT_FALSE(group.isBusy());
    } else {
      group.clear();
      EXPECT_EQ(log.destroyedCount(), 2) << "the first ran, the third was dropped at once";
      gate.count_down();
      ASSERT_TRUE(observer.waitFor(1));
    }
    EXPECT_EQ(log.ranNames(), c.ran);
    EXPECT_EQ(observer.outcomes(), Strings{c.outcome});
    // After kStop this finds no worker to join; after kClear it ends the worker, which was still
    // waiting for tasks.
    group.stop();
    EXPECT_EQ(log.destroyedCount(), 3);
  }
}

TEST(TaskGroupTest, IsBusyOnlyWhileAWorkerHasWork) {
  TaskLog log;
  std::latch entered(1), gate(1);
  TaskGroup group("SystemStatusPortInventory", true);
  group.addTask(new ScriptedTask(log, "first", 0, Outcome::kReturn, &entered, &gate));
  group.addTask(new ScriptedTask(log, "second", -3));
  group.addTask(new ScriptedTask(log, "third"));
  EXPECT_FALSE(group.isBusy()) << "queued, but no worker yet";

  // Inside onGroupError the tasks behind the failing one are still queued.
  struct BusyAtError : OutcomeRecorder {
    TaskGroup* group = nullptr;
    bool busy = false;
    void onGroupError(const char* taskName, int code) override {
      // busy_ is already false at this point, so a true result comes from "third" in the queue. It
      // is stored before the base class records the outcome that the test waits for.
      busy = group->isBusy();
      OutcomeRecorder::onGroupError(taskName, code);
    }
  } observer;
  observer.group = &group;
  group.addObserver(&observer);
  ASSERT_EQ(group.start(), 0);
  entered.wait();
  EXPECT_TRUE(group.isBusy());
  gate.count_down();
  ASSERT_TRUE(observer.waitFor(1));
  EXPECT_EQ(observer.outcomes(), Strings{"error second -3"});
  EXPECT_TRUE(observer.busy);

  // A stop with nothing queued tells nobody.
  OutcomeRecorder idle;
  // The worker may still be closing the failed batch and take `idle` off the list with it. Either
  // way `idle` hears nothing, as the error has already been told to a copy of the list.
  group.addObserver(&idle);
  group.stop();
  EXPECT_FALSE(group.isBusy());
  EXPECT_TRUE(idle.outcomes().empty());
  group.addTask(new ScriptedTask(log, "after stop"));
  // The task waits in the queue, but stop has joined the worker, so attached_ is false. The
  // group's destructor deletes the task unrun.
  EXPECT_FALSE(group.isBusy());
  EXPECT_EQ(log.ranNames(), (Strings{"first", "second"}));
}

TEST(TaskGroupTest, ASecondStartIsRefusedUntilStop) {
  TaskLog log;
  OutcomeRecorder first, second;
  TaskGroup group("AnalogueStreamArm", true);
  ASSERT_EQ(group.start(), 0);
  EXPECT_EQ(group.start(), -1);
  // Added before the task: the worker is already waiting and could finish "one" before a later
  // observer was on the list.
  group.addObserver(&first);
  group.addTask(new ScriptedTask(log, "one"));
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_EQ(group.stop(), 0);
  EXPECT_EQ(group.stop(), 0);

  group.addObserver(&second);
  group.addTask(new ScriptedTask(log, "two"));
  ASSERT_EQ(group.start(), 0) << "a stopped group starts again";
  ASSERT_TRUE(second.waitFor(1));
  EXPECT_EQ(log.ranNames(), (Strings{"one", "two"}));
  // Still a single outcome: `first` was dropped after its own batch and did not hear of "two".
  EXPECT_EQ(first.outcomes(), Strings{"completed"});
}

TEST(TaskGroupTest, AGroupThatDoesNotOwnItsTasksNeverDeletesOne) {
  TaskLog log;
  std::vector<std::unique_ptr<ScriptedTask>> tasks;
  // The vector may move its unique_ptrs as it grows, but the tasks stay where they are, so the
  // pointers given to the group remain valid.
  const auto make = [&](const char* name, int code = 0) {
    tasks.push_back(std::make_unique<ScriptedTask>(log, name, code));
    return tasks.back().get();
  };
  {
    // The inner scope ends the group while the tasks still exist, so its destructor also has to
    // leave "left queued" undeleted.
    OutcomeRecorder observer;
    TaskGroup group("AnalogueChannelInventory", false);
    group.addTask(make("cleared"));
    group.clear();
    group.addObserver(&observer);
    group.addTask(make("ran"));
    group.addTask(make("failed", -2));
    group.addTask(make("discarded"));
    ASSERT_EQ(group.start(), 0);
    ASSERT_TRUE(observer.waitFor(1));
    group.stop();
    group.addTask(make("left queued"));
  }
  EXPECT_EQ(log.destroyedCount(), 0);
  EXPECT_EQ(log.ranNames(), (Strings{"ran", "failed"}));
  tasks.clear();
  // One task for each way out of the queue: cleared, run, failed, discarded after the failure, and
  // dropped by the destructor.
  EXPECT_EQ(log.destroyedCount(), 5);
}

}  // namespace
}  // namespace Pelorvane::BLLayer
