/*
 * Deletes, moves and creates folders of the project tree, inspecting every entry with
 * symlink_status so that links are seen as links and never followed. Each operation takes a list
 * of kept paths compared by name through IsInsideOrEqual: IsKept skips an entry at or below a kept
 * path, and HoldsKept spares a folder on the way to one. Errors arrive through std::error_code and
 * end an operation with false instead of throwing. The move records each step in a journal so it
 * can be undone, and folder making removes what it made on failure.
 */
#include "projects/ProjectFolders.h"

#include <algorithm>
#include <system_error>

namespace tabrin {

bool IsDirEmpty(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be opened counts as not empty.
  return !ec && it == fs::directory_iterator();
}

namespace {
// The path without a closing separator.
fs::path Normal(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // A path ending in a separator, such as "a/b/", has an empty filename; its parent path "a/b" is
  // the same folder without it.
  if (normal.has_parent_path() && normal.filename().empty()) normal = normal.parent_path();
  return normal;
}
}  // namespace

bool IsPlainFolderBelow(const fs::path& root, const fs::path& folder) {
  const fs::path base = Normal(root);
  const fs::path target = Normal(folder);
  const fs::path relative = target.lexically_relative(base);
  // lexically_relative gives "" for paths it cannot relate and "." for root itself; neither is
  // strictly below root.
  if (relative.empty() || relative == ".") return false;
  fs::path walk = base;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    // A path outside root shows up here as a ".." part and is refused.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    walk /= part;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(walk, ec);
    // Each level is checked on disk as it is reached, so a link anywhere below root fails; root
    // itself is not checked and may be a link.
    if (ec || fs::is_symlink(status) || !fs::is_directory(status)) return false;
  }
  return true;
}

bool IsInsideOrEqual(const fs::path& inner, const fs::path& outer) {
  const fs::path in = Normal(inner);
  const fs::path out = Normal(outer);
  // Compares whole components, not characters: "a/bc" is not inside "a/b", because "bc" differs
  // from "b"; an outer path longer than inner never matches.
  return std::mismatch(out.begin(), out.end(), in.begin(), in.end()).first == out.end();
}

namespace {

// The path is kept, or lies below a kept path.
bool IsKept(const fs::path& path, const std::vector<fs::path>& keep) {
  return std::any_of(keep.begin(), keep.end(), [&](const fs::path& kept) { return IsInsideOrEqual(path, kept); });
}

// Something kept lies at or below the path.
bool HoldsKept(const fs::path& folder, const std::vector<fs::path>& keep) {
  return std::any_of(keep.begin(), keep.end(), [&](const fs::path& kept) { return IsInsideOrEqual(kept, folder); });
}

bool DeleteInside(const fs::path& folder, const std::vector<fs::path>& keep) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const fs::path entry = it->path();
    // A kept entry is left untouched, folder or file.
    if (IsKept(entry, keep)) continue;
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) return false;
    // symlink_status sees a link to a folder as a link, not a folder, so it goes to the removal
    // below and is never entered.
    if (fs::is_directory(status)) {
      if (!DeleteInside(entry, keep)) return false;
      // A folder that still holds what it keeps stays; when the kept path did not exist the folder
      // ends empty and goes.
      if (HoldsKept(entry, keep) && !IsDirEmpty(entry)) continue;  // left with what it keeps
      if (!fs::remove(entry, ec) || ec) return false;
    } else if (!fs::remove(entry, ec) || ec) {  // files and links alike: the link goes, never its target
      return false;
    }
  }
  // The increment's error ends the loop, and this reports it.
  return !ec;
}

}  // namespace

bool DeleteDirTree(const fs::path& folder, bool removeSelf, const std::vector<fs::path>& keep) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  // A missing folder is looked for before the error, so deleting it again counts as done.
  if (status.type() == fs::file_type::not_found) return true;
  if (ec) return false;
  // A kept folder, or one below a kept path, is left whole.
  if (IsKept(folder, keep)) return true;  // nothing of it is this delete's
  // A folder that is itself a link is unlinked with removeSelf, and never entered either way.
  if (fs::is_symlink(status)) return removeSelf ? fs::remove(folder, ec) && !ec : true;
  if (!fs::is_directory(status)) return false;
  if (!DeleteInside(folder, keep)) return false;
  // Without removeSelf, or with something kept left inside, the emptied folder stays.
  if (!removeSelf || (HoldsKept(folder, keep) && !IsDirEmpty(folder))) return true;
  return fs::remove(folder, ec) && !ec;
}

