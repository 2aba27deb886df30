#include "platform/PrivateFolder.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsPrivateFolder(const std::string& dir) {
  struct stat st {};
  if (dir.empty() || ::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string PrivateRuntimeFolder(const std::string& tempDir, const std::string& prefix) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && IsPrivateFolder(runtime)) return runtime;
  const std::string dir = tempDir + "/" + prefix + "-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);  // may exist already; checked below either way
  if (IsPrivateFolder(dir)) return dir;
  // Another user took that name first (or planted a link there): without a
  // private folder the one-instance rule would quietly stop working.
  std::string cache;
  if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache && xdgCache[0] == '/') cache = xdgCache;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/') cache = std::string(home) + "/.cache";
  if (cache.empty()) return {};
  ::mkdir(cache.c_str(), 0700);
  const std::string own = cache + "/" + prefix + "-instance";
  ::mkdir(own.c_str(), 0700);
  return IsPrivateFolder(own) ? own : std::string();
}

}  // namespace platform
