#pragma once
// The calendar date and time of day of a count of seconds since 1970-01-01
// 00:00, in the Gregorian calendar and without a time-zone shift: the way the
// device keeps its clock, its event times and its record times.
#include <cstdint>

namespace platform {

struct TCivilTime {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1-12
  unsigned day = 1;    // 1-31
  unsigned hour = 0, minute = 0, second = 0;
};

// Seconds before 1970 count back from it: -1 is 31.12.1969 23:59:59.
TCivilTime CivilTime(std::int64_t seconds);

}  // namespace platform
