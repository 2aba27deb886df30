#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The serial ports of the machine, as device paths ("/dev/ttyUSB0"): every
// entry of /sys/class/tty backed by a real device (one with a "device" link),
// plus the colon-separated paths in the environment variable RAVIK_EXTRA_PORTS
// (tests use it for pseudo-terminals). Sorted as text without regard to case,
// no duplicates. False, with the list left untouched, when the tty class
// folder cannot be read.
bool ListSerialPorts(std::vector<std::string>& ports);

// The same from a given class folder and extra-port text.
bool ListSerialPortsFrom(const std::filesystem::path& ttyClassDir, const char* extraPorts,
                         std::vector<std::string>& ports);

}  // namespace platform
