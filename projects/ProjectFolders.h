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

// Deletes everything inside folder and, with removeSelf, the folder itself;
// an entry that is a symbolic link is removed as a link. True when the folder
// does not exist. Stops at the first failure (false). A folder that is itself
// a link is only unlinked (with removeSelf) and never entered.
bool DeleteDirTree(const fs::path& folder, bool removeSelf);

// Removes `from` when it is empty, then each parent that is empty in turn,
// stopping at the first that is not empty or cannot be removed, and never
// removing `stopAt` or anything not below it.
void RemoveEmptyFoldersUp(const fs::path& from, const fs::path& stopAt);

// Renames a folder; false when the target exists already (nothing is ever
// replaced) or the rename fails.
bool RenameFolder(const fs::path& from, const fs::path& to, std::string* error = nullptr);

}  // namespace tabrin
