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

// A single-precision coefficient as the decimal number it was read from
// ("57.7" gives 57.7, not 57.70000076...).
double DecimalCoef(float coef);

// Value times coef with every decimal the product has, in the shortest
// general form: the number a row shows for the value it holds, never rounded
// away (1.51 times 5 is 7.55, times 57.7 is 87.127).
std::string ScaledValueText(double value, float coef);

// Whether an item's limits bound its value: an item that gives none (both
// 0) or gives the lower above the upper one leaves the value free.
bool FloatLimitsApply(double minValue, double maxValue);

// The lowest and the highest value with Digits places after the point that
// lie within the limits: what a device keeping Digits places can hold. A
// limit with more places is brought inwards; limits with no such value
// between them are given back as they are.
struct HeldRange {
  double low;
  double high;
};
HeldRange HeldLimits(uint16_t digits, double minValue, double maxValue);

// "(" min " .. " max ")": the limits the device can hold (the item's own
// when they bound nothing), scaled by coef.
std::string RangeText(uint16_t digits, double minValue, double maxValue, float coef);

// X brought to the nearest value with Digits places after the point, halves
// to the even neighbour.
double RoundToDigits(uint16_t digits, double x);

// Whether X has more places after the point than Digits, so that a device
// keeping Digits places cannot hold it.
bool HasMorePlaces(uint16_t digits, double x);

// Result of validating the text of a float row.
struct FloatEntry {
  double value;      // new unscaled value
  std::string shown; // text the edit shows afterwards
};

// Validates the text of a float row's edit. A text that is not a number
// keeps the old value. A text the user did not type that is still the one
// the row last showed (lastShown), or that shows the current value scaled,
// keeps the value exactly, also outside the limits, so an untouched row
// never drifts. Any other number is a new value in the device's own unit:
// divided by the coefficient, brought to Digits places as the device keeps
// it, and held within the limits the device can hold. The row then shows
// exactly that value times the coefficient.
FloatEntry ValidateFloatEntry(std::string_view text, bool typedByUser, std::string_view lastShown,
                              double oldValue, double minValue, double maxValue, float coef,
                              uint16_t digits);

// The position (1..bitCount) that shows bit step-1 (step 1..bitCount).
int BitPosition(int step, int bitCount, bool lsbFirst);

// Geometry of the row parts that depend on the item.
int PhasesRowHeight(uint16_t phaseCount);
