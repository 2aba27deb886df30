/*
 * Builds the device's archive folder path under a base folder from the shared SiteNames and the
 * device name. It either creates each level (BuildArchivePath) or only checks that each could be
 * created (PlannedArchivePath, PlannedSaveFolder). Every level goes through SafeFolderName, and
 * ForceSubDir and SubDirPossible refuse any name that SafeFolderName would change. A level that
 * cannot be made is skipped rather than failing the whole path. MakeProposedFolders later creates,
 * level by level, the part of a planned path that the user accepted.
 */
#include "settings/ArchiveFolders.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "settings/UnitData.h"

// The loops here read only entries 1 to 4.
std::array<std::string, 5> SiteNames = {"", kNoSiteName, kNoSiteName, kNoSiteName, kNoSiteName};

namespace {

// "a" gives "a/", while "" stays "", so a later level appended to it makes a relative path.
std::string WithSeparator(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

// Every blank of Unicode (its white space), in UTF-8: a name that starts or
// ends with a no-break space looks just like one with a plain blank there.
constexpr std::string_view kBlanks[] = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
    "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// The text without the blanks at both ends.
std::string_view TrimBlanks(std::string_view text) {
  // Passes repeat until one removes nothing, because blanks of different kinds can be stacked: "
  // \tx" loses the space in the first pass and the tab in the second.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (std::string_view blank : kBlanks) {
      if (text.substr(0, blank.size()) == blank) {
        text.remove_prefix(blank.size());
        trimmed = true;
      }
      // The size check keeps substr from being asked to start before the text, which would throw;
      // the prefix test needs no such check, since substr clamps.
      if (text.size() >= blank.size() && text.substr(text.size() - blank.size()) == blank) {
        text.remove_suffix(blank.size());
        trimmed = true;
      }
    }
  }
  return text;
}

}  // namespace

std::string SafeFolderName(const std::string& name) {
  std::string safe(TrimBlanks(name));
  // The cut is in bytes; if a two-byte letter fills bytes 99 and 100, byte 100 is a continuation
  // byte, cut moves to 99, and the letter is dropped whole.
  if (safe.size() > kLongestFolderName) {
    // Cut at a character's start, never inside a UTF-8 sequence.
    std::size_t cut = kLongestFolderName;
    while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
    safe.resize(cut);
    // Cutting can leave a blank at the new end, so the name is trimmed again.
    safe = std::string(TrimBlanks(safe));
  }
  // Bytes from 0x80 up are kept, so UTF-8 letters pass; an inner tab or newline becomes '_'.
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  // "." and ".." would name the current or parent folder; "..a" has a non-dot character and is
  // kept.
  if (!safe.empty() && safe.find_first_not_of('.') == std::string::npos) safe.assign(safe.size(), '_');
  return safe;
}

// " a" fails, since trimming makes it "a"; an empty name is refused even though SafeFolderName
// keeps it empty.
bool IsSafeFolderName(const std::string& name) { return !name.empty() && SafeFolderName(name) == name; }

bool ForceSubDir(const std::string& path, const std::string& name) {
  if (!IsSafeFolderName(name)) return false;
  const std::filesystem::path folder = std::filesystem::path(path) / name;
  std::error_code ec;
  // A link planted in the archive is never followed out of it.
  const auto status = std::filesystem::symlink_status(folder, ec);
  if (std::filesystem::is_symlink(status)) return false;
  if (std::filesystem::is_directory(status)) return true;
  std::filesystem::create_directory(folder, ec);
  // The status is read again so that only a real folder standing there now counts, not merely a
  // create call without an error.
  return !ec && std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec));
}

std::string DeviceFolderName(const QString& device, const QString& serial) {
  // Characters, not bytes: the serial number may end in Cyrillic letters.
  const QString tail = serial.size() >= 4 ? serial.right(4) : QStringLiteral("0000");
  return SafeFolderName((device + "-" + tail).toStdString());
}

std::array<std::string, 4> ArchiveLevels() {
  // This writes back into the global SiteNames, so every later reader sees "---" too.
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

bool SubDirPossible(const std::string& path, const std::string& name) {
  if (!IsSafeFolderName(name)) return false;
  std::error_code ec;
  // The nearest of path and the folders above it that is there must be a
  // folder: below a file nothing can be made.
  for (std::filesystem::path up(path);; up = up.parent_path()) {
    const auto status = std::filesystem::status(up, ec);
    if (std::filesystem::exists(status)) {
      if (!std::filesystem::is_directory(status)) return false;
      break;
    }
    if (up.empty() || up == up.parent_path()) break;
  }
  // A link in the name's place is neither a folder nor not_found, so it is refused.
  const auto status = std::filesystem::symlink_status(std::filesystem::path(path) / name, ec);
  return std::filesystem::is_directory(status) || status.type() == std::filesystem::file_type::not_found;
}

std::string PlannedArchivePath(const std::string& base) {
  std::string path = WithSeparator(base);
  for (const std::string& level : ArchiveLevels())
    if (!level.empty() && SubDirPossible(path, level)) path += level + "/";
  return path;
}

std::string ArchiveBaseOf(const std::string& path) {
  const std::string word = "Проекты";
  // Folders only: the part after the last separator is the file's own name.
  for (std::size_t start = 0, end; (end = path.find('/', start)) != std::string::npos; start = end + 1)
    if (end - start == word.size() && path.compare(start, word.size(), word) == 0) return path.substr(0, start);
  return {};
}

std::string PlannedSaveFolder(const std::string& archive, const std::string& own) {
  const std::string projects = "Проекты";
  const std::string base = WithSeparator(archive);
  if (!SubDirPossible(base, projects)) return {};
  std::string folder = PlannedArchivePath(base + projects + "/");
  // When own cannot be made, the device folder itself is proposed.
  if (SubDirPossible(folder, own)) folder += own + "/";
  return folder;
}

bool MakeProposedFolders(const std::string& archive, const std::string& proposed, const std::string& chosen,
                         std::string* failed) {
  const std::string base = WithSeparator(archive);
  const std::string folder = WithSeparator(chosen);
  // Nothing is made unless chosen lies under the archive and is the proposed folder or one of its
  // parents; a chosen "/b/" returns true untouched.
  if (folder.compare(0, base.size(), base) != 0 || proposed.compare(0, folder.size(), folder) != 0) return true;
  std::string path = base;
  for (std::size_t start = base.size(), end; (end = folder.find('/', start)) != std::string::npos; start = end + 1) {
    const std::string level = folder.substr(start, end - start);
    if (level.empty()) continue;
    // Levels made before the failure stay made; failed names the full folder with its separator.
    if (!ForceSubDir(path, level)) {
      if (failed) *failed = path + level + "/";
      return false;
    }
    path += level + "/";
  }
  return true;
}
