#include "settings/DecimalQuotient.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// Magnitudes up to 38 decimal digits; GCC and clang have it on every target
// this is built for.
__extension__ typedef unsigned __int128 Wide;

constexpr Wide kWideMax = ~Wide(0);

// A decimal as sign, digits and a power of ten: (-1)^negative * digits * 10^exponent.
struct Decimal {
  bool negative = false;
  Wide digits = 0;
  int exponent = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool MultiplyBy10(Wide& x) {
  if (x > kWideMax / 10) return false;
  x *= 10;
  return true;
}

// Parses [+-]digits[.digits][(e|E)[+-]digits]; nothing for any other text or
// more significant digits than the wide integer holds.
std::optional<Decimal> ParseDecimalDigits(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  Decimal d;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) d.negative = text[at++] == '-';
  bool anyDigit = false;
  bool afterPoint = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' && !afterPoint) {
      afterPoint = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    anyDigit = true;
    // Zeros ahead of the first significant digit add nothing.
    if (d.digits == 0 && c == '0') {
      if (afterPoint) --d.exponent;
      continue;
    }
    if (!MultiplyBy10(d.digits)) return std::nullopt;
    d.digits += static_cast<unsigned>(c - '0');
    if (afterPoint) --d.exponent;
  }
  if (!anyDigit) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const char* first = text.data() + at;
    if (at < text.size() && text[at] == '+') ++first;
    int power = 0;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), power);
    if (ec != std::errc() || end == first) return std::nullopt;
    at = static_cast<std::size_t>(end - text.data());
    if (power > 10000 || power < -10000) return std::nullopt;
    d.exponent += power;
  }
  if (at != text.size()) return std::nullopt;
  return d;
}

// x * 10^power, nothing when it does not fit.
std::optional<Wide> TimesPowerOfTen(Wide x, int power) {
  for (int i = 0; i < power; ++i)
    if (x != 0 && !MultiplyBy10(x)) return std::nullopt;
  return x;
}

}  // namespace

std::optional<double> RoundedDecimalQuotient(std::string_view dividend, std::string_view divisor,
                                             uint16_t digits) {
  // 10^22 is the largest power of ten a double holds exactly.
  if (digits > 22) return std::nullopt;
  const auto a = ParseDecimalDigits(dividend);
  const auto b = ParseDecimalDigits(divisor);
  if (!a || !b || b->digits == 0) return std::nullopt;
  // a / b * 10^digits = a.digits * 10^shift / b.digits.
  const int shift = a->exponent - b->exponent + digits;
  Wide numerator = a->digits;
  Wide denominator = b->digits;
  if (shift >= 0) {
    const auto scaled = TimesPowerOfTen(numerator, shift);
    if (!scaled) return std::nullopt;
    numerator = *scaled;
  } else {
    const auto scaled = TimesPowerOfTen(denominator, -shift);
    if (!scaled) return std::nullopt;
    denominator = *scaled;
  }
  Wide whole = numerator / denominator;
  const Wide rest = numerator % denominator;
  // rest compared with half the denominator, without overflowing 2 * rest.
  const Wide other = denominator - rest;
  if (rest > other || (rest == other && (whole & 1) != 0)) ++whole;
  // Beyond 2^53 a double no longer holds every whole number.
  constexpr Wide kWholeDoubles = Wide(1) << 53;
  if (whole > kWholeDoubles) return std::nullopt;
  // Both exact as doubles: the quotient is the double nearest to the decimal.
  const double value = static_cast<double>(whole) / std::pow(10.0, digits);
  const bool negative = a->negative != b->negative;
  return negative && whole != 0 ? -value : value;
}
