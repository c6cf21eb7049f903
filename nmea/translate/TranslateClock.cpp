/*
 * Reads a 32-bit millisecond tick and adds the step since the previous reading to a 64-bit count,
 * so both advance together.
 */
#include "nmea/translate/TranslateClock.h"

#include "foundation/Tick.h"

namespace Pelorvane {

void clockInit(TranslateClock* clock, TranslateClockFn nowMs, void* context) {
  *clock = TranslateClock{};
  clock->nowMs = nowMs;
  clock->context = context;
}

uint32_t clockNowMs(TranslateClock* clock) {
  const uint32_t now = clock->nowMs != nullptr ? clock->nowMs(clock->context) : getTickMs();
  if (!clock->started) {
    clock->started = true;
    clock->extendedMs = now;
  } else {
    // The unsigned difference survives the wrap: from 0xFFFFFFF0 to 0x10 it adds 32.
    clock->extendedMs += static_cast<uint32_t>(now - clock->lastMs);
  }
  clock->lastMs = now;
  return now;
}

uint32_t clockNowOrTickMs(TranslateClock* clock) {
  return clock != nullptr ? clockNowMs(clock) : getTickMs();
}

uint64_t clockExtendedMs(TranslateClock* clock) {
  // Takes a reading first, so the count is current.
  clockNowMs(clock);
  return clock->extendedMs;
}

}  // namespace Pelorvane
