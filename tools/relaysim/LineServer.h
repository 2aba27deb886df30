#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tools/relaysim/Relay.h"

namespace relaysim {

// The thin shell around a Relay: a terminal line (a new pseudo-terminal, or a given
// device), pacing of what goes out, the exchange log, and the end of the run.
struct ServeOptions {
  std::string portPath;  // empty: create a pseudo-terminal pair
  int baud = 0;          // 0: send as fast as the line takes it; else N/10 bytes per second
  std::FILE* log = nullptr;
  int inputPauseMs = 20;  // a quiet line this long ends a MODBUS frame of unknown length
  // MODBUS RTU: every request must follow the last byte on the line by 3.5
  // character times at least; those that do not are counted (and logged).
  bool modbus = false;
  // The totals of the line (bytes each way, requests, early requests) are
  // logged after every reply as well as at the end, so whoever reads the log
  // can count one operation of several on the same line.
  bool totalsAfterEachReply = false;
};

class LineServer {
 public:
  explicit LineServer(ServeOptions options) : options_(std::move(options)) {}
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // Opens the line; the path the client opens is then ClientPath().
  bool Open(std::string* error);
  const std::string& ClientPath() const { return clientPath_; }

  // Serves until SIGTERM or SIGINT, until standard input closes (when watchStdin), or
  // until the relay hangs up. 0 on a normal end, 1 when the line failed.
  int Run(Relay& relay, bool watchStdin);

  // One time-stamped line in the log.
  void Log(std::string_view line);
  // MODBUS requests so far that broke the 3.5-character silence.
  int EarlyRequests() const { return earlyRequests_; }
  void LogTotals();

 private:
  void Close();

  ServeOptions options_;
  int fd_ = -1;        // our end of the line
  int clientFd_ = -1;  // the client's end of a pseudo-terminal, held open so the line
                       // survives while the program closes and reopens its port
  std::string clientPath_;
  int earlyRequests_ = 0;
  // What went over the line, for the log's last lines: bytes each way and
  // requests (counted at their first byte).
  long long bytesIn_ = 0, bytesOut_ = 0, requests_ = 0;
  // On a paced MODBUS line, the quiet time before each request that followed
  // a reply (microseconds): the silence the client kept plus whatever time it
  // took beyond it.
  std::vector<long long> quietBeforeRequests_;
};

}  // namespace relaysim
