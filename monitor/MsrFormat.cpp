/*
 * Converts raw device values and configuration texts into display strings, and reads numbers back
 * from text, using std::to_chars and std::from_chars so the result does not depend on the locale.
 * Most functions are independent of each other. FormatCounter builds on PowerOfTen and
 * GeneralNumber, NumberOrZero and IntegerOrZero share Trim, and MaskFromText falls back to
 * IntegerOrZero. The clock functions pass the six year-to-second fields from ClockFieldsOfSeconds
 * to ClockTextsOfFields, the same order a device's six clock registers hold. Nothing is shared
 * between calls.
 */
#include "monitor/MsrFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/CivilTime.h"

namespace {

// Strips blanks and tabs from both ends, and a carriage return from the end only, so a reply line
// ending in CR LF still parses.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Counts code points rather than bytes: continuation bytes of the form 10xxxxxx are skipped, so a
// Cyrillic letter counts once.
std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Pads to two digits only: 7 gives "07", while 123 stays "123".
std::string Pad2(unsigned value) { return value < 10 ? "0" + std::to_string(value) : std::to_string(value); }

}  // namespace

// Gives 1 for zero or negative n, and stops multiplying after 30 factors, so any larger n gives
// 1e30.
double PowerOfTen(int n) {
  double p = 1;
  for (int i = 0; i < n && i < 30; ++i) p *= 10;
  return p;
}

std::string GeneralNumber(double value) {
  if (value == 0) return "0";  // also -0
  char buf[64];
  // With precision 15 the general format drops trailing zeros, so 2.50 gives "2.5"; NaN and
  // infinity come out as "nan" and "inf".
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

std::string FixedNumber(double value, int decimals) {
  if (!std::isfinite(value)) return GeneralNumber(value);
  // At 1e10 and above a fixed text would grow too long, so ten significant digits are shown in
  // scientific form instead.
  if (std::fabs(value) >= 1e10) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 9);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
  }
  // Ten significant digits first, then the decimals asked for.
  char buf[128];
  // Precision 9 in scientific form means ten significant digits; parsing that text back gives the
  // rounded value. For example 0.30000000000000004 becomes 0.3, and two decimals then show "0.30".
  auto [p1, e1] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 9);
  double rounded = value;
  if (e1 == std::errc()) std::from_chars(buf, p1, rounded);
  // Clamped to 0..30 so the fixed text always fits the 128-byte buffer for values below 1e10.
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  auto [p2, e2] = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
  std::string text = e2 == std::errc() ? std::string(buf, p2) : std::string("0");
  // "-0.00" is shown as "0.00".
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

double NumberOrZero(std::string_view text) {
  text = Trim(text);
  // std::from_chars rejects a leading '+', so it is dropped here; the whole trimmed text must be
  // consumed, so "12abc" or an empty text gives 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() && !text.empty() ? value : 0;
}

std::int64_t IntegerOrZero(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() && !text.empty() ? value : 0;
}

// Only "Int" and "TimeSec" give text. For "TimeSec", whole seconds are taken modulo one day, so
// 90061 seconds shows as 1 hour, 1 minute and 1 second.
std::string FormatCounter(std::string_view form, std::uint16_t pr, std::uint16_t raw) {
  const double value = raw / PowerOfTen(pr);
  if (form == "Int") return GeneralNumber(value);
  if (form != "TimeSec") return {};
  if (value < 60) return GeneralNumber(value) + " сек";
  const auto s = static_cast<std::int64_t>(std::nearbyint(value)) % 86400;
  const std::int64_t h = s / 3600, m = (s % 3600) / 60, r = s % 60;
  std::string text;
  if (h != 0) text += std::to_string(h) + " ч ";
  if (m != 0) text += std::to_string(m) + (h != 0 ? " м " : " мин ");
  // The short seconds unit is chosen once the text already has 8 or more code points. For example
  // 3725 seconds gives "1 ч 2 м " (8 code points) and then "5 с", while 300 seconds gives "5 мин "
  // and then "0 сек".
  text += std::to_string(r) + (Utf8Length(text) < 8 ? " сек" : " с");
  return text;
}

// For "a;b;" with n 2 the list empties after "b;", so the result is empty rather than an empty
// last entry.
std::string FormatSel(std::string_view list, std::uint32_t n) {
  std::uint32_t index = 0;
  while (!list.empty()) {
    const std::size_t semi = list.find(';');
    const std::string_view entry = list.substr(0, semi);
    if (index == n) return std::string(entry);
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
    ++index;
  }
  return {};
}

