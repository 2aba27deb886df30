#pragma once
#include <cstddef>
#include <string>

namespace platform {

// A pseudo-terminal pair for tests and the simulated device: the far end
// (master) is held here, the near end is a tty device path that a serial port
// can open like any other. The far end is raw (no echo, no translation) and
// non-blocking.
class PtyPair {
 public:
  PtyPair() = default;
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Creates the pair; false (with Error()) on failure. The near end is opened
  // and closed once here, so that it stays usable until the far end closes.
  bool Create();
  // Closes the far end: the near end then sees a hang-up.
  void CloseFar();

  bool IsOpen() const { return master_ >= 0; }
  const std::string& DevicePath() const { return path_; }
  int FarFd() const { return master_; }
  int Error() const { return error_; }

  // Writes all bytes to the far end (waits at most timeoutMs in total).
  bool Send(const void* data, std::size_t size, int timeoutMs = 1000);
  bool Send(const std::string& bytes, int timeoutMs = 1000) { return Send(bytes.data(), bytes.size(), timeoutMs); }
  // Reads from the far end until `size` bytes have come or timeoutMs has passed
  // (until the first quiet moment when size is 0); returns what arrived.
  std::string Receive(std::size_t size, int timeoutMs);

 private:
  int master_ = -1;
  int keeper_ = -1;
  int error_ = 0;
  std::string path_;
};

}  // namespace platform
