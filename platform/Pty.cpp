/*
 * Builds PtyPair on openpty. Create opens a raw pair at 115200 baud and keeps master_ as the far
 * end that Send and Receive use, and keeper_ as a held descriptor of the near end. CloseFar drops
 * only the far end; the destructor closes both. Send and Receive loop on non-blocking calls and
 * poll with the time MsLeft reports.
 */
#include "platform/Pty.h"

#include "platform/Deadline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

PtyPair::~PtyPair() {
  CloseFar();
  if (keeper_ >= 0) ::close(keeper_);
}

bool PtyPair::Create() {
  // A repeated Create first releases the pair it already holds.
  CloseFar();
  if (keeper_ >= 0) ::close(keeper_);
  keeper_ = -1;
  int master = -1;
  int slave = -1;
  char name[256] = {};
  termios tio{};
  ::cfmakeraw(&tio);
  tio.c_cflag |= CREAD | CLOCAL;
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  if (::openpty(&master, &slave, name, &tio, nullptr) != 0) {
    error_ = errno;
    return false;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  // Holding the near end open keeps the far end readable while the port under
  // test closes and opens again (without it the far end reads EIO meanwhile).
  master_ = master;
  keeper_ = slave;
  path_ = name;
  return true;
}

void PtyPair::CloseFar() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PtyPair::Send(const void* data, std::size_t size, int timeoutMs) {
  if (master_ < 0) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(master_, p + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // EAGAIN means the far end's buffer is full; the loop waits for room and gives false when the
    // deadline passes with bytes unsent.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      error_ = errno;
      return false;
    }
    int wait = MsLeft(deadline);
    if (wait == 0) return false;
    pollfd pfd{master_, POLLOUT, 0};
    ::poll(&pfd, 1, wait);
  }
  return true;
}

std::string PtyPair::Receive(std::size_t size, int timeoutMs) {
  std::string got;
  if (master_ < 0) return got;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    char buf[512];
    // With a size given, no read asks for more than is still wanted, so at most size bytes come
    // back.
    std::size_t want = size == 0 ? sizeof buf : std::min(sizeof buf, size - got.size());
    ssize_t n = ::read(master_, buf, want);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
      if (size != 0 && got.size() >= size) return got;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return got;  // near end gone
    // With size 0, the first empty read after some bytes ends the call: that is the quiet moment.
    if (size == 0 && !got.empty()) return got;
    int wait = MsLeft(deadline);
    if (wait == 0) return got;
    pollfd pfd{master_, POLLIN, 0};
    // A poll that times out or fails returns what came so far.
    if (::poll(&pfd, 1, wait) <= 0) return got;
  }
}

}  // namespace platform
