/*
 * Carries SerialLine over a termios tty and SerialWakeup over a non-blocking pipe. Open takes the
 * device exclusively with flock and TIOCEXCL and sets it raw; Configure then maps
 * SerialLineSettings onto termios flags and modem lines, refusing with EINVAL whatever termios
 * cannot express. Read and Write emulate the millisecond fields of timeouts_ with loops of
 * non-blocking calls and poll. Failing calls store an errno in error_ through Fail. WaitReadable
 * polls the line together with a SerialWakeup's read end, so another thread's Wake ends a wait;
 * that wake-up stays pending until Drain empties the pipe.
 */
#include "platform/SerialLine.h"

#include "platform/Deadline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The product of the total time-out, saturating instead of wrapping.
std::uint64_t TotalMs(std::uint32_t multiplier, std::uint32_t constant, std::size_t count) {
  // Capping count at 2^32-1 keeps the 64-bit product of two 32-bit values from overflowing.
  // Example: multiplier 10, constant 100 and count 8 give 180 ms.
  std::uint64_t total = static_cast<std::uint64_t>(multiplier) * std::min<std::size_t>(count, 0xFFFFFFFFu);
  return total + constant;
}

// Only the listed rates are accepted; any other, such as 14400, gives false and Configure fails
// with EINVAL.
bool SpeedConstant(std::uint32_t baud, speed_t& speed) {
  struct Entry {
    std::uint32_t baud;
    speed_t speed;
  };
  static const Entry kSpeeds[] = {
      {110, B110},       {300, B300},       {600, B600},         {1200, B1200},     {2400, B2400},
      {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},   {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800},   {921600, B921600},
  };
  for (const Entry& e : kSpeeds) {
    if (e.baud == baud) {
      speed = e.speed;
      return true;
    }
  }
  return false;
}

}  // namespace

SerialWakeup::SerialWakeup() {
  // On failure both ends are -1; Wake and Drain then do nothing and Wait returns false.
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
}

SerialWakeup::~SerialWakeup() {
  if (fds_[0] >= 0) ::close(fds_[0]);
  if (fds_[1] >= 0) ::close(fds_[1]);
}

void SerialWakeup::Wake() {
  if (fds_[1] < 0) return;
  char one = 1;
  // A full pipe already holds a wake-up; nothing is lost when this write fails.
  [[maybe_unused]] ssize_t n = ::write(fds_[1], &one, 1);
}

void SerialWakeup::Drain() {
  if (fds_[0] < 0) return;
  char buf[64];
  // Reads until the non-blocking pipe is empty, so one Drain clears any number of Wake calls.
  while (::read(fds_[0], buf, sizeof buf) > 0) {
  }
}

bool SerialWakeup::Wait(int timeoutMs) const {
  if (fds_[0] < 0) return false;
  pollfd p{fds_[0], POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeoutMs);
    // A signal restarts the poll with the full timeout.
    if (r < 0 && errno == EINTR) continue;
    // True when a byte is waiting; Wait leaves it in the pipe.
    return r > 0;
  }
}

SerialLine::~SerialLine() { Close(); }

// Returns false so a method can record an error and fail in one statement; the methods returning
// long pair it with -1 through the comma operator.
bool SerialLine::Fail(int code) {
  error_ = code;
  return false;
}

bool SerialLine::Open(const std::string& path) {
  // Reopening closes a device already held first, releasing its lock.
  Close();
  error_ = 0;
  // O_NONBLOCK keeps open from waiting for carrier and leaves all timing to Read and Write;
  // O_NOCTTY keeps the port from becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  if (!::isatty(fd)) {
    ::close(fd);
    return Fail(ENOTTY);
  }
  // TIOCEXCL keeps other (unprivileged) programs out; the lock also keeps out
  // a second open by a privileged program or by this one.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Another holder of the lock is reported as EBUSY.
    int code = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return Fail(code);
  }
  ::ioctl(fd, TIOCEXCL);
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    int code = errno;
    ::close(fd);
    return Fail(code);
  }
  // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
  ::cfmakeraw(&tio);
  // CLOCAL ignores the carrier line; VMIN 1 and VTIME 0 leave every time-out to the poll loops.
  tio.c_cflag |= CREAD | CLOCAL;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    int code = errno;
    ::close(fd);
    return Fail(code);
  }
  // Pseudo-terminal near ends (Unix98 majors 136-143) carry no line: they
  // keep no parity, so parity is not asked of them.
  struct stat st {};
  isPty_ = ::fstat(fd, &st) == 0 && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
  fd_ = fd;
  return true;
}

