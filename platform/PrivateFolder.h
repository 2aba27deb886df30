#pragma once
// Private folders for a program's per-user sockets: folders that only this
// user can have made, so no other user can stand in for a running instance.
#include <string>

namespace platform {

// A folder that exists, is no link, belongs to this user and is closed to everybody else.
bool IsPrivateFolder(const std::string& dir);

// The folder for a program's instance socket: $XDG_RUNTIME_DIR when it is
// private, else tempDir + "/" + prefix + "-" + uid (made when missing). When
// that name was taken by someone else (or is a link), the folder moves under
// this user's own cache folder ($XDG_CACHE_HOME or ~/.cache) as prefix +
// "-instance", which nobody else can make. Empty when none of them is private.
std::string PrivateRuntimeFolder(const std::string& tempDir, const std::string& prefix);

}  // namespace platform
