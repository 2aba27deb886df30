#pragma once
// Starts the simulated relay on a pseudo-terminal for integration tests and
// stops it again. The relay prints its pty path as the first line of output
// and serves until its standard input closes.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class RelaySim {
 public:
  // The relay program: $RELAYSIM, else tools/relaysim/relaysim of this build tree.
  static std::string Program() {
    if (const char* env = std::getenv("RELAYSIM"); env && *env) return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path().parent_path().parent_path() / "tools" / "relaysim" / "relaysim").string();
  }
  static std::string Fixture() { return std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml"; }

  // protocol "usb" or "modbus"; extra arguments follow the settings file.
  bool Start(const std::string& protocol, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {Program(), "--protocol", protocol, "--settings", Fixture()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(rc);
      return false;
    }
    // The first line of output is the pty path.
    std::string line;
    while (line.empty() || line.back() != '\n') {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char c;
      if (read(stdout_, &c, 1) != 1) break;
      line += c;
    }
    if (line.empty() || line.back() != '\n') {
      ADD_FAILURE() << "the relay printed no pty path (" << args[0] << ")";
      return false;
    }
    line.pop_back();
    path_ = line;
    return true;
  }

  ~RelaySim() { Stop(); }

  void Stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (stdout_ >= 0) close(stdout_);
    stdout_ = -1;
  }

  const std::string& Path() const { return path_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string path_;
};
