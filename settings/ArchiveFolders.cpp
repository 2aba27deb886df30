#include "settings/ArchiveFolders.h"

#include <filesystem>
#include <system_error>

#include "settings/UnitData.h"

std::array<std::string, 5> SiteNames = {"", kNoSiteName, kNoSiteName, kNoSiteName, kNoSiteName};

namespace {

std::string WithSeparator(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

}  // namespace

std::string SafeFolderName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (!safe.empty() && safe.find_first_not_of('.') == std::string::npos) safe.assign(safe.size(), '_');
  return safe;
}

bool ForceSubDir(const std::string& path, const std::string& name) {
  if (name.empty() || SafeFolderName(name) != name) return false;
  const std::filesystem::path folder = std::filesystem::path(path) / name;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directory(folder, ec);
  return !ec && std::filesystem::is_directory(folder, ec);
}

std::string DeviceFolderName(const QString& device, const QString& serial) {
  // Characters, not bytes: the serial number may end in Cyrillic letters.
  const QString tail = serial.size() >= 4 ? serial.right(4) : QStringLiteral("0000");
  return SafeFolderName((device + "-" + tail).toStdString());
}

std::array<std::string, 4> ArchiveLevels() {
  for (int i = SiteObject; i <= SiteSerial; ++i)
    if (QString::fromStdString(SiteNames[i]).trimmed().isEmpty()) SiteNames[i] = kNoSiteName;
  std::array<std::string, 4> levels;
  for (int i = SiteObject; i <= SiteConnection; ++i)
    if (SiteNames[i] != kNoSiteName) levels[std::size_t(i - 1)] = SafeFolderName(SiteNames[i]);
  levels[3] = DeviceFolderName(DeviceName, QString::fromStdString(SiteNames[SiteSerial]));
  return levels;
}

std::string BuildArchivePath(const std::string& base) {
  std::string path = WithSeparator(base);
  for (const std::string& level : ArchiveLevels())
    if (!level.empty() && ForceSubDir(path, level)) path += level + "/";
  return path;
}
