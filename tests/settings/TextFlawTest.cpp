// Where the text of an XML file stops being text of its encoding.
#include <gtest/gtest.h>

#include <string>

#include "settings/TextFlaw.h"

namespace {

// Every case goes through FirstTextFlaw, which must find a flaw or not and, when it finds one,
// give its kind and place.
TEST(TextFlawTest, FirstPlaceThatIsNotTextOfTheEncoding) {
  using K = TTextFlawKind;
  // Kind, line and column count only for cases that expect a flaw; the other cases leave them at
  // their defaults, and those are never checked.
  const struct {
    const char* what;
    // The UTF-16 cases build the string with an explicit length because they hold zero bytes,
    // where a C string literal would end.
    std::string bytes;
    int encoding;
    int codePage;
    bool flawed;
    K kind = K::NotInEncoding;
    // Places count from 1 in characters, not bytes: in the case counted in characters, two
    // two-byte sequences come first, so the flawed byte is column 3.
    std::size_t line = 1, column = 1;
  } cases[] = {
      {"UTF-8 of every length", "a\xD0\x96\xE2\x9C\x93\xF0\x9F\x98\x80z", 1, 65001, false},
      {"1251 bytes read as UTF-8", "<a>\n<b>\xCF\xD1</b>", 1, 65001, true, K::NotInEncoding, 2, 4},
      {"counted in characters", "\xD0\x96\xD0\x96\xFF", 1, 65001, true, K::NotInEncoding, 1, 3},
      {"overlong form", "ab\xC0\xAF", 1, 65001, true, K::NotInEncoding, 1, 3},
      {"surrogate in UTF-8", "\xED\xA0\x80", 1, 65001, true, K::NotInEncoding, 1, 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 1, 65001, true, K::NotInEncoding, 1, 1},
      {"sequence cut at the end", "ab\xE2\x9C", 1, 65001, true, K::NotInEncoding, 1, 3},
      {"CR LF, lone CR and LF end one line each", "a\r\nb\rc\nd\x01", 1, 65001, true, K::ControlChar, 4, 2},
      {"TAB is text", "\ta\tb", 1, 0, false},
      {"no declaration: UTF-8", "x\x98", 1, 0, true, K::NotInEncoding, 1, 2},
      {"1251 without 0x98", "\xCF\xD1 \x80\x97\x99\xFF", 0, 1251, false},
      {"0x98 is no 1251 character", "\xCF\xD1\n\xCF\x98", 0, 1251, true, K::NotInEncoding, 2, 2},
      {"control in 1251", "\xCF\x1F", 0, 1251, true, K::ControlChar, 1, 2},
      {"a page read as bytes", "abc\n\x82\xA0", 1, 932, true, K::EncodingNotRead, 2, 1},
      {"a page read as bytes, ASCII only", "abc", 1, 932, false},
      {"UTF-16LE pair", std::string("a\0\x3D\xD8\x00\xDE", 6), 3, 1200, false},
      {"UTF-16LE lone low half", std::string("a\0\x00\xDE", 4), 3, 1200, true, K::NotInEncoding, 1, 2},
      {"UTF-16BE high half without low", std::string("\0a\xD8\x3D\0b", 6), 2, 1201, true, K::NotInEncoding, 1, 2},
      {"UTF-16 odd length", std::string("a\0b", 3), 3, 1200, true, K::NotInEncoding, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto flaw = FirstTextFlaw(c.bytes, c.encoding, c.codePage);
    // ASSERT ends the whole test at the first case whose presence of a flaw is wrong, since the
    // checks below need a flaw.
    ASSERT_EQ(flaw.has_value(), c.flawed);
    if (!flaw) continue;
    EXPECT_EQ(flaw->Kind, c.kind);
    EXPECT_EQ(flaw->Place.Line, c.line);
    EXPECT_EQ(flaw->Place.Column, c.column);
  }
}

}  // namespace
