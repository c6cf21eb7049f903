/*
 * Queues events from any thread and hands them one at a time to the subclass's dispatch() on the
 * stepping thread. A step first moves at most one due timed event to the back of the ready queue,
 * then takes the front ready event and acts on the result, running exit and entry around a state
 * change. Posting goes through notePosted(), which wakes an owner sleeping in one of the two
 * waits. No queue lock is held while dispatch() runs, so handlers may post freely.
 */
#include "programming/PeloSM.h"

#include <algorithm>

#include "foundation/Tick.h"

namespace Pelorvane {
namespace {

class ProcessMsClock : public IMsClock {
 public:
  uint32_t nowMs() const override { return static_cast<uint32_t>(processClockMs()); }
};

}  // namespace

// One shared instance, made on first use; the initialisation of a function-local static is
// thread-safe.
std::shared_ptr<const IMsClock> processMsClock() {
  static const auto clock = std::make_shared<const ProcessMsClock>();
  return clock;
}

// The due tick may wrap: posted at 0xFFFFFFF0 with a delay of 32, it is 0x10. A zero or negative
// delay is due at the first test.
PsmEvent_PostInTime::PsmEvent_PostInTime(int32_t signal, int32_t delayMs,
                                         std::shared_ptr<const IMsClock> clock)
    : PsmPendingEvent(signal, clock->nowMs()),
      clock_(std::move(clock)),
      delayMs_(delayMs),
      dueTick_(postedTick_ + static_cast<uint32_t>(delayMs)),
      remainingMs_(delayMs) {}

bool PsmEvent_PostInTime::isDue() {
  const uint32_t now = clock_->nowMs();
  // The unsigned difference read as signed survives the wrap: due 0x10 at now 0xFFFFFFF0 gives 32,
  // at 0x11 it gives -1. This holds while the two ticks are less than 2^31 ms (about 24 days)
  // apart.
  remainingMs_ = static_cast<int32_t>(dueTick_ - now);
  lastTestTick_ = now;
  if (remainingMs_ > 0) return false;
  fired_ = true;
  return true;
}

int32_t PsmEvent_PostInTime::msUntilDue() const {
  return static_cast<int32_t>(dueTick_ - clock_->nowMs());
}

PeloSM::PeloSM(std::shared_ptr<const IMsClock> clock) : clock_(std::move(clock)) {}

PeloSM::~PeloSM() = default;

void PeloSM::reset() {
  lastActivityTick_ = clock_->nowMs();
  clearQueues();
}

// The queues are emptied one after the other, not as one step, so an event posted by another
// thread meanwhile may remain.
void PeloSM::clearQueues() {
  clearReadyQueue();
  clearTimedQueue();
}

void PeloSM::clearReadyQueue() {
  std::lock_guard lock(readyMutex_);
  ready_.clear();
}

void PeloSM::clearTimedQueue() {
  std::lock_guard lock(timedMutex_);
  timed_.clear();
}

void PeloSM::notifyTrace(const std::string& text) {
  for (IPeloSmObs* o : observers_) o->onTrace(text);
}

void PeloSM::notifyStateChange(const std::string& text) {
  for (IPeloSmObs* o : observers_) o->onStateChange(text);
}

// The pointer is kept but not owned: an observer must be removed before it is destroyed.
// Notifications iterate this vector directly, so observers must not be added or removed from
// inside one.
bool PeloSM::addObserver(IPeloSmObs* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return false;
  observers_.push_back(observer);
  return true;
}

bool PeloSM::removeObserver(IPeloSmObs* observer) { return std::erase(observers_, observer) > 0; }

void PeloSM::post(int32_t signal) { post(std::make_shared<PsmEvent>(signal)); }

void PeloSM::post(std::shared_ptr<PsmEvent> event) {
  {
    std::lock_guard lock(readyMutex_);
    ready_.push_back(std::move(event));
  }
  // Called after the queue lock is released: a waiter holds postMutex_ while it takes the queue
  // locks, so taking them in the opposite order could deadlock.
  notePosted();
}

void PeloSM::postInTime(std::shared_ptr<PsmPendingEvent> event) {
  {
    std::lock_guard lock(timedMutex_);
    timed_.push_back(std::move(event));
  }
  notePosted();
}

void PeloSM::postInTime(int32_t signal, int32_t delayMs) {
  postInTime(std::make_shared<PsmEvent_PostInTime>(signal, delayMs, clock_));
}

void PeloSM::notePosted() {
  // Taking the lock orders this wake-up after a waiter's look at the queues.
  { std::lock_guard lock(postMutex_); }
  posted_.notify_all();
}

void PeloSM::transitionTo(int32_t state) {
  // The state changes at once but the entry event joins the back of the queue, so events already
  // ready are dispatched in the new state before its entry.
  state_ = state;
  post(PSIG_ENTRY);
}

// The first entry that is due (or fired already) leaves the queue; one that is due goes to the
// ready queue. Walking in posting order, a later entry may go out before an earlier one that is
// not yet due.
void PeloSM::promoteOneTimedEvent() {
  std::lock_guard timedLock(timedMutex_);
  for (auto it = timed_.begin(); it != timed_.end(); ++it) {
    // Read before isDue(), which sets the flag itself. An event that had fired earlier but is no
    // longer due is dropped without being dispatched.
    const bool firedBefore = (*it)->fired();
    const bool due = (*it)->isDue();
    if (!due && !firedBefore) continue;
    std::shared_ptr<PsmPendingEvent> event = std::move(*it);
    timed_.erase(it);
    if (due) {
      std::lock_guard readyLock(readyMutex_);
      ready_.push_back(std::move(event));
    }
    return;
  }
}

bool PeloSM::step() {
  // Runs before the queues are looked at, so an event posted here can be handled in this same
  // step.
  preStep();
  promoteOneTimedEvent();
  std::shared_ptr<PsmEvent> event;
  {
    std::lock_guard lock(readyMutex_);
    if (ready_.empty()) return false;
    event = std::move(ready_.front());
    ready_.pop_front();
  }
  const PsmDispatchResult result = dispatch(state_, event);
  if (result.transition) {
    // The results of the exit and entry dispatches are ignored: a transition returned from either
    // is not followed.
    dispatch(state_, std::make_shared<PsmEvent>(PSIG_EXIT));
    // state() still gives the old state during this call and the new one during the trace below.
    notifyStateChange("...");
    state_ = result.value;
    notifyTrace("...");
    dispatch(state_, std::make_shared<PsmEvent>(PSIG_ENTRY));
  } else if (result.value != PSM_HANDLED) {
    // The event is already off the queue and is lost. False therefore does not prove the queue
    // empty; a loop that drains it should check readyCount().
    return false;
  }
  lastActivityTick_ = clock_->nowMs();
  ++handledCount_;
  return true;
}

size_t PeloSM::readyCount() const {
  std::lock_guard lock(readyMutex_);
  return ready_.size();
}

std::optional<int32_t> PeloSM::msUntilNextTimed() const {
  std::lock_guard lock(timedMutex_);
  std::optional<int32_t> soonest;
  for (const auto& event : timed_) {
    const int32_t left = event->msUntilDue();
    // Overdue events count with their negative value, so the result can be below zero.
    if (!soonest || left < *soonest) soonest = left;
  }
  return soonest;
}

bool PeloSM::waitForEvent(std::chrono::milliseconds timeout) {
  const auto anyQueued = [this] {
    if (readyCount() > 0) return true;
    std::lock_guard lock(timedMutex_);
    return !timed_.empty();
  };
  std::unique_lock lock(postMutex_);
  // The condition is tested before sleeping, so an event already queued returns at once. A timed
  // event counts even when it is not yet due.
  return posted_.wait_for(lock, timeout, anyQueued);
}

bool PeloSM::waitForReady(std::chrono::milliseconds timeout) {
  std::unique_lock lock(postMutex_);
  return posted_.wait_for(lock, timeout, [this] { return readyCount() > 0; });
}

}  // namespace Pelorvane
