// A discovery clock that moves only when the test moves it. The discovery thread's waits park
// here; step() lets one tick run and returns once the thread waits again, so a test drives ticks
// one by one and knows that each tick's work is done. A wait whose stop was requested (a rest
// that a wake ends) does not count as waiting: step() waits for the wait that follows it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "discovery/DiscoveryClock.h"

namespace Pelorvane::Discovery::testing {

class ManualClock : public IDiscoveryClock {
 public:
  static constexpr int64_t kNsPerMs = 1'000'000;

  explicit ManualClock(int64_t startMs = 5'000'000) : nowNs_(startMs * kNsPerMs) {}

  int64_t nowNs() override {
    std::lock_guard lock(mutex_);
    return nowNs_;
  }
  uint32_t tickMs() override { return static_cast<uint32_t>(nowNs() / kNsPerMs); }
  void waitUntil(int64_t deadlineNs, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    ++waits_;
    deadlineNs_ = deadlineNs;
    token_ = stop;
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return nowNs_ >= deadlineNs; });
    waiting_ = false;
  }

  void advanceMs(int64_t ms) {
    {
      std::lock_guard lock(mutex_);
      nowNs_ += ms * kNsPerMs;
    }
    changed_.notify_all();
  }
  // Waits until the thread waits, moves the clock to its deadline and returns once the thread
  // waits again; false when that does not happen within `limit`.
  bool step(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return waitingOn(); })) return false;
    const uint64_t before = waits_;
    if (nowNs_ < deadlineNs_) nowNs_ = deadlineNs_;
    changed_.notify_all();
    return changed_.wait_for(lock, limit, [&] { return waits_ > before && waitingOn(); });
  }
  // Returns once the thread has waited `count` times in all.
  bool waitForWaits(uint64_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waits_ >= count && waitingOn(); });
  }
  uint64_t waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  int64_t deadlineNs() {
    std::lock_guard lock(mutex_);
    return deadlineNs_;
  }

 private:
  // The thread waits, and nothing has asked that wait to end.
  bool waitingOn() const { return waiting_ && !token_.stop_requested(); }

  std::mutex mutex_;
  std::condition_variable_any changed_;
  int64_t nowNs_;
  int64_t deadlineNs_ = 0;
  uint64_t waits_ = 0;
  bool waiting_ = false;
  std::stop_token token_;
};

}  // namespace Pelorvane::Discovery::testing
