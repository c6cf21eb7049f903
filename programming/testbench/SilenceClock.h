// A programmer's clock for runs that must end in a stall. It keeps pace with the process clock
// until the test says the device has fallen silent for good (it met a request it will never
// answer, or its cable was pulled), and from then on runs kSpeedUp times as fast. A stall limit
// far beyond any pause of a loaded machine then still ends the run moments after the device went
// quiet, and no phase before that can stall. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/Tick.h"
#include "programming/ProgrammerTimings.h"

namespace Pelorvane::Testing {

class SilenceClock {
 public:
  static constexpr uint64_t kSpeedUp = 100;
  // Stall limits for such a run: never reached while the device answers, a few hundred real
  // milliseconds once it is silent.
  static constexpr uint32_t kStallMs = 30000;

  uint64_t nowMs() const {
    const uint64_t now = processClockMs();
    const uint64_t since = silencedAt_.load();
    return now <= since ? now : since + (now - since) * kSpeedUp;
  }
  // The device answers nothing more from now on; later calls change nothing.
  void silenced() {
    uint64_t never = kNever;
    silencedAt_.compare_exchange_strong(never, processClockMs());
  }
  bool isSilenced() const { return silencedAt_.load() != kNever; }
  // Reads this object, which must outlive the programmer given it.
  ProgrammerClock clock() const {
    return [this] { return nowMs(); };
  }
  // Limits under which only the silence ends the run: the stall limits above, the sequencer's
  // and the budget far beyond them, a connection as patient as the product's.
  static ProgrammerTimings timings() {
    ProgrammerTimings t;
    t.crcStallMs = kStallMs;
    t.stallMs = kStallMs;
    t.sequencerSilence100ns = uint64_t{20} * kStallMs * 10000;
    t.budgetMinimumMs = 100 * kStallMs;
    return t;
  }

 private:
  static constexpr uint64_t kNever = UINT64_MAX;
  std::atomic<uint64_t> silencedAt_{kNever};
};

}  // namespace Pelorvane::Testing
