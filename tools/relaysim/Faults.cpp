/*
 * Turns a --fault argument into a Fault and decides, request by request, whether that fault
 * applies. ParseFault splits the text at colons, reads the kind from the first part and hands the
 * rest to ReadSelector, which fills name, remaining and skip. Take calls Matches, then spends skip
 * before remaining, so a fault with skip K and remaining N lets K matching requests pass and hits
 * the next N.
 */
#include "tools/relaysim/Faults.h"

#include <charconv>

namespace relaysim {
namespace {

// Always returns at least one part, even for empty text; "a::b" gives "a", "", "b".
std::vector<std::string_view> SplitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return parts;
}

// Accepts only a whole non-negative decimal or 0x-prefixed hex number; empty text, trailing
// characters, a minus sign or an int overflow give nullopt. "0x" alone stays decimal and fails at
// the "x".
std::optional<int> Number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  int v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || v < 0) return std::nullopt;
  return v;
}

// A name may hold letters, digits, '_' and '@', but nothing that Number accepts, so "12" and
// "0x1F" are counts while "F3" and "F3@0F44" are names.
bool IsName(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '@'))
      return false;
  return !Number(text);
}

// Reads a selector from parts[from...]; false when they are not one.
bool ReadSelector(const std::vector<std::string_view>& parts, std::size_t from, Fault& f) {
  // Callers pass from below parts.size(), so left is at least 1.
  std::size_t left = parts.size() - from;
  if (left == 1) {
    if (auto n = Number(parts[from])) {
      // A bare count leaves name empty, so any request matches; a count of 0 gives a fault that
      // never takes a request.
      f.remaining = *n;
      return true;
    }
    if (IsName(parts[from])) {
      f.name = std::string(parts[from]);
      // -1 means no limit: Take never counts it down.
      f.remaining = -1;
      return true;
    }
    return false;
  }
  if ((left == 2 || left == 3) && IsName(parts[from])) {
    auto n = Number(parts[from + 1]);
    // Without K, skip is 0; a first part that is not a name, or an N or K that is not a number,
    // rejects the whole selector.
    auto skip = left == 3 ? Number(parts[from + 2]) : std::optional<int>(0);
    if (!n || !skip) return false;
    f.name = std::string(parts[from]);
    f.remaining = *n;
    f.skip = *skip;
    return true;
  }
  return false;
}

}  // namespace

bool Fault::Matches(std::string_view requestName) const {
  // A MODBUS request is named "F3@0F44": a fault named "F3" takes it too.
  const std::string_view general = requestName.substr(0, requestName.find('@'));
  // A remaining of 0 retires the fault. Without '@', find returns npos and general is the whole
  // request name.
  return remaining != 0 && (name.empty() || name == requestName || name == general);
}

bool Fault::Take(std::string_view requestName) {
  if (!Matches(requestName)) return false;
  // Skips are spent only on matching requests, and before any hit: NAME:2:3 lets three matching
  // requests pass, then takes two.
  if (skip > 0) {
    --skip;
    return false;
  }
  // A remaining of -1 stays -1, so an unlimited fault takes every match.
  if (remaining > 0) --remaining;
  return true;
}

std::optional<Fault> ParseFault(std::string_view text, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Fault> {
    if (error) *error = "bad fault \"" + std::string(text) + "\": " + why;
    return std::nullopt;
  };
  auto parts = SplitColons(text);
  // SplitColons always returns at least one part.
  std::string_view kind = parts[0];
  Fault f;
  if (kind == "silence" || kind == "lost" || kind == "error" || kind == "garble" || kind == "badcrc") {
    f.kind = kind == "silence" ? Fault::Kind::Silence
             : kind == "lost"  ? Fault::Kind::Lost
             : kind == "error" ? Fault::Kind::Error
             : kind == "garble" ? Fault::Kind::Garble
                                : Fault::Kind::BadCrc;
    if (parts.size() < 2 || !ReadSelector(parts, 1, f)) return fail("expected N, NAME, NAME:N or NAME:N:K");
    return f;
  }
  if (kind == "exception") {
    f.kind = Fault::Kind::Exception;
    if (parts.size() < 2) return fail("expected exception:CODE[:SELECTOR]");
    auto code = Number(parts[1]);
    if (!code || *code < 1 || *code > 255) return fail("exception code must be 1..255");
    f.code = *code;
    // Defaults to one request. A selector after the code overrides this, and a NAME alone there
    // sets it to -1.
    f.remaining = 1;
    if (parts.size() > 2 && !ReadSelector(parts, 2, f)) return fail("expected N, NAME or NAME:N after the code");
    return f;
  }
  if (kind == "split") {
    f.kind = Fault::Kind::Split;
    if (parts.size() < 3) return fail("expected split:SIZE:PAUSE_MS[:SELECTOR]");
    auto size = Number(parts[1]);
    auto pause = Number(parts[2]);
    if (!size || *size < 1) return fail("chunk size must be at least 1");
    if (!pause || *pause > 60000) return fail("pause must be 0..60000 ms");
    f.chunk = *size;
    f.pauseMs = *pause;
    if (parts.size() > 3 && !ReadSelector(parts, 3, f)) return fail("expected N, NAME or NAME:N after the pause");
    return f;
  }
  if (kind == "hangup") {
    f.kind = Fault::Kind::Hangup;
    // Only the exact form hangup:N is accepted; the count goes into remaining with an empty name,
    // so it counts every request.
    auto n = parts.size() == 2 ? Number(parts[1]) : std::nullopt;
    if (!n) return fail("expected hangup:N");
    f.remaining = *n;
    return f;
  }
  // early takes no arguments and keeps the defaults: any request, no limit.
  if (kind == "early" && parts.size() == 1) {
    f.kind = Fault::Kind::Early;
    return f;
  }
  return fail("unknown kind (silence, lost, error, exception, garble, badcrc, split, hangup, early)");
}

}  // namespace relaysim
