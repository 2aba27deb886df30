#pragma once
#include <chrono>

namespace platform {

// Waits until t on the steady clock and returns within microseconds of it:
// sleeps with the thread's timer slack set to 1 us (the kernel's default is
// 50 us) and watches the clock for the last quarter of a millisecond, keeping
// the core. For short waits whose length the line's framing fixes, such as
// the silence between MODBUS RTU frames, where a late wake is time lost on
// every request.
void PreciseSleepUntil(std::chrono::steady_clock::time_point t);

}  // namespace platform
