/*
 * Supplies the steady clock, the process tick and an interruptible wait through one shared object,
 * built on first use. Deadlines count nanoseconds from the steady clock's own epoch, so they must
 * be derived from nowNs().
 */
#include "discovery/DiscoveryClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "foundation/Tick.h"

namespace Pelorvane::Discovery {
namespace {

class SteadyClock : public IDiscoveryClock {
 public:
  int64_t nowNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  uint32_t tickMs() override { return getTickMs(); }
  void waitUntil(int64_t deadlineNs, std::stop_token stop) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::time_point(std::chrono::nanoseconds(deadlineNs));
    // The wait registers its own stop callback, so a stop request wakes it at once.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is always false, so a spurious wake-up resumes waiting; only the deadline or a
    // stop request returns.
    wake.wait_until(lock, stop, deadline, [] { return false; });
  }
};

}  // namespace

IDiscoveryClock& steadyDiscoveryClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace Pelorvane::Discovery
