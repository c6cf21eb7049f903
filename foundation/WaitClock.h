// The clock that bounded waits are measured on: command replies, replay gaps, timer periods. In
// the program it is the steady clock. A test may install a clock of its own for the process, one
// that moves only when the test moves it (foundation/testing/SteppedWaitClock.h), so a time-out
// ends when the test says and never because the machine was slow. Any thread may wait or read.
#pragma once

#include <chrono>
#include <condition_variable>

namespace Pelorvane {

class WaitClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~WaitClock() = default;
  virtual TimePoint now() = 0;

  // Waits on `wake` (with `lock`, held on entry and on return) until `done()` holds (true) or
  // `deadline` on this clock has passed with it still false (false). Whoever makes done() true
  // notifies `wake` after changing it under the lock.
  template <typename Lock, typename Predicate>
  bool waitUntil(std::condition_variable_any& wake, Lock& lock, TimePoint deadline,
                 Predicate done) {
    if (now() >= deadline) return done();
    LockRef<Lock> held(lock);
    beginWait(deadline);
    for (;;) {
      if (done()) return true;
      if (now() >= deadline) return false;
      wait(wake, held, deadline);
    }
  }

  // The process's wait clock: the steady clock unless a test installed another.
  static WaitClock& process();
  // The steady clock itself, whatever is installed.
  static WaitClock& steady();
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
  // A wait until `deadline` (still ahead) begins on the calling thread, whether or not its
  // condition already holds.
  virtual void beginWait(TimePoint /*deadline*/) {}
  // Blocks until `deadline` has passed or `wake` is notified; may return early.
  virtual void wait(std::condition_variable_any& wake, Lockable& lock, TimePoint deadline) = 0;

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
