// A millisecond clock that moves only when the test moves it; the machine reads its low 32 bits,
// the simulated device all 64. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "programming/PeloSM.h"

namespace Pelorvane::Testing {

class ManualClock : public IMsClock {
 public:
  explicit ManualClock(uint64_t startMs = 1000) : ms_(startMs) {}
  uint32_t nowMs() const override { return static_cast<uint32_t>(ms_.load()); }
  uint64_t now64() const { return ms_.load(); }
  void advance(uint64_t ms) { ms_ += ms; }
  void set(uint64_t ms) { ms_ = ms; }

 private:
  std::atomic<uint64_t> ms_;
};

}  // namespace Pelorvane::Testing
