#include "foundation/Timer.h"

#include <chrono>
#include <exception>

#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane {

Timer::Timer(const char* name, int32_t periodMs, ITimerObserver* observer, WaitClock* clock,
             Pace pace)
    : periodMs_(periodMs),
      pace_(pace),
      observer_(observer),
      clock_(clock != nullptr ? clock : &WaitClock::process()),
      started_(clock_->now()),
      name_(name != nullptr ? name : ""),
      thread_([this](std::stop_token stop) { run(stop); }) {}

Timer::~Timer() { stop(); }

void Timer::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  if (thread_.get_id() == std::this_thread::get_id()) return;
  // A thread between its stop check and its wait is waiting once we hold the mutex.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
  thread_.join();
}

void Timer::kick() {
  if (pace_ != Pace::kWhenKicked) return;
  {
    std::lock_guard lock(mutex_);
    kicked_ = true;
  }
  wake_.notify_all();
}

bool Timer::waitUntilResting(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, limit, [this] { return resting_ && !kicked_; });
}

void Timer::run(std::stop_token stop) {
  setCurrentThreadDescription(name_);
  const auto period = std::chrono::milliseconds(periodMs_ > 0 ? periodMs_ : 0);
  std::unique_lock lock(mutex_);
  // The end of the previous callback, or the construction (not the thread's start, which may
  // come later).
  WaitClock::TimePoint lastEnd = started_;
  while (!stop.stop_requested()) {
    if (pace_ == Pace::kWhenKicked) {
      // No deadline and no clock: a timer nobody kicks sleeps until it is stopped.
      resting_ = true;
      wake_.notify_all();
      wake_.wait(lock, stop, [this] { return kicked_; });
      resting_ = false;
      if (stop.stop_requested()) break;
    }
    const auto deadline = lastEnd + period;
    // Only the deadline or a stop ends the wait; stop() notifies after requesting.
    clock_->waitUntil(wake_, lock, deadline, [&stop] { return stop.stop_requested(); });
    if (stop.stop_requested()) break;
    kicked_ = false;
    if (observer_ != nullptr) {
      lock.unlock();
      callObserver();
      lock.lock();
    }
    // Taken after the callback: a slow callback stretches the interval.
    lastEnd = clock_->now();
  }
}

void Timer::callObserver() {
  try {
    observer_->onTimer();
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, "Timer", "timer '{}': callback threw: {}", name_, e.what());
  } catch (...) {
    trace(TraceLogFile::kError, "Timer", "timer '{}': callback threw a non-standard exception",
          name_);
  }
}

}  // namespace Pelorvane
