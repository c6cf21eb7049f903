// Units and reference letters of NMEA 0183 fields, and the arithmetic that carries a number
// between a sentence's unit and the scale a repository data type keeps it in. A sentence field
// names a start entry of the unit-letter chain; the units letter received beside the value picks
// an entry along the chain, which gives the conversion and, for referenced data (true or
// magnetic, wind reference, temperature source), the key the value is stored under. Constant
// tables and pure functions: any thread.
#pragma once

#include <cstdint>

#include "foundation/ReposValue.h"
#include "nmea/nmea2000/N2kTables.h"

namespace Pelorvane {

// x * numerator / denominator + offset (the offset as mantissa x 10^offsetExponent).
struct N183UnitConversion {
  int32_t numerator;
  int32_t denominator;
  int64_t offset;
  int8_t offsetExponent;
};

// One entry of the chain: a conversion, the letter that selects it (255 any), the key it gives
// (255 none) and the entry tried next when the letter differs (0 ends the chain).
struct N183UnitLetter {
  uint8_t unit;
  uint8_t letter;
  uint8_t key;
  uint8_t next;
};

inline constexpr uint32_t kUnitConversionCount = 16;
inline constexpr uint32_t kUnitChainLength = 36;
inline constexpr uint8_t kAnyLetter = 255;
inline constexpr uint8_t kNoKey = 255;

enum N183Unit_e : uint8_t {
  kUnitNone = 0,
  kUnitDegreesToRadians = 1,
  kUnitMinutesToDegrees = 2,
  kUnitDegreesPerMinute = 3,
  kUnitFathoms = 4,
  kUnitFeet = 5,
  kUnitInches = 6,
  kUnitNauticalMiles = 7,
  kUnitAisRateOfTurn = 8,
  kUnitSignChange = 9,
  kUnitBar = 10,
  kUnitInchesOfMercury = 11,
  kUnitKnots = 12,
  kUnitKilometresPerHour = 13,
  kUnitMilesPerHour = 14,
  kUnitCelsius = 15,
};

extern const N183UnitConversion kUnitConversions[kUnitConversionCount];
extern const N183UnitLetter kUnitLetterChain[kUnitChainLength];

// The chain entry, or null beyond the table.
const N183UnitLetter* unitChainEntry(uint32_t entry);

// A number in a field's unit (multiplier 1) moved into the scale of a dictionary entry by a
// conversion: the result carries the entry's exponent and, when it is not 1, its multiplier.
// Rounds half away from zero; status 9 (Overflow Error) when it does not fit. Unusable values,
// and values for no entry, only take the conversion's sign and scale where they can.
void toEntryScale(ReposValue_s* value, uint32_t unit, const DataDictionaryEntry* entry);
// The inverse: a stored value (any exponent and multiplier) as a number in the field's unit at
// `exponent`, rounded. False when the value is not usable or does not fit.
bool fromEntryScale(const ReposValue_s* value, uint32_t unit, int8_t exponent, int64_t* out);
// A usable value moved to another exponent and multiplier 1, rounded; false when it does not fit.
bool valueAtExponent(const ReposValue_s* value, int8_t exponent, int64_t* out);

// Days from 1 January 1970 of a date of the proleptic Gregorian calendar.
int64_t daysSince1970(int64_t year, int64_t month, int64_t day);
// Whether the month (1-12) has the day (30 February has not).
bool isCalendarDate(int64_t year, int64_t month, int64_t day);

}  // namespace Pelorvane