void SerialLine::Close() {
  if (fd_ < 0) return;
  ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

bool SerialLine::Configure(const SerialLineSettings& s) {
  if (fd_ < 0) return Fail(EBADF);
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return Fail(errno);
  speed_t speed;
  if (!SpeedConstant(s.baudRate, speed)) return Fail(EINVAL);
  // What a termios port has no counterpart for is refused, not dropped.
  if (s.stopBits == 1 || s.stopBits < 0 || s.stopBits > 2) return Fail(EINVAL);
  if (s.dataBits < 5 || s.dataBits > 8) return Fail(EINVAL);
  // Parity codes: 0 none, 1 odd, 2 even, 3 mark and 4 space, the last two through CMSPAR.
  if (s.parity < 0 || s.parity > 4) return Fail(EINVAL);
  if (s.discardNull || s.outDsrFlow || s.dsrSensitivity) return Fail(EINVAL);
  if (s.parityCheck && s.parityReplace) return Fail(EINVAL);
  // DTR code 1 raises the line and 0 lowers it; 2 is refused.
  if (s.controlDtr == 2 || s.controlDtr < 0 || s.controlDtr > 2) return Fail(EINVAL);
  // RTS code 1 raises the line, 0 lowers it and 2 is hardware handshake; 3 is refused.
  if (s.controlRts == 3 || s.controlRts < 0 || s.controlRts > 3) return Fail(EINVAL);
  // Hardware handshake is CTS and RTS together; one without the other is not offered.
  bool rtsHandshake = s.controlRts == 2;
  // RTS code 2 and outCtsFlow must be set together or not at all.
  if (rtsHandshake != s.outCtsFlow) return Fail(EINVAL);
#ifndef CMSPAR
  // Without CMSPAR, mark and space parity cannot be built.
  if (s.parity >= 3) return Fail(EINVAL);
#endif

  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  // Every field set below is cleared first, so nothing from an earlier Configure lingers.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
#ifdef CMSPAR
  tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // dataBits 5 to 8 index CS5 to CS8; the range was checked above.
  tio.c_cflag |= kSizes[s.dataBits - 5];
  if (s.stopBits == 2) tio.c_cflag |= CSTOPB;
  // Parity on a pty is forced off, as Open found it to be one.
  switch (isPty_ ? 0 : s.parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
#ifdef CMSPAR
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
#endif
    default: break;
  }
  if (rtsHandshake) tio.c_cflag |= CRTSCTS;
  // Input parity checking and software flow flags are cleared, then set only as asked.
  tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF | IXANY);
  if (s.parityCheck) tio.c_iflag |= INPCK;
  if (s.xonXoffOut) tio.c_iflag |= IXON;
  if (s.xonXoffIn) tio.c_iflag |= IXOFF;
  // The XON and XOFF characters are stored even when software flow is off.
  tio.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
  tio.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return Fail(errno);

  // DTR and RTS levels; a device without modem lines (a pty) has nothing to set.
  auto setLine = [this](int bit, bool on) {
    int bits = bit;
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0 && errno != ENOTTY && errno != EINVAL) return false;
    return true;
  };
  if (!setLine(TIOCM_DTR, s.controlDtr == 1)) return Fail(errno);
  // Under hardware handshake the driver drives RTS, so it is not set by hand.
  if (!rtsHandshake && !setLine(TIOCM_RTS, s.controlRts == 1)) return Fail(errno);
  return true;
}

long SerialLine::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) return Fail(EBADF), -1;
  if (count == 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  const SerialTimeoutValues& t = timeouts_;
  const std::uint32_t kOnes = SerialTimeoutValues::kAllOnes;

  // Interval all ones with both totals zero: return what is already buffered without waiting.
  bool returnAtOnce = t.readInterval == kOnes && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
  // Interval and multiplier all ones with a constant strictly between 0 and all ones: wait up to
  // the constant for data, then return what one read got.
  bool firstByteOnly = t.readInterval == kOnes && t.readTotalMultiplier == kOnes && t.readTotalConstant > 0 &&
                       t.readTotalConstant < kOnes;
  // Without any total only the interval bounds the wait; with neither, Read waits until count
  // bytes arrive.
  bool hasTotal = !returnAtOnce && (t.readTotalMultiplier != 0 || t.readTotalConstant != 0);
  // Example: multiplier 2, constant 50 and count 10 give a deadline 70 ms after start.
  std::uint64_t totalMs = firstByteOnly ? t.readTotalConstant : TotalMs(t.readTotalMultiplier, t.readTotalConstant, count);
  Clock::time_point start = Clock::now();
  Clock::time_point totalDeadline =
      hasTotal ? start + std::chrono::milliseconds(std::min<std::uint64_t>(totalMs, 1ull << 40)) : Clock::time_point::max();
  // An interval of 0 or all ones sets no gap timer; the gap timer starts only after the first
  // byte.
  bool useInterval = !returnAtOnce && !firstByteOnly && t.readInterval != 0 && t.readInterval != kOnes;

  std::size_t got = 0;
  Clock::time_point lastByte = start;
  while (got < count) {
    ssize_t n = ::read(fd_, out + got, count - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      lastByte = Clock::now();
      // First-byte mode returns what that one read delivered, possibly fewer than count.
      if (firstByteOnly) break;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // End of file or I/O error: a hung-up line.
      if (got > 0) break;
      return Fail(n == 0 ? EIO : errno), -1;
    }
    if (errno == EINTR) continue;
    if (returnAtOnce) break;
    int wait = -1;
    if (hasTotal) wait = MsLeft(totalDeadline);
    if (useInterval && got > 0) {
      int gap = MsLeft(lastByte + std::chrono::milliseconds(t.readInterval));
      // The nearer of the total deadline and the gap limit wins. Example: 30 ms left in total,
      // interval 10 and the last byte 4 ms ago give a 6 ms poll.
      wait = wait < 0 ? gap : std::min(wait, gap);
    }
    // A reached deadline ends the read with the bytes so far, possibly none, and sets no error.
    if (wait == 0) break;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(errno), -1;
    }
    if (r == 0) {
      // Time ran out; the loop checks the deadlines once more.
      continue;
    }
    // A hang-up with no data left returns the bytes read so far, or EIO when there are none.
    if ((p.revents & POLLIN) == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      if (got > 0) break;
      return Fail(EIO), -1;
    }
  }
  return static_cast<long>(got);
}

