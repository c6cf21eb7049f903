/*
 * Drives a machine of named states from an event queue. The initial state's entry action posts the
 * first event; the loop then takes one event at a time, looks it up in the current state's table,
 * and either retries in place or enters the next state, whose entry action posts again. Observers
 * hear of the event after the actions have run. An exception inside the loop becomes a result code
 * and two closing events.
 */
#include "configdb/tasks/FSM.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/DesktopErr.h"
#include "foundation/WaitClock.h"

namespace Pelorvane {

std::string State::nextStateName(const FSMEventPtr& event) const {
  if (!event) return {};
  // An event missing from the table gives an empty name, which the loop takes as a retry.
  auto it = transitions.find(event->name());
  return it == transitions.end() ? std::string() : it->second;
}

void FSM::addState(std::shared_ptr<State> state) {
  const std::string name = state->name();
  states[name] = std::move(state);
}

// Sets just the starting point. A state that a transition leads to must also be added with
// addState, because the loop looks names up in that map.
void FSM::setInitialState(std::shared_ptr<State> state) { initial_ = std::move(state); }

// There is room for one final state: a second call replaces the first.
void FSM::addFinalState(std::shared_ptr<State> state) { final_ = std::move(state); }

SynchronousFSM::SynchronousFSM() : clock_(&WaitClock::process()) {}

SynchronousFSM::~SynchronousFSM() = default;

void SynchronousFSM::postEvent(FSMEventPtr event) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
  }
  posted_.notify_all();
}

void SynchronousFSM::addObserver(IFSMEventObserver* observer) {
  std::lock_guard lock(mutex_);
  observers_.push_back(observer);
}

void SynchronousFSM::removeObserver(IFSMEventObserver* observer) {
  std::lock_guard lock(mutex_);
  std::erase(observers_, observer);
}

FSMEventPtr SynchronousFSM::takeEvent() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return nullptr;
  FSMEventPtr event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

void SynchronousFSM::discardPending() {
  std::lock_guard lock(mutex_);
  if (!queue_.empty()) queue_.pop_front();
}

void SynchronousFSM::run() {
  if (!initial_) return;
  // Entered before current_ is set and outside the try block, so an exception here reaches the
  // caller and leaves current_ as it was.
  initial_->onEntry();
  current_ = initial_;
  try {
    runSteps();
  } catch (const DesktopErr& e) {
    // An error without a code must not read as success: the device may be half written.
    const int code = e.code() != 0 ? e.code() : -1;
    result_ = code;
    notifyError(e.message(), code);
  } catch (const std::exception& e) {
    result_ = -1;
    notifyError(e.what(), -1);
  } catch (...) {
    result_ = -1;
    notifyError("Unknown", -1);
  }
  // Clears one event left over, such as one posted by the final state's entry action. If two are
  // left, the second stays queued for the next run.
  discardPending();
}

void SynchronousFSM::runSteps() {
  for (;;) {
    // Checked by name ahead of the wait, so a final state need not post anything. With no final
    // state set, an unknown name or an exception has to end the loop.
    if (final_ && current_->name() == final_->name()) return;
    FSMEventPtr event = waitForEvent();
    const std::string next = current_->nextStateName(event);
    bool stop = false;
    if (next.empty()) {
      current_->onRetry(event);
    } else if (auto it = states.find(next); it == states.end()) {
      // The loop ends further down, so that the observers still receive the event that named the
      // unknown state.
      stop = true;
    } else if (current_->onEvent(event)) {
      // Entry comes before the switch: if it throws, current_ is still the old state. When onEvent
      // refuses, the event is used up and the state waits for another.
      it->second->onEntry();
      current_ = it->second;
    }
    {
      std::lock_guard lock(mutex_);
      // Read after the actions, so the progress includes their work. progress() and progressMax()
      // run with the mutex held, so an override must not post or take events.
      const auto progressEvent = std::make_shared<const OnProgressEvent>(
          static_cast<uint32_t>(progress()), static_cast<uint32_t>(progressMax()));
      for (IFSMEventObserver* observer : observers_) observer->onEvent(progressEvent);
      for (IFSMEventObserver* observer : observers_) observer->onEvent(event);
    }
    if (stop) return;
  }
}

FSMEventPtr SynchronousFSM::waitForEvent() {
  std::unique_lock lock(mutex_);
  if (queue_.empty()) {
    // Only the states post, from this thread; an empty queue means an action posted nothing.
    // Another thread's post is still taken while the wait lasts.
    const bool posted = clock_->waitUntil(posted_, lock, clock_->now() + kStallLimit,
                                          [&] { return !queue_.empty(); });
    if (!posted) {
      throw std::runtime_error("No event to handle in state " + current_->name());
    }
  }
  FSMEventPtr event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

void SynchronousFSM::notifyError(const std::string& name, int code) {
  std::lock_guard lock(mutex_);
  const auto error = std::make_shared<const OnFSMEvent>(name, code);
  const auto complete = std::make_shared<const OnCompleteEvent>(code);
  for (IFSMEventObserver* observer : observers_) {
    observer->onEvent(error);
    observer->onEvent(complete);
  }
}

void SynchronousFSM::pause(std::chrono::milliseconds time) {
  // Nothing signals this local condition and the predicate stays false, so the wait lasts the full
  // time. mutex_ is not held, so other threads can post meanwhile.
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  clock_->waitUntil(never, lock, clock_->now() + time, [] { return false; });
}

}  // namespace Pelorvane
