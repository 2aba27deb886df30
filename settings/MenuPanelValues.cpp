#include "settings/MenuPanelValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "settings/DecimalQuotient.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Nearest integer, halves to the even neighbour.
double RoundHalfEven(double x) {
  const double lower = std::floor(x);
  const double diff = x - lower;
  if (diff < 0.5) return lower;
  if (diff > 0.5) return lower + 1;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

// Two texts of a number at display scale denote the same value when they
// differ by no more than a general text with 15 significant digits can.
bool SameShownValue(double a, double b) {
  if (a == b) return true;
  return std::fabs(a - b) <= 1e-13 * std::max(std::fabs(a), std::fabs(b));
}

double Clamp(double value, double minValue, double maxValue) {
  if (value < minValue) return minValue;
  if (value > maxValue) return maxValue;
  return value;
}

// Beyond 2^53 a double has no fraction left.
constexpr double kWholeDoubles = 9007199254740992.0;

// Places after the point of the shortest text that reads back as x: those
// of the decimal number x was read from.
template <typename Number>
int ShortestPlaces(Number x) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  if (ec != std::errc()) return 0;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  int exponent = 0;
  const auto e = text.find('e');
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (negative) exponent = -exponent;
    text = text.substr(0, e);
  }
  const auto point = text.find('.');
  const int fraction = point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
  return std::max(0, fraction - exponent);
}

}  // namespace

std::string GeneralNumberText(double x) {
  if (x == 0) return "0";  // also for -0
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  if (ec != std::errc()) return "0";
  std::string text(buf, end);
  // Exponent written as "E" followed by the plain exponent: 1E20, 1E-5.
  const auto e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string_view exponent(text);
  exponent.remove_prefix(e + 1);
  bool negative = false;
  if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
    negative = exponent.front() == '-';
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  return mantissa + "E" + (negative ? "-" : "") + std::string(exponent);
}

std::string RoundValue(uint16_t digits, double x) {
  if (!std::isfinite(x)) return GeneralNumberText(x);
  // 10^22 is the largest power of ten a double holds exactly.
  if (digits > 22) return GeneralNumberText(x);
  const double scale = std::pow(10.0, digits);
  const double scaled = x * scale;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kWholeDoubles) return GeneralNumberText(x);
  return GeneralNumberText(RoundHalfEven(scaled) / scale);
}

std::optional<double> ParseDecimal(std::string_view text) {
  text = TrimBlanks(text);
  std::string_view digits = text;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    digits = text;
  } else if (!digits.empty() && digits.front() == '-') {
    digits.remove_prefix(1);
  }
  // A number starts with a digit or the point; this also keeps out "inf" and "nan".
  if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) ||
                          digits.front() == '.'))
    return std::nullopt;
  double value = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

namespace {

// The shortest text that reads back as the coefficient: the decimal it was
// read from.
std::string CoefText(float coef) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, coef);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

double DecimalCoef(float coef) {
  if (!std::isfinite(coef)) return coef;
  const std::string text = CoefText(coef);
  double decimal = coef;
  std::from_chars(text.data(), text.data() + text.size(), decimal);
  return decimal;
}

std::string ScaledValueText(double value, float coef) {
  if (!std::isfinite(value) || !std::isfinite(coef)) return GeneralNumberText(value * coef);
  // The product of two decimals has the places of both; rounding it there
  // takes off only the binary noise of the multiplication.
  const int places = ShortestPlaces(value) + ShortestPlaces(coef);
  return RoundValue(static_cast<uint16_t>(std::min(places, 1000)), value * DecimalCoef(coef));
}

bool FloatLimitsApply(double minValue, double maxValue) {
  return !(minValue == 0 && maxValue == 0) && minValue <= maxValue;
}

