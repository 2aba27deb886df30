/*
 * Starts the program named by RELAYSIM_PROGRAM as a child, with its standard input and output on
 * pipes, and reads the path of the line it prints first. A test then opens that path as a raw,
 * non-blocking line and writes and reads bytes against deadlines. The child ends when its input is
 * closed or on SIGTERM, and gets SIGKILL if it outlives the limit. HoldNumber opens the line once
 * more before either, and that descriptor stays open until destruction.
 */
#include "tests/support/RelaysimProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace relaysim::testing {

using Clock = std::chrono::steady_clock;

namespace {

// Clamped at 0 because poll treats a negative timeout as waiting forever, and a deadline already
// passed must return at once.
int RemainingMs(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

RelaysimProcess::RelaysimProcess(std::vector<std::string> arguments) {
  // The child reads in[0] as standard input and writes out[1] as standard output; the test keeps
  // in[1] and out[0], and the child closes those, so its input reaches end of file only when the
  // test closes in[1].
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) {
    error_ = "pipe failed";
    return;
  }
  // The char pointers point into args, so args must outlive the spawn; argv[0] is the program path
  // and nullptr ends the list.
  std::vector<std::string> args = {RELAYSIM_PROGRAM};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_addclose(&actions, in[1]);
  ::posix_spawn_file_actions_addclose(&actions, out[0]);
  int rc = ::posix_spawn(&pid_, RELAYSIM_PROGRAM, &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // Kept even when the spawn fails, so the destructor still closes it.
  stdinFd_ = in[1];
  if (rc != 0) {
    pid_ = -1;
    // posix_spawn returns its error number instead of setting errno.
    error_ = std::string("spawn failed: ") + std::strerror(rc);
    ::close(out[0]);
    return;
  }
  // The first line of its output is the path of the line.
  std::string line;
  // The whole first line must arrive within 5 s; a timeout, end of file or read error leaves path_
  // empty.
  auto end = Clock::now() + std::chrono::seconds(5);
  char c;
  while (true) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, RemainingMs(end)) <= 0 || ::read(out[0], &c, 1) != 1) break;
    if (c == '\n') {
      path_ = line;
      break;
    }
    line.push_back(c);
  }
  ::close(out[0]);
  if (path_.empty()) error_ = "no line path printed (\"" + line + "\")";
}

RelaysimProcess::~RelaysimProcess() {
  CloseLine();
  // A zero limit only reaps a child that has already ended; -1 means it still runs.
  if (pid_ > 0 && WaitForExit(std::chrono::milliseconds(0)) == -1) TerminateAndWait();
  if (stdinFd_ >= 0) ::close(stdinFd_);
  if (heldFd_ >= 0) ::close(heldFd_);
}

void RelaysimProcess::HoldNumber() {
  // The number is given again only once every end of the terminal is closed.
  if (heldFd_ < 0 && !path_.empty() && pid_ > 0) heldFd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

bool RelaysimProcess::OpenLine() {
  if (path_.empty()) return false;
  lineFd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (lineFd_ < 0) return false;
  termios tio{};
  ::tcgetattr(lineFd_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(lineFd_, TCSANOW, &tio);
  return true;
}

void RelaysimProcess::CloseLine() {
  if (lineFd_ >= 0) ::close(lineFd_);
  lineFd_ = -1;
}

// A short write continues from where it stopped; EAGAIN, EINTR or a zero count wait for POLLOUT.
// Any other error, or 2 s without finishing, gives false.
bool RelaysimProcess::Write(const std::string& bytes) {
  std::size_t done = 0;
  auto end = Clock::now() + std::chrono::seconds(2);
  while (done < bytes.size()) {
    ssize_t n = ::write(lineFd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{lineFd_, POLLOUT, 0};
    if (::poll(&p, 1, RemainingMs(end)) <= 0) return false;
  }
  return true;
}

std::string RelaysimProcess::ReadBytes(std::size_t count, std::chrono::milliseconds limit) {
  std::string got;
  auto end = Clock::now() + limit;
  char buffer[512];
  while (got.size() < count) {
    pollfd p{lineFd_, POLLIN, 0};
    if (::poll(&p, 1, RemainingMs(end)) <= 0) break;
    // Never asks for more than is still missing, so at most `count` bytes come back.
    ssize_t n = ::read(lineFd_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      break;  // the line is gone
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string RelaysimProcess::ReadLine(std::chrono::milliseconds limit) {
  std::string got;
  auto end = Clock::now() + limit;
  while (got.empty() || got.back() != '\n') {
    // One byte at a time, so nothing after the newline is consumed; the result keeps its newline,
    // or is what came before the limit.
    std::string c = ReadBytes(1, std::chrono::milliseconds(RemainingMs(end)));
    if (c.empty()) break;
    got += c;
  }
  return got;
}

std::string RelaysimProcess::ReadQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  std::string got;
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    // Stops once nothing arrives for `quiet`: with 50 ms quiet and a 1 s limit, bursts are
    // appended until a 50 ms gap.
    std::string more = ReadBytes(4096, std::min(quiet, std::chrono::milliseconds(RemainingMs(end))));
    if (more.empty()) break;
    got += more;
  }
  return got;
}

int RelaysimProcess::WaitForExit(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  auto end = Clock::now() + limit;
  while (true) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      // Killed by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= end) return -1;
    ::usleep(10000);
  }
}

int RelaysimProcess::CloseInputAndWait(std::chrono::milliseconds limit) {
  HoldNumber();
  if (stdinFd_ >= 0) ::close(stdinFd_);
  stdinFd_ = -1;
  // A child that outlives the limit is killed, and -1 is returned, not its code after the kill.
  int rc = WaitForExit(limit);
  if (rc == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    WaitForExit(std::chrono::milliseconds(2000));
  }
  return rc;
}

int RelaysimProcess::TerminateAndWait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  HoldNumber();
  ::kill(pid_, SIGTERM);
  int rc = WaitForExit(limit);
  if (rc == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    WaitForExit(std::chrono::milliseconds(2000));
  }
  return rc;
}

}  // namespace relaysim::testing
