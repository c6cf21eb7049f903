// Hand-offs between a test and the threads it watches. A test waits for what must happen, however
// slow the machine; the limit only turns a hang into a failure. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace Pelorvane::Testing {

// How long a test waits for something that must happen before it calls it a hang.
inline constexpr std::chrono::minutes kHangLimit{1};

// Counts what happened on other threads; a test waits until a count is reached.
class Latch {
 public:
  void countUp() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }

  // False only when `count` was not reached within kHangLimit.
  bool wait(size_t count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangLimit, [&] { return count_ >= count; });
  }

  size_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t count_ = 0;
};

// For a state that tells no one when it changes: looks again every millisecond until `reached()`
// holds; false only when it did not within kHangLimit.
template <typename Condition>
bool eventually(Condition reached) {
  const auto giveUp = std::chrono::steady_clock::now() + kHangLimit;
  while (!reached()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace Pelorvane::Testing
