/*
 * Runs the scaled-value helpers on small worked numbers: text parsing, rounding, dates and times,
 * position limits and code lookup. Mantissa and exponent are checked as integers; only seconds and
 * decimal minutes, which come from floating point, get a tolerance. Several cases reuse one
 * variable, so the order of the lines inside a test matters.
 */
#include "nmea/nmea2000/ScaledValue.h"

#include <gtest/gtest.h>

namespace Pelorvane {
namespace {

ReposValue_s value(int64_t mantissa, int8_t exponent) {
  return ReposValue_s{mantissa, exponent, 1, kStatusValid};
}

TEST(ScaledValueText, ParsesDecimalTextOrReportsTheError) {
  ReposValue_s v;
  EXPECT_EQ(valueFromText(&v, "12.50", 5), 0);
  EXPECT_EQ(v.mantissa, 1250);
  EXPECT_EQ(v.exponent, -2);
  EXPECT_EQ(v.status, 0u);
  EXPECT_EQ(valueFromText(&v, "-3", 2), 0);
  EXPECT_EQ(v.mantissa, -3);
  EXPECT_EQ(valueFromText(&v, "1x", 2), -890);
  EXPECT_EQ(v.status, 6u);
  EXPECT_EQ(valueFromText(&v, nullptr, 2), -893);
  // Empty text is no error: the return value is 0, and only status 4 tells that there is no
  // number.
  EXPECT_EQ(valueFromText(&v, "", 0), 0);
  EXPECT_EQ(v.status, 4u);
  // Seventeen digits without a point exceed the 16 characters read, so the status reports the loss
  // although the call returns 0.
  EXPECT_EQ(valueFromText(&v, "12345678901234567", 17), 0);
  EXPECT_EQ(v.status, 6u);
}

TEST(ScaledValueArithmetic, RescaleAddAndMulDivRoundHalfAwayFromZero) {
  ReposValue_s v = value(15, 0);
  valueRescale(&v, 1);
  EXPECT_EQ(v.mantissa, 2);
  v = value(-15, 0);
  valueRescale(&v, 1);
  EXPECT_EQ(v.mantissa, -2);
  v = value(1, 0);
  // A move of 17 digits is more than a rescale handles, which shows as status 9.
  valueRescale(&v, 17);
  EXPECT_EQ(v.status, 9u);

  v = value(100, -2);
  valueAddScaled(&v, 5, 0);
  EXPECT_EQ(v.mantissa, 600);
  // 149 at exponent -3 is 14.9 units of the value, rounded to 15: 600 - 15 = 585.
  valueSubtractScaled(&v, 149, -3);
  EXPECT_EQ(v.mantissa, 585);
  // From here the value is unusable, so the addition must leave 585 in place.
  v.status = kStatusNotAvailable;
  valueAddScaled(&v, 5, 0);
  EXPECT_EQ(v.mantissa, 585);

  // Negative values round like positive ones: -1.5 -> -2 and -1.4 -> -1.
  v = value(-15, 0);
  valueMulDiv(&v, 1, 10);
  EXPECT_EQ(v.mantissa, -2);
  v = value(-14, 0);
  valueMulDiv(&v, 1, 10);
  EXPECT_EQ(v.mantissa, -1);
  v = value(15, 0);
  valueMulDiv(&v, 1, 10);
  EXPECT_EQ(v.mantissa, 2);

  valueFromInt(&v, 123, -2);
  EXPECT_EQ(v.mantissa, 12300);
  EXPECT_EQ(v.exponent, -2);
  valueFromInt(&v, 1, 20);
  EXPECT_EQ(v.status, 9u);
}

TEST(ScaledValueCalendar, DaysCountFromNineteenSeventy) {
  N2kDate d;
  daysToDate(0, 0, &d);
  EXPECT_EQ((d.day == 1 && d.month == 1 && d.year == 1970), true);
  // Day 10957 is 1 January 2000, and 59 days later is 29 February, so this also checks that 2000
  // counts as a leap year.
  daysToDate(11016, 0, &d);
  EXPECT_EQ((d.day == 29 && d.month == 2 && d.year == 2000), true);
  // The sum is 789. Day 730 is 1 January 1972, and 59 days on, after 31 in January and 28 in
  // February, comes the 29th.
  daysToDate(365 + 365 + 31 + 28, 0, &d);  // 1 March 1972, a leap year
  EXPECT_EQ((d.day == 29 && d.month == 2 && d.year == 1972), true);
  daysToDate(11016, 4, &d);
  EXPECT_EQ(d.year, 0u);

  // 453000000 at exponent -4 is 45300 seconds, that is 12 * 3600 + 35 * 60. The exponent check at
  // the end shows that the call rescales the caller's own value.
  ReposValue_s t = value(453000000, -4);
  uint32_t h, m, s;
  int64_t micro;
  valueToTimeOfDay(&t, &h, &m, &s, &micro);
  EXPECT_EQ(h, 12u);
  EXPECT_EQ(m, 35u);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(t.exponent, -6);
}

TEST(ScaledValuePosition, LongitudeWrapsAndLatitudeClips) {
  ReposValue_s lon = value(1900000000, -7);
  valueWrapLongitude(&lon);
  EXPECT_EQ(lon.mantissa, -1700000000);
  ReposValue_s lat = value(95, 0);
  valueClampLatitude(&lat);
  EXPECT_EQ(lat.mantissa, 90);
  // At exponent -1 the bound of 90 degrees is 900, so -95.0 is clipped to -900, still at the same
  // exponent.
  lat = value(-950, -1);
  valueClampLatitude(&lat);
  EXPECT_EQ(lat.mantissa, -900);

  char hemisphere;
  int32_t degrees, minutes;
  double seconds, decimalMinutes;
  ReposValue_s west = value(-12525, -4);  // 1.2525 degrees west
  valueToLongitudeDms(&west, &hemisphere, &degrees, &minutes, &seconds, &decimalMinutes);
  EXPECT_EQ(hemisphere, 'W');
  EXPECT_EQ(degrees, 1);
  EXPECT_EQ(minutes, 15);
  EXPECT_NEAR(seconds, 9.0, 1e-6);
  EXPECT_NEAR(decimalMinutes, 15.15, 1e-6);
}

TEST(ScaledValueCodes, UsableStatusesAndCodeTexts) {
  EXPECT_TRUE(statusIsUsable(2));
  EXPECT_FALSE(statusIsUsable(3));
  ReposValue_s v = value(1, 0);
  // The status is still valid here, so the multiplier alone makes the value unusable.
  v.multiplier = 0;
  EXPECT_FALSE(valueIsUsable(&v));
  const CodeText table[] = {{1, "one"}, {-4, "minus four"}};
  EXPECT_STREQ(findCodeText(table, 2, -4), "minus four");
  EXPECT_EQ(findCodeText(table, 2, 3), nullptr);
}

}  // namespace
}  // namespace Pelorvane
