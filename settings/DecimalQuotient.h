#pragma once
// Rounding of a decimal typed as text, divided by a decimal coefficient, done
// on the decimal digits themselves: a half is a half of the number written,
// not of the binary number nearest to it (1.015 lies a little below the half
// as a double, 0.545 a little above).
#include <cstdint>
#include <optional>
#include <string_view>

// Dividend / divisor brought to Digits places after the point, halves to the
// even neighbour, both given as decimal texts ("." separator, an exponent
// allowed, blanks around them). The result is the double nearest to that
// decimal. Nothing when a text is no number, the divisor is 0, or the
// numbers are too long or too far apart for exact arithmetic; a caller then
// rounds the binary quotient instead.
std::optional<double> RoundedDecimalQuotient(std::string_view dividend, std::string_view divisor,
                                             uint16_t digits);
