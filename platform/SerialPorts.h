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

// The device a port path leads to, links followed ("/dev/serial/by-id/usb-…"
// gives "/dev/ttyUSB0"); the path as it stands when it cannot be resolved.
std::string ResolvePortPath(const std::string& path);
// Two paths that lead to one device.
bool SamePortPath(const std::string& a, const std::string& b);

// The port list as the port window offers it: a listed port that a configured
// name reaches through a link ("/dev/serial/by-id/…") is shown under that
// name, so choosing it keeps the name as the user wrote it.
std::vector<std::string> PortListShowingLinks(std::vector<std::string> ports, const std::vector<std::string>& configured);

}  // namespace platform
