#include "platform/DisplaySeat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

bool Given(const char* value) { return value != nullptr && *value != '\0'; }

// Distinct texts give distinct keys: every character a file name cannot take
// as it is becomes %XX.
std::string FileNameSafe(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// A socket's path is short (108 bytes): a long key is replaced by its hash.
std::string Shortened(const std::string& key) {
  constexpr std::size_t kLongest = 40;
  if (key.size() <= kLongest) return key;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return key.substr(0, 2) + text;
}

// "host:1.2" and "host:1" name one X server.
std::string WithoutScreen(const std::string& display) {
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  const auto dot = display.find('.', colon);
  return dot == std::string::npos ? display : display.substr(0, dot);
}

}  // namespace

TDisplaySeat DisplaySeatOf(const char* waylandDisplay, const char* xDisplay, const char* sessionId) {
  if (Given(waylandDisplay))
    return {Shortened("w" + FileNameSafe(waylandDisplay)), std::string("на дисплее ") + waylandDisplay};
  if (Given(xDisplay)) {
    const std::string display = WithoutScreen(xDisplay);
    return {Shortened("x" + FileNameSafe(display)), "на дисплее " + display};
  }
  if (Given(sessionId)) return {Shortened("s" + FileNameSafe(sessionId)), std::string("в сеансе ") + sessionId};
  return {"none", "без дисплея"};
}

TDisplaySeat CurrentDisplaySeat() {
  return DisplaySeatOf(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("XDG_SESSION_ID"));
}

}  // namespace platform
