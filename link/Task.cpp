/*
 * Runs posted commands one after another on a thread of its own, taking them from a ring of fixed
 * size. post() adds an item under ringMutex_ and then wakes the thread; threadRunLoop() handles at
 * most one item per call and asks for a pause when the ring is empty. posted_ and taken_ only grow
 * and their difference is the number pending, while the two indices wrap at capacity_.
 */
#include "link/Task.h"

#include <chrono>
#include <exception>
#include <thread>

#include "foundation/DesktopErr.h"
#include "foundation/Tick.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

Task::Task(ILogger* logger, const char* name, bool ownsItems, std::size_t capacity)
    : logger_(logger),
      name_(name != nullptr ? name : ""),
      ownsItems_(ownsItems),
      capacity_(capacity),
      ring_(capacity, nullptr),
      thread_(std::make_unique<PeloThread>(name_, false)) {
  thread_->setObserver(this);
  thread_->start();
  thread_->requestPause();
}

Task::~Task() {
  // The thread goes before the ring is emptied, because its run loop uses the same slots. Items
  // left over are deleted only when owned.
  resumed_ = false;
  thread_->stop();
  thread_.reset();
  if (!ownsItems_) return;
  DeviceLib::PeloMutexLock lock(&ringMutex_);
  for (uint64_t i = taken_; i < posted_; ++i) {
    delete ring_[readIndex_];
    readIndex_ = (readIndex_ + 1) % capacity_;
  }
}

int Task::start() {
  thread_->start();
  return 0;
}

int Task::stop() {
  thread_->stop();
  return 0;
}

// With ownsItems_ a refused item is deleted here and an accepted one after it has run, so the
// caller must not use the pointer afterwards in either case. A capacity of 0 refuses every item.
bool Task::post(ITaskCommand* item) {
  if (item == nullptr) return false;
  bool accepted = false;
  {
    DeviceLib::PeloMutexLock lock(&ringMutex_);
    if (capacity_ > 0 && posted_ - taken_ < capacity_) {
      ring_[writeIndex_] = item;
      writeIndex_ = (writeIndex_ + 1) % capacity_;
      ++posted_;
      accepted = true;
    }
  }
  if (!accepted && ownsItems_) delete item;
  thread_->wake();
  return accepted;
}

bool Task::hasPendingWork() const { return pendingCount() > 0 && thread_->isRunning(); }

uint64_t Task::pendingCount() const {
  DeviceLib::PeloMutexLock lock(&ringMutex_);
  return posted_ - taken_;
}

uint64_t Task::postedCount() const {
  DeviceLib::PeloMutexLock lock(&ringMutex_);
  return posted_;
}

uint64_t Task::takenCount() const {
  DeviceLib::PeloMutexLock lock(&ringMutex_);
  return taken_;
}

uint64_t Task::totalRunTimeMs() const {
  DeviceLib::PeloMutexLock lock(&ringMutex_);
  return totalRunTimeMs_;
}

std::string Task::currentTaskName() const {
  DeviceLib::PeloMutexLock lock(&ringMutex_);
  return currentName_;
}

// Compares addresses only and never reads the item. The item now running still counts as queued.
bool Task::isQueued(const ITaskCommand* item) const {
  DeviceLib::PeloMutexLock lock(&ringMutex_);
  std::size_t index = readIndex_;
  for (uint64_t i = taken_; i < posted_; ++i) {
    if (ring_[index] == item) return true;
    index = (index + 1) % capacity_;
  }
  return false;
}

int Task::threadRunLoopResume() {
  if (!resumed_) {
    if (logger_ != nullptr) logger_->logf("Task::threadRunLoopResume '%s'", name_);
    resumed_ = true;
  }
  return 0;
}

// The result goes only into the "TaskEnd" log entry.
int Task::runItem(ITaskCommand* item) {
  // An item that throws must not take the task thread down with it.
  try {
    return item->execute();
  } catch (const DesktopErr& e) {
    return e.code();
  } catch (...) {
    return ZVR_COMMAND_EXCEPTION;
  }
}

int Task::threadRunLoop() {
  if (!resumed_) {
    // Park until the first post resumes the thread; returning at once would spin forever when
    // that post came before the thread had first parked.
    thread_->requestPause();
    return 0;
  }
  ITaskCommand* item;
  {
    DeviceLib::PeloMutexLock lock(&ringMutex_);
    if (posted_ == taken_) {
      // Asked for under the lock: post() adds under the same lock and wakes after releasing it, so
      // the wake for a new item comes after this request.
      thread_->requestPause();
      return 0;
    }
    item = ring_[readIndex_];
    if (item == nullptr) {
      readIndex_ = (readIndex_ + 1) % capacity_;
      ++taken_;
    } else {
      currentName_ = item->name() != nullptr ? item->name() : "";
    }
  }
  if (item == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  }
  const uint32_t started = getTickMs();
  // Fetched after the lock is released, because currentTaskName() takes ringMutex_ itself.
  const std::string itemName = currentTaskName();
  if (logger_ != nullptr) logger_->log(0, "TaskStart", itemName);
  // Runs without the lock, so an item may call post() itself.
  const int result = runItem(item);
  if (logger_ != nullptr) logger_->log(result, "TaskEnd", itemName);
  {
    DeviceLib::PeloMutexLock lock(&ringMutex_);
    // The slot is given up only now, so a running item counts as pending and takes up capacity
    // until it ends.
    readIndex_ = (readIndex_ + 1) % capacity_;
    ++taken_;
    totalRunTimeMs_ += elapsedTickMs(started);
  }
  if (ownsItems_) delete item;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

}  // namespace Pelorvane
