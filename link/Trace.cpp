/*
 * Formats exchange trace text: a local time stamp with milliseconds, followed by the TX or RX
 * marker.
 */
#include "link/Trace.h"

#include <ctime>

namespace {

void Put2(std::string& out, int v) {
  // Only two digits are written; the tens are taken mod 10, so 123 gives "23".
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

std::string TraceTimeStamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(time_point_cast<system_clock::duration>(floor<std::chrono::seconds>(when)));
  // The milliseconds are measured from the floored second, so they are always 0..999.
  const auto ms = duration_cast<milliseconds>(when - floor<std::chrono::seconds>(when)).count();
  std::tm local{};
  localtime_r(&seconds, &local);
  std::string out;
  out.reserve(12);
  Put2(out, local.tm_hour);
  out += ':';
  Put2(out, local.tm_min);
  out += ':';
  Put2(out, local.tm_sec);
  out += ':';
  // The hundreds digit, then two more digits: 45 ms gives "0" + "45" = "045".
  out += static_cast<char>('0' + ms / 100 % 10);
  Put2(out, static_cast<int>(ms % 100));
  return out;
}

std::string TraceRequestLine(std::chrono::system_clock::time_point when, const std::string& data) {
  return TraceTimeStamp(when) + "-[TX]: " + data + "\n";
}

std::string TraceReplyStart(std::chrono::system_clock::time_point when) {
  return TraceTimeStamp(when) + "-[RX]: ";
}
