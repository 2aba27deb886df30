/*
 * Returns UTC minus local time in minutes: tm_gmtoff of 10800 seconds gives -180; 0 when
 * localtime_r fails.
 */
#include "platform/TimeZone.h"

#include <ctime>

namespace platform {

int LocalTimeBiasMinutes() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return 0;
  return static_cast<int>(-local.tm_gmtoff / 60);
}

}  // namespace platform
