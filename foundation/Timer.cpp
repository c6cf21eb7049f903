#include "foundation/Timer.h"

#include <chrono>
#include <exception>

#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane {
namespace {

// Takes the timer's name from the thread, not from the timer: the callback may have destroyed it.
void callObserver(Timer::ITimerObserver& observer, const std::string& name) {
  try {
    observer.onTimer();
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, "Timer", "timer '{}': callback threw: {}", name, e.what());
  } catch (...) {
    trace(TraceLogFile::kError, "Timer", "timer '{}': callback threw a non-standard exception",
          name);
  }
}

}  // namespace

Timer::Timer(const char* name, int32_t periodMs, ITimerObserver* observer, WaitClock* clock)
    : Timer(name, periodMs, observer, clock, {}) {}

Timer::Timer(const char* name, int32_t periodMs, ITimerObserver* observer, WaitClock* clock,
             std::function<bool()> runWhile)
    : periodMs_(periodMs),
      observer_(observer),
      clock_(clock != nullptr ? clock : &WaitClock::process()),
      name_(name != nullptr ? name : ""),
      runWhile_(std::move(runWhile)),
      thread_([this](std::stop_token stop) { run(stop); }) {}

Timer::~Timer() {
  stop();
  // Destroyed by its own callback (its owner's last reference went there): a thread cannot join
  // itself, so it is let go and ends as the callback returns.
  if (thread_.joinable()) thread_.detach();
}

void Timer::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  if (thread_.get_id() == std::this_thread::get_id()) return;
  // A thread between its stop check and its wait is waiting once we hold the mutex.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
  thread_.join();
}

void Timer::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  wake_.notify_all();
}

bool Timer::waitUntilResting(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, limit, [this] { return resting_ && wakes_ == restSince_; });
}

void Timer::run(std::stop_token stop) {
  setCurrentThreadDescription(name_);
  // What the thread needs once a callback has ended is its own: the callback may destroy the timer.
  const std::string name = name_;
  std::unique_lock lock(mutex_);
  bool callNow = false;
  while (!stop.stop_requested()) {
    if (runWhile_ && !runWhile_()) {
      // Resting: no deadline, so nothing wakes this thread but wake() or stop().
      const uint64_t seen = wakes_;
      resting_ = true;
      restSince_ = seen;
      wake_.notify_all();
      wake_.wait(lock, stop, [&] { return wakes_ != seen; });
      resting_ = false;
      callNow = true;
      continue;
    }
    if (!callNow) {
      // Taken after the callback: a slow callback stretches the interval.
      const auto deadline =
          clock_->now() + std::chrono::milliseconds(periodMs_ > 0 ? periodMs_ : 0);
      // Only the deadline or a stop ends the wait; stop() notifies after requesting.
      clock_->waitUntil(wake_, lock, deadline, [&stop] { return stop.stop_requested(); });
      if (stop.stop_requested()) break;
    }
    callNow = false;
    if (observer_ != nullptr) {
      ITimerObserver& observer = *observer_;
      lock.unlock();
      callObserver(observer, name);
      // The callback may have destroyed the timer: nothing of it is read once a stop was asked.
      if (stop.stop_requested()) return;
      lock.lock();
    }
  }
}

}  // namespace Pelorvane
