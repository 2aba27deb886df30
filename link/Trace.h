#pragma once
#include <chrono>
#include <functional>
#include <string>

// The exchange trace: each request as time stamp, "-[TX]: ", the data and LF;
// each reply as time stamp, "-[RX]: ", the data as it arrives and LF.

using TraceClock = std::function<std::chrono::system_clock::time_point()>;

// Local time of day as "hh:nn:ss:zzz" (hours, minutes, seconds, milliseconds).
std::string TraceTimeStamp(std::chrono::system_clock::time_point when);

// Time stamp + "-[TX]: " + data + LF.
std::string TraceRequestLine(std::chrono::system_clock::time_point when, const std::string& data);
// Time stamp + "-[RX]: " (the reply's chunks and the closing LF follow as they come).
std::string TraceReplyStart(std::chrono::system_clock::time_point when);
