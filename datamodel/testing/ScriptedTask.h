// Tasks that do what a test scripts (return a code, throw, wait at a gate) and an observer that
// records each batch outcome, for the task group and the jobs that run in one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "datamodel/ITaskGroupObserver.h"
#include "foundation/DesktopErr.h"
#include "foundation/ThreadName.h"
#include "link/ITaskCommand.h"

namespace Pelorvane::BLLayer::testing {

// What the tasks of one test did, in order.
struct TaskLog {
  std::mutex mutex;
  std::vector<std::string> ran;
  std::vector<std::string> threads;
  int destroyed = 0;

  std::vector<std::string> ranNames() {
    std::lock_guard lock(mutex);
    return ran;
  }
  int destroyedCount() {
    std::lock_guard lock(mutex);
    return destroyed;
  }
};

enum class Outcome { kReturn, kThrowDesktopErr, kThrowStd, kThrowOther };

class ScriptedTask : public ITaskCommand {
 public:
  // `name` is a literal; `entered` is counted down when execute begins, `gate` waited on next.
  ScriptedTask(TaskLog& log, const char* name, int code = 0, Outcome outcome = Outcome::kReturn,
               std::latch* entered = nullptr, std::latch* gate = nullptr)
      : log_(log), name_(name), code_(code), outcome_(outcome), entered_(entered), gate_(gate) {}
  ~ScriptedTask() override {
    std::lock_guard lock(log_.mutex);
    ++log_.destroyed;
  }

  int execute() override {
    {
      std::lock_guard lock(log_.mutex);
      log_.ran.push_back(name_);
      log_.threads.push_back(currentThreadName());
    }
    if (entered_ != nullptr) entered_->count_down();
    if (gate_ != nullptr) gate_->wait();
    switch (outcome_) {
      case Outcome::kThrowDesktopErr:
        throw DesktopErr(code_, "scripted failure");
      case Outcome::kThrowStd:
        throw std::runtime_error("scripted failure");
      case Outcome::kThrowOther:
        throw 42;
      case Outcome::kReturn:
        break;
    }
    return code_;
  }
  const char* name() const override { return name_; }

 private:
  TaskLog& log_;
  const char* name_;
  int code_;
  Outcome outcome_;
  std::latch* entered_;
  std::latch* gate_;
};

// Each outcome as text: "completed", "stopped", or "error <task name> <code>".
class OutcomeRecorder : public ITaskGroupObserver {
 public:
  void onGroupCompleted() override { add("completed"); }
  void onGroupError(const char* taskName, int code) override {
    add("error " + std::string(taskName) + " " + std::to_string(code));
  }
  void onGroupStopped() override { add("stopped"); }

  std::vector<std::string> outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  // The real-time limit only guards against a hang.
  bool waitFor(size_t count, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return outcomes_.size() >= count; });
  }

 private:
  // Notifies under the lock: a waiter may destroy the recorder as soon as it sees the outcome.
  void add(std::string outcome) {
    std::lock_guard lock(mutex_);
    outcomes_.push_back(std::move(outcome));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> outcomes_;
};

}  // namespace Pelorvane::BLLayer::testing
