#include "link/ActiveObject.h"

#include <algorithm>
#include <chrono>

#include "foundation/ThreadName.h"

namespace Pelorvane {

void EventSignal::notify() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  condition_.notify_one();
}

bool EventSignal::wait(int milliseconds) {
  std::unique_lock lock(mutex_);
  const bool woken = condition_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                         [&] { return signalled_; });
  signalled_ = false;
  return woken;
}

ActiveObject::ActiveObject(std::string name) : name_(std::move(name)), signal_(name_) {}

ActiveObject::~ActiveObject() { stop(); }

bool ActiveObject::post(ActiveObjectEvent* event, const std::string& source) {
  if (event == nullptr) return false;
  {
    // Checked under the queue lock, so an event is either refused or seen by the final drain.
    std::lock_guard lock(queueMutex_);
    if (!running_) return false;
    event->setSource(source);
    queue_.emplace_back(event);
  }
  signal_.notify();
  return true;
}

bool ActiveObject::registerObserver(IActiveObjectObserver_s* observer) {
  auto event = std::make_unique<RegisterObserverEvent>(observer);
  if (!post(event.get(), "ActiveObject::registerObserver")) return false;
  event.release();
  return true;
}

void ActiveObject::unregisterObserver(IActiveObjectObserver_s* observer) {
  auto event = std::make_unique<UnregisterObserverEvent>(observer);
  std::future<void> done = event->done();
  if (!post(event.get(), "ActiveObject::unregisterObserver")) return;
  event.release();
  // Events queued before this one may still be delivered to the observer; an owner destroying
  // it right after unregistering must not be called afterwards.
  if (std::this_thread::get_id() != workerId_.load()) done.wait();
}

void ActiveObject::start() {
  stop();
  // Running from here on, so a post right after start() is taken rather than refused.
  running_ = true;
  worker_ = std::thread([this] { run(); });
  workerId_ = worker_.get_id();
  setThreadName(worker_.native_handle(), name_);
}

void ActiveObject::stop() {
  running_ = false;
  signal_.notify();
  // From an observer on the worker: the worker ends after this event; its owner joins it.
  if (std::this_thread::get_id() == workerId_.load()) return;
  if (worker_.joinable()) worker_.join();
  workerId_ = std::thread::id();
  discardQueue();
}

bool ActiveObject::isStarted() const { return workerId_.load() != std::thread::id(); }

bool ActiveObject::isRunning() const {
  return running_ && std::this_thread::get_id() != workerId_.load();
}

void ActiveObject::run() {
  while (running_) step();
  discardQueue();
}

void ActiveObject::discardQueue() {
  std::lock_guard lock(queueMutex_);
  queue_.clear();
}

void ActiveObject::step() {
  std::unique_ptr<ActiveObjectEvent> event;
  {
    std::lock_guard lock(queueMutex_);
    if (!queue_.empty()) {
      event = std::move(queue_.front());
      queue_.pop_front();
    }
  }
  if (!event) {
    signal_.wait(kIdleWaitMs);
    return;
  }
  try {
    deliver(event.get());
  } catch (...) {
    // A fault in this step's own work ends the step, never the worker.
  }
}

void ActiveObject::deliver(ActiveObjectEvent* event) {
  switch (event->type()) {
    case ActiveObjectEvent::kRegisterObserver: {
      auto* observer = static_cast<RegisterObserverEvent*>(event)->observer();
      if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
      }
      return;
    }
    case ActiveObjectEvent::kUnregisterObserver: {
      auto* observer = static_cast<UnregisterObserverEvent*>(event)->observer();
      observers_.erase(std::remove(observers_.begin(), observers_.end(), observer),
                       observers_.end());
      return;
    }
    default:
      for (IActiveObjectObserver_s* observer : observers_) {
        try {
          observer->onEvent(event);
        } catch (...) {
          // One bad observer must not stop delivery to the others.
        }
      }
  }
}

}  // namespace Pelorvane
