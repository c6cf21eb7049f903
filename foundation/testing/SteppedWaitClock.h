// A wait clock that moves only when the test moves it. Waiters look at it again every
// millisecond, so a move needs no hand-off with them; each wait begun is recorded with its
// deadline (also one whose condition held at once), so a test can move the clock once the wait
// it means has begun. A wait left for a
// minute of real time with the clock short of its deadline ends as if the clock had reached it:
// a broken test then fails on a time-out instead of hanging. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/WaitClock.h"

namespace Pelorvane::Testing {

class SteppedWaitClock : public WaitClock {
 public:
  static constexpr auto kPatience = std::chrono::minutes(1);

  // An arbitrary start, far from the steady clock's epoch.
  static TimePoint start() { return TimePoint(std::chrono::hours(1)); }

  TimePoint now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  void advance(std::chrono::milliseconds step) {
    std::lock_guard lock(mutex_);
    now_ += step;
  }

  // The deadline of each wait begun so far, in order, once there are at least `count` of them
  // (or after `patience` of real time).
  std::vector<TimePoint> waitsBegun(size_t count,
                                    std::chrono::milliseconds patience = kPatience) {
    std::unique_lock lock(mutex_);
    begunChanged_.wait_for(lock, patience, [&] { return begun_.size() >= count; });
    return begun_;
  }

  // How many waits have begun so far.
  size_t waitCount() {
    std::lock_guard lock(mutex_);
    return begun_.size();
  }

  // Ends the waits numbered `first` to `first + count - 1` (from 0, in the order they began), each
  // once it has begun, by moving the clock to its deadline: a device silent for exactly those
  // waits. Returns their deadlines; fewer when one never began.
  std::vector<TimePoint> endWaits(size_t first, size_t count) {
    std::vector<TimePoint> ended;
    for (size_t k = first; k < first + count; ++k) {
      const std::vector<TimePoint> begun = waitsBegun(k + 1);
      if (begun.size() <= k) break;
      ended.push_back(begun[k]);
      advanceTo(begun[k]);
    }
    return ended;
  }

  // Ends each wait from number `first` on at its deadline once it has begun, until `reached()`
  // holds. It is asked again before each move, so a wait begun after it came to hold is left
  // alone when what made it hold happened before that wait began. False when it did not hold
  // within kPatience.
  template <typename Condition>
  bool endWaitsUntil(size_t first, Condition reached) {
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    for (size_t next = first;;) {
      if (reached()) return true;
      if (std::chrono::steady_clock::now() > giveUp) return false;
      const std::vector<TimePoint> begun = waitsBegun(next + 1, std::chrono::milliseconds(1));
      if (begun.size() <= next) continue;
      if (reached()) return true;
      advanceTo(begun[next++]);
    }
  }

  // Moves the clock to `time` unless it is there already.
  void advanceTo(TimePoint time) {
    std::lock_guard lock(mutex_);
    if (now_ < time) now_ = time;
  }

  // True when a wait ran out of patience: the test did not move the clock it meant to.
  bool ranOutOfPatience() {
    std::lock_guard lock(mutex_);
    return ranOut_;
  }

 protected:
  void beginWait(TimePoint deadline) override {
    std::lock_guard own(mutex_);
    waiters_[std::this_thread::get_id()] = std::chrono::steady_clock::now();
    begun_.push_back(deadline);
    begunChanged_.notify_all();
  }

  void wait(std::condition_variable_any& wake, Lockable& lock, TimePoint deadline) override {
    {
      std::lock_guard own(mutex_);
      const auto since = waiters_[std::this_thread::get_id()];
      if (now_ < deadline && std::chrono::steady_clock::now() - since > kPatience) {
        now_ = deadline;
        ranOut_ = true;
        return;
      }
    }
    wake.wait_for(lock, std::chrono::milliseconds(1));
  }

 private:
  std::mutex mutex_;
  std::condition_variable begunChanged_;
  TimePoint now_ = start();
  std::map<std::thread::id, std::chrono::steady_clock::time_point> waiters_;  // since when
  std::vector<TimePoint> begun_;
  bool ranOut_ = false;
};

// A stepped clock that is the process's wait clock while it lives. Declare it before the objects
// whose threads wait on it, so it outlives them.
class ProcessWaitClock : public SteppedWaitClock {
 public:
  ProcessWaitClock() { WaitClock::install(this); }
  ~ProcessWaitClock() override { WaitClock::install(nullptr); }
  ProcessWaitClock(const ProcessWaitClock&) = delete;
  ProcessWaitClock& operator=(const ProcessWaitClock&) = delete;
};

}  // namespace Pelorvane::Testing
