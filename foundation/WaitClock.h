// The clock that bounded waits are measured on: command replies, replay gaps, timer periods. In
// the program it is the steady clock. A test may install a clock of its own for the process, one
// that moves only when the test moves it (foundation/testing/SteppedWaitClock.h), so a time-out
// ends when the test says and never because the machine was slow. Any thread may wait or read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <stop_token>

namespace Pelorvane {

class WaitClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~WaitClock() = default;
  virtual TimePoint now() = 0;

  // Blocks on `wake` (with `lock`, held on entry and on return) until `deadline` on this clock has
  // passed, `wake` is notified or `stop` is requested; it may also return early, so the caller
  // checks its condition and the deadline again.
  template <typename Lock>
  void waitUntil(std::condition_variable_any& wake, Lock& lock, TimePoint deadline,
                 std::stop_token stop = {}) {
    LockRef<Lock> held(lock);
    wait(wake, held, deadline, std::move(stop));
  }

  // Waits until `done()` holds (true) or the deadline has passed with it still false (false).
  template <typename Lock, typename Predicate>
  bool waitUntil(std::condition_variable_any& wake, Lock& lock, TimePoint deadline,
                 Predicate done) {
    while (!done()) {
      if (now() >= deadline) return false;
      waitUntil(wake, lock, deadline);
    }
    return true;
  }

  // The process's wait clock: the steady clock unless a test installed another.
  static WaitClock& process();
  // For tests: `clock` becomes the process's wait clock; null restores the steady clock. Waits
  // already begun keep the clock they began on.
  static void install(WaitClock* clock);

 protected:
  // The caller's lock, whatever its type.
  class Lockable {
   public:
    virtual void lock() = 0;
    virtual void unlock() = 0;

   protected:
    ~Lockable() = default;
  };
  virtual void wait(std::condition_variable_any& wake, Lockable& lock, TimePoint deadline,
                    std::stop_token stop) = 0;

 private:
  template <typename Lock>
  class LockRef final : public Lockable {
   public:
    explicit LockRef(Lock& lock) : lock_(lock) {}
    void lock() override { lock_.lock(); }
    void unlock() override { lock_.unlock(); }

   private:
    Lock& lock_;
  };
};

}  // namespace Pelorvane
