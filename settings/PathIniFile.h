#pragma once
// Path.ini of a device's settings folder: section "Dirs", keys "Object",
// "Substation", "Connection" and "Device", each holding its folder name
// ("---" for a level the device does not have; the device folder name is
// type "-" number). Both programs read and write it through these two.
#include <array>
#include <filesystem>
#include <string>

// Object, substation, connection and device folder names, UTF-8.
using TPathIniDirs = std::array<std::string, 4>;

// The four keys; a missing file or key gives "---".
TPathIniDirs ReadPathIniDirs(const std::filesystem::path& file);

// Writes the four keys, keeping whatever else the file holds. False (with
// error) when the file could not be written; the old file is then intact.
bool WritePathIniDirs(const std::filesystem::path& file, const TPathIniDirs& dirs, std::string* error = nullptr);
