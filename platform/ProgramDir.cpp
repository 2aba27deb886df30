/*
 * Uses a non-empty RAVIK_HOME, else the folder holding /proc/self/exe, else the current folder
 * when that link cannot be read.
 */
#include "platform/ProgramDir.h"

#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path ProgramDir() {
  if (const char* home = std::getenv("RAVIK_HOME"); home && *home) return home;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace platform
