/*
 * Scans Base64 text once, counting lines and columns, and reports the first character that breaks
 * the alphabet-then-padding order.
 */
#include "settings/Base64Flaw.h"

namespace {

bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<TTextPlace> FirstNonBase64Place(std::string_view text) {
  TTextPlace place;
  int padding = 0;
  for (const char c : text) {
    const bool allowed = IsBlank(c) || (c == '=' && padding < 2) || (InAlphabet(c) && padding == 0);
    if (!allowed) return place;
    if (c == '=') ++padding;
    if (c == '\n') {
      ++place.Line;
      place.Column = 1;
    } else {
      ++place.Column;
    }
  }
  return std::nullopt;
}
