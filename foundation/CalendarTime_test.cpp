/*
 * Checks the calendar conversions at the points where their rules change: the leap day of 1900,
 * the ends of years and cycles, the top of the 32-bit day range and the 2^63 limit of tick counts.
 * Dates are compared as day.month.year texts through two small helpers, so a failed check prints a
 * readable date.
 */
#include "foundation/CalendarTime.h"

#include <gtest/gtest.h>

namespace Pelorvane {
namespace {

CalendarDate dateOf(uint32_t days) {
  CalendarDate date{};
  dayCountToDate(days, date);
  return date;
}

std::string text(const CalendarDate& d) {
  return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
}

}  // namespace

// 60 and 61 straddle the leap day of 1900, 366 and 367 the end of its long year, 1461 and 1462 the
// end of the first cycle.
TEST(CalendarTime, DayCountEdgesOf1900) {
  struct Case {
    uint32_t days;
    const char* date;
  } cases[] = {{0, "0.0.0"},        {1, "1.1.1900"},   {60, "29.2.1900"},    {61, "1.3.1900"},
               {366, "31.12.1900"}, {367, "1.1.1901"}, {1461, "31.12.1903"}, {1462, "1.1.1904"}};
  for (const auto& c : cases) EXPECT_EQ(text(dateOf(c.days)), c.date) << c.days;
  CalendarDate d{};
  EXPECT_EQ(dayCountToDate(60, d), 29) << "returns the day of month";
  EXPECT_EQ(dateToDayCount({29, 2, 1900}), 60);
  EXPECT_EQ(dateToDayCount({1, 3, 1900}), 61);
  EXPECT_EQ(dateToDayCount({5, 13, 1900}), 5) << "a bad month counts as January";
}

TEST(CalendarTime, DayCountRoundTripsOverWideRange) {
  // Every day for the first three centuries, then a sparse walk to the top of the 32-bit range.
  for (uint32_t days = 1; days < 110000; ++days) {
    ASSERT_EQ(static_cast<uint32_t>(dateToDayCount(dateOf(days))), days) << days;
  }
  // The counter is 64 bits wide because a 32-bit one could never exceed UINT32_MAX, and the loop
  // would not end.
  for (uint64_t days = 110000; days <= UINT32_MAX; days += 999983) {
    const auto d = static_cast<uint32_t>(days);
    ASSERT_EQ(static_cast<uint32_t>(dateToDayCount(dateOf(d))), d) << d;
  }
  // The walk's last step is 4294037002, so the top value needs its own check.
  EXPECT_EQ(static_cast<uint32_t>(dateToDayCount(dateOf(UINT32_MAX))), UINT32_MAX);
}

TEST(CalendarTime, PackedTimeOfDay) {
  TimeOfDay t{};
  packedTimeToTime(0, t);
  EXPECT_EQ(t.hours * 10000 + t.minutes * 100 + t.seconds, 0);
  packedTimeToTime(32768, t);
  EXPECT_EQ(t.hours * 10000 + t.minutes * 100 + t.seconds, 120000);
  packedTimeToTime(65535, t);
  EXPECT_EQ(t.hours * 10000 + t.minutes * 100 + t.seconds, 235958);
  EXPECT_EQ(timeToPackedTime({23, 59, 59, 0, 0}), 65535);
  EXPECT_EQ(timeToPackedTime({12, 0, 0, 0, 0}), 32768);
  secondsToTime(90061, t);
  EXPECT_EQ(t.hours, 25) << "hours are not reduced";
  EXPECT_EQ(t.minutes, 1);
  EXPECT_EQ(t.seconds, 1);
}

TEST(CalendarTime, FileTimeConversion) {
  // 2024-02-29 13:45:07.891 UTC.
  const uint64_t ft = (1709214307ULL + 11644473600ULL) * 10000000ULL + 8910000ULL;
  CalendarDate date{};
  // The 77 is a marker: the tick conversion must leave reserved as it finds it.
  TimeOfDay time{0, 0, 0, 77, 0};
  ASSERT_TRUE(fileTimeToDateTime(ft, date, time));
  EXPECT_EQ(text(date), "29.2.2024");
  EXPECT_EQ(time.hours, 13);
  EXPECT_EQ(time.minutes, 45);
  EXPECT_EQ(time.seconds, 7);
  EXPECT_EQ(time.microseconds, 891000);
  EXPECT_EQ(time.reserved, 77);
  ASSERT_TRUE(fileTimeToDateTime(0, date, time));
  EXPECT_EQ(text(date), "1.1.1601");

  // A refused value must leave the record untouched, hence fields that no conversion would
  // produce.
  CalendarDate kept{1, 2, 3};
  EXPECT_FALSE(fileTimeToDateTime(1ULL << 63, kept, time));
  EXPECT_EQ(text(kept), "1.2.3");

  EXPECT_EQ(formatTimestamp(ft, ""), "13:45:07.891");
  EXPECT_EQ(formatTimestamp(ft, "hh:mm:ss.ddd"), "13:45:07.891");
  EXPECT_EQ(formatTimestamp(ft, "hhmmss.ddd"), "134507.891");
  EXPECT_EQ(formatTimestamp(ft, "yyyy"), "Unknown Time Format");
}

TEST(CalendarTime, FormatDurationAndErrors) {
  EXPECT_EQ(formatTimestamp(12345678, "s.ddd"), "01.234");
  // 2^63 / 10000 is 922337203685477 ms, whose low 32 bits are 1566804069.
  EXPECT_EQ(formatTimestamp(1ULL << 63, "s.ddd"), "1566804.069") << "kept to 32 bits of ms";
  EXPECT_EQ(formatTimestamp(1ULL << 63, ""), "Time Error");
  EXPECT_EQ(formatTimestamp(UINT64_MAX, "hhmmss.ddd"), "Time Error");
  // The time is converted before the format is compared, so a bad time hides an unknown format.
  EXPECT_EQ(formatTimestamp(UINT64_MAX, "nonsense"), "Time Error");
}

}  // namespace Pelorvane
