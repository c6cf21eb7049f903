// Makes calls a fixed time after they were asked for, on one thread of its own, in the order they
// fall due; the time is kept on a wait clock (the process's by default; a test gives one it moves
// itself). It belongs to the receiver of the calls: destroying it drops every call not yet made and
// waits for one that is running, so nothing handed to it reaches its owner after the owner has
// gone. Whoever only passes calls on holds it by weak handle and drops a call once it has gone.
// Any thread may ask for calls. A call that throws is traced ("DelayedCalls") and the others go on.
// Destroyed from inside one of its own calls, it lets that call finish and makes no other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/WaitClock.h"

namespace Pelorvane {

class DelayedCalls {
 public:
  // `clock` may be null (the process's wait clock) and must outlive this object.
  explicit DelayedCalls(WaitClock* clock = nullptr);
  ~DelayedCalls();
  DelayedCalls(const DelayedCalls&) = delete;
  DelayedCalls& operator=(const DelayedCalls&) = delete;

  // Makes the call `delayMs` from now on the clock; calls due at the same time keep their order.
  void callAfter(uint64_t delayMs, std::function<void()> call);
  // Calls asked for and not yet begun.
  size_t pending() const;

 private:
  using TimePoint = WaitClock::TimePoint;
  // Shared with the thread, which may outlive this object when it is destroyed from a call.
  struct State {
    explicit State(WaitClock& clock) : clock(clock) {}
    WaitClock& clock;
    mutable std::mutex mutex;
    std::condition_variable_any wake;
    std::multimap<TimePoint, std::function<void()>> calls;
    uint64_t changes = 0;
    bool stop = false;
  };
  static void run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace Pelorvane
