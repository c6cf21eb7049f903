#include "foundation/Timer.h"

#include <chrono>
#include <exception>

#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane {

Timer::Timer(const char* name, int32_t periodMs, ITimerObserver* observer, WaitClock* clock)
    : periodMs_(periodMs),
      observer_(observer),
      clock_(clock != nullptr ? clock : &WaitClock::process()),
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

void Timer::run(std::stop_token stop) {
  setCurrentThreadDescription(name_);
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // Taken after the callback: a slow callback stretches the interval.
    const auto deadline = clock_->now() + std::chrono::milliseconds(periodMs_ > 0 ? periodMs_ : 0);
    // Only the deadline or a stop ends the wait; stop() notifies after requesting.
    clock_->waitUntil(wake_, lock, deadline, [&stop] { return stop.stop_requested(); });
    if (stop.stop_requested()) break;
    if (observer_ != nullptr) {
      lock.unlock();
      callObserver();
      lock.lock();
    }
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
