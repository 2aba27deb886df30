#pragma once
// Value logic of a settings row, free of widgets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// X brought to Digits places after the point, halves to the even neighbour,
// written in the shortest general form (up to 15 significant digits, ".").
std::string RoundValue(uint16_t digits, double x);

// A number in general form with up to 15 significant digits, "." separator.
std::string GeneralNumberText(double x);

// A decimal number typed or read as text, "." separator, blanks around it
// allowed. Anything else, including infinities and NaN, is no number.
std::optional<double> ParseDecimal(std::string_view text);
// The text with its one decimal comma as a point ("0,5" -> "0.5"); a text with
// a point already, or with several commas, stays as it is.
std::string WithDecimalPoint(std::string_view text);

// "(" min " .. " max ")" with both limits scaled by coef and rounded.
std::string RangeText(uint16_t digits, double minValue, double maxValue, float coef);

// Whether an item's limits bound its value: an item that gives none (both
// 0) or gives the lower above the upper one leaves the value free.
bool FloatLimitsApply(double minValue, double maxValue);

// X brought to the nearest value with Digits places after the point, halves
// to the even neighbour.
double RoundToDigits(uint16_t digits, double x);

// Result of validating the text of a float row.
struct FloatEntry {
  double value;      // new unscaled value
  std::string shown; // text the edit shows afterwards
};

// Validates the text of a float row's edit. A text that is not a number
// keeps the old value. A text the user did not type that is still the one
// the row last showed (lastShown), or that shows the current value scaled,
// keeps the value exactly, also outside the limits, so an untouched row
// never drifts. Any other number is a new value: brought to Digits places
// as shown, then divided by the coefficient, and held within the limits.
FloatEntry ValidateFloatEntry(std::string_view text, bool typedByUser, std::string_view lastShown,
                              double oldValue, double minValue, double maxValue, float coef,
                              uint16_t digits);

// The position (1..bitCount) that shows bit step-1 (step 1..bitCount).
int BitPosition(int step, int bitCount, bool lsbFirst);

// Geometry of the row parts that depend on the item.
int PhasesRowHeight(uint16_t phaseCount);
