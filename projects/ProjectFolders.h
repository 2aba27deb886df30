#pragma once
// Folder work of the project tree on disk. The window deletes folders, so
// every operation here stays inside the folder it is given: symbolic links
// are removed as links and never followed, and nothing is done to a path
// that leaves the projects folder through "..", a link, or an odd name.
#include <filesystem>
#include <string>
#include <vector>

namespace tabrin {

namespace fs = std::filesystem;

// True when the folder holds no entry.
bool IsDirEmpty(const fs::path& folder);

// `folder` is a folder strictly below `root`: reached from root through
// names that are real folders, none of them a symbolic link ("Проекты"
// itself may be one), none "", "." or "..".
bool IsPlainFolderBelow(const fs::path& root, const fs::path& folder);

// `inner` is `outer` or lies below it, by the names of the two paths.
bool IsInsideOrEqual(const fs::path& inner, const fs::path& outer);

// Deletes everything inside folder and, with removeSelf, the folder itself;
// an entry that is a symbolic link is removed as a link. True when the folder
// does not exist. Stops at the first failure (false). A folder that is itself
// a link is only unlinked (with removeSelf) and never entered.
// What lies at or below a path of `keep` stays, and so do the folders on its
// way (a folder is removed only when nothing kept is left in it): two nodes
// of the tree may share a folder, and one's delete is not the other's.
bool DeleteDirTree(const fs::path& folder, bool removeSelf, const std::vector<fs::path>& keep = {});

// Moves what folder `from` holds into the new folder `to`, except what lies
// at or below a path of `keep`, which stays where it is with the folders on
// its way; `from` itself is renamed when nothing in it is kept. `to` must
// not exist. All or nothing: after a failure what was moved is moved back
// and what was made is removed (false).
bool MoveDirTreeKeeping(const fs::path& from, const fs::path& to, const std::vector<fs::path>& keep);

// Makes the folders from `root` (which must exist) down to `folder`, one
// level at a time, each checked before the next is made: a level that is a
// symbolic link or no folder, or a name that leaves root, stops it, so
// nothing is ever made through a link. On failure the folders made here are
// removed again (false).
bool MakeFoldersBelow(const fs::path& root, const fs::path& folder);

// Removes `from` when it is empty, then each parent that is empty in turn,
// stopping at the first that is not empty or cannot be removed, and never
// removing `stopAt` or anything not below it.
void RemoveEmptyFoldersUp(const fs::path& from, const fs::path& stopAt);

// Renames a folder; false when the target exists already (nothing is ever
// replaced) or the rename fails.
bool RenameFolder(const fs::path& from, const fs::path& to, std::string* error = nullptr);

}  // namespace tabrin
