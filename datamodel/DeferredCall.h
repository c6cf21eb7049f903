// Calls one function on a thread of its own at a requested time: the delivery of a notification
// that a throttle held back, when nothing else would trigger it. Any thread may schedule. The
// destructor stops and joins the thread; when the last owner of the object is released from
// inside the call itself, the thread instead ends on its own right after the call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Pelorvane {

// One function called once, some milliseconds from now.
class IDeferredCall {
 public:
  virtual ~IDeferredCall() = default;
  // Calls once, `delayMs` from now, unless a call is already due sooner.
  virtual void schedule(uint64_t delayMs) = 0;
};

// Makes the deferred call of a function; an owner that reads a clock of its own takes one that
// keeps the same time (a test steps both).
using DeferredCallFactory =
    std::function<std::unique_ptr<IDeferredCall>(std::function<void()> call)>;

class DeferredCall : public IDeferredCall {
 public:
  explicit DeferredCall(std::function<void()> call);
  ~DeferredCall() override;
  DeferredCall(const DeferredCall&) = delete;
  DeferredCall& operator=(const DeferredCall&) = delete;

  void schedule(uint64_t delayMs) override;

 private:
  using Clock = std::chrono::steady_clock;
  // Shared with the thread, so the thread never touches this object after the call.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Clock::time_point> due;
    bool stop = false;
    std::function<void()> call;
  };
  static void run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace Pelorvane
