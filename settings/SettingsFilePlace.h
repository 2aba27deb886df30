#pragma once
// The settings file the open configuration was opened from. Another program
// may move it while it is open (Tabrin renames a device's folders with its
// object, substation or connection, or deletes the device); a save checks
// that it is still there before it proposes the folder the configuration's
// identity names, which would make the old folders again beside the renamed
// ones.
#include <filesystem>
#include <string>

#include "settings/PathIniFile.h"

// The configuration was opened from this file; an empty path forgets it (the
// configuration was closed).
void RememberSettingsFile(const std::filesystem::path& file);
// The remembered file when it is no longer there; empty when it is, or when
// the configuration came from no file.
std::filesystem::path GoneSettingsFile();

// The settings folder ("Уставки") of the device named by `device` (object,
// substation, connection, "---" when absent, and the device folder name)
// below the projects folder, wherever it is now: a folder named after the
// device holding "Уставки/Path.ini" that names the device and, as its groups,
// exactly the folders on its way from `projects`. Of several such folders,
// the one sharing most group names with `device`. The tree is searched as
// deep as devices lie, links not followed, over a bounded number of folders.
// Empty when none is found, or no one is nearest.
std::filesystem::path FindDeviceSettingsFolder(const std::filesystem::path& projects, const TPathIniDirs& device);
