#include "nmea/translate/N183Units.h"

#include "nmea/nmea2000/ScaledValue.h"

namespace Pelorvane {
namespace {

using Wide = __int128;

constexpr int kMaxPower = 36;

bool powerOfTen(int n, Wide* out) {
  if (n < 0 || n > kMaxPower) return false;
  Wide p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  *out = p;
  return true;
}

bool times(Wide a, Wide b, Wide* out) { return !__builtin_mul_overflow(a, b, out); }

// n / d rounded half away from zero; d is not 0.
Wide divideRounded(Wide n, Wide d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  Wide q = n / d;
  const Wide r = n % d;
  if (2 * (r < 0 ? -r : r) >= d) q += n < 0 ? -1 : 1;
  return q;
}

// A multiplier as a fraction: g >= 2 multiplies, g <= -2 divides by -g, the rest is 1.
void multiplierFraction(int8_t g, Wide* numerator, Wide* denominator) {
  *numerator = g >= 2 ? g : 1;
  *denominator = g <= -2 ? -g : 1;
}

const N183UnitConversion& conversionOf(uint32_t unit) {
  return kUnitConversions[unit < kUnitConversionCount ? unit : 0];
}

int minOf(int a, int b, int c) {
  const int ab = a < b ? a : b;
  return ab < c ? ab : c;
}

bool fitsInt64(Wide x) { return x >= INT64_MIN && x <= INT64_MAX; }

}  // namespace

const N183UnitConversion kUnitConversions[kUnitConversionCount] = {
    {1, 1, 0, 0},                  // none
    {21023143, 1204537366, 0, 0},  // degrees to radians: pi/180 to 18 digits
    {1, 60, 0, 0},                 // minutes to degrees
    {233, 800995, 0, 0},           // degrees per minute to radians per second
    {673, 368, 0, 0},              // fathoms to metres
    {381, 1250, 0, 0},             // feet to metres
    {127, 5000, 0, 0},             // inches to metres
    {1852, 1, 0, 0},               // nautical miles to metres
    {1, 77010, 0, 0},              // squared AIS rate-of-turn index to radians per second
    {-1, 1, 0, 0},                 // sign change
    {100000, 1, 0, 0},             // bar to pascal
    {226888, 67, 0, 0},            // inches of mercury to pascal
    {463, 900, 0, 0},              // knots to metres per second
    {5, 18, 0, 0},                 // kilometres per hour to metres per second
    {1397, 3125, 0, 0},            // statute miles per hour to metres per second
    {1, 1, 27315, -2},             // degrees Celsius to kelvin
};

const N183UnitLetter kUnitLetterChain[kUnitChainLength] = {
    {0, kAnyLetter, kNoKey, 0},
    {1, kAnyLetter, kNoKey, 0},
    {1, 'M', 1, 0},
    {1, 'T', 0, 2},
    {15, 'C', kNoKey, 0},
    {15, 'C', 9, 0},
    {15, 'C', 1, 0},
    {15, 'C', 0, 0},
    {3, 'D', kNoKey, 0},
    {0, 'M', kNoKey, 11},
    {4, 'F', kNoKey, 12},
    {5, 'f', kNoKey, 10},
    {6, 'I', kNoKey, 0},
    {0, 'M', kNoKey, 11},
    {7, 'N', kNoKey, 0},
    {9, kAnyLetter, kNoKey, 0},
    {0, 'E', kNoKey, 0},
    {0, 'H', 1, 0},
    {10, 'B', kNoKey, 19},
    {11, 'I', kNoKey, 20},
    {0, 'P', kNoKey, 0},
    {12, 'N', kNoKey, 23},
    {12, 'N', 0, 0},
    {13, 'K', kNoKey, 24},
    {0, 'M', kNoKey, 26},
    {0, 'M', 0, 0},
    {14, 'S', kNoKey, 0},
    {1, 'R', 2, 29},
    {1, 'M', 1, 0},
    {1, 'T', 3, 0},
    {1, 'T', 0, 28},
    {12, 'N', 1, 0},
    {12, 'N', 2, 0},
    {13, 'K', 2, 0},
    {0, 'M', 2, 0},
    {0, 'M', 1, 0},
};

const N183UnitLetter* unitChainEntry(uint32_t entry) {
  return entry < kUnitChainLength ? &kUnitLetterChain[entry] : nullptr;
}

void toEntryScale(ReposValue_s* value, uint32_t unit, const DataDictionaryEntry* entry) {
  const int8_t h = entry != nullptr ? entry->exponent : value->exponent;
  int8_t g = entry != nullptr ? static_cast<int8_t>(entry->multiplier) : 1;
  if (g > -2 && g < 2) g = 1;
  if (!valueIsUsable(value)) {
    value->exponent = h;
    value->multiplier = g;
    return;
  }
  const N183UnitConversion& c = conversionOf(unit);
  Wide qn, qd, gn, gd;
  multiplierFraction(value->multiplier, &qn, &qd);
  multiplierFraction(g, &gn, &gd);
  const int e = value->exponent;
  const int w = minOf(e, c.offsetExponent, h);
  // value' x 10^-w x qd x den = m x qn x num x 10^(e-w) + offset x 10^(oe-w) x qd x den
  Wide pe, po, ph, a, b, x, divisor;
  const bool fits = powerOfTen(e - w, &pe) && powerOfTen(c.offsetExponent - w, &po) &&
                    powerOfTen(h - w, &ph) &&
                    times(Wide{value->mantissa} * qn, Wide{c.numerator}, &a) && times(a, pe, &a) &&
                    times(Wide{c.offset} * qd, Wide{c.denominator}, &b) && times(b, po, &b) &&
                    !__builtin_add_overflow(a, b, &x) && times(x, gd, &x) &&
                    times(qd * c.denominator, gn, &divisor) && times(divisor, ph, &divisor);
  const Wide raw = fits ? divideRounded(x, divisor) : 0;
  if (!fits || !fitsInt64(raw)) {
    value->status = kStatusOverflow;
    return;
  }
  value->mantissa = static_cast<int64_t>(raw);
  value->exponent = h;
  value->multiplier = g;
}

bool fromEntryScale(const ReposValue_s* value, uint32_t unit, int8_t exponent, int64_t* out) {
  if (!valueIsUsable(value)) return false;
  const N183UnitConversion& c = conversionOf(unit);
  Wide qn, qd;
  multiplierFraction(value->multiplier, &qn, &qd);
  const int e = value->exponent;
  const int w = minOf(e, c.offsetExponent, exponent);
  // (value - offset) x 10^-w x qd = m x qn x 10^(e-w) - offset x qd x 10^(oe-w)
  Wide pe, po, px, a, b, y, divisor;
  const bool fits = powerOfTen(e - w, &pe) && powerOfTen(c.offsetExponent - w, &po) &&
                    powerOfTen(exponent - w, &px) && times(Wide{value->mantissa} * qn, pe, &a) &&
                    times(Wide{c.offset} * qd, po, &b) && !__builtin_sub_overflow(a, b, &y) &&
                    times(y, Wide{c.denominator}, &y) && times(qd, Wide{c.numerator}, &divisor) &&
                    times(divisor, px, &divisor);
  if (!fits) return false;
  const Wide result = divideRounded(y, divisor);
  if (!fitsInt64(result)) return false;
  *out = static_cast<int64_t>(result);
  return true;
}

int64_t daysSince1970(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool isCalendarDate(int64_t year, int64_t month, int64_t day) {
  static constexpr int64_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool valueAtExponent(const ReposValue_s* value, int8_t exponent, int64_t* out) {
  return fromEntryScale(value, kUnitNone, exponent, out);
}

}  // namespace Pelorvane
