/*
 * Tests pin down how doubles become text and back. FloatToXmlText takes 1 to 9 significant digits
 * and an exponent switch; its cases come from the FloatCase table and are named by FloatCaseName.
 * The XmlTextToFloat readers come in three forms: one returns a flag and fills an out value, the
 * Def form returns a default, and the Strict form throws EXmlError. FloatToPlainText is checked on
 * its own fixed general form.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "xml/XmlConvert.h"
#include "xml/XmlError.h"

namespace {

// One row of the table: the input value, the significant digits, whether an exponent may be
// written, and the exact text expected.
struct FloatCase {
  double value;
  int digits;
  bool exponent;
  const char* text;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

// "v1p5_d6_exp": the value ('.' as p, '-' as m), the digits and whether an
// exponent is allowed, so ctest lists each case by what it checks.
std::string FloatCaseName(const ::testing::TestParamInfo<FloatCase>& info) {
  char buf[32];
  // std::to_chars without a format gives the shortest text that reads back to the same double, for
  // example "1e+10" for 1e10. It writes no terminator, so the loop below stops at the returned end
  // pointer.
  const auto end = std::to_chars(buf, buf + sizeof buf, info.param.value).ptr;
  std::string name = "v";
  // gtest accepts only letters, digits and '_' in parameter names, so '.' and '-' are mapped and
  // an exponent's '+' is dropped. For example, -2.25 becomes "vm2p25" and 1e10 becomes "v1e10".
  for (const char* p = buf; p != end; ++p) {
    if (*p == '.') name += 'p';
    else if (*p == '-') name += 'm';
    else if (*p != '+') name += *p;
  }
  // Digits and the exponent flag keep names unique where the value repeats: 12345678 gives both
  // "..._d6_exp" and "..._d9_exp", and 1e10 gives both "_exp" and "_plain".
  return name + "_d" + std::to_string(info.param.digits) + (info.param.exponent ? "_exp" : "_plain");
}

TEST_P(FloatText, WritesTheExpectedText) {
  const FloatCase& c = GetParam();
  // The streamed value names the input when the text differs.
  EXPECT_EQ(FloatToXmlText(c.value, c.digits, c.exponent), c.text) << c.value;
}

// The expected texts drop the leading zero (.5). They switch to an exponent below .01 only when
// allowed (1E-3). They keep trailing zeros in exponent form (1.00000E10). 12345678 rounds to
// 12345700 without an exponent, while 123456789 needs 1.23457E8.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatText,
    ::testing::Values(FloatCase{1.5, 6, true, "1.5"}, FloatCase{100, 6, true, "100"},
                      FloatCase{123.4567, 6, true, "123.457"}, FloatCase{0.5, 6, true, ".5"},
                      FloatCase{0.01, 6, true, ".01"}, FloatCase{0.001, 6, true, "1E-3"},
                      FloatCase{1e10, 6, true, "1.00000E10"}, FloatCase{0, 6, true, "0"},
                      FloatCase{-2.25, 6, true, "-2.25"}, FloatCase{-0.001, 6, true, "-1E-3"},
                      // Rounding up to the next power of ten moves the exponent.
                      FloatCase{999999.7, 6, true, "1000000"}, FloatCase{9.9999999, 6, true, "10"},
                      // Without exponent the digits are padded with zeros instead.
                      FloatCase{1e10, 6, false, "10000000000"}, FloatCase{0.001, 6, false, ".001"},
                      FloatCase{12345678, 6, true, "12345700"},
                      FloatCase{123456789, 6, true, "1.23457E8"}, FloatCase{12345678, 9, true, "12345678"},
                      FloatCase{2.5, 1, true, "3"}, FloatCase{50, 1, true, "50"}),
    FloatCaseName);

// Each out-of-range count must throw before FAIL is reached, and each must carry the same message.
TEST(FloatText, DigitsOutsideOneToNineRaise) {
  for (int digits : {0, 10, -1}) {
    try {
      FloatToXmlText(1.0, digits, true);
      FAIL() << digits;
    } catch (const EXmlError& e) {
      EXPECT_STREQ(e.what(), "significant digits out of range");
    }
  }
}

// Non-finite values use the spellings INF, -INF and NaN, and the Strict reader takes those same
// spellings back.
TEST(FloatText, NonFiniteValuesEndAndReadBack) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FloatToXmlText(inf, 6, true), "INF");
  EXPECT_EQ(FloatToXmlText(-inf, 6, true), "-INF");
  EXPECT_EQ(FloatToXmlText(std::nan(""), 6, true), "NaN");
  EXPECT_EQ(XmlTextToFloatStrict("INF"), inf);
  EXPECT_EQ(XmlTextToFloatStrict("-INF"), -inf);
  EXPECT_TRUE(std::isnan(XmlTextToFloatStrict("NaN")));
}

// Even at the ends of the double range, only the requested digits are written. denorm_min needs a
// three-digit exponent.
TEST(FloatText, ExtremeMagnitudesStayWithinDigits) {
  EXPECT_EQ(FloatToXmlText(std::numeric_limits<double>::max(), 6, true), "1.79769E308");
  EXPECT_EQ(FloatToXmlText(std::numeric_limits<double>::denorm_min(), 3, true), "4.94E-324");
}

// Nine significant digits leave a relative error of at most half a unit in the ninth digit, about
// 5e-9. That is within the 1e-8 tolerance used here.
TEST(FloatText, WrittenTextReadsBackWithinItsPrecision) {
  for (double v : {1.5, 123.4567, 0.001, 1e10, -7.25e-7, 3.14159265, 65535.0}) {
    double back = XmlTextToFloatStrict(FloatToXmlText(v, 9, true));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-8) << v;
  }
}

// Both a comma and a point are accepted as the decimal mark, surrounding blanks are trimmed and a
// single leading '+' is allowed. A second sign, trailing letters or a second point make the whole
// text fail.
TEST(FloatReading, AcceptsPointCommaAndRejectsJunk) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},     {"1,5", true, 1.5},      {" -2.5 ", true, -2.5},  {".5", true, 0.5},
      {"1E-3", true, 0.001},  {"+4", true, 4},         {"1.00000E10", true, 1e10},
      {"", false, 0},         {"abc", false, 0},       {"1.5x", false, 0},      {"--1", false, 0},
      {"+-1", false, 0},      {"1.2.3", false, 0},
  };
  for (const auto& c : cases) {
    // The -99 preset is checked only for texts that parse, so a reader that leaves v untouched on
    // success shows up.
    double v = -99;
    EXPECT_EQ(XmlTextToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    EXPECT_DOUBLE_EQ(XmlTextToFloatDef(c.text, 7.0), c.ok ? c.value : 7.0) << c.text;
  }
  EXPECT_THROW(XmlTextToFloatStrict("x"), EXmlError);
}

// FloatToPlainText keeps the leading zero (0.1, not .1) and writes up to 15 significant digits, as
// 1/3 shows. It switches to an exponent at 1E-6 and below and at 1E15 and above, so 1e14 is
// written in full.
TEST(FloatPlainText, GeneralFormatWithFifteenDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"},           {100, "100"},         {0.1, "0.1"},   {0.00001, "0.00001"},
      {0.000001, "1E-6"},     {1e15, "1E15"},       {1e14, "100000000000000"},
      {-3.25, "-3.25"},       {1.0 / 3, "0.333333333333333"},   {2.5e20, "2.5E20"},
      {0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToPlainText(c.value), c.text) << c.value;
}

}  // namespace
