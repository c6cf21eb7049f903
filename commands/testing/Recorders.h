// Observers that record what reaches them, for the end-to-end tests; thread-safe waits, bounded
// only so that a broken test fails instead of hanging.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "commands/IUnsolicitedObserver.h"
#include "link/INMEA2k.h"

namespace Pelorvane::testing {

// Stores a copy of each record it is handed, so tests can look at them after the callback has
// returned. With throws set, every callback still records and notifies first and then throws,
// which lets a test see both the delivery and how the caller copes with the exception.
class UnsolicitedRecorder : public IUnsolicitedObserver {
 public:
  explicit UnsolicitedRecorder(bool throws = false) : throws_(throws) {}

  void onUnsolicitedError(int code) override {
    record([&] { errors.push_back(code); });
  }
  void onStartupStatus(const DecodeStartupStatus_s* r) override {
    record([&] { startups.push_back(*r); });
  }
  void onSystemStatus(const DecodeSystemStatus_s* r) override {
    record([&] { statuses.push_back(*r); });
  }
  void onNegativeAck(const DecodeNegativeAck_s* r) override {
    record([&] { naks.push_back(*r); });
  }
  void onBootEraseFlashV2Report(const DecodeBootEraseFlashV2Report_s* r) override {
    record([&] { eraseReports.push_back(*r); });
  }

  // Waits until `count()` under the lock reaches n.
  template <typename Count>
  bool waitFor(Count count, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    // `count` is a predicate that runs with the mutex held, so it reads the vectors directly and
    // must not lock again. It is tested before the first sleep, so a record that came earlier is
    // not missed; on a time-out the result is its last value.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, count);
  }

  // Hold this to read the vectors while callbacks may still arrive.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> errors;
  std::vector<DecodeStartupStatus_s> startups;
  std::vector<DecodeSystemStatus_s> statuses;
  std::vector<DecodeNegativeAck_s> naks;
  std::vector<DecodeBootEraseFlashV2Report_s> eraseReports;

 private:
  template <typename F>
  void record(F f) {
    {
      std::lock_guard lock(mutex);
      f();
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    changed.notify_all();
    if (throws_) throw std::runtime_error("observer fault");
  }
  // Set only by the constructor, so it is read without the lock.
  bool throws_;
};

class N2kRecorder : public INMEA2kObserver_s {
 public:
  void onN2kMessage(const N2KMsg_s& m) override {
    {
      std::lock_guard lock(mutex);
      messages.push_back(m);
    }
    changed.notify_all();
  }
  void onN2kError(int) override {}
  bool waitForCount(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex);
    // At least n, since several messages may arrive before the waiter runs.
    return changed.wait_for(lock, timeout, [&] { return messages.size() >= n; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<N2KMsg_s> messages;
};

}  // namespace Pelorvane::testing
