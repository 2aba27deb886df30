/*
 * Builds the machine's serial port list from a tty class folder plus colon-separated extra paths,
 * then sorts it without regard to ASCII case and drops duplicates. It also matches port paths to
 * the devices their links reach. ResolvePortPath feeds SamePortPath, and PortListShowingLinks uses
 * that to show a listed device under the configured link name that reaches it.
 */
#include "platform/SerialPorts.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

// Only A-Z are lowered before comparing, so "/dev/TTYS0" and "/dev/ttyS0" are equivalent; other
// bytes, UTF-8 included, compare as unsigned values.
bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool ListSerialPortsFrom(const std::filesystem::path& ttyClassDir, const char* extraPorts,
                         std::vector<std::string>& ports) {
  std::error_code ec;
  std::filesystem::directory_iterator it(ttyClassDir, ec);
  if (ec) return false;
  std::vector<std::string> found;
  // A failed step ends the walk but keeps the entries found so far; only an unreadable folder
  // makes the call return false.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code linkError;
    // Virtual terminals and ptys have no device behind them.
    if (!std::filesystem::exists(it->path() / "device", linkError)) continue;
    std::string name = it->path().filename().string();
    if (name.empty() || name.find('/') != std::string::npos) continue;
    found.push_back("/dev/" + name);
  }
  if (extraPorts != nullptr) {
    std::string_view rest(extraPorts);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view one = rest.substr(0, colon);
      // Empty pieces are skipped: "a::b:" yields "a" and "b".
      if (!one.empty()) found.emplace_back(one);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::sort(found.begin(), found.end(), LessNoCase);
  // std::unique only removes exact duplicates that sit next to each other after sorting; names
  // differing only in case both stay.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // The caller's list is replaced only here, so on failure it keeps its old contents.
  ports = std::move(found);
  return true;
}

bool ListSerialPorts(std::vector<std::string>& ports) {
  return ListSerialPortsFrom("/sys/class/tty", std::getenv("RAVIK_EXTRA_PORTS"), ports);
}

std::string ResolvePortPath(const std::string& path) {
  // A bare name ("ttyUSB0") lies in /dev.
  const std::string full = path.find('/') == std::string::npos ? "/dev/" + path : path;
  std::error_code ec;
  // canonical needs the path to exist; a missing device or a broken link gives an error, and the
  // unresolved path is returned.
  std::filesystem::path resolved = std::filesystem::canonical(full, ec);
  return ec ? full : resolved.string();
}

bool SamePortPath(const std::string& a, const std::string& b) {
  // Exact equality returns before any file system lookup.
  return a == b || ResolvePortPath(a) == ResolvePortPath(b);
}

std::vector<std::string> PortListShowingLinks(std::vector<std::string> ports, const std::vector<std::string>& configured) {
  for (const std::string& name : configured) {
    // Empty names, and names already listed as they are, need no swap.
    if (name.empty() || std::find(ports.begin(), ports.end(), name) != ports.end()) continue;
    auto same = std::find_if(ports.begin(), ports.end(), [&](const std::string& p) { return SamePortPath(p, name); });
    // Only the first listed entry reaching that device is renamed; a configured link resolving to
    // /dev/ttyUSB0 replaces that entry with the link's name.
    if (same != ports.end()) *same = name;
  }
  return ports;
}

}  // namespace platform
