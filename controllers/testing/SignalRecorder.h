// Connects to a signal and keeps every payload with the thread that emitted it; waitFor() lets a
// test wait for emissions made on another thread (the limit only guards against a hang).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "foundation/Signal.h"

namespace Pelorvane::Quayset::Testing {

template <typename T>
class SignalRecorder {
 public:
  template <typename Signal>
  explicit SignalRecorder(Signal& signal)
      : subscription_(signal.connect([this](const T& value) {
          std::lock_guard lock(mutex_);
          values_.push_back(value);
          threads_.push_back(std::this_thread::get_id());
          changed_.notify_all();
        })) {}

  std::vector<T> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  bool waitFor(size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return values_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<T> values_;
  std::vector<std::thread::id> threads_;
  Subscription subscription_;  // last: disconnected before the rest goes
};

}  // namespace Pelorvane::Quayset::Testing
