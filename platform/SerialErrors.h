#pragma once
#include <string>

namespace platform {

// The name of the group that owns a device file and may read and write it
// ("dialout" for most serial ports on Linux), or "" when there is none.
std::string DeviceGroupName(const std::string& path);

}  // namespace platform
