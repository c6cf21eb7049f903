/*
 * Moves a scaled decimal to another exponent, multiplying when the exponent falls and dividing
 * with rounding when it rises. A refused move leaves mantissa and exponent alone.
 */
#include "foundation/ReposValue.h"

#include <cstdlib>

namespace Pelorvane {
namespace {

constexpr uint32_t kStatusOverflow = 9;
// 10^16 fits in int64_t, so powerOfTen cannot overflow for a distance that passes this limit.
constexpr int kMaxDigits = 16;

int64_t powerOfTen(int n) {
  int64_t f = 1;
  while (n-- > 0) f *= 10;
  return f;
}

}  // namespace

[[gnu::hot]] void valueRescale(ReposValue_s* value, int8_t exponent) {
  if (value == nullptr || value->status > 2 || value->exponent == exponent) return;
  const int difference = exponent - value->exponent;
  if (std::abs(difference) > kMaxDigits) {
    value->status = kStatusOverflow;
    return;
  }
  const int64_t f = powerOfTen(std::abs(difference));
  const int64_t m = value->mantissa;
  if (difference < 0) {
    int64_t scaled;
    if (__builtin_mul_overflow(m, f, &scaled)) {
      value->status = kStatusOverflow;
      return;
    }
    value->mantissa = scaled;
  } else {
    // Same result as (m +- f/2) / f, without the overflow of the addition near the limits.
    int64_t quotient = m / f;
    // The remainder takes the sign of m: -15 / 10 gives -1 and remainder -5, which reaches -(10 /
    // 2), so the result is -2.
    const int64_t remainder = m % f;
    if (remainder >= f / 2) ++quotient;
    if (remainder <= -(f / 2)) --quotient;
    value->mantissa = quotient;
  }
  value->exponent = exponent;
}

}  // namespace Pelorvane
