#pragma once
// The simulated relay's log (--log FILE), read while the exchange goes on:
// it says what the relay has taken from the line and carried out, which the
// program's side cannot see when the answer never comes.
#include <cstddef>
#include <fstream>
#include <string>

#include "tests/app/AppTestSupport.h"

// Lines of the log that hold `text`.
inline std::size_t RelayLogCount(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
  return n;
}

// Pumps the program's events until the log holds at least `count` lines with `text`.
inline bool AwaitRelayLog(const std::string& path, const std::string& text, std::size_t count, int timeoutMs = 10000) {
  return PumpUntil([&] { return RelayLogCount(path, text) >= count; }, timeoutMs);
}

// What the relay logs for a request it carried out without sending its answer.
inline constexpr const char* kRelayAnswerLost = "-- carried out, reply lost";
