// Arithmetic, calendar and position helpers on the scaled value (ReposValue_s). Plain functions on
// the caller's record: no state, no locks, any thread. Bad values travel as field statuses.
#pragma once

#include <cstdint>

#include "foundation/ReposValue.h"

namespace Pelorvane {

enum FieldStatus_e : uint32_t {
  kStatusValid = 0,
  kStatusDerived = 1,
  kStatusOutOfRange = 2,
  kStatusInvalid = 3,
  kStatusNotAvailable = 4,
  kStatusTimeOut = 5,
  kStatusError = 6,
  kStatusSignError = 7,
  kStatusMultiplierZero = 8,
  kStatusOverflow = 9,
  kStatusReserved = 10,
  kStatusN183UnitsIncorrect = 11,
  kStatusN183UnitsMissing = 12,
  kStatusNoDataYet = 13,
  kStatusAccessInvalid = 14,
};

struct N2kDate {
  uint32_t day;
  uint32_t month;
  uint32_t year;
};

struct CodeText {
  int32_t code;
  const char* text;
};

bool statusIsUsable(uint32_t status);
// Status at most 2 and a multiplier other than 0.
bool valueIsUsable(const ReposValue_s* value);

// Adds (subtracts) amount x 10^exponent; nothing for unusable values, a 0 amount or exponents
// more than 16 apart.
void valueAddScaled(ReposValue_s* value, uint32_t amount, int8_t exponent);
void valueSubtractScaled(ReposValue_s* value, uint32_t amount, int8_t exponent);
// mantissa x mul / div, rounded half away from zero; nothing when the status is above 2.
void valueMulDiv(ReposValue_s* value, int32_t mul, uint32_t div);
// a at exponent 0, then moved to `exponent` (status 9 beyond 16 digits).
void valueFromInt(ReposValue_s* value, int32_t a, int8_t exponent);
// Decimal text such as "-12.50". 0; -890 (status 6) for a character that is not a digit, '-' or
// '.'; -893 for a null text.
int32_t valueFromText(ReposValue_s* value, const char* text, uint32_t length);
// Longitude wrapped once into -180..180 degrees, latitude clipped to -90..90 (usable values).
void valueWrapLongitude(ReposValue_s* value);
void valueClampLatitude(ReposValue_s* value);

// Days since 1 January 1970 (status above 2: all 0).
void daysToDate(uint32_t days, uint32_t status, N2kDate* date);
void valueToDate(const ReposValue_s* value, N2kDate* date);
// Rescales the value itself to microseconds and splits it; all 0 when not usable.
void valueToTimeOfDay(ReposValue_s* value, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                      int64_t* microseconds);
// Degrees in the value (multiplier and status ignored) as hemisphere letter, whole degrees,
// whole minutes, seconds and decimal minutes.
void valueToLatitudeDms(const ReposValue_s* value, char* hemisphere, int32_t* degrees,
                        int32_t* minutes, double* seconds, double* decimalMinutes);
void valueToLongitudeDms(const ReposValue_s* value, char* hemisphere, int32_t* degrees,
                         int32_t* minutes, double* seconds, double* decimalMinutes);

// The text of `code` in a {code, text} table; null when absent.
const char* findCodeText(const CodeText* table, uint32_t rows, int32_t code);

}  // namespace Pelorvane
