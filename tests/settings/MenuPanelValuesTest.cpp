#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/MenuPanelValues.h"

namespace {

TEST(RoundValue, HalvesGoToTheEvenNeighbour) {
  struct Case {
    uint16_t digits;
    double x;
    const char* text;
  } cases[] = {
      {0, 2.5, "2"},       {0, 3.5, "4"},       {0, -2.5, "-2"},     {0, 0.4, "0"},
      {2, 3.14159, "3.14"}, {2, 10, "10"},      {2, 0.125, "0.12"},  {2, 0.375, "0.38"},
      {3, 1.5, "1.5"},     {1, -0.04, "0"},     {0, 123456789, "123456789"},
      {2, 0.1 + 0.2, "0.3"}, {40, 1.25, "1.25"},  // too many digits to round: shown as is
  };
  for (const Case& c : cases) EXPECT_EQ(RoundValue(c.digits, c.x), c.text) << c.digits << " " << c.x;
}

TEST(GeneralNumberText, ShortestFormWithFifteenDigits) {
  EXPECT_EQ(GeneralNumberText(0.01), "0.01");
  EXPECT_EQ(GeneralNumberText(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(GeneralNumberText(1e20), "1E20");
  EXPECT_EQ(GeneralNumberText(-0.0), "0");
  EXPECT_EQ(ParseDecimal(GeneralNumberText(2.5e-7)).value(), 2.5e-7);
}

TEST(ParseDecimal, OnlyPointSeparatedNumbers) {
  EXPECT_EQ(ParseDecimal("12.5").value(), 12.5);
  EXPECT_EQ(ParseDecimal("  -3 ").value(), -3);
  EXPECT_EQ(ParseDecimal("+.5").value(), 0.5);
  EXPECT_EQ(ParseDecimal("1E3").value(), 1000);
  for (const char* bad : {"", " ", "1,5", "abc", "1.5x", "inf", "nan", "-", "+-1", "1e999", "0x10"})
    EXPECT_FALSE(ParseDecimal(bad).has_value()) << bad;
}

TEST(ScaledValueText, EveryPlaceOfTheProduct) {
  struct Case {
    double value;
    float coef;
    const char* text;
  } cases[] = {
      {1.51, 5.0f, "7.55"},      {0.71, 100.0f, "71"},     {2, 1.0f, "2"},
      {1.51, 57.7f, "87.127"},   // not 87.1270011520386 of the single-precision 57.7
      {1.2345, 0.1f, "0.12345"}, {-1.5, 0.4f, "-0.6"},     {0.7, 3.0f, "2.1"},
      {1.5e-7, 1.0f, "1.5E-7"},  {1.0 / 3.0, 1.0f, "0.333333333333333"},  // fifteen digits at most
  };
  for (const Case& c : cases) EXPECT_EQ(ScaledValueText(c.value, c.coef), c.text) << c.value << " x " << c.coef;
}

TEST(HeldLimits, LimitsWithMorePlacesAreBroughtInwards) {
  struct Case {
    uint16_t digits;
    double minValue, maxValue;
    double low, high;
  } cases[] = {
      {2, 0.05, 40, 0.05, 40},
      {1, 0.05, 2.25, 0.1, 2.2},
      {0, 0.05, 2, 1, 2},
      {1, -0.05, 0, 0, 0},
      {1, 0.05, 0.07, 0.05, 0.07},  // nothing at one place lies between: given back
      {2, 0, 0, 0, 0},              // no limits
  };
  for (const Case& c : cases) {
    const HeldRange held = HeldLimits(c.digits, c.minValue, c.maxValue);
    EXPECT_EQ(held.low, c.low) << c.digits << " " << c.minValue;
    EXPECT_EQ(held.high, c.high) << c.digits << " " << c.maxValue;
  }
}

TEST(HasMorePlaces, OnlyRealDecimalsCount) {
  EXPECT_TRUE(HasMorePlaces(2, 1.506));
  EXPECT_TRUE(HasMorePlaces(0, 2.5));
  EXPECT_FALSE(HasMorePlaces(2, 1.51));
  EXPECT_FALSE(HasMorePlaces(2, 0.1 + 0.2));  // binary noise of 0.3
  EXPECT_FALSE(HasMorePlaces(1, -12.5));
}

TEST(RangeText, TheLimitsTheDeviceCanHoldScaled) {
  EXPECT_EQ(RangeText(2, 0, 10, 1.0f), "(0 .. 10)");
  // One place: 0.05 and 2.25 cannot be held, 0.1 and 2.2 are the nearest inside.
  EXPECT_EQ(RangeText(1, 0.05, 2.25, 2.0f), "(0.2 .. 4.4)");
  EXPECT_EQ(RangeText(2, 0.05, 40, 57.7f), "(2.885 .. 2308)");
}

struct EntryCase {
  const char* text;
  bool typed;
  double oldValue;
  double value;
  const char* shown;
};

TEST(ValidateFloatEntry, LimitsRoundingAndBadText) {
  const EntryCase cases[] = {
      {"12.345", true, 5, 10, "10"},
      {"3.14159", true, 5, 3.14, "3.14"},  // kept as the user sees it
      {"-1", true, 5, 0, "0"},
      {"abc", true, 5, 5, "5"},            // not a number: the old value stays
      {"", true, 5, 5, "5"},
      {"7.255", false, 7.255, 7.255, "7.255"},  // shown by code: exact value kept and shown
      {"1.5", false, 7.255, 1.5, "1.5"},       // a new value put there by code
  };
  for (const EntryCase& c : cases) {
    const FloatEntry entry = ValidateFloatEntry(c.text, c.typed, "", c.oldValue, 0, 10, 1.0f, 2);
    EXPECT_EQ(entry.value, c.value) << c.text;
    EXPECT_EQ(entry.shown, c.shown) << c.text;
  }
}

TEST(ValidateFloatEntry, UntouchedValueDoesNotDriftWithASinglePrecisionCoefficient) {
  const float coef = 0.1f;
  double value = 1.2345;
  // The row shows the scaled value, then every save validates the text again.
  std::string text = GeneralNumberText(value * coef);
  std::string lastShown;
  for (int save = 0; save < 20; ++save) {
    const FloatEntry entry = ValidateFloatEntry(text, false, lastShown, value, 0, 100, coef, 2);
    value = entry.value;
    text = lastShown = entry.shown;
  }
  EXPECT_EQ(value, 1.2345);
  EXPECT_EQ(text, "0.12345");
}

// A number typed into a row of coefficient `coef` and `digits` places: the
// value the device keeps and the text the row then shows.
struct TypedCase {
  float coef;
  uint16_t digits;
  const char* text;
  double value;
  const char* shown;
};

// Each case typed over `oldValue` in a row that holds `low` to `high`.
void ExpectTyped(const std::vector<TypedCase>& cases, double oldValue, double low, double high) {
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " x" + std::to_string(c.coef) + ", " + std::to_string(c.digits) + " places");
    const FloatEntry entry = ValidateFloatEntry(c.text, true, "", oldValue, low, high, c.coef, c.digits);
    EXPECT_EQ(entry.value, c.value);
    EXPECT_EQ(entry.shown, c.shown);
  }
}

// A typed number is a value in the row's scale: the device keeps it divided
// by the coefficient, at the row's places, within the limits it can hold.
TEST(ValidateFloatEntry, TypedNumberIsUnscaledThenRoundedThenHeld) {
  const std::vector<TypedCase> cases = {
      {5.0f, 2, "7.53", 1.51, "7.55"},
      {5.0f, 1, "7.25", 1.4, "7"},       // 1.45: halves to even
      {5.0f, 0, "7.53", 2, "10"},
      {100.0f, 2, "71.37", 0.71, "71"},
      {57.7f, 2, "87.13", 1.51, "87.127"},  // shown exactly, not at two places
      {5.0f, 2, "0.1", 0.05, "0.25"},     // below the lower limit
      {1.0f, 1, "0", 0.1, "0.1"},         // 0.05 cannot be held at one place
      {100.0f, 2, "250", 2, "200"},       // above the upper limit
  };
  ExpectTyped(cases, 1, 0.05, 2);
}

// A half is judged on the decimal the user typed, divided by the coefficient
// exactly, never on the binary number nearest to it: 1.015 is held by no
// double, whose nearest one lies below the half.
TEST(ValidateFloatEntry, TypedDecimalHalvesGoToTheEvenNeighbour) {
  const std::vector<TypedCase> cases = {
      {1.0f, 2, "1.015", 1.02, "1.02"},   // the nearest double is below: 1.01
      {1.0f, 2, "0.545", 0.54, "0.54"},   // the nearest double is above: 0.55
      {1.0f, 2, "1.225", 1.22, "1.22"},   // above: 1.23
      {1.0f, 2, "1.035", 1.04, "1.04"},   // odd neighbour below
      {1.0f, 2, "-1.015", -1.02, "-1.02"},
      {1.0f, 2, "1.0150000000000000001", 1.02, "1.02"},  // past the half
      {1.0f, 2, "1.0149999999999999999", 1.01, "1.01"},  // short of it
      {1.0f, 2, "1015e-3", 1.02, "1.02"},
      {1.0f, 0, "2.5", 2, "2"},
      {1.0f, 0, "3.5", 4, "4"},
      {5.0f, 2, "5.075", 1.02, "5.1"},    // 1.015 exactly
      {5.0f, 2, "2.725", 0.54, "2.7"},    // 0.545 exactly
      {5.0f, 2, "7.525", 1.5, "7.5"},     // 1.505 exactly
      {100.0f, 2, "101.5", 1.02, "102"},  // 1.015 exactly
      {100.0f, 2, "122.5", 1.22, "122"},  // 1.225 exactly
      {0.1f, 2, "0.1015", 1.02, "0.102"}, // the coefficient as the decimal 0.1
      {57.7f, 2, "58.5655", 1.02, "58.854"},  // 1.015 exactly
  };
  ExpectTyped(cases, 0, -100, 100);
}

// A number of more significant digits than exact arithmetic holds here (38)
// is rounded as the nearest double instead, never as what is left of its
// digits.
TEST(ValidateFloatEntry, TypedNumbersTooLongForExactArithmeticStillReadRight) {
  const std::string zeros(40, '0'), nines(40, '9');
  const std::vector<std::string> texts = {"1." + zeros, "0." + nines, "1" + zeros + "e-40", "-1." + zeros,
                                          "5." + zeros};
  const std::vector<TypedCase> cases = {
      {1.0f, 2, texts[0].c_str(), 1, "1"},  {1.0f, 2, texts[1].c_str(), 1, "1"},
      {1.0f, 2, texts[2].c_str(), 1, "1"},  {1.0f, 2, texts[3].c_str(), -1, "-1"},
      {5.0f, 2, texts[4].c_str(), 1, "5"},  // through the coefficient
  };
  ExpectTyped(cases, 0, -100, 100);
}

TEST(ValidateFloatEntry, TypedValueIsStableAfterwards) {
  const float coef = 0.3f;
  FloatEntry entry = ValidateFloatEntry("1.5", true, "", 0, 0, 100, coef, 2);
  const double typed = entry.value;
  EXPECT_EQ(entry.shown, "1.5");
  for (int save = 0; save < 5; ++save)
    entry = ValidateFloatEntry(entry.shown, false, entry.shown, entry.value, 0, 100, coef, 2);
  EXPECT_EQ(entry.value, typed);
}

TEST(ValidateFloatEntry, ZeroCoefficientKeepsTheValue) {
  const FloatEntry entry = ValidateFloatEntry("3", true, "", 4, 0, 10, 0.0f, 1);
  EXPECT_EQ(entry.value, 4);
}

TEST(BitPosition, BothOrders) {
  EXPECT_EQ(BitPosition(1, 4, true), 1);
  EXPECT_EQ(BitPosition(4, 4, true), 4);
  EXPECT_EQ(BitPosition(1, 4, false), 4);
  EXPECT_EQ(BitPosition(4, 4, false), 1);
}

TEST(PhasesRowHeight, GrowsWithPhases) {
  EXPECT_EQ(PhasesRowHeight(0), 38);
  EXPECT_EQ(PhasesRowHeight(1), 38);
  EXPECT_EQ(PhasesRowHeight(2), 68);
  EXPECT_EQ(PhasesRowHeight(3), 98);
  EXPECT_EQ(PhasesRowHeight(60000), 98);
}

}  // namespace
