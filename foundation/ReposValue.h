// The scaled value the NMEA libraries carry a number in: mantissa x 10^exponent, an optional
// multiplier and a field status. Plain record, passed by pointer; the functions keep no state.
#pragma once

#include <cstdint>

namespace Pelorvane {

struct ReposValue_s {
  int64_t mantissa;
  int8_t exponent;    // power of ten
  int8_t multiplier;  // 1 none; >= 2 multiply; <= -2 divide by its magnitude; 0 unusable
  uint32_t status;    // field status code: 0 Valid, 1 Derived, 2 Out of range, 9 Overflow Error...
};

// Moves the value to exponent `exponent`, dividing with rounding half away from zero. Does
// nothing when the status is above 2; sets status 9 (Overflow Error) and changes nothing else
// when the exponents are more than 16 apart or the mantissa would not fit.
void valueRescale(ReposValue_s* value, int8_t exponent);

}  // namespace Pelorvane