namespace {

// What a move did, so that it can be taken back, and the folders it went through.
struct TMoveJournal {
  // Each entry renamed, in order, as the undo renames them back.
  std::vector<std::pair<fs::path, fs::path>> moved;  // from, to
  // Each folder created under `to`, removed again on failure.
  std::vector<fs::path> made;                        // on the new side
  // Each folder of the old side that held something kept, checked afterwards for emptiness.
  std::vector<fs::path> entered;                     // on the old side: they held something kept
};

bool MoveInside(const fs::path& from, const fs::path& to, const std::vector<fs::path>& keep, TMoveJournal& journal) {
  std::error_code ec;
  // create_directory gives false for a folder already there, so a move never merges into one.
  if (!fs::create_directory(to, ec) || ec) return false;  // never into a folder that was there
  journal.made.push_back(to);
  journal.entered.push_back(from);
  std::vector<fs::path> entries;
  // The names are gathered before any rename, so the renames do not change the folder being read.
  for (fs::directory_iterator it(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  if (ec) return false;
  for (const fs::path& entry : entries) {
    if (IsKept(entry, keep)) continue;
    const fs::path target = to / entry.filename();
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) return false;
    // Only a folder holding something kept is entered; every other entry, links and kept-free
    // folders included, moves in one rename.
    if (fs::is_directory(status) && HoldsKept(entry, keep)) {
      if (!MoveInside(entry, target, keep, journal)) return false;
      continue;
    }
    fs::rename(entry, target, ec);  // a link moves as a link
    if (ec) return false;
    journal.moved.emplace_back(entry, target);
  }
  return true;
}

}  // namespace

bool MoveDirTreeKeeping(const fs::path& from, const fs::path& to, const std::vector<fs::path>& keep) {
  std::error_code ec;
  // A `to` that exists, even as a dangling link, or a `from` that is itself kept, stops the move
  // before anything changes.
  if (fs::exists(fs::symlink_status(to, ec)) || IsKept(from, keep)) return false;
  // With nothing kept inside, the whole folder moves in one rename.
  if (!HoldsKept(from, keep)) return RenameFolder(from, to);
  TMoveJournal journal;
  if (MoveInside(from, to, keep, journal)) {
    // A folder on the way to a kept path that is left empty goes.
    for (auto it = journal.entered.rbegin(); it != journal.entered.rend(); ++it)
      if (IsDirEmpty(*it)) fs::remove(*it, ec);
    return true;
  }
  // Renames are taken back in reverse order, and then the made folders, deepest first, so each is
  // empty when it is removed; errors here are ignored.
  for (auto it = journal.moved.rbegin(); it != journal.moved.rend(); ++it) fs::rename(it->second, it->first, ec);
  for (auto it = journal.made.rbegin(); it != journal.made.rend(); ++it) fs::remove(*it, ec);
  return false;
}

bool MakeFoldersBelow(const fs::path& root, const fs::path& folder) {
  const fs::path base = Normal(root);
  const fs::path relative = Normal(folder).lexically_relative(base);
  std::error_code ec;
  // is_directory follows links, so a root that links to a folder is accepted.
  if (relative.empty() || relative == "." || !fs::is_directory(base, ec)) return false;
  std::vector<fs::path> made;
  fs::path walk = base;
  bool ok = true;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    ok = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    if (!ok) break;
    walk /= part;
    fs::file_status status = fs::symlink_status(walk, ec);
    if (status.type() == fs::file_type::not_found) {
      ok = fs::create_directory(walk, ec) && !ec;
      if (!ok) break;
      made.push_back(walk);
      // The status is read again so the check below judges the folder just made.
      status = fs::symlink_status(walk, ec);
    }
    // The next level is made only inside a real folder of the tree.
    ok = !ec && !fs::is_symlink(status) && fs::is_directory(status);
    if (!ok) break;
  }
  if (ok) return true;
  // Only folders made by this call are removed, the deepest first.
  for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
  return false;
}

void RemoveEmptyFoldersUp(const fs::path& from, const fs::path& stopAt) {
  fs::path folder = Normal(from);
  // The check is repeated at each level, so the walk stops at stopAt, outside it, or at a link.
  while (IsPlainFolderBelow(stopAt, folder) && IsDirEmpty(folder)) {
    std::error_code ec;
    if (!fs::remove(folder, ec) || ec) return;
    folder = folder.parent_path();
  }
}

bool RenameFolder(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  // symlink_status makes a dangling link count as an existing target.
  if (fs::exists(fs::symlink_status(to, ec))) {
    if (error) *error = "the target exists";
    return false;
  }
  fs::rename(from, to, ec);
  if (ec && error) *error = ec.message();
  return !ec;
}

}  // namespace tabrin
