#pragma once
// The one measure of the benchmarks that drive the program against the
// simulated relay: the time the user waits (from the command to the last row
// shown or file written, the device's identification included) beside the
// time the line itself needs for what went over it. The relay counts the
// bytes and requests; the line time is bytes x 10 / baud, and on MODBUS RTU
// also the 3.5-character silence before every request and before every
// reply. Runs are repeated and reported as medians, with the machine's load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace bench {

// The relay's totals of the line so far, the last it logged ("-- line:"). A
// relay started with "--line-totals reply" logs them after every reply.
struct TLineCount {
  long long bytesIn = 0, bytesOut = 0, requests = 0, early = 0;

  TLineCount operator-(const TLineCount& before) const {
    return {bytesIn - before.bytesIn, bytesOut - before.bytesOut, requests - before.requests, early - before.early};
  }
};

inline TLineCount ReadLineCount(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string line;
  TLineCount count;
  while (std::getline(in, line)) {
    const auto at = line.find("-- line: ");
    if (at != std::string::npos) {
      std::istringstream words(line.substr(at + 9));
      std::string skip;
      words >> count.bytesIn >> skip >> skip >> count.bytesOut >> skip >> skip >> count.requests;
    }
    const auto early = line.find("-- requests too early: ");
    if (early != std::string::npos) count.early = std::stoll(line.substr(early + 23));
  }
  return count;
}

// The totals once the relay has logged the last reply of an operation: the
// program may have its last byte a moment before the relay's log line.
inline TLineCount SettledLineCount(const std::filesystem::path& log) {
  TLineCount count = ReadLineCount(log);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const TLineCount again = ReadLineCount(log);
    if (again.bytesIn == count.bytesIn && again.bytesOut == count.bytesOut && i >= 3) break;
    count = again;
  }
  return count;
}

// The MODBUS RTU silence: 3.5 characters of 10 bits, a fixed 1.75 ms above 19200 baud.
inline double RtuSilenceSeconds(int baud) { return baud > 19200 ? 0.00175 : 3.5 * 10.0 / baud; }

inline double LineSeconds(const TLineCount& count, int baud, bool modbus) {
  double seconds = static_cast<double>(count.bytesIn + count.bytesOut) * 10.0 / baud;
  if (modbus) seconds += 2.0 * RtuSilenceSeconds(baud) * static_cast<double>(count.requests);
  return seconds;
}

// The machine's load over the last minute (-1 when it cannot be read).
inline double LoadAverage() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// One run's figures as counters: with one iteration per repetition the
// medians of the repetitions are the medians of the runs.
inline void ReportRun(benchmark::State& state, double seconds, const TLineCount& count, int baud, bool modbus) {
  const double line = LineSeconds(count, baud, modbus);
  state.SetIterationTime(seconds);
  state.counters["line_s"] = line;
  state.counters["ratio"] = line > 0 ? seconds / line : 0;
  state.counters["bytes"] = static_cast<double>(count.bytesIn + count.bytesOut);
  state.counters["requests"] = static_cast<double>(count.requests);
  if (modbus) state.counters["early"] = static_cast<double>(count.early);
  state.counters["load"] = LoadAverage();
}

}  // namespace bench
