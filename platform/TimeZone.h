#pragma once
// The local time zone as Windows reports it: the bias in minutes is UTC minus
// local time, daylight saving included when it is in effect now (Moscow: -180).

namespace platform {

int LocalTimeBiasMinutes();

}  // namespace platform
