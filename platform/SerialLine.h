#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Line settings a serial device is asked to take. Values follow the port
// component's enumerations: parity 0 none, 1 odd, 2 even, 3 mark, 4 space;
// stop bits 0 one, 1 one and a half, 2 two; DTR 0 disable, 1 enable,
// 2 handshake; RTS 0 disable, 1 enable, 2 handshake, 3 toggle.
struct SerialLineSettings {
  std::uint32_t baudRate = 9600;
  int dataBits = 8;
  int stopBits = 0;
  int parity = 0;
  bool parityCheck = false;
  bool parityReplace = false;
  bool discardNull = false;
  bool outCtsFlow = false;
  bool outDsrFlow = false;
  bool dsrSensitivity = false;
  bool txContinueOnXoff = false;
  bool xonXoffIn = false;
  bool xonXoffOut = false;
  char xonChar = 17;
  char xoffChar = 19;
  int controlDtr = 0;
  int controlRts = 0;
};

// Read and write time-outs in milliseconds, with the classic serial meaning:
// - interval: longest quiet gap between two received bytes once the first has
//   come (0: not used);
// - read total: multiplier x requested count + constant (both 0: no limit);
// - interval = all ones with multiplier and constant 0: return at once with
//   what is waiting;
// - interval and multiplier all ones, constant between: wait up to the constant
//   for the first byte, then return with what is waiting;
// - write total: multiplier x count + constant (both 0: no limit).
struct SerialTimeoutValues {
  static constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;
  std::uint32_t readInterval = kAllOnes;
  std::uint32_t readTotalMultiplier = 0;
  std::uint32_t readTotalConstant = 0;
  std::uint32_t writeTotalMultiplier = 100;
  std::uint32_t writeTotalConstant = 1000;
};

// What a wait for line activity ended with.
enum class SerialWait { Readable, Timeout, Woken, HangUp, Failed };

// A wake-up channel for a thread that waits on a serial line: another thread
// calls Wake() and the wait returns SerialWait::Woken.
class SerialWakeup {
 public:
  SerialWakeup();
  ~SerialWakeup();
  SerialWakeup(const SerialWakeup&) = delete;
  SerialWakeup& operator=(const SerialWakeup&) = delete;
  bool Valid() const { return fds_[0] >= 0; }
  void Wake();
  void Drain();
  // Waits up to timeoutMs (-1: no limit) for a Wake(); true when woken.
  bool Wait(int timeoutMs) const;
  int ReadFd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

// One open serial device (a tty) in raw mode. Every call returns false or -1
// on failure and leaves the system error code in Error(). Not thread-safe except
// that one thread may wait (WaitReadable) while another reads or writes.
class SerialLine {
 public:
  SerialLine() = default;
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens the device for exclusive use: a second open of the same device, from
  // this or another process, is refused. Non-tty files are refused (ENOTTY).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Error() const { return error_; }

  // Applies line settings; settings this kind of port cannot take are refused
  // with EINVAL rather than silently dropped. A pseudo-terminal has no line to
  // carry parity, so there the parity setting is checked but not applied.
  bool Configure(const SerialLineSettings& settings);
  void SetTimeouts(const SerialTimeoutValues& timeouts) { timeouts_ = timeouts; }
  const SerialTimeoutValues& Timeouts() const { return timeouts_; }

  // Reads up to count bytes within the read time-outs; returns the count read
  // (0 when the line stayed quiet) or -1. A hung-up line fails with EIO.
  long Read(void* buffer, std::size_t count);
  // Writes within the write time-outs; returns the count written (less than
  // count when the time limit ran out) or -1.
  long Write(const void* buffer, std::size_t count);

  bool Purge(bool input, bool output);
  // Bytes waiting to be read, or -1.
  long InputCount();
  // Bytes still waiting to go out, or -1.
  long OutputCount();
  // Modem lines as TIOCM_* bits, or -1 when the device has none (a pty).
  int ModemLines();

  // Waits until bytes can be read, the wakeup fires, the line hangs up or the
  // time limit (milliseconds, -1 for none) runs out.
  SerialWait WaitReadable(const SerialWakeup* wakeup, int timeoutMs);

 private:
  bool Fail(int code);

  int fd_ = -1;
  bool isPty_ = false;
  std::atomic<int> error_{0};  // an event thread may fail a call beside the GUI thread
  SerialTimeoutValues timeouts_;
};

}  // namespace platform
