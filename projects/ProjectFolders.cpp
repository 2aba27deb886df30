#include "projects/ProjectFolders.h"

#include <system_error>

namespace tabrin {

bool IsDirEmpty(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  return !ec && it == fs::directory_iterator();
}

namespace {
// The path without a closing separator.
fs::path Normal(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (normal.has_parent_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}
}  // namespace

bool IsPlainFolderBelow(const fs::path& root, const fs::path& folder) {
  const fs::path base = Normal(root);
  const fs::path target = Normal(folder);
  const fs::path relative = target.lexically_relative(base);
  if (relative.empty() || relative == ".") return false;
  fs::path walk = base;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    walk /= part;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(walk, ec);
    if (ec || fs::is_symlink(status) || !fs::is_directory(status)) return false;
  }
  return true;
}

namespace {

bool DeleteInside(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const fs::path entry = it->path();
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) return false;
    if (fs::is_directory(status)) {
      if (!DeleteInside(entry) || !fs::remove(entry, ec) || ec) return false;
    } else if (!fs::remove(entry, ec) || ec) {  // files and links alike: the link goes, never its target
      return false;
    }
  }
  return !ec;
}

}  // namespace

bool DeleteDirTree(const fs::path& folder, bool removeSelf) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (status.type() == fs::file_type::not_found) return true;
  if (ec) return false;
  if (fs::is_symlink(status)) return removeSelf ? fs::remove(folder, ec) && !ec : true;
  if (!fs::is_directory(status)) return false;
  if (!DeleteInside(folder)) return false;
  return !removeSelf || (fs::remove(folder, ec) && !ec);
}

void RemoveEmptyFoldersUp(const fs::path& from, const fs::path& stopAt) {
  fs::path folder = Normal(from);
  while (IsPlainFolderBelow(stopAt, folder) && IsDirEmpty(folder)) {
    std::error_code ec;
    if (!fs::remove(folder, ec) || ec) return;
    folder = folder.parent_path();
  }
}

bool RenameFolder(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) {
    if (error) *error = "the target exists";
    return false;
  }
  fs::rename(from, to, ec);
  if (ec && error) *error = ec.message();
  return !ec;
}

}  // namespace tabrin
