/*
 * Does decimal arithmetic on values held as a mantissa times a power of ten, in integers so that
 * decimal fractions stay exact; only the split into degrees, minutes and seconds uses floating
 * point. An operand is first brought to the value's own exponent, then the mantissa is changed.
 * Functions that change an existing value test its status first and leave an unusable mantissa
 * alone. Calendar and time functions go through valueRescale to reach whole days or microseconds
 * before they divide.
 */
#include "nmea/nmea2000/ScaledValue.h"

#include <cmath>
#include <cstdlib>

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {
namespace {

// Largest exponent gap handled here. 10^16 fits a signed 64-bit integer with room for a factor of
// 360, as the degree bounds need.
constexpr int kMaxDigits = 16;
constexpr int32_t kTextNotNumber = -890;
constexpr int32_t kTextMissing = -893;

// Gives 1 for n of 0 or less. 10^19 no longer fits 64 bits; the callers here pass at most 16.
int64_t powerOfTen(int n) {
  int64_t f = 1;
  while (n-- > 0) f *= 10;
  return f;
}

// Rounds half away from zero so negative values scale like positive ones.
int64_t divideRounded(int64_t m, int64_t d) {
  // Integer division cuts toward zero and the remainder takes the sign of m, so the correction has
  // to move away from zero by that sign: -15 / 10 gives q -1 and r -5, and 2 * 5 >= 10 makes it
  // -2. The divisor must be positive.
  int64_t q = m / d;
  const int64_t r = m % d;
  if (2 * (r < 0 ? -r : r) >= d) q += (m < 0) ? -1 : 1;
  return q;
}

// Adds or subtracts, with sign as 1 or -1, while the value keeps its exponent. Adding 5 at
// exponent 0 to 100 at exponent -2 gives d = 2, delta = 500 and a mantissa of 600.
void addScaled(ReposValue_s* value, uint32_t amount, int8_t exponent, int sign) {
  if (!valueIsUsable(value) || amount == 0) return;
  const int d = exponent - value->exponent;
  int64_t delta;
  if (d == 0) {
    delta = amount;
  } else if (std::abs(d) > kMaxDigits) {
    return;
  } else if (d > 0) {
    delta = static_cast<int64_t>(amount) * powerOfTen(d);
  } else {
    const int64_t f = powerOfTen(-d);
    // The amount is unsigned, so adding half the divisor rounds halves up: 149 at exponent -3
    // becomes (149 + 5) / 10 = 15 at exponent -2. The sign is applied afterwards, so a subtraction
    // takes off exactly what an addition would put on.
    delta = (static_cast<int64_t>(amount) + f / 2) / f;
  }
  value->mantissa += sign * delta;
}

// The bound at the value's exponent: scaled up for a negative exponent, rounded for a positive.
int64_t boundAtExponent(int64_t degrees, int8_t exponent) {
  // 180 degrees at exponent -7 is 1800000000. At the lowest exponent, -16, the largest bound used,
  // 360, gives 3.6e18, which still fits.
  if (exponent < 0 && exponent >= -kMaxDigits) return degrees * powerOfTen(-exponent);
  if (exponent > 0 && exponent <= kMaxDigits) {
    const int64_t f = powerOfTen(exponent);
    return (degrees + f / 2) / f;
  }
  return degrees;
}

void toDms(const ReposValue_s* value, char positive, char negative, char* hemisphere,
           int32_t* degrees, int32_t* minutes, double* seconds, double* decimalMinutes) {
  // Works on the magnitude and leaves the sign to the hemisphere letter; zero takes the positive
  // letter. For -1.2525, whole is 1 and m is 15.15, which gives 15 minutes and 9 seconds. The
  // decimal minutes are another form of minutes plus seconds, not an addition to them.
  const double d = static_cast<double>(value->mantissa) * std::pow(10.0, value->exponent);
  *hemisphere = d < 0 ? negative : positive;
  const double a = std::fabs(d);
  const double whole = std::floor(a);
  const double m = (a - whole) * 60.0;
  *degrees = static_cast<int32_t>(whole);
  *decimalMinutes = m;
  *minutes = static_cast<int32_t>(std::floor(m));
  *seconds = (m - std::floor(m)) * 60.0;
}

}  // namespace

// Relies on the numeric order of FieldStatus_e: valid, derived and out of range come first. A new
// status must be placed with this comparison in mind.
bool statusIsUsable(uint32_t status) { return status <= kStatusOutOfRange; }

// A null pointer counts as not usable, so functions that start with this test accept null and do
// nothing.
[[gnu::hot]] bool valueIsUsable(const ReposValue_s* value) {
  return value != nullptr && statusIsUsable(value->status) && value->multiplier != 0;
}

void valueAddScaled(ReposValue_s* value, uint32_t amount, int8_t exponent) {
  addScaled(value, amount, exponent, 1);
}

void valueSubtractScaled(ReposValue_s* value, uint32_t amount, int8_t exponent) {
  addScaled(value, amount, exponent, -1);
}

[[gnu::hot]] void valueMulDiv(ReposValue_s* value, int32_t mul, uint32_t div) {
  // Tests the status but not the multiplier, so a value with multiplier 0 is still scaled here,
  // unlike in the functions that ask valueIsUsable.
  if (value == nullptr || value->status > kStatusOutOfRange) return;
  // The limit is the signed 64-bit maximum divided by a million. Above it, six digits move into
  // the exponent before the multiplication: the size stays, but the last six digits of the
  // mantissa are lost. Callers must therefore read the exponent again afterwards.
  if (mul != 1 && std::llabs(value->mantissa) > 9223372036854LL) {
    value->exponent = static_cast<int8_t>(value->exponent + 6);
    value->mantissa /= 1000000;
  }
  value->mantissa *= mul;
  // A divisor of 0 or 1 skips the division, so 0 leaves just the multiplication.
  if (div > 1) value->mantissa = divideRounded(value->mantissa, div);
}

void valueFromInt(ReposValue_s* value, int32_t a, int8_t exponent) {
  *value = ReposValue_s{a, 0, 1, kStatusValid};
  if (exponent != 0) valueRescale(value, exponent);
}

// Gathers the digits into one integer and lowers the exponent by one for each digit after the
// point, so "12.50" gives 1250 at exponent -2 and keeps its trailing zero. The status starts as
// not available and turns valid at the first digit, so "" and "-" return 0 with status 4.
int32_t valueFromText(ReposValue_s* value, const char* text, uint32_t length) {
  *value = ReposValue_s{0, 0, 1, kStatusNotAvailable};
  if (text == nullptr) return kTextMissing;
  bool negative = false;
  bool point = false;
  int64_t m = 0;
  uint32_t i = 0;
  // Reads at most 16 characters, sign and point included, so the mantissa cannot overflow.
  for (; i < length && i < 16; ++i) {
    const char c = text[i];
    if (c == '-' && i == 0) {
      negative = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      m = m * 10 + (c - '0');
      if (point) --value->exponent;
      value->status = kStatusValid;
    } else {
      // A minus after the first character or a second point also ends up here. The digits read so
      // far are kept: "1x" leaves mantissa 1 with status 6.
      value->status = kStatusError;
      value->mantissa = negative ? -m : m;
      return kTextNotNumber;
    }
  }
  // Text beyond the 16 characters is not read. After a point that costs only decimals, but without
  // one the magnitude would be wrong, hence the error status. The return value is still 0, so
  // callers must check the status as well.
  if (i < length && !point) value->status = kStatusError;
  value->mantissa = negative ? -m : m;
  return ZVR_OK;
}

void valueWrapLongitude(ReposValue_s* value) {
  if (!valueIsUsable(value)) return;
  const int64_t half = boundAtExponent(180, value->exponent);
  const int64_t full = boundAtExponent(360, value->exponent);
  // Exactly 180 or -180 stays as it is. 190 degrees at exponent -7 is 1900000000, above
  // 1800000000, and becomes -1700000000.
  if (value->mantissa > half) {
    value->mantissa -= full;
  } else if (value->mantissa < -half) {
    value->mantissa += full;
  }
}

void valueClampLatitude(ReposValue_s* value) {
  if (!valueIsUsable(value)) return;
  const int64_t bound = boundAtExponent(90, value->exponent);
  if (value->mantissa > bound) value->mantissa = bound;
  if (value->mantissa < -bound) value->mantissa = -bound;
}

void daysToDate(uint32_t days, uint32_t status, N2kDate* date) {
  *date = N2kDate{0, 0, 0};
  if (status > kStatusOutOfRange) return;
  // Counted from 1968, the first year of a four-year cycle that starts with a leap year.
  uint64_t d = static_cast<uint64_t>(days) + 731;
  // 1461 days make four years, one of them a leap year, which matches the calendar from 1970 to
  // 2099. Day 11016 becomes 11747: 8 cycles give 2000, and the remaining 59 give 29 February.
  uint64_t year = 1968 + 4 * (d / 1461);
  d %= 1461;
  bool leap = true;
  if (d >= 366) {
    d -= 366;
    leap = false;
    year += 1 + d / 365;
    d %= 365;
  }
  static const uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  uint32_t month = 0;
  while (month < 11) {
    const uint32_t length = kMonthDays[month] + ((month == 1 && leap) ? 1 : 0);
    if (d < length) break;
    d -= length;
    ++month;
  }
  *date = N2kDate{static_cast<uint32_t>(d) + 1, month + 1, static_cast<uint32_t>(year)};
}

void valueToDate(const ReposValue_s* value, N2kDate* date) {
  // Rescales a copy, so the caller's value keeps its exponent, unlike in valueToTimeOfDay.
  ReposValue_s days = *value;
  valueRescale(&days, 0);
  // Status 4 stands in for a value that is not usable, so a multiplier of 0 also gives the
  // all-zero date.
  daysToDate(static_cast<uint32_t>(days.mantissa), valueIsUsable(&days) ? days.status : 4, date);
}

void valueToTimeOfDay(ReposValue_s* value, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                      int64_t* microseconds) {
  *hours = *minutes = *seconds = 0;
  *microseconds = 0;
  valueRescale(value, -6);
  // The divisions below hold only for microseconds, so the outputs stay 0 unless the rescale
  // really reached exponent -6.
  if (!valueIsUsable(value) || value->exponent != -6) return;
  const int64_t total = value->mantissa < 0 ? -value->mantissa : value->mantissa;
  // The sign is already gone, and hours are not reduced to a day, so they can exceed 23. For 45300
  // s the split is 12 hours, 35 minutes and 0 seconds.
  const int64_t s = total / 1000000;
  *microseconds = total % 1000000;
  *hours = static_cast<uint32_t>(s / 3600);
  *minutes = static_cast<uint32_t>((s / 60) % 60);
  *seconds = static_cast<uint32_t>(s % 60);
}

void valueToLatitudeDms(const ReposValue_s* value, char* hemisphere, int32_t* degrees,
                        int32_t* minutes, double* seconds, double* decimalMinutes) {
  toDms(value, 'N', 'S', hemisphere, degrees, minutes, seconds, decimalMinutes);
}

void valueToLongitudeDms(const ReposValue_s* value, char* hemisphere, int32_t* degrees,
                         int32_t* minutes, double* seconds, double* decimalMinutes) {
  toDms(value, 'E', 'W', hemisphere, degrees, minutes, seconds, decimalMinutes);
}

// Scans from the start, so codes may be negative and in any order, and the first of two equal
// codes wins. The result points to the table's own text, not to a copy.
const char* findCodeText(const CodeText* table, uint32_t rows, int32_t code) {
  if (table == nullptr) return nullptr;
  for (uint32_t i = 0; i < rows; ++i) {
    if (table[i].code == code) return table[i].text;
  }
  return nullptr;
}

}  // namespace Pelorvane