// Bits are taken from the highest of the first n downwards unless lsbFirst is 1. For example value
// 5 with 3 bits gives "1 0 1 " either way, while value 6 gives "1 1 0 " or, lowest bit first, "0 1
// 1 ".
std::string FormatBitfield(std::uint32_t value, std::uint16_t bits, std::uint16_t lsbFirst) {
  const int n = bits < 8 ? bits : 8;
  std::string text;
  for (int i = 0; i < n; ++i) {
    const int bit = lsbFirst == 1 ? i : n - 1 - i;
    text += (value >> bit) & 1u ? "1 " : "0 ";
  }
  return text;
}

// Any nonzero pr yields the empty text; the 255 boundary separates the two wordings of a nonzero
// state.
std::string FormatStatus(std::uint16_t pr, std::uint32_t value) {
  if (pr != 0) return {};
  if (value == 0) return "Исправно";
  if (value <= 255) return "Отказ - " + std::to_string(value);
  return "Неиспр.- " + std::to_string(value);
}

// Assembles the four bytes high byte first, then reinterprets the bits as a float through memcpy.
// The caller must supply at least four bytes.
std::string PrimaryValueText(const std::uint8_t* bytes, std::uint16_t prec) {
  const std::uint32_t word = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
                             std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
  float value = 0;
  std::memcpy(&value, &word, sizeof value);
  return FixedNumber(static_cast<double>(value), prec);
}

std::string SecondaryValueText(std::uint16_t reg, std::uint16_t prec) {
  // The register is read as signed, so 0xFFF6 with prec 1 gives -10 / 10, shown as "-1".
  return GeneralNumber(static_cast<std::int16_t>(reg) / PowerOfTen(prec));
}

std::string AngleText(std::uint16_t reg) {
  const auto value = static_cast<std::int16_t>(reg);
  if (value == -1000) return "---";
  if (value == 1000) return {};
  return std::to_string(value);
}

std::uint64_t MaskFromText(std::string_view text) {
  std::uint32_t value = 0;
  // Any 'x' in the text selects hexadecimal and skips the first two characters, so "0x1F" gives
  // 31. A hex value that is too long for 32 bits, or has stray characters, gives 0.
  if (text.find('x') != std::string_view::npos) {
    const std::string_view digits = text.size() > 2 ? text.substr(2) : std::string_view();
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) value = 0;
  } else {
    // Only the low 32 bits of the decimal value are kept.
    value = static_cast<std::uint32_t>(IntegerOrZero(text));
  }
  return value;
}

std::uint16_t AlarmState(double v, std::uint16_t mask, const TAlarmThresholds& t) {
  if ((mask & AlarmErrUp) && v > t.ErrUp) return 1;
  if ((mask & AlarmWarUp) && v > t.WarUp) return 2;
  if ((mask & AlarmWarDown) && v < t.WarDown) return 3;
  if ((mask & AlarmErrDown) && v < t.ErrDown) return 4;
  return 0;
}

std::uint32_t AlarmColor(std::uint16_t state) {
  switch (state) {
    case 1: return 0x0000FF;  // red
    case 2: return 0x00FFFF;  // yellow
    case 3: return 0xFFFF00;  // aqua
    case 4: return 0xFF0000;  // blue
    default: return 0;
  }
}

// The fields are year, month, day, hour, minute and second. The year is not padded, so fields
// {2024, 3, 5, 9, 7, 0} give "05.03.2024" and "09:07:00".
TClockTexts ClockTextsOfFields(const std::uint16_t f[6]) {
  return {Pad2(f[2]) + "." + Pad2(f[1]) + "." + std::to_string(f[0]),
          Pad2(f[3]) + ":" + Pad2(f[4]) + ":" + Pad2(f[5])};
}

// Each civil field is narrowed to 16 bits, the width of one clock register.
void ClockFieldsOfSeconds(std::int64_t seconds, std::uint16_t f[6]) {
  const platform::TCivilTime t = platform::CivilTime(seconds);
  f[0] = static_cast<std::uint16_t>(t.year);
  f[1] = static_cast<std::uint16_t>(t.month);
  f[2] = static_cast<std::uint16_t>(t.day);
  f[3] = static_cast<std::uint16_t>(t.hour);
  f[4] = static_cast<std::uint16_t>(t.minute);
  f[5] = static_cast<std::uint16_t>(t.second);
}

TClockTexts ClockTextsOfSeconds(std::int64_t seconds) {
  std::uint16_t f[6];
  ClockFieldsOfSeconds(seconds, f);
  return ClockTextsOfFields(f);
}
