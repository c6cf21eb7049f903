/*
 * Tests the bounded task queue and the thread beneath it with real threads. A Gate holds the
 * worker inside an item, so the test can fill the ring, inspect it or begin a stop while the state
 * cannot move; a Journal records what ran and what was deleted. States that give no signal are
 * polled with eventually before the exact checks that depend on them.
 */
#include "link/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/DesktopErr.h"
#include "foundation/ZVRErrorCode.h"
#include "foundation/testing/Latch.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;

// For states the task has no signal for.
using Testing::eventually;

// Holds items until opened.
class Gate {
 public:
  void open() { opened_.set_value(); }
  void wait() const { waiting_.wait(); }

 private:
  std::promise<void> opened_;
  // Built from opened_, so it must stay declared after it. A shared future can be waited on
  // repeatedly and from a const method; open() may run once, as a second set_value throws.
  std::shared_future<void> waiting_ = opened_.get_future().share();
};

// Written on the task thread and read on the test thread. It must outlive the items, whose
// destructors still count here.
struct Journal {
  std::mutex mutex;
  std::vector<int> ran;
  std::atomic<int> destroyed{0};
  void note(int id) {
    std::lock_guard lock(mutex);
    ran.push_back(id);
  }
  std::vector<int> order() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

class Item : public ITaskCommand {
 public:
  Item(Journal& journal, int id, const Gate* gate = nullptr, int result = 0)
      : journal_(journal), id_(id), gate_(gate), result_(result) {}
  ~Item() override { ++journal_.destroyed; }
  int execute() override {
    if (gate_ != nullptr) gate_->wait();
    // Noted before any throw, so an item that fails still shows in the order.
    journal_.note(id_);
    if (result_ == 1) throw std::runtime_error("broken");
    if (result_ == 2) throw DesktopErr(ZVR_DEVICE_NOT_FOUND, "gone");
    return result_;
  }
  const char* name() const override { return "Item"; }

 private:
  Journal& journal_;
  int id_;
  const Gate* gate_;
  int result_;
};

class RecordingLogger : public NullLogger {
 public:
  using NullLogger::log;
  void log(int32_t code, const std::string& text, const std::string& detail) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(text + ":" + detail + ":" + std::to_string(code));
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(Task, FullRingRefusesAndRunsTheRestInOrder) {
  Journal journal;
  Gate gate;
  Task task(nullptr, "RuntimeTaskScheduler", true, 3);
  auto* first = new Item(journal, 1, &gate);
  ASSERT_TRUE(task.post(first));
  ASSERT_TRUE(eventually([&] { return task.currentTaskName() == "Item"; }));
  EXPECT_TRUE(task.isQueued(first));  // running counts as queued
  EXPECT_TRUE(task.post(new Item(journal, 2)));
  EXPECT_TRUE(task.post(new Item(journal, 3)));
  EXPECT_EQ(task.pendingCount(), 3u);
  // Items 1 to 3 fill the capacity of 3 because the running one keeps its place, so the fourth is
  // refused.
  EXPECT_FALSE(task.post(new Item(journal, 4)));
  EXPECT_EQ(journal.destroyed, 1);  // the refused item, owned by the task
  EXPECT_FALSE(task.post(nullptr));
  EXPECT_TRUE(task.hasPendingWork());
  gate.open();
  ASSERT_TRUE(eventually([&] { return task.takenCount() == 3; }));
  EXPECT_EQ(journal.order(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(task.postedCount(), 3u);
  EXPECT_FALSE(task.hasPendingWork());
  EXPECT_EQ(journal.destroyed, 4);
}

TEST(Task, StopKeepsPendingItemsForTheNextStart) {
  Journal journal;
  Gate gate;
  // Declared before the task, so they outlive it; being on the stack, they need ownsItems false or
  // the task would delete them.
  Item first(journal, 1, &gate), second(journal, 2), third(journal, 3);
  Task task(nullptr, "t", false, 8);
  task.post(&first);
  ASSERT_TRUE(eventually([&] { return task.currentTaskName() == "Item"; }));
  task.post(&second);
  task.post(&third);
  // stop() joins the worker, which is held at the gate, so calling it on this thread would never
  // return.
  std::thread stopper([&] { task.stop(); });
  // Opening the gate before the stop has begun could let the worker go on to items 2 and 3.
  ASSERT_TRUE(eventually([&] { return !task.hasPendingWork(); }));  // stop has begun
  gate.open();  // the item in hand finishes, then the thread ends
  stopper.join();
  EXPECT_FALSE(task.isQueued(&first));
  EXPECT_TRUE(task.isQueued(&second));
  EXPECT_EQ(journal.order(), (std::vector<int>{1}));
  task.start();
  // The count carries on across the restart: one before the stop, two after.
  ASSERT_TRUE(eventually([&] { return task.takenCount() == 3; }));
  EXPECT_EQ(journal.order(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(journal.destroyed, 0);  // not owned
}

TEST(Task, ThrowingItemsBecomeErrorCodesAndTheTaskGoesOn) {
  Journal journal;
  RecordingLogger logger;
  Task task(&logger, "t", true, 4);
  task.post(new Item(journal, 1, nullptr, 1));
  task.post(new Item(journal, 2, nullptr, 2));
  task.post(new Item(journal, 3, nullptr, -5));
  ASSERT_TRUE(eventually([&] { return task.takenCount() == 3; }));
  // The runtime_error ends as -2991 and the DesktopErr as -4499, while a returned -5 passes
  // through unchanged.
  EXPECT_EQ(logger.lines(), (std::vector<std::string>{"TaskStart:Item:0", "TaskEnd:Item:-2991",
                                                      "TaskStart:Item:0", "TaskEnd:Item:-4499",
                                                      "TaskStart:Item:0", "TaskEnd:Item:-5"}));
}

TEST(PeloThread, NameIsCutAndRunOnceCallsItsHooksOnce) {
  struct Hooks : IPeloThreadObserver {
    std::atomic<int> starts{0}, runs{0}, stops{0};
    int threadRunLoopStart() override { return ++starts; }
    int threadRunLoop() override { return ++runs; }
    int threadRunLoopStop() override { return ++stops; }
  } hooks;
  PeloThread thread(std::string(30, 'n'), true);
  EXPECT_EQ(thread.name(), std::string(25, 'n'));
  thread.setObserver(&hooks);
  thread.start();
  // isRunning() is read as soon as the stop hook has counted, so the thread must clear its flag
  // before calling that hook.
  ASSERT_TRUE(eventually([&] { return hooks.stops == 1; }));
  EXPECT_FALSE(thread.isRunning());
  thread.stop();
  EXPECT_EQ(hooks.starts, 1);
  EXPECT_EQ(hooks.runs, 1);
}

TEST(PeloThread, ThrowingStartHookEndsTheThread) {
  struct Hooks : IPeloThreadObserver {
    std::atomic<int> runs{0}, stops{0};
    int threadRunLoopStart() override { throw std::runtime_error("no"); }
    int threadRunLoop() override { return ++runs; }
    int threadRunLoopStop() override { return ++stops; }
  } hooks;
  PeloThread thread("x", false);
  thread.setObserver(&hooks);
  thread.start();
  // The throw skips the loop but not the stop hook, so this count is still the signal that the
  // thread is ending.
  ASSERT_TRUE(eventually([&] { return hooks.stops == 1; }));
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(hooks.runs, 0);
}

}  // namespace
}  // namespace Pelorvane
