#pragma once
// A stand-in for the desktop's link opener: an xdg-open first on PATH that
// notes each link it is given, writes a line of its own to its error output
// and ends with the exit code it was made with, as xdg-open does on a
// desktop with no browser or mail program ("no method available", 3).
#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/TempFolder.h"

class FakeLinkOpener {
 public:
  FakeLinkOpener(int exitCode, const std::string& said) {
    const std::string script = folder_.Path() + "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << folder_.Path() << "links'\n"
                          << "printf '%s\\n' '" << said << "' >&2\nexit " << exitCode << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    if (path) oldPath_ = path;
    ::setenv("PATH", (folder_.Path() + ":" + oldPath_).c_str(), 1);
  }
  ~FakeLinkOpener() { ::setenv("PATH", oldPath_.c_str(), 1); }
  FakeLinkOpener(const FakeLinkOpener&) = delete;
  FakeLinkOpener& operator=(const FakeLinkOpener&) = delete;

  // The links it was given, one a line.
  std::string Links() const {
    std::ostringstream text;
    text << std::ifstream(folder_.Path() + "links").rdbuf();
    return text.str();
  }

  // Runs the program's events until every opener that `owner` started has
  // ended and been answered; false after a generous time without that.
  static bool WaitForOpeners(const QObject& owner) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!owner.findChildren<QProcess*>().isEmpty()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  TempFolder folder_;
  std::string oldPath_;
};
