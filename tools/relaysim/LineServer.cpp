#include "tools/relaysim/LineServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace relaysim {
namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t gStopRequested = 0;

void OnStopSignal(int) { gStopRequested = 1; }

bool MakeRaw(int fd, int baud) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  struct {
    int baud;
    speed_t speed;
  } speeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},    {19200, B19200},
                {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
  for (const auto& s : speeds)
    if (s.baud == baud) ::cfsetspeed(&tio, s.speed);
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// One piece of output and the earliest moment it may start: a reply waits
// for the line time of its request (and, on MODBUS, the silence after it).
struct Pending {
  Output output;
  Clock::time_point notBefore;
};

// The 3.5 character times of MODBUS RTU framing, at baud (10 bits a
// character); a fixed 1.75 ms above 19200 baud and on an unpaced line.
Clock::duration RtuSilence(int baud) {
  if (baud <= 0 || baud > 19200) return std::chrono::microseconds(1750);
  return std::chrono::nanoseconds(35'000'000'000LL / baud);
}

// The stretch around the moment the next request is due (the end of the
// silence after a reply) in which a paced line is watched.
constexpr Clock::duration kWatchBeforeRequest = std::chrono::microseconds(150);
constexpr Clock::duration kWatchAfterRequest = std::chrono::microseconds(350);

long long Micros(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

timespec ToTimespec(Clock::duration d) {
  if (d < Clock::duration::zero()) d = Clock::duration::zero();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

LineServer::~LineServer() { Close(); }

void LineServer::Close() {
  if (fd_ >= 0) ::close(fd_);
  if (clientFd_ >= 0) ::close(clientFd_);
  fd_ = clientFd_ = -1;
}

bool LineServer::Open(std::string* error) {
  if (options_.portPath.empty()) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      if (error) *error = std::string("openpty: ") + std::strerror(errno);
      return false;
    }
    fd_ = master;
    clientFd_ = slave;
    const char* name = ::ttyname(slave);
    clientPath_ = name ? name : "";
    if (clientPath_.empty() || !MakeRaw(slave, options_.baud)) {
      if (error) *error = "cannot prepare the pseudo-terminal";
      Close();
      return false;
    }
  } else {
    fd_ = ::open(options_.portPath.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0 || !MakeRaw(fd_, options_.baud)) {
      if (error) *error = options_.portPath + ": " + std::strerror(errno);
      Close();
      return false;
    }
    clientPath_ = options_.portPath;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return true;
}

void LineServer::Log(std::string_view line) {
  if (!options_.log) return;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  ::localtime_r(&t, &tm);
  std::fprintf(options_.log, "%02d:%02d:%02d.%03d %.*s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms),
               static_cast<int>(line.size()), line.data());
  std::fflush(options_.log);
}

int LineServer::Run(Relay& relay, bool watchStdin) {
  // The paced line wakes for every byte; the kernel's default timer slack
  // (50 us) would stretch each reply beyond its line time.
  ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  sigset_t blocked, waitMask;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGTERM);
  ::sigaddset(&blocked, SIGINT);
  // The signals are held back except while waiting, so none slips in between a check
  // of the flag and the wait.
  ::sigprocmask(SIG_BLOCK, &blocked, &waitMask);
  ::sigdelset(&waitMask, SIGTERM);
  ::sigdelset(&waitMask, SIGINT);

  const auto byteTime = options_.baud > 0 ? std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::nanoseconds(10'000'000'000LL / options_.baud))
                                          : Clock::duration::zero();
  const Clock::duration silence = RtuSilence(options_.baud);
  // The line as a real one would carry it: a request takes its bytes' line
  // time from its first byte on, a reply byte is written when its own time on
  // the line is over, and the line is quiet after the later of the two.
  Clock::time_point inputEnd{};
  Clock::time_point lineQuietAt{};
  std::deque<Pending> queue;
  std::size_t sent = 0;            // bytes of queue.front() already written
  Clock::time_point readyAt{};     // when queue.front() may start
  Clock::time_point nextByteAt{};  // pacing of the line speed
  bool frontStarted = false;
  Clock::time_point watchFrom{}, watchUntil{};  // the line is watched, not slept on, meanwhile
  Clock::time_point lastInput = Clock::now();
  bool replySent = false;  // a reply went out and no request has come since
  char buffer[4096];

  while (!gStopRequested) {
    auto now = Clock::now();
    // Output: the front piece, after its pause, at the line speed.
    while (!queue.empty()) {
      Output& front = queue.front().output;
      if (!frontStarted) {
        readyAt = std::max(now + std::chrono::milliseconds(front.pauseBeforeMs), queue.front().notBefore);
        frontStarted = true;
      }
      if (now < readyAt) break;
      if (front.hangup) {
        Log("-- line closed");
        Close();
        return 0;
      }
      std::size_t left = front.bytes.size() - sent;
      std::size_t allowed = left;
      if (options_.baud > 0) {
        if (nextByteAt < readyAt + byteTime) nextByteAt = readyAt + byteTime;
        if (now < nextByteAt) break;
        allowed = std::min<std::size_t>(left, 1 + static_cast<std::size_t>((now - nextByteAt) / byteTime));
      }
      ssize_t n = allowed == 0 ? 0 : ::write(fd_, front.bytes.data() + sent, allowed);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) break;
        Log(std::string("-- write failed: ") + std::strerror(errno));
        return 1;
      }
      sent += static_cast<std::size_t>(n);
      bytesOut_ += n;
      if (n > 0) lineQuietAt = std::max(lineQuietAt, now);
      if (options_.baud > 0) nextByteAt += byteTime * n;
      if (sent < front.bytes.size()) break;
      if (options_.baud > 0) {
        // The next request is due when the silence after this reply ends.
        const Clock::time_point requestDue = lineQuietAt + (options_.modbus ? silence : Clock::duration{});
        watchFrom = requestDue - kWatchBeforeRequest;
        watchUntil = requestDue + kWatchAfterRequest;
      }
      queue.pop_front();
      sent = 0;
      frontStarted = false;
      replySent = true;
      if (options_.totalsAfterEachReply) LogTotals();
    }

    // The next moment something is due: a piece of output, or the end of a frame.
    Clock::time_point wakeAt = Clock::time_point::max();
    bool wantWrite = false;
    if (!queue.empty()) {
      Clock::time_point due = frontStarted ? readyAt : now;
      if (options_.baud > 0 && frontStarted && nextByteAt > due) due = nextByteAt;
      if (due <= now) wantWrite = true;  // the line is full: wait until it takes more
      else wakeAt = due;
    }
    if (relay.WaitsForPause()) wakeAt = std::min(wakeAt, lastInput + std::chrono::milliseconds(options_.inputPauseMs));
    // The paced line sleeps until something is due. Only around the moment
    // the next request is due does it watch the line instead: a sleeping
    // process wakes a tenth of a millisecond after a pseudo-terminal's bytes
    // come, which would show as line time and let a request that broke the
    // silence by less pass unseen. It never watches for longer: a process
    // that keeps a core busy is the first the kernel holds back when the
    // machine has other work, for milliseconds at a time.
    if (now < watchUntil) wakeAt = std::min(wakeAt, now < watchFrom ? watchFrom : now);

    pollfd fds[2] = {{fd_, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}, {0, POLLIN, 0}};
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (wakeAt != Clock::time_point::max()) {
      timeout = ToTimespec(wakeAt - now);
      timeoutPtr = &timeout;
    }
    int ready = ::ppoll(fds, watchStdin ? 2 : 1, timeoutPtr, &waitMask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Log(std::string("-- poll failed: ") + std::strerror(errno));
      return 1;
    }
    now = Clock::now();
    if (watchStdin && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = ::read(0, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;  // standard input closed
    }
    if (fds[0].revents & POLLIN) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        lastInput = now;
        watchUntil = Clock::time_point{};  // the request came
        bytesIn_ += n;
        if (!relay.HasPendingInput()) ++requests_;
        if (options_.modbus && !relay.HasPendingInput() && now - lineQuietAt < silence) {
          ++earlyRequests_;
          Log("-- request after " + std::to_string(Micros(now - lineQuietAt)) + " us of silence, less than " +
              std::to_string(Micros(silence)) + " us (3.5 characters)");
          relay.RequestCameEarly();
        }
        if (options_.modbus && options_.baud > 0 && replySent && !relay.HasPendingInput()) {
          const long long quiet = Micros(now - lineQuietAt);
          quietBeforeRequests_.push_back(quiet);
          // A request a millisecond or more after the silence ended: time the line stood idle.
          if (quiet >= Micros(silence) + 1000)
            Log("-- request after " + std::to_string(quiet) + " us of quiet, " + std::to_string(Micros(silence)) +
                " us of silence needed");
        }
        replySent = false;
        inputEnd = std::max(inputEnd, now) + byteTime * n;
        lineQuietAt = std::max(lineQuietAt, inputEnd);
        const Clock::time_point replyFrom = inputEnd + (options_.modbus && options_.baud > 0 ? silence : Clock::duration{});
        for (auto& o : relay.Receive(std::string_view(buffer, static_cast<std::size_t>(n))))
          queue.push_back(Pending{std::move(o), replyFrom});
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        Log(std::string("-- read failed: ") + std::strerror(errno));
        return 1;
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      if (clientFd_ < 0) {  // a real device went away
        Log("-- line hung up");
        return 1;
      }
    }
    if (relay.WaitsForPause() && now - lastInput >= std::chrono::milliseconds(options_.inputPauseMs))
      for (auto& o : relay.InputPause()) queue.push_back(Pending{std::move(o), now});
  }
  LogTotals();
  if (!quietBeforeRequests_.empty()) {
    std::vector<long long> quiet = quietBeforeRequests_;
    std::sort(quiet.begin(), quiet.end());
    Log("-- quiet before requests after a reply: median " + std::to_string(quiet[quiet.size() / 2]) + " us, longest " +
        std::to_string(quiet.back()) + " us, " + std::to_string(quiet.size()) + " requests");
  }
  Log("-- stopped");
  return 0;
}

void LineServer::LogTotals() {
  Log("-- line: " + std::to_string(bytesIn_) + " bytes in, " + std::to_string(bytesOut_) + " bytes out, " +
      std::to_string(requests_) + " requests");
  if (options_.modbus) Log("-- requests too early: " + std::to_string(earlyRequests_));
}

}  // namespace relaysim
