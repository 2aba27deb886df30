/*
 * Tests cover the other value conversions: booleans, 32- and 64-bit integers, date-times, Base64,
 * hex text and seven-bit cardinal numbers on streams. Date-times are TDateTime day counts, checked
 * both through the XML text forms and through DecodeXmlDateTime. Readers again come as a
 * flag-returning form, a Def form with a default and a Strict form throwing EXmlError.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "xml/XmlConvert.h"
#include "xml/XmlError.h"
#include "xml/XmlStreams.h"

namespace {

// Reading ignores case, and any integer is accepted, with 0 as false and other values (even -1) as
// true. Words such as "yes" and an empty text fail.
TEST(BoolText, WritesAndReads) {
  EXPECT_EQ(BoolToXmlText(true), "true");
  EXPECT_EQ(BoolToXmlText(false), "false");
  struct Case {
    const char* text;
    bool ok;
    bool value;
  } cases[] = {{"true", true, true}, {"TRUE", true, true}, {"False", true, false}, {"0", true, false},
               {"1", true, true},    {"-1", true, true},   {"yes", false, false},  {"", false, false}};
  for (const auto& c : cases) {
    // v starts at the opposite of the expected value, so a successful read that never writes v
    // fails the check.
    bool v = !c.value;
    EXPECT_EQ(XmlTextToBool(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_TRUE(XmlTextToBoolDef("maybe", true));
  EXPECT_THROW(XmlTextToBoolStrict("maybe"), EXmlError);
}

// The 32-bit reader rejects 2147483648 and returns the default, while the 64-bit reader takes it.
// Surrounding blanks and a '+' are accepted, but hex prefixes, fractions, double signs and a lone
// sign are not.
TEST(IntegerText, DecimalBothWaysWithRangeChecks) {
  EXPECT_EQ(IntToXmlText(-42), "-42");
  EXPECT_EQ(IntToXmlText(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(XmlTextToIntDef("2147483647", 0), 2147483647);
  EXPECT_EQ(XmlTextToIntDef("2147483648", -1), -1);  // out of 32-bit range
  EXPECT_EQ(XmlTextToInt64Def("2147483648", -1), 2147483648LL);
  EXPECT_EQ(XmlTextToIntDef(" +17 ", 0), 17);
  for (const char* bad : {"", "12a", "0x10", "1.5", "+-3", "-"}) {
    EXPECT_EQ(XmlTextToIntDef(bad, 5), 5) << bad;
  }
  try {
    XmlTextToIntStrict("abc");
    FAIL();
  } catch (const EXmlError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

// Fractional seconds are cut, not rounded: 678 ms written with two digits gives ".67". Day 0 is
// 1899-12-30, so 1900-01-01 is day 2.
TEST(DateTimeText, WritesTheFixedForm) {
  TDateTime v = EncodeXmlDate(2024, 3, 7) + EncodeXmlTime(9, 5, 4, 678);
  EXPECT_EQ(DateTimeToXmlText(v, true, true, 0, false), "2024-03-07T09:05:04Z");
  EXPECT_EQ(DateTimeToXmlText(v, true, true, 3, false), "2024-03-07T09:05:04.678Z");
  EXPECT_EQ(DateTimeToXmlText(v, true, true, 2, false), "2024-03-07T09:05:04.67Z");
  EXPECT_EQ(DateToXmlText(v), "2024-03-07");
  EXPECT_EQ(TimeToXmlText(v), "09:05:04Z");
  EXPECT_EQ(DateTimeToXmlText(EncodeXmlDate(1899, 12, 30), true, false), "1899-12-30");
  EXPECT_DOUBLE_EQ(EncodeXmlDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeXmlDate(1900, 1, 1), 2.0);
}

// Reading back the cut digits of 125 ms gives 0, 100, 120 and 125 ms for 0 to 3 digits.
TEST(DateTimeText, ReadsBackWhatItWrites) {
  TDateTime v = EncodeXmlDate(2023, 12, 31) + EncodeXmlTime(23, 59, 58, 125);
  for (int digits : {0, 1, 2, 3}) {
    TDateTime back = XmlTextToDateTimeStrict(DateTimeToXmlText(v, true, true, digits, false));
    TXmlDateTimeParts p = DecodeXmlDateTime(back);
    EXPECT_EQ(p.Year, 2023);
    EXPECT_EQ(p.Second, 58);
    int expectedMs[] = {0, 100, 120, 125};
    EXPECT_EQ(p.Millisecond, expectedMs[digits]) << digits;
  }
  TDateTime date = XmlTextToDateTimeStrict("2020-02-29");
  EXPECT_DOUBLE_EQ(date, EncodeXmlDate(2020, 2, 29));
}

TEST(DateTimeText, ZoneIsHonouredOnlyWithLocalBias) {
  // TZ is saved here because tzset makes the process-wide local zone follow it; it is restored at
  // the end of the test.
  const char* oldZone = std::getenv("TZ");
  std::string savedZone = oldZone ? oldZone : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  TDateTime base = EncodeXmlDate(2024, 1, 2) + EncodeXmlTime(3, 4, 5, 678);
  // With the bias the zone is taken off: 03:04 at +03:00 is 00:04 UTC.
  TDateTime v = XmlTextToDateTimeStrict("2024-01-02T03:04:05.678+03:00", true);
  // With the bias on, a +03:00 zone is taken off: 3/24 = 0.125 day earlier. The -01:30 text below
  // has no fraction, so its 0.678 s are subtracted and 1.5/24 day is added.
  EXPECT_NEAR(v, base - 3.0 / 24, 1e-9);
  v = XmlTextToDateTimeStrict("2024-01-02T03:04:05-01:30", true);
  EXPECT_NEAR(v, base - 0.678 / 86400 + 1.5 / 24, 1e-9);
  // With the bias off, the zone suffix is read but ignored.
  EXPECT_NEAR(XmlTextToDateTimeStrict("2024-01-02T03:04:05.678+03:00", false), base, 1e-9);
  // Asking for the zone under a UTC local zone writes "+00:00", not "Z".
  EXPECT_EQ(DateTimeToXmlText(base, true, true, 0, true), "2024-01-02T03:04:05+00:00");
  ::setenv("TZ", "MSK-3", 1);
  ::tzset();
  // Local bias -180: the text carries +03:00 and reads back to the same local time.
  EXPECT_EQ(DateTimeToXmlText(base, true, true, 3, true), "2024-01-02T03:04:05.678+03:00");
  // In MSK-3 (three hours east), a +03:00 text equals local time, and 00:04Z becomes 03:04 local.
  EXPECT_NEAR(XmlTextToDateTimeStrict("2024-01-02T03:04:05.678+03:00", true), base, 1e-9);
  EXPECT_NEAR(XmlTextToDateTimeStrict("2024-01-02T00:04:05.678Z", true), base, 1e-9);
  if (oldZone) {
    ::setenv("TZ", savedZone.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// Each of these texts fails: a month of 13, 30 February in a leap year, hour 25 or letters in the
// date or hour. Only the seconds are lenient, as the last check shows.
TEST(DateTimeText, BadTextsFailOrGiveTheDefault) {
  for (const char* bad : {"", "2024", "2024-13-01", "2024-02-30", "abcd-01-01", "2024-01-01T25:00:00",
                          "2024-01-01Txx:00:00"}) {
    TDateTime v = 0;
    EXPECT_FALSE(XmlTextToDateTime(bad, false, v)) << bad;
    EXPECT_DOUBLE_EQ(XmlTextToDateTimeDef(bad, 12.5), 12.5) << bad;
  }
  EXPECT_THROW(XmlTextToDateTimeStrict("junk"), EXmlError);
  // Seconds that are not a number count as zero.
  TDateTime v = XmlTextToDateTimeStrict("2024-01-01T10:20:xx");
  EXPECT_EQ(DecodeXmlDateTime(v).Minute, 20);
  EXPECT_EQ(DecodeXmlDateTime(v).Second, 0);
}

// The size comes from the text alone: length / 4 * 3 minus the '=' count, for example "TQ==" gives
// 3 - 2 = 1 byte.
TEST(Base64, PaddingAndSizes) {
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {{"", ""},       {"M", "TQ=="},         {"Ma", "TWE="},
               {"Man", "TWFu"}, {"Many", "TWFueQ=="}, {std::string("\0\xFF\x10", 3), "AP8Q"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(DecodedBase64Size(c.text), c.bytes.size()) << c.text;
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
  }
}

// CR, LF, tab and space are skipped, and an unknown character decodes like 'A' (value zero).
// "====" gives 3 - 2 = 1 byte, since at most two '=' are subtracted.
TEST(Base64, BlanksAreIgnoredAndBadCharactersReadAsZero) {
  EXPECT_EQ(DecodeBase64("TW\r\nFu\t eQ==\n"), "Many");
  EXPECT_EQ(DecodeBase64("T*Fu"), DecodeBase64("TAFu"));
  // No more than two "=" count: a text of padding only decodes to one zero byte,
  // never to a negative size.
  EXPECT_EQ(DecodedBase64Size("===="), 1u);
  EXPECT_EQ(DecodeBase64("===="), std::string(1, '\0'));
}

TEST(Base64, LengthNotMultipleOfFourAndShortDataRaise) {
  // Lengths 1, 3 and 7 are not multiples of four, so the size calculation itself throws.
  for (const char* bad : {"A", "TWF", "TWFueQ="}) {
    try {
      DecodeBase64(bad);
      FAIL() << bad;
    } catch (const EXmlError& e) {
      EXPECT_STREQ(e.what(), "error while calculating streamlength");
    }
  }
  char buffer[8];
  DecodeBase64Into("TWFu", buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "Man");
  // "TWE=" holds only two bytes, so filling a three-byte buffer must throw instead of leaving the
  // last byte unset.
  try {
    DecodeBase64Into("TWE=", buffer, 3);
    FAIL();
  } catch (const EXmlError& e) {
    EXPECT_STREQ(e.what(), "missing data in binary stream");
  }
}

// Hex output is upper case, and input may be either case. Odd lengths and non-hex characters fail.
// HexValueText adds '$' and pads to at least the given width but never cuts wider values.
TEST(HexText, BytesAndValues) {
  EXPECT_EQ(BytesToHex(std::string("\x00\xAB\x7f", 3)), "00AB7F");
  std::string bytes;
  ASSERT_TRUE(HexToBytes("00ab7F", bytes));
  EXPECT_EQ(bytes, std::string("\x00\xAB\x7f", 3));
  EXPECT_FALSE(HexToBytes("ABC", bytes));
  EXPECT_FALSE(HexToBytes("zz", bytes));
  EXPECT_EQ(HexValueText(0xFF0000, 8), "$00FF0000");
  EXPECT_EQ(HexValueText(0x1234, 2), "$1234");
}

// Seven bits go in each byte, lowest group first, with the high bit meaning "more follows": 128 is
// 0x80 0x01, so the first five bytes are 00 01 7F 80 01.
TEST(CardinalNumbers, SevenBitGroupsRoundTripAndLimits) {
  TXmlFastMemStream stream;
  const std::uint32_t values[] = {0, 1, 127, 128, 300, 16383, 16384, 0xFFFFFFFFu};
  for (std::uint32_t v : values) WriteCardinal(stream, v);
  EXPECT_EQ(stream.View().substr(0, 5), std::string("\x00\x01\x7F\x80\x01", 5));
  // The same memory stream is rewound so the reads see exactly what was written.
  stream.SetPosition(0);
  for (std::uint32_t v : values) EXPECT_EQ(ReadCardinal(stream), v);

  TXmlStringStream sixBytes(std::string("\x80\x80\x80\x80\x80\x01", 6));
  EXPECT_THROW(ReadCardinal(sixBytes), EXmlError);
  TXmlStringStream truncated(std::string("\x80\x80", 2));
  EXPECT_THROW(ReadCardinal(truncated), EXmlError);
  // Five bytes hold 35 bits; above 32 is no number written here, never read cut short.
  TXmlStringStream above32(std::string("\xFF\xFF\xFF\xFF\x10", 5));
  // The fifth byte's group starts at bit 28, and 0x10 << 28 sets bit 32, which does not fit a
  // uint32_t, so the read throws.
  EXPECT_THROW(ReadCardinal(above32), EXmlError);
}

}  // namespace
