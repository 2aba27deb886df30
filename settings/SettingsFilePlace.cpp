#include "settings/SettingsFilePlace.h"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path rememberedFile;

const char kNoLevel[] = "---";

// Below "Проекты" a device lies at most three group levels deep.
constexpr int kDeepestDevice = 3;
// A projects folder is a few hundred folders; one far larger is not searched
// to its end, so a save never waits long for its dialog.
constexpr std::size_t kMostEntries = 20000;

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

}  // namespace

void RememberSettingsFile(const fs::path& file) { rememberedFile = file; }

fs::path GoneSettingsFile() {
  if (rememberedFile.empty()) return {};
  std::error_code ec;
  return fs::exists(fs::symlink_status(rememberedFile, ec)) ? fs::path() : rememberedFile;
}

fs::path FindDeviceSettingsFolder(const fs::path& projects, const TPathIniDirs& device) {
  if (device[3].empty() || device[3] == kNoLevel || !IsFolder(projects)) return {};
  std::error_code ec;
  fs::recursive_directory_iterator it(projects, fs::directory_options::skip_permission_denied, ec);
  fs::path best;
  int bestShared = -1;
  bool tie = false;
  std::size_t seen = 0;
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (++seen > kMostEntries) break;
    const fs::path folder = it->path();
    if (it.depth() >= kDeepestDevice) it.disable_recursion_pending();
    if (folder.filename() != device[3] || !IsFolder(folder)) continue;
    const fs::path settings = folder / "Уставки";
    if (!IsFolder(settings) || !IsFile(settings / "Path.ini")) continue;
    const TPathIniDirs named = ReadPathIniDirs(settings / "Path.ini");
    if (named[3] != device[3]) continue;
    // The folders on the way are the groups Path.ini names, in order.
    std::vector<std::string> way, groups;
    for (const fs::path& part : folder.parent_path().lexically_relative(projects))
      if (part != ".") way.push_back(part.string());
    for (int level = 0; level < 3; ++level)
      if (named[size_t(level)] != kNoLevel) groups.push_back(named[size_t(level)]);
    if (way != groups) continue;
    int shared = 0;
    for (int level = 0; level < 3; ++level) shared += named[size_t(level)] == device[size_t(level)] ? 1 : 0;
    if (shared > bestShared) {
      best = settings;
      bestShared = shared;
      tie = false;
    } else if (shared == bestShared) {
      tie = true;
    }
  }
  return tie ? fs::path() : best;
}
