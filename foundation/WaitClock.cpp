/*
 * Holds one process-wide clock pointer, read afresh by each process() call, with a function-local
 * steady clock standing in while it is null.
 */
#include "foundation/WaitClock.h"

#include <atomic>

namespace Pelorvane {
namespace {

class SteadyWaitClock : public WaitClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }

 protected:
  void wait(std::condition_variable_any& wake, Lockable& lock, TimePoint deadline) override {
    wake.wait_until(lock, deadline);
  }
};

SteadyWaitClock& steadyClock() {
  static SteadyWaitClock clock;
  return clock;
}

std::atomic<WaitClock*> installed{nullptr};

}  // namespace

WaitClock& WaitClock::process() {
  WaitClock* clock = installed.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : steadyClock();
}

WaitClock& WaitClock::steady() { return steadyClock(); }

// Release pairs with the acquire in process(), so a thread that sees the pointer also sees the
// clock fully constructed.
void WaitClock::install(WaitClock* clock) { installed.store(clock, std::memory_order_release); }

}  // namespace Pelorvane
