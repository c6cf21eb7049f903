// Calendar formats of device replies and programming files: a day count since 1900 (a calendar
// where every fourth year from 1900 on is a leap year), a 16-bit packed time of day, and the
// 100 ns wall-clock scale. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Pelorvane {

// All fields 0 means "no date".
struct CalendarDate {
  int32_t day;    // 1 to 31
  int32_t month;  // 1 to 12
  int32_t year;   // full year
};

struct TimeOfDay {
  int32_t hours;
  int32_t minutes;
  int32_t seconds;
  int32_t reserved;  // set to 0 by the conversions below (left as is by fileTimeToDateTime)
  int32_t microseconds;
};

// Day 1 is 1 January 1900; 0 gives the empty date. Returns the day of month.
int32_t dayCountToDate(uint32_t days, CalendarDate& date);

// Exact inverse of dayCountToDate from 1 January 1900 on; a month outside 1 to 12 counts as
// January.
int32_t dateToDayCount(const CalendarDate& date);

// Hours are not reduced modulo 24.
void secondsToTime(uint32_t seconds, TimeOfDay& time);

// One packed unit is 675/512 s; 65536 units make a day.
void packedTimeToTime(uint16_t packed, TimeOfDay& time);
uint16_t timeToPackedTime(const TimeOfDay& time);

// UTC calendar fields of a 100 ns count since 1601. Values of 2^63 and above are refused: false,
// and neither record changes.
bool fileTimeToDateTime(uint64_t fileTime, CalendarDate& date, TimeOfDay& time);

// "s.ddd" reads the value as a duration; "" or "hh:mm:ss.ddd" and "hhmmss.ddd" as a wall-clock
// time. Gives "Time Error" for an unconvertible time, "Unknown Time Format" for another format.
std::string formatTimestamp(uint64_t value, std::string_view format);

}  // namespace Pelorvane
