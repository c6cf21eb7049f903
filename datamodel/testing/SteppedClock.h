// A millisecond clock that moves only when a test moves it, with the deferred calls that keep its
// time: nothing runs by itself; advanceTo() makes each call that falls due on the way, at its due
// time, on the test's thread. One thread at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "datamodel/DeferredCall.h"

namespace Pelorvane::Testing {

class SteppedClock {
 public:
  explicit SteppedClock(uint64_t start) : now_(start) {}

  uint64_t now() const { return now_; }
  std::function<uint64_t()> clock() {
    return [this] { return now_; };
  }
  DeferredCallFactory deferredCalls() {
    return [this](std::function<void()> call) -> std::unique_ptr<IDeferredCall> {
      auto pending = std::make_shared<Pending>();
      pending->call = std::move(call);
      pending_.push_back(pending);
      return std::make_unique<Call>(*this, std::move(pending));
    };
  }

  // Moves the clock to `time`, stopping at each due call on the way to make it.
  void advanceTo(uint64_t time) {
    for (;;) {
      std::shared_ptr<Pending> next;
      for (const auto& p : pending_) {
        if (p->due && *p->due <= time && (!next || *p->due < *next->due)) next = p;
      }
      if (!next) break;
      now_ = std::max(now_, *next->due);
      next->due.reset();
      next->call();
    }
    now_ = std::max(now_, time);
  }

  // The time the earliest call is due, if one is.
  std::optional<uint64_t> nextDue() const {
    std::optional<uint64_t> earliest;
    for (const auto& p : pending_) {
      if (p->due && (!earliest || *p->due < *earliest)) earliest = p->due;
    }
    return earliest;
  }

 private:
  struct Pending {
    std::function<void()> call;
    std::optional<uint64_t> due;
  };
  class Call : public IDeferredCall {
   public:
    Call(SteppedClock& clock, std::shared_ptr<Pending> pending)
        : clock_(clock), pending_(std::move(pending)) {}
    ~Call() override {
      pending_->due.reset();
      pending_->call = [] {};
    }
    void schedule(uint64_t delayMs) override {
      const uint64_t due = clock_.now_ + delayMs;
      if (!pending_->due || due < *pending_->due) pending_->due = due;
    }

   private:
    SteppedClock& clock_;
    std::shared_ptr<Pending> pending_;
  };

  uint64_t now_;
  std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace Pelorvane::Testing
