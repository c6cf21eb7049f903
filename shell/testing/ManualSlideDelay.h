// The slide-out's delay as a test holds it: due only when the test says so, with the length the
// slide-out asked for kept for the test to read. User-interface thread only.
#pragma once

#include <functional>
#include <utility>

#include "shell/frame/PaneSlideOut.h"

namespace Pelorvane::Quayset::Testing {

class ManualSlideDelay : public SlideDelay {
 public:
  void start(int ms, std::function<void()> due) override {
    ms_ = ms;
    due_ = std::move(due);
  }
  void stop() override {
    ms_ = 0;
    due_ = nullptr;
  }
  // The length of the delay running; 0 when none runs.
  int running() const { return due_ ? ms_ : 0; }
  // The delay runs out now; false when none was running.
  bool elapse() {
    auto due = std::exchange(due_, nullptr);
    ms_ = 0;
    if (!due) return false;
    due();
    return true;
  }

 private:
  int ms_ = 0;
  std::function<void()> due_;
};

}  // namespace Pelorvane::Quayset::Testing
