#include "platform/PreciseSleep.h"

#include <sys/prctl.h>

#include <thread>

namespace platform {

namespace {

// How long before the moment the sleep ends and the clock is watched
// instead: a woken thread often runs a tenth of a millisecond late, more on
// a virtual machine.
constexpr std::chrono::microseconds kWatchedTail{250};

// Makes every later timed wait of the calling thread wake within 1 us.
void UsePreciseTimers() {
  thread_local bool done = false;
  if (done) return;
  ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);  // in nanoseconds
  done = true;
}

}  // namespace

void PreciseSleepUntil(std::chrono::steady_clock::time_point t) {
  using Clock = std::chrono::steady_clock;
  if (Clock::now() >= t) return;
  UsePreciseTimers();
  if (Clock::now() < t - kWatchedTail) std::this_thread::sleep_until(t - kWatchedTail);
  // Watched without yielding: on a busy machine a yield hands the core to
  // another process for the rest of its time slice, milliseconds.
  while (Clock::now() < t) {
  }
}

}  // namespace platform