long SerialLine::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) return Fail(EBADF), -1;
  const auto* in = static_cast<const unsigned char*>(buffer);
  const SerialTimeoutValues& t = timeouts_;
  // Write has no interval time-out; without totals it waits until every byte is queued.
  bool hasTotal = t.writeTotalMultiplier != 0 || t.writeTotalConstant != 0;
  Clock::time_point deadline =
      hasTotal ? Clock::now() + std::chrono::milliseconds(
                                    std::min<std::uint64_t>(TotalMs(t.writeTotalMultiplier, t.writeTotalConstant, count),
                                                            1ull << 40))
               : Clock::time_point::max();
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, in + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Fail(errno), -1;
    int wait = hasTotal ? MsLeft(deadline) : -1;
    // Time running out returns the count written, possibly short, without setting an error.
    if (wait == 0) break;
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, wait);
    // A signal during poll just runs the loop again.
    if (r < 0 && errno != EINTR) return Fail(errno), -1;
    if (r > 0 && (p.revents & POLLOUT) == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return Fail(EIO), -1;
  }
  return static_cast<long>(done);
}

bool SerialLine::Purge(bool input, bool output) {
  if (fd_ < 0) return Fail(EBADF);
  if (!input && !output) return true;
  // One tcflush call covers both queues when both are asked.
  int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
  if (::tcflush(fd_, which) != 0) return Fail(errno);
  return true;
}

long SerialLine::InputCount() {
  if (fd_ < 0) return Fail(EBADF), -1;
  int n = 0;
  // Bytes received and not yet read.
  if (::ioctl(fd_, FIONREAD, &n) != 0) return Fail(errno), -1;
  return n;
}

long SerialLine::OutputCount() {
  if (fd_ < 0) return Fail(EBADF), -1;
  int n = 0;
  // Bytes queued and not yet sent.
  if (::ioctl(fd_, TIOCOUTQ, &n) != 0) return Fail(errno), -1;
  return n;
}

int SerialLine::ModemLines() {
  if (fd_ < 0) return Fail(EBADF), -1;
  int bits = 0;
  // The TIOCM_* bits of the modem lines.
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) return Fail(errno), -1;
  return bits;
}

SerialWait SerialLine::WaitReadable(const SerialWakeup* wakeup, int timeoutMs) {
  if (fd_ < 0) {
    Fail(EBADF);
    return SerialWait::Failed;
  }
  // Without a wakeup only the first entry is polled.
  pollfd p[2] = {{fd_, POLLIN, 0}, {wakeup ? wakeup->ReadFd() : -1, POLLIN, 0}};
  for (;;) {
    // A signal restarts the poll with the full timeout.
    int r = ::poll(p, wakeup ? 2 : 1, timeoutMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return SerialWait::Failed;
    }
    if (r == 0) return SerialWait::Timeout;
    // A wake-up is reported ahead of line readiness when one poll sees both.
    if (wakeup && (p[1].revents & POLLIN)) return SerialWait::Woken;
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // A hung-up tty also reports readable; bytes still waiting come first.
      int waiting = 0;
      if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) return SerialWait::Readable;
      return SerialWait::HangUp;
    }
    if (p[0].revents & POLLIN) return SerialWait::Readable;
    // Any other event on the line counts as a timeout.
    return SerialWait::Timeout;
  }
}

}  // namespace platform
