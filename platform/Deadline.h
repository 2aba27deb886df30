#pragma once
#include <chrono>
#include <climits>

namespace platform {

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until a deadline, clamped to what poll() takes (0 when passed).
inline int MsLeft(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace platform
