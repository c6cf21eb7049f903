// A named periodic timer with a thread of its own that calls one observer once per period. The
// period runs from the end of one callback to the start of the next, so a slow callback stretches
// the interval instead of piling up calls. The thread starts in the constructor; stop() or the
// destructor stops and joins it, except from inside the callback, where the thread ends once the
// callback returns. An exception escaping the callback is traced (ERROR, channel "Timer") and the
// timer keeps running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "foundation/WaitClock.h"

namespace Pelorvane {

class Timer {
 public:
  class ITimerObserver {
   public:
    virtual ~ITimerObserver() = default;
    // Called on the timer's thread, never on the owner's. It may destroy the timer (its owner's
    // last reference going here), but must then touch nothing of the timer.
    virtual void onTimer() = 0;
  };

  // name may be null (no thread name); a period of 0 or less calls back to back; observer may be
  // null (the timer then only runs) and must outlive the timer; clock may be null (the process's
  // wait clock) and must outlive the timer.
  Timer(const char* name, int32_t periodMs, ITimerObserver* observer, WaitClock* clock = nullptr);
  // A timer that rests while `runWhile` is false: asked on the timer's thread before each wait
  // (with the timer's lock held, so it must be quick and must not call wake()), it then waits
  // without waking until wake(); once it holds again the callback runs at once and the period
  // starts over.
  Timer(const char* name, int32_t periodMs, ITimerObserver* observer, WaitClock* clock,
        std::function<bool()> runWhile);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Waits for a running callback, then ends the thread; safe to call again. Called from inside
  // the callback it only asks the thread to end after the callback.
  void stop();
  // Has a resting timer ask `runWhile` again; any thread. A wake() after it answered false is
  // never missed.
  void wake();
  // True once the timer rests: `runWhile` answered false and no wake() came since; false when
  // that did not come within `limit`. For tests that must know the work they woke it for is done.
  bool waitUntilResting(std::chrono::milliseconds limit);

  const std::string& name() const { return name_; }
  int32_t periodMs() const { return periodMs_; }

 private:
  void run(std::stop_token stop);

  const int32_t periodMs_;
  ITimerObserver* const observer_;
  WaitClock* const clock_;
  const std::string name_;
  const std::function<bool()> runWhile_;
  std::mutex mutex_;  // held by the timer thread except during the callback
  std::condition_variable_any wake_;
  uint64_t wakes_ = 0;     // under mutex_
  bool resting_ = false;   // under mutex_: waiting for a wake() after `restSince_`
  uint64_t restSince_ = 0;
  std::jthread thread_;  // last: starts after everything above exists
};

}  // namespace Pelorvane
