// The millisecond clock a translation engine runs on: the process tick unless its owner gives
// another (a simulation runs its own). Periods compare 32-bit readings by unsigned difference;
// ages of stored values use the readings joined across the 32-bit wrap, so a value that no one
// looked at for 49.7 days does not read as fresh again. Owned and read by the engine's thread.
#pragma once

#include <cstdint>

namespace Pelorvane {

using TranslateClockFn = uint32_t (*)(void* context);

struct TranslateClock {
  TranslateClockFn nowMs = nullptr;  // null: the process tick (getTickMs)
  void* context = nullptr;
  uint32_t lastMs = 0;
  uint64_t extendedMs = 0;
  bool started = false;
};

void clockInit(TranslateClock* clock, TranslateClockFn nowMs, void* context);
// The current reading.
uint32_t clockNowMs(TranslateClock* clock);
// The current reading of a clock that may be absent: null reads the process tick.
uint32_t clockNowOrTickMs(TranslateClock* clock);
// The readings so far joined into one count that does not wrap, as long as the clock is read at
// least once per 2^32 ms.
uint64_t clockExtendedMs(TranslateClock* clock);

}  // namespace Pelorvane
