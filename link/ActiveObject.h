// An event queue with one worker thread that hands each event to the registered observers, in
// the order posted. Any thread may post, register and unregister; the observer list belongs to the
// worker, so observers are called without any lock of the active object held. The worker can also
// watch descriptors for their owners (a serial line), so input is read by the very thread that
// handles it, with no hand-off between threads. The owner stops it before destroying it (the
// destructor stops it too).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

// A descriptor that the worker watches for its owner.
class IActiveObjectSource {
 public:
  virtual ~IActiveObjectSource() = default;
  // The descriptor to watch for input or a hang-up; a negative one is not watched.
  virtual int sourceFd() const = 0;
  // On the worker, between events, when the descriptor is ready or the quiet time the last call
  // asked for has ended; in the second case the worker has not looked at the descriptor, so the
  // source reads without waiting and may find nothing. Returns how long the worker leaves it
  // alone afterwards (0: the descriptor is watched again at once).
  virtual std::chrono::microseconds onSourceReady() = 0;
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
  // caller's. `source` names the poster.
  virtual bool post(ActiveObjectEvent* event, std::string_view source) = 0;
  // The worker watches the source from now on; false when this active object cannot (the caller
  // then reads on a thread of its own).
  virtual bool addSource(IActiveObjectSource*) { return false; }
  // Returns once the worker no longer calls the source (at once when called from inside it).
  virtual void removeSource(IActiveObjectSource*) {}
  // Ends the quiet time of every source now, without waiting for the worker: for an owner that
  // expects input at once (a reply to what it just sent).
  virtual void watchSourcesNow() {}
};

// A wake-up that is kept until taken: a notify with no waiter makes the next wait return at once.
// Backed by an eventfd, so a waiter can watch it beside other descriptors. Throws
// std::system_error when the system gives no eventfd.
class EventSignal {
 public:
  explicit EventSignal(std::string name);
  ~EventSignal();
  EventSignal(const EventSignal&) = delete;
  EventSignal& operator=(const EventSignal&) = delete;
  void notify();
  // True when notified (now or earlier, since the last wait), false on time-out.
  bool wait(int milliseconds);
  const std::string& name() const { return name_; }
  // For a waiter that polls it: readable while notified; take() resets it.
  int fd() const { return fd_; }
  void take();

 private:
  std::string name_;
  int fd_;
};

// The worker sleeps without a time limit while nothing is queued and no source's quiet time runs:
// posts, stop and source changes wake it, so an idle runtime costs no wake-ups.
class ActiveObject : public IActiveObject_s {
 public:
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
  bool post(ActiveObjectEvent* event, std::string_view source) override;
  bool addSource(IActiveObjectSource* source) override;
  void removeSource(IActiveObjectSource* source) override;
  void watchSourcesNow() override;

  const std::string& name() const { return name_; }

 private:
  using Events = std::vector<ActiveObjectEvent*>;
  void run();
  void step();
  ActiveObjectEvent* nextEvent();
  void waitForWork();
  // Both with sourcesMutex_ held.
  void serve(IActiveObjectSource* source);
  // Calls the sources whose quiet time has ended by `now`; false when there was none.
  bool serveDue(std::chrono::steady_clock::time_point now);
  void deliver(ActiveObjectEvent* event);
  void discardQueue();
  static void discard(Events& events, size_t from);

  const std::string name_;
  std::thread worker_;
  std::atomic<std::thread::id> workerId_{};
  std::atomic<bool> running_{false};
  std::mutex queueMutex_;            // guards queue_
  Events queue_;                     // owned events, oldest first
  std::atomic<bool> queued_{false};  // queue_ holds events; read by the worker without the lock
  // The worker takes the whole queue at once and works through it; both keep their capacity, so
  // a steady stream of events costs no allocation here.
  Events batch_;     // worker only
  size_t next_ = 0;  // worker only: the next event of batch_
  // The worker's own posts while no other waits (a block it read from a source): taken after
  // batch_ and before the queue, with no lock.
  Events own_;          // worker only
  size_t ownNext_ = 0;  // worker only: the next event of own_
  EventSignal signal_;
  std::vector<IActiveObjectObserver_s*> observers_;  // worker only

  struct Source {
    IActiveObjectSource* source;
    std::chrono::steady_clock::time_point quietUntil;
    bool quiet;  // called when quietUntil passes, without a look at its descriptor
  };
  // Held by the worker while it serves a source, so removeSource waits for that call to end.
  std::recursive_mutex sourcesMutex_;
  std::vector<Source> sources_;
  std::atomic<bool> watchNow_{false};  // set by watchSourcesNow, taken by the worker's next wait
  std::vector<IActiveObjectSource*> polled_;  // the sources of the worker's current wait
  // A wait holds its descriptors' files open (and a port's lock with them) until it ends, so a
  // removal waits for the end of a wait that still watches the source.
  std::condition_variable_any waitEnded_;
  bool waiting_ = false;
  uint64_t waitsEnded_ = 0;
  int removersWaiting_ = 0;  // under sourcesMutex_, so a wait's end is told only to a remover
};

}  // namespace Pelorvane
