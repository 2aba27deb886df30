/*
 * Reads and writes the four Dirs folder names of Path.ini through the platform INI file. kKeys
 * gives each array position its key, so reading and writing agree on the order.
 */
#include "settings/PathIniFile.h"

#include "platform/IniFile.h"

namespace {
const char* const kKeys[4] = {"Object", "Substation", "Connection", "Device"};
}

TPathIniDirs ReadPathIniDirs(const std::filesystem::path& file) {
  platform::IniFile ini;
  ini.Load(file);
  TPathIniDirs dirs;
  for (size_t n = 0; n < dirs.size(); ++n) dirs[n] = ini.ReadString("Dirs", kKeys[n], "---");
  return dirs;
}

bool WritePathIniDirs(const std::filesystem::path& file, const TPathIniDirs& dirs, std::string* error) {
  platform::IniFile ini;
  ini.Load(file);  // other content of an existing file is kept
  for (size_t n = 0; n < dirs.size(); ++n) ini.WriteString("Dirs", kKeys[n], dirs[n]);
  return ini.Save(file, error);
}
