// An event-driven state machine base: a subclass maps (state, event) to a result in dispatch();
// the base keeps the current state, a first-in-first-out queue of ready events, a queue of timed
// events in posting order and the observers, and handles one event per step(). Timed events are
// measured on the machine's millisecond clock (the process clock unless a test gives another),
// with a signed 32-bit difference, so they stay right across the clock's wrap.
// post() and postInTime() may be called from any thread (each queue has its own lock; the timed
// one is taken first when both are). Everything else, the observers included, belongs to the one
// thread that steps the machine. Exceptions thrown by a handler leave step() to its caller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Pelorvane {

// A millisecond clock that may wrap at 32 bits. Any thread.
class IMsClock {
 public:
  virtual ~IMsClock() = default;
  virtual uint32_t nowMs() const = 0;
};

// The low 32 bits of processClockMs.
std::shared_ptr<const IMsClock> processMsClock();

inline constexpr int32_t PSIG_ENTRY = 1;
inline constexpr int32_t PSIG_EXIT = 2;

class PsmEvent {
 public:
  explicit PsmEvent(int32_t signal) : signal_(signal) {}
  virtual ~PsmEvent() = default;
  int32_t signal() const { return signal_; }

 private:
  int32_t signal_;
};

// An event that waits in the timed queue until it is due.
class PsmPendingEvent : public PsmEvent {
 public:
  PsmPendingEvent(int32_t signal, uint32_t postedTick)
      : PsmEvent(signal), postedTick_(postedTick) {}
  // Sets the fired flag when it answers true.
  virtual bool isDue() = 0;
  // Milliseconds until due by the event's own clock; 0 or less when due.
  virtual int32_t msUntilDue() const = 0;
  uint32_t postedTick() const { return postedTick_; }
  bool fired() const { return fired_; }

 protected:
  uint32_t postedTick_;
  bool fired_ = false;
};

// Due `delayMs` after it was made, by the clock it was made with.
class PsmEvent_PostInTime : public PsmPendingEvent {
 public:
  PsmEvent_PostInTime(int32_t signal, int32_t delayMs,
                      std::shared_ptr<const IMsClock> clock = processMsClock());
  bool isDue() override;
  int32_t msUntilDue() const override;
  int32_t delayMs() const { return delayMs_; }
  uint32_t dueTick() const { return dueTick_; }
  uint32_t lastTestTick() const { return lastTestTick_; }
  int32_t remainingMs() const { return remainingMs_; }

 private:
  std::shared_ptr<const IMsClock> clock_;
  int32_t delayMs_;
  uint32_t dueTick_;
  uint32_t lastTestTick_ = 0;
  int32_t remainingMs_;
};

inline constexpr int32_t PSM_HANDLED = 1;
inline constexpr int32_t PSM_NOT_HANDLED = 2;

// With transition set, value is the target state; otherwise PSM_HANDLED or PSM_NOT_HANDLED.
struct PsmDispatchResult {
  bool transition = false;
  int32_t value = PSM_NOT_HANDLED;

  static PsmDispatchResult handled() { return {false, PSM_HANDLED}; }
  static PsmDispatchResult notHandled() { return {false, PSM_NOT_HANDLED}; }
  static PsmDispatchResult to(int32_t state) { return {true, state}; }
};

class IPeloSmObs {
 public:
  virtual ~IPeloSmObs() = default;
  virtual void onTrace(std::string text) = 0;
  virtual void onStateChange(std::string text) = 0;
};

class PeloSM {
 public:
  explicit PeloSM(std::shared_ptr<const IMsClock> clock = processMsClock());
  virtual ~PeloSM();
  PeloSM(const PeloSM&) = delete;
  PeloSM& operator=(const PeloSM&) = delete;

  // The state in which the event is handled, and the event.
  virtual PsmDispatchResult dispatch(int32_t state, const std::shared_ptr<PsmEvent>& event) = 0;
  // Called at the start of every step.
  virtual void preStep() = 0;
  // Activity tick := now, then both queues emptied; the state stays.
  virtual void reset();
  // Both queues emptied.
  virtual void clearQueues();
  virtual void notifyTrace(const std::string& text);
  virtual void notifyStateChange(const std::string& text);
  // False when already registered.
  virtual bool addObserver(IPeloSmObs* observer);
  // False when not registered; otherwise every occurrence goes.
  virtual bool removeObserver(IPeloSmObs* observer);

  void post(int32_t signal);
  void post(std::shared_ptr<PsmEvent> event);
  void postInTime(std::shared_ptr<PsmPendingEvent> event);
  // A PsmEvent_PostInTime on this machine's clock.
  void postInTime(int32_t signal, int32_t delayMs);
  // Handles at most one event: true when one was handled or caused a transition.
  bool step();
  // Sets the state and posts PSIG_ENTRY; no exit, no observer told.
  void transitionTo(int32_t state);

  int32_t state() const { return state_; }
  uint32_t lastActivityTick() const { return lastActivityTick_; }
  uint32_t handledCount() const { return handledCount_; }
  uint32_t nowMs() const { return clock_->nowMs(); }
  const std::shared_ptr<const IMsClock>& clock() const { return clock_; }

  // For an owner that sleeps between steps (and for tests): the number of ready events, the
  // time until the soonest timed event (none when the timed queue is empty), and a wait of at
  // most `timeout` until either queue holds an event; false when the time ran out first.
  size_t readyCount() const;
  std::optional<int32_t> msUntilNextTimed() const;
  bool waitForEvent(std::chrono::milliseconds timeout);
  // A wait of at most `timeout` for a ready event (a post wakes it; timed events do not): for an
  // owner that sleeps no longer than until its next timed event.
  bool waitForReady(std::chrono::milliseconds timeout);

 protected:
  void clearTimedQueue();
  void clearReadyQueue();
  const std::vector<IPeloSmObs*>& observers() const { return observers_; }

 private:
  void promoteOneTimedEvent();
  void notePosted();

  std::deque<std::shared_ptr<PsmEvent>> ready_;
  std::list<std::shared_ptr<PsmPendingEvent>> timed_;
  mutable std::mutex readyMutex_;
  mutable std::mutex timedMutex_;
  int32_t state_ = 0;
  uint32_t lastActivityTick_ = 0;
  uint32_t handledCount_ = 0;
  std::vector<IPeloSmObs*> observers_;
  std::shared_ptr<const IMsClock> clock_;

  // Wakes waitForEvent; taken before either queue lock, never inside one.
  std::mutex postMutex_;
  std::condition_variable posted_;
};

}  // namespace Pelorvane
