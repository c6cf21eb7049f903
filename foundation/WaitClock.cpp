#include "foundation/WaitClock.h"

#include <atomic>
#include <utility>

namespace Pelorvane {
namespace {

class SteadyWaitClock : public WaitClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }

 protected:
  void wait(std::condition_variable_any& wake, Lockable& lock, TimePoint deadline,
            std::stop_token stop) override {
    if (!stop.stop_possible()) {
      wake.wait_until(lock, deadline);
      return;
    }
    // The stop-aware wait needs a predicate: false at first, true after any wake-up.
    bool woken = false;
    wake.wait_until(lock, stop, deadline, [&woken] { return std::exchange(woken, true); });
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

void WaitClock::install(WaitClock* clock) { installed.store(clock, std::memory_order_release); }

}  // namespace Pelorvane
