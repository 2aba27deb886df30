#include "platform/CivilTime.h"

namespace platform {

TCivilTime CivilTime(std::int64_t seconds) {
  constexpr std::int64_t kDay = 86400;
  std::int64_t days = seconds / kDay;
  std::int64_t inDay = seconds % kDay;
  if (inDay < 0) {
    inDay += kDay;
    --days;
  }
  // Years counted from 1 March of year 0 in 400-year eras, so that the leap
  // day is the last day of its year; January and February belong to the year
  // before and are moved back at the end.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
  TCivilTime t;
  t.day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  t.month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  t.year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hour = static_cast<unsigned>(inDay / 3600);
  t.minute = static_cast<unsigned>(inDay / 60 % 60);
  t.second = static_cast<unsigned>(inDay % 60);
  return t;
}

}  // namespace platform
