// Seconds since 1970 as calendar date and time: leap days, the turn of the
// year and of February, centuries, and the ends of the device's 32-bit range.
#include "platform/CivilTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const platform::TCivilTime& t) {
  auto two = [](unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return two(t.day) + "." + two(t.month) + "." + std::to_string(t.year) + " " + two(t.hour) + ":" + two(t.minute) +
         ":" + two(t.second);
}

TEST(CivilTime, DatesAndTimes) {
  const struct {
    std::int64_t seconds;
    const char* shown;
  } cases[] = {
      {0, "01.01.1970 00:00:00"},
      {1709164799, "28.02.2024 23:59:59"},
      {1709164800, "29.02.2024 00:00:00"},
      {1709251200, "01.03.2024 00:00:00"},
      {1735689599, "31.12.2024 23:59:59"},
      {1735689600, "01.01.2025 00:00:00"},
      {1677585600, "28.02.2023 12:00:00"},
      {1677628800, "01.03.2023 00:00:00"},
      {951804428, "29.02.2000 06:07:08"},
      {4107456000, "28.02.2100 00:00:00"},  // 2100 is no leap year
      {4107542400, "01.03.2100 00:00:00"},
      {4294967295, "07.02.2106 06:28:15"},  // the last second a device's 32 bits hold
      {-1, "31.12.1969 23:59:59"},
      {-2203891200, "01.03.1900 00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(Text(platform::CivilTime(c.seconds)), c.shown);
  }
}

}  // namespace
