// A named periodic timer with a thread of its own that calls one observer once per period. The
// period runs from the end of one callback to the start of the next, so a slow callback stretches
// the interval instead of piling up calls. A timer paced by kicks calls back only after kick():
// at most once per period, and not at all while nobody kicks, so an owner with nothing to do
// costs no wake-ups. The thread starts in the constructor; stop() or the destructor stops and
// joins it. An exception escaping the callback is traced (ERROR, channel "Timer") and the timer
// keeps running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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
    // Called on the timer's thread, never on the owner's; must not destroy the timer.
    virtual void onTimer() = 0;
  };

  enum class Pace {
    kEveryPeriod,  // a callback every period
    kWhenKicked,   // a callback once kicked, no sooner than a period after the previous one
  };

  // name may be null (no thread name); a period of 0 or less calls back to back; observer may be
  // null (the timer then only runs) and must outlive the timer; clock may be null (the process's
  // wait clock) and must outlive the timer.
  Timer(const char* name, int32_t periodMs, ITimerObserver* observer, WaitClock* clock = nullptr,
        Pace pace = Pace::kEveryPeriod);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Waits for a running callback, then ends the thread; safe to call again. Called from inside
  // the callback it only asks the thread to end after the callback.
  void stop();

  // Paced by kicks: asks for one callback, which runs once a period has passed since the end of
  // the previous one (or since the timer started), at once when it has; kicks before it starts
  // are answered by that one call. A kick during a callback asks for another. Any thread, the
  // callback's included; it takes a lock, so callers kick on a change, not on every event.
  // Nothing for a timer that calls back every period.
  void kick();
  // Paced by kicks: true once no kick waits to be answered and no callback runs; false when that
  // did not come within `limit`. For tests that must know the asked-for work is done.
  bool waitUntilResting(std::chrono::milliseconds limit);

  const std::string& name() const { return name_; }
  int32_t periodMs() const { return periodMs_; }

 private:
  void run(std::stop_token stop);
  void callObserver();

  const int32_t periodMs_;
  const Pace pace_;
  ITimerObserver* const observer_;
  WaitClock* const clock_;
  const WaitClock::TimePoint started_;  // the first period runs from here
  const std::string name_;
  std::mutex mutex_;  // held by the timer thread except during the callback
  std::condition_variable_any wake_;
  bool kicked_ = false;   // under mutex_
  bool resting_ = false;  // under mutex_: the thread waits for a kick
  std::jthread thread_;   // last: starts after everything above exists
};

}  // namespace Pelorvane
