/*
 * Converts between calendar records and three time scales: a 32-bit day count, a 16-bit packed
 * time of day and a 64-bit count of 100 ns ticks. Day counts run on a plain four-year cycle, in
 * which 1900 has a 29 February, while tick counts take the Gregorian rule in civilFromDays, so the
 * two date paths do not mix. Wall-clock texts are built on the tick conversion. Results go to the
 * caller's records; no state is kept between calls.
 */
#include "foundation/CalendarTime.h"

#include <fmt/format.h>

namespace Pelorvane {
namespace {

constexpr int32_t kCycleDays = 1461;
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Day of year before each month from March on, with the leap day folded in.
constexpr int32_t kMonthOffset[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

constexpr uint64_t kTicksPerSecond = 10000000ULL;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86400;
constexpr int64_t kDaysFrom1601To1970 = 134774;
constexpr size_t kMaxTextLength = 19;

// Gregorian date of a day count since 1 January 1970.
CalendarDate civilFromDays(int64_t z) {
  // Moves the epoch to 1 March of year 0, so that a leap day ends its year and one formula covers
  // the month lengths. For z = 0 the steps give era 4, doe 135080, yoe 369, doy 306 and mp 10,
  // hence 1 January 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int32_t>(day), static_cast<int32_t>(month), static_cast<int32_t>(year)};
}

}  // namespace

int32_t dayCountToDate(uint32_t days, CalendarDate& date) {
  if (days == 0) {
    date = {0, 0, 0};
    return 0;
  }
  const uint32_t cycle = (days - 1) / kCycleDays;
  const int32_t inCycle = static_cast<int32_t>((days - 1) % kCycleDays);
  int32_t yearInCycle = 0;
  int32_t dayOfYear = inCycle;
  // The first year of a cycle has 366 days, so the later ones start at 366, 731 and 1096. Day 1462
  // gives cycle 1 and inCycle 0, which is 1 January 1904.
  if (inCycle >= 1096) {
    yearInCycle = 3;
    dayOfYear = inCycle - 1096;
  } else if (inCycle >= 731) {
    yearInCycle = 2;
    dayOfYear = inCycle - 731;
  } else if (inCycle >= 366) {
    yearInCycle = 1;
    dayOfYear = inCycle - 366;
  }
  int32_t month = 0;
  // December takes whatever is left, so the loop stops at 11. Day 60 starts with 59, has 28 left
  // after January, and 28 is below 29: 29 February.
  for (; month < 11; ++month) {
    const int32_t length = month == 1 && yearInCycle == 0 ? 29 : kMonthDays[month];
    if (dayOfYear < length) break;
    dayOfYear -= length;
  }
  date.day = dayOfYear + 1;
  date.month = month + 1;
  date.year = static_cast<int32_t>(1900 + 4 * static_cast<int64_t>(cycle) + yearInCycle);
  return date.day;
}

int32_t dateToDayCount(const CalendarDate& date) {
  const int64_t a = static_cast<int64_t>(date.year) - 1900;
  const int64_t base = (a / 4) * kCycleDays + (a % 4) * 365;
  // For the three later years base lacks the cycle's leap day. January and February add it here;
  // from March on kMonthOffset already holds it. 1 January 1901 is 365 + 1 + 1 = 367, 1 March 1901
  // is 365 + 60 + 1 = 426.
  const int64_t notLeap = a % 4 != 0 ? 1 : 0;
  int64_t count;
  if (date.month == 2) {
    count = base + 31 + date.day + notLeap;
  } else if (date.month >= 3 && date.month <= 12) {
    count = base + kMonthOffset[date.month - 1] + date.day;
  } else {
    count = base + date.day + notLeap;
  }
  // Day counts are 32-bit on the wire; a far year wraps as they do.
  return static_cast<int32_t>(static_cast<uint32_t>(count));
}

void secondsToTime(uint32_t seconds, TimeOfDay& time) {
  time.hours = static_cast<int32_t>(seconds / 3600);
  time.minutes = static_cast<int32_t>(seconds / 60 % 60);
  time.seconds = static_cast<int32_t>(seconds % 60);
  time.reserved = 0;
  time.microseconds = 0;
}

void packedTimeToTime(uint16_t packed, TimeOfDay& time) {
  secondsToTime(static_cast<uint32_t>(packed) * 675 / 512, time);
}

uint16_t timeToPackedTime(const TimeOfDay& time) {
  const int64_t seconds = static_cast<int64_t>(time.hours) * 3600 +
                          static_cast<int64_t>(time.minutes) * 60 + time.seconds;
  // Both packed conversions round down, so 23:59:59 packs to 65535 and unpacks as 23:59:58.
  // 24:00:00 gives 65536 and wraps to 0.
  return static_cast<uint16_t>(seconds * 512 / 675);
}

bool fileTimeToDateTime(uint64_t fileTime, CalendarDate& date, TimeOfDay& time) {
  if (fileTime >= (1ULL << 63)) return false;
  const uint64_t days = fileTime / kTicksPerDay;
  const uint64_t inDay = fileTime % kTicksPerDay;
  date = civilFromDays(static_cast<int64_t>(days) - kDaysFrom1601To1970);
  const uint64_t seconds = inDay / kTicksPerSecond;
  const uint64_t milliseconds = inDay % kTicksPerSecond / 10000;
  time.hours = static_cast<int32_t>(seconds / 3600);
  time.minutes = static_cast<int32_t>(seconds / 60 % 60);
  time.seconds = static_cast<int32_t>(seconds % 60);
  time.microseconds = static_cast<int32_t>(milliseconds * 1000);
  return true;
}

std::string formatTimestamp(uint64_t value, std::string_view format) {
  std::string text;
  if (format == "s.ddd") {
    // Durations keep 32 bits of milliseconds, so they start again from 0 after about 49.7 days.
    const auto ms = static_cast<uint32_t>(value / 10000);
    text = fmt::format("{:02}.{:03}", ms / 1000, ms % 1000);
  } else {
    CalendarDate date{};
    TimeOfDay time{};
    if (!fileTimeToDateTime(value, date, time)) return "Time Error";
    const int32_t ms = time.microseconds / 1000;
    if (format.empty() || format == "hh:mm:ss.ddd") {
      text = fmt::format("{:02}:{:02}:{:02}.{:03}", time.hours, time.minutes, time.seconds, ms);
    } else if (format == "hhmmss.ddd") {
      text = fmt::format("{:02}{:02}{:02}.{:03}", time.hours, time.minutes, time.seconds, ms);
    } else {
      return "Unknown Time Format";
    }
  }
  if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
  return text;
}

}  // namespace Pelorvane
