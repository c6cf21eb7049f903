// Test support: a millisecond clock the test sets and advances.
#pragma once

#include <cstdint>

#include "nmea/translate/TranslateClock.h"

namespace Pelorvane::testing {

struct FakeClock {
  uint32_t ms = 0;
  TranslateClock clock;

  explicit FakeClock(uint32_t start = 0) : ms(start) {
    clockInit(
        &clock, [](void* c) { return static_cast<FakeClock*>(c)->ms; }, this);
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  void advance(uint32_t by) { ms += by; }
};

}  // namespace Pelorvane::testing
