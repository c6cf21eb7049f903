// An event queue with one worker thread that hands each event to the registered observers, in
// the order posted. Any thread may post, register and unregister; the observer list belongs to the
// worker, so observers are called without any lock of the active object held. The owner stops
// it before destroying it (the destructor stops it too).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/ActiveObjectEvent.h"

namespace Pelorvane {

class IActiveObjectObserver_s {
 public:
  // Called on the worker; the event lives until the call returns.
  virtual void onEvent(ActiveObjectEvent* event) = 0;
  virtual ~IActiveObjectObserver_s() = default;
};

class IActiveObject_s {
 public:
  virtual ~IActiveObject_s() = default;
  // False while the worker does not run; the registration applies in posting order.
  virtual bool registerObserver(IActiveObjectObserver_s* observer) = 0;
  // Off the worker, returns once the observer can no longer be called, so it may be destroyed.
  virtual void unregisterObserver(IActiveObjectObserver_s* observer) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isStarted() const = 0;
  // True while running, except when asked from the worker itself.
  virtual bool isRunning() const = 0;
  // Takes the event and returns true; while stopped returns false and the event stays the
  // caller's.
  virtual bool post(ActiveObjectEvent* event, const std::string& source) = 0;
};

// A wake-up that is kept until taken: a notify with no waiter makes the next wait return at once.
class EventSignal {
 public:
  explicit EventSignal(std::string name) : name_(std::move(name)) {}
  void notify();
  // True when notified (now or earlier, since the last wait), false on time-out.
  bool wait(int milliseconds);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::mutex mutex_;
  std::condition_variable condition_;
  bool signalled_ = false;
};

class ActiveObject : public IActiveObject_s {
 public:
  // Upper bound of one idle wait; posts and stop wake the worker at once.
  static constexpr int kIdleWaitMs = 500;

  explicit ActiveObject(std::string name);
  ~ActiveObject() override;
  ActiveObject(const ActiveObject&) = delete;
  ActiveObject& operator=(const ActiveObject&) = delete;

  bool registerObserver(IActiveObjectObserver_s* observer) override;
  void unregisterObserver(IActiveObjectObserver_s* observer) override;
  // Stops a previous worker first.
  void start() override;
  // The worker finishes the event in hand; queued events are deleted unhandled.
  void stop() override;
  bool isStarted() const override;
  bool isRunning() const override;
  bool post(ActiveObjectEvent* event, const std::string& source) override;

  const std::string& name() const { return name_; }

 private:
  void run();
  void step();
  void deliver(ActiveObjectEvent* event);
  void discardQueue();

  const std::string name_;
  std::thread worker_;
  std::atomic<std::thread::id> workerId_{};
  std::atomic<bool> running_{false};
  std::mutex queueMutex_;  // guards queue_
  std::deque<std::unique_ptr<ActiveObjectEvent>> queue_;
  EventSignal signal_;
  std::vector<IActiveObjectObserver_s*> observers_;  // worker only
};

}  // namespace Pelorvane
