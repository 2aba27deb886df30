#pragma once
// What a folder holds, for checking that a command made or left nothing.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Every folder and file below root, as paths relative to it, sorted.
inline std::vector<std::string> FolderTree(const std::filesystem::path& root) {
  std::vector<std::string> entries;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    entries.push_back(std::filesystem::relative(it->path(), root).string());
  std::sort(entries.begin(), entries.end());
  return entries;
}
