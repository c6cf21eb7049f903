#include "datamodel/TaskGroup.h"

#include <exception>

#include "foundation/DesktopErr.h"
#include "foundation/ThreadName.h"

namespace Pelorvane::BLLayer {

TaskGroup::TaskGroup(const char* name, bool ownsTasks)
    : name_(name != nullptr ? name : ""), ownsTasks_(ownsTasks) {}

TaskGroup::~TaskGroup() {
  stop();
  clear();
}

int TaskGroup::start() {
  std::lock_guard control(controlMutex_);
  // A second worker on one queue would break the one-task-at-a-time rule.
  if (worker_.joinable()) return -1;
  running_ = true;
  attached_ = true;
  worker_ = std::thread([this] { workerLoop(); });
  return 0;
}

int TaskGroup::stop() {
  std::lock_guard control(controlMutex_);
  if (running_) {
    {
      std::lock_guard lock(queueMutex_);
      running_ = false;
    }
    queued_.notify_all();
  }
  // From the worker itself (a job or an observer) the join would never return; the next stop
  // from elsewhere, or the destructor, joins it.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
    worker_.join();
    attached_ = false;
  }
  return 0;
}

bool TaskGroup::addTask(ITaskCommand* task) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(task);
  }
  queued_.notify_one();
  return true;
}

void TaskGroup::clear() {
  std::deque<ITaskCommand*> dropped;
  {
    std::lock_guard lock(queueMutex_);
    dropped.swap(queue_);
  }
  for (ITaskCommand* task : dropped) release(task);
}

bool TaskGroup::isBusy() const {
  std::lock_guard lock(queueMutex_);
  return (busy_ || !queue_.empty()) && attached_;
}

void TaskGroup::addObserver(ITaskGroupObserver* observer) {
  std::lock_guard lock(queueMutex_);
  observers_.push_back(observer);
}

void TaskGroup::workerLoop() {
  setCurrentThreadDescription(name_);
  while (running_) {
    {
      std::unique_lock lock(queueMutex_);
      queued_.wait(lock, [this] { return !queue_.empty() || !running_; });
      if (!running_ && queue_.empty()) return;
    }
    runBatch();
  }
}

void TaskGroup::runBatch() {
  int lastError = 0;
  bool taskRan = false;
  bool stopped = false;
  for (;;) {
    ITaskCommand* task = nullptr;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) break;
      if (!running_) {
        stopped = true;
        break;
      }
      task = queue_.front();
      queue_.pop_front();
      busy_ = true;
    }
    if (task == nullptr) {
      busy_ = false;
      continue;
    }
    const int result = runTask(*task);
    busy_ = false;
    taskRan = true;
    if (result != 0) {
      // The tasks behind this one are still queued while the observers hear of it.
      for (ITaskGroupObserver* o : copyObservers()) o->onGroupError(task->name(), result);
      lastError = result;
      release(task);
      break;
    }
    release(task);
  }

  std::deque<ITaskCommand*> discarded;
  std::vector<ITaskGroupObserver*> observers;
  {
    std::lock_guard lock(queueMutex_);
    if (lastError != 0 || stopped) discarded.swap(queue_);
    observers = observers_;
  }
  for (ITaskCommand* task : discarded) release(task);
  if (stopped) {
    for (ITaskGroupObserver* o : observers) o->onGroupStopped();
  } else if (taskRan && lastError == 0) {
    for (ITaskGroupObserver* o : observers) o->onGroupCompleted();
  }
  if (taskRan || stopped) {
    std::lock_guard lock(queueMutex_);
    observers_.clear();
  }
}

int TaskGroup::runTask(ITaskCommand& task) {
  // The one place where a job's exception stops: whatever it throws ends the batch as an error
  // instead of ending the program.
  try {
    return task.execute();
  } catch (const DesktopErr& e) {
    return e.code() != 0 ? e.code() : -1;
  } catch (...) {
    return -1;
  }
}

void TaskGroup::release(ITaskCommand* task) {
  if (ownsTasks_) delete task;
}

std::vector<ITaskGroupObserver*> TaskGroup::copyObservers() {
  std::lock_guard lock(queueMutex_);
  return observers_;
}

}  // namespace Pelorvane::BLLayer