HeldRange HeldLimits(uint16_t digits, double minValue, double maxValue) {
  const HeldRange given{minValue, maxValue};
  if (!FloatLimitsApply(minValue, maxValue) || digits > 22) return given;
  const double scale = std::pow(10.0, digits);
  double low = minValue * scale;
  double high = maxValue * scale;
  if (!std::isfinite(low) || !std::isfinite(high) || std::fabs(low) >= kWholeDoubles ||
      std::fabs(high) >= kWholeDoubles)
    return given;
  low = RoundHalfEven(low);
  if (low / scale < minValue) low += 1;
  high = RoundHalfEven(high);
  if (high / scale > maxValue) high -= 1;
  if (low > high) return given;
  return HeldRange{low / scale, high / scale};
}

std::string RangeText(uint16_t digits, double minValue, double maxValue, float coef) {
  const HeldRange held = HeldLimits(digits, minValue, maxValue);
  return "(" + ScaledValueText(held.low, coef) + " .. " + ScaledValueText(held.high, coef) + ")";
}

double RoundToDigits(uint16_t digits, double x) {
  if (!std::isfinite(x) || digits > 22) return x;
  const double scale = std::pow(10.0, digits);
  const double scaled = x * scale;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kWholeDoubles) return x;
  return RoundHalfEven(scaled) / scale;
}

bool HasMorePlaces(uint16_t digits, double x) {
  if (!std::isfinite(x) || digits > 22) return false;
  const double scaled = x * std::pow(10.0, digits);
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kWholeDoubles) return false;
  // A millionth of the last place is far above the noise of a value read
  // from its decimal text and far below any decimal it could have more.
  return std::fabs(scaled - std::nearbyint(scaled)) > 1e-6;
}

std::string WithDecimalPoint(std::string_view text) {
  std::string out(text);
  const auto comma = out.find(',');
  if (comma != std::string::npos && out.find(',', comma + 1) == std::string::npos &&
      out.find('.') == std::string::npos)
    out[comma] = '.';
  return out;
}

FloatEntry ValidateFloatEntry(std::string_view text, bool typedByUser, std::string_view lastShown,
                              double oldValue, double minValue, double maxValue, float coef,
                              uint16_t digits) {
  // What the user types may carry a decimal comma, as a Russian keyboard gives it.
  const std::string decimalText = typedByUser ? WithDecimalPoint(text) : std::string(text);
  const auto number = ParseDecimal(decimalText);
  // Without a usable coefficient the unscaled value cannot be derived from the
  // text, so the text is not taken.
  const bool usableCoef = coef != 0 && std::isfinite(coef);
  double value = oldValue;
  bool fromText = false;
  if (number && usableCoef) {
    const double decimalCoef = DecimalCoef(coef);
    // The text may show the value as this row shows it, or scaled by the
    // single-precision coefficient as it was put there by code.
    const bool showsOldValue = text == lastShown || SameShownValue(*number, oldValue * decimalCoef) ||
                               SameShownValue(*number, oldValue * coef);
    if (typedByUser || !showsOldValue) {
      // The device keeps the value in its own unit at Digits places: the
      // coefficient comes off first, then the places the device keeps. Both
      // are done on the decimal as written, so that a half is the half the
      // user typed; only numbers too long for that are rounded as doubles.
      const auto exact = RoundedDecimalQuotient(decimalText, CoefText(coef), digits);
      const double candidate = exact ? *exact : RoundToDigits(digits, *number / decimalCoef);
      if (std::isfinite(candidate)) {
        value = candidate;
        fromText = true;
      }
    }
  }
  if (fromText && FloatLimitsApply(minValue, maxValue)) {
    const HeldRange held = HeldLimits(digits, minValue, maxValue);
    value = Clamp(value, held.low, held.high);
  }
  return FloatEntry{value, ScaledValueText(value, coef)};
}

int BitPosition(int step, int bitCount, bool lsbFirst) {
  return lsbFirst ? step : bitCount + 1 - step;
}

int PhasesRowHeight(uint16_t phaseCount) {
  const int phases = std::min<int>(phaseCount, 3);
  return std::max(30 * phases + 8, 38);
}
