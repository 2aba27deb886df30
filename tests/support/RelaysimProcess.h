#pragma once
// Starts the relaysim program on a pseudo-terminal and talks to it with raw bytes.
// Every wait has a time limit, so a silent or stuck relay fails a test instead of
// hanging it.
#include <chrono>
#include <string>
#include <vector>

namespace relaysim::testing {

class RelaysimProcess {
 public:
  explicit RelaysimProcess(std::vector<std::string> arguments);
  ~RelaysimProcess();
  RelaysimProcess(const RelaysimProcess&) = delete;
  RelaysimProcess& operator=(const RelaysimProcess&) = delete;

  bool Started() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }  // the client's end of the line
  const std::string& StartError() const { return error_; }

  // Our end, opened raw; false when it cannot be opened.
  bool OpenLine();
  void CloseLine();
  bool Write(const std::string& bytes);
  // Reads until `count` bytes have come or the time is up.
  std::string ReadBytes(std::size_t count, std::chrono::milliseconds limit);
  // Reads until a byte LF has come or the time is up; the LF is kept.
  std::string ReadLine(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
  // Everything that comes until the line has been quiet for `quiet`.
  std::string ReadQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

  // Ends the program by closing its standard input, or with SIGTERM; the exit code,
  // or -1 when it did not end within the limit (it is then killed).
  int CloseInputAndWait(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
  int TerminateAndWait(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
  int WaitForExit(std::chrono::milliseconds limit);

  int LineFd() const { return lineFd_; }

 private:
  // Keeps the pseudo-terminal's number taken from the relay's end until this
  // object goes: a program that opens the path again after the relay ended
  // must find nothing there, never the relay of a test running beside it that
  // was given the same number.
  void HoldNumber();

  int pid_ = -1;
  int heldFd_ = -1;
  int stdinFd_ = -1;
  int lineFd_ = -1;
  std::string path_;
  std::string error_;
};

}  // namespace relaysim::testing
