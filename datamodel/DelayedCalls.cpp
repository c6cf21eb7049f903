/*
 * Runs functions at their due times, one after another, on a single worker thread. callAfter files
 * a call under its due time and wakes the worker, which waits on the given clock for the earliest
 * entry and runs it without the lock, so a call may itself ask for another. The state is shared
 * with the thread and outlives the object when a call destroys it; a clock passed in must outlive
 * both.
 */
#include "datamodel/DelayedCalls.h"

#include <exception>

#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane {

DelayedCalls::DelayedCalls(WaitClock* clock)
    : state_(std::make_shared<State>(clock != nullptr ? *clock : WaitClock::process())) {
  thread_ = std::thread([state = state_] { run(state); });
}

DelayedCalls::~DelayedCalls() {
  std::multimap<TimePoint, std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
    dropped.swap(state_->calls);
  }
  state_->wake.notify_all();
  // A capture's destructor may call back into code that needs this mutex, which would deadlock
  // under the lock.
  dropped.clear();  // their captures go outside the lock
  // A thread cannot join itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the call that destroys us returns, then the thread ends
  } else {
    thread_.join();
  }
}

void DelayedCalls::callAfter(uint64_t delayMs, std::function<void()> call) {
  if (!call) return;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stop) return;
    // Calls with equal due times run in the order they were added, since a multimap keeps
    // insertion order for equal keys.
    state_->calls.emplace(state_->clock.now() + std::chrono::milliseconds(delayMs),
                          std::move(call));
    ++state_->changes;
  }
  state_->wake.notify_all();
}

size_t DelayedCalls::pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls.size();
}

void DelayedCalls::run(const std::shared_ptr<State>& state) {
  setCurrentThreadDescription("DelayedCalls");
  std::unique_lock lock(state->mutex);
  while (!state->stop) {
    if (state->calls.empty()) {
      state->wake.wait(lock, [&] { return state->stop || !state->calls.empty(); });
      continue;
    }
    const TimePoint due = state->calls.begin()->first;
    if (state->clock.now() < due) {
      // A call asked for meanwhile may fall due sooner: look again after any change.
      const uint64_t seen = state->changes;
      state->clock.waitUntil(state->wake, lock, due,
                             [&] { return state->stop || state->changes != seen; });
      continue;
    }
    // Taken out of the map before unlocking, because the map may change while the call runs.
    std::function<void()> call = std::move(state->calls.begin()->second);
    state->calls.erase(state->calls.begin());
    lock.unlock();
    try {
      call();
    } catch (const std::exception& e) {
      trace(TraceLogFile::kError, "DelayedCalls", "a delayed call threw: {}", e.what());
    } catch (...) {
      trace(TraceLogFile::kError, "DelayedCalls", "a delayed call threw a non-standard exception");
    }
    call = nullptr;  // its captures go before the lock is taken again
    lock.lock();
  }
}

}  // namespace Pelorvane
