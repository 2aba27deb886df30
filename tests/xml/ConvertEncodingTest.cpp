/*
 * Tests the conversion and text helpers of xml/XmlConvert.h by example: UTF-16 to UTF-8 and back,
 * single-byte code pages and UTF-16 byte streams to UTF-8, XML escaping with entities, and
 * trimming and line-break helpers. The Append forms take a lastWasCr flag that the caller keeps
 * between pieces. The UTF-16 byte form also takes a pending string. Together these let a CR that
 * ends one piece and an LF that starts the next still make a single line end. Reading into UTF-8
 * turns CRLF and lone CR into LF, which is why the round-trip tests leave CR out.
 */
#include <gtest/gtest.h>

#include <string>

#include "xml/XmlConvert.h"

namespace {

// Builds a byte string from int values, so that bytes above 0x7F need no escapes.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Units below 0x80 take one byte, units below 0x800 take two, and the rest take three; only a
// valid surrogate pair gives four.
TEST(WideToUtf8, UnitsBecomeOneTwoOrThreeBytes) {
  EXPECT_EQ(WideToUtf8(u"A"), "A");
  EXPECT_EQ(WideToUtf8(u"\u00E9"), Bytes({0xC3, 0xA9}));
  EXPECT_EQ(WideToUtf8(u"\u0414"), Bytes({0xD0, 0x94}));  // Д
  EXPECT_EQ(WideToUtf8(u"\u20AC"), Bytes({0xE2, 0x82, 0xAC}));
  // A surrogate pair is one character: one four-byte sequence.
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), Bytes({0xF0, 0x9F, 0x98, 0x80}));
  // Line ends are converted inside mixed text too: the CRLF after the pair becomes one LF.
  EXPECT_EQ(WideToUtf8(u"a\U0001F600\r\nb"), Bytes({'a', 0xF0, 0x9F, 0x98, 0x80, '\n', 'b'}));
  // A lone half has no character to stand for: it stays a unit of its own.
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD83D)) + u"x"), Bytes({0xED, 0xA0, 0xBD, 'x'}));
}

// Each CR becomes LF, and an LF right after a CR is swallowed. So CR CR LF gives two LFs, and so
// does LF CR.
TEST(WideToUtf8, LineEndsBecomeLf) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {{u"a\r\nb", "a\nb"},   {u"a\rb", "a\nb"},       {u"a\r\r\nb", "a\n\nb"},
               {u"a\n\rb", "a\n\nb"}, {u"\r\n\r\n", "\n\n"},   {u"a\nb", "a\nb"}};
  for (const auto& c : cases) EXPECT_EQ(WideToUtf8(c.in), c.out);
}

// The CR that ends the first piece sets lastWasCr, so the LF that opens the second piece is
// dropped rather than doubled.
TEST(WideToUtf8, CrStateCarriesAcrossPieces) {
  std::string out;
  bool lastWasCr = false;
  AppendWideToUtf8(u"line\r", out, lastWasCr);
  AppendWideToUtf8(u"\nnext", out, lastWasCr);
  EXPECT_EQ(out, "line\nnext");
}

// When a sequence is cut short, the bytes read so far are dropped and decoding resumes at the byte
// that broke it. So 0xE2 0xD0 0x94 still gives Д, while 'x' 0xE2 0x82 'y' gives "xy".
TEST(Utf8ToWide, DecodesAndSkipsBrokenSequences) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"abc", u"abc"},
      {Bytes({0xD0, 0x94, 0xD0, 0xB0}), u"\u0414\u0430"},
      {Bytes({0xE2, 0x82, 0xAC}), u"\u20AC"},
      // Each surrogate half written as its own sequence comes back as that unit.
      {Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), u"\U0001F600"},
      // A complete four-byte sequence becomes its surrogate pair.
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
      // A broken lead is skipped; the character after it is kept.
      {Bytes({'x', 0xE2, 'y', 'z'}), u"xyz"},
      {Bytes({'x', 0xC3, 'y'}), u"xy"},
      {Bytes({'x', 0xE2, 0x82, 'y'}), u"xy"},
      {Bytes({0xE2, 0xD0, 0x94}), u"\u0414"},
      {Bytes({0xC3, 0xE2, 0x82, 0xAC}), u"\u20AC"},
      // A lead at the very end is dropped without reading past the text.
      {Bytes({'a', 0xC3}), u"a"},
      {Bytes({'a', 0xE2, 0x82}), u"a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out);
}

// Every unit from 1 to 0xFFFF, lone surrogates included, must survive the trip to UTF-8 and back.
// CR is left out because it would come back as LF.
TEST(Utf8ToWide, EveryBmpUnitRoundTrips) {
  std::u16string all;
  for (char32_t u = 1; u < 0x10000; ++u) {
    if (u != u'\r') all.push_back(static_cast<char16_t>(u));
  }
  EXPECT_EQ(Utf8ToWide(WideToUtf8(all)), all);
}

// The full length is reported only when the lead byte and all its follow bytes are present. A
// cut-short sequence, a stray continuation byte, the lead 0xFF and an empty text each count as 1.
TEST(Utf8SequenceLength, FromTheFirstByte) {
  struct Case {
    std::string text;
    int length;
  } cases[] = {{"a", 1},
               {Bytes({0x80}), 1},
               {Bytes({0xC3, 0xA9}), 2},
               {Bytes({0xC3, 'a'}), 1},
               {Bytes({0xE2, 0x82, 0xAC}), 3},
               {Bytes({0xE2, 0x82}), 1},
               {Bytes({0xF0, 0x9F, 0x98, 0x80}), 4},
               {Bytes({0xF0, 0x9F, 0x98}), 1},
               {Bytes({0xFF, 0x80, 0x80, 0x80}), 1},
               {"", 1}};
  for (const auto& c : cases) EXPECT_EQ(Utf8SequenceLength(c.text, 0), c.length);
}

// Every byte that code page 1251 defines comes back unchanged through UTF-8.
TEST(CodePage1251, EveryDefinedByteRoundTripsThroughUtf8) {
  std::string all;
  // Bytes 1 to 255 are used, without CR, which reading would turn into LF.
  for (int b = 1; b < 256; ++b) {
    if (b != '\r' && b != 0x98) all.push_back(static_cast<char>(b));  // 0x98 is undefined in 1251
  }
  std::string utf8 = AnsiToUtf8(all, 1251);
  bool defaultUsed = false;
  EXPECT_EQ(Utf8ToAnsi(utf8, 1251, &defaultUsed), all);
  EXPECT_FALSE(defaultUsed);
  EXPECT_EQ(AnsiToUtf8(Bytes({0xC4, 0xE0, 0xF2, 0xE0}), 1251), WideToUtf8(u"Дата"));
  EXPECT_EQ(AnsiToUtf8(Bytes({0xA8, 0xB8, 0xB9}), 0), WideToUtf8(u"Ёё№"));  // 0: the system page
}

// Writing puts '?' for any character the page lacks and sets the flag. A four-byte character and a
// broken UTF-8 sequence each give a single '?'. The flag is reset before each case so that each
// check sees only its own call.
TEST(CodePage1251, UnmappableCharactersBecomeQuestionMarkWithFlag) {
  bool defaultUsed = false;
  // € is in 1251 at 0x88, so no default is needed and the flag stays false.
  EXPECT_EQ(Utf8ToAnsi(WideToUtf8(u"Да€"), 1251, &defaultUsed), Bytes({0xC4, 0xE0, 0x88}));
  EXPECT_FALSE(defaultUsed);
  EXPECT_EQ(Utf8ToAnsi(WideToUtf8(u"a\u4E2Db"), 1251, &defaultUsed), "a?b");
  EXPECT_TRUE(defaultUsed);
  defaultUsed = false;
  EXPECT_EQ(Utf8ToAnsi(Bytes({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}), 1251, &defaultUsed), "a?b");
  EXPECT_TRUE(defaultUsed);
  defaultUsed = false;
  EXPECT_EQ(Utf8ToAnsi(Bytes({'a', 0xC3, 'b'}), 1251, &defaultUsed), "a?b");  // broken sequence
  EXPECT_TRUE(defaultUsed);
  // The undefined byte is shown as a replacement character, not silently dropped.
  EXPECT_EQ(AnsiToUtf8(Bytes({0x98}), 1251), WideToUtf8(u"\uFFFD"));
}

TEST(SingleByteToUtf8, LineEndsAndCrStateAcrossPieces) {
  // On single-byte pages, too, CRLF and lone CR both become LF.
  EXPECT_EQ(AnsiToUtf8("a\r\nb\rc", 1251), "a\nb\nc");
  std::string out;
  bool lastWasCr = false;
  AppendAnsiToUtf8("x\r", 1251, out, lastWasCr);
  AppendAnsiToUtf8("\ny", 1251, out, lastWasCr);
  EXPECT_EQ(out, "x\ny");
}

TEST(SingleByteToUtf8, OtherPages) {
  // The same letter sits at a different byte on each page: А is 0x80 on 866, 0xE1 on 20866 and
  // 0xB0 on 28595.
  EXPECT_EQ(AnsiToUtf8(Bytes({0x80, 0xA0}), 866), WideToUtf8(u"Аа"));
  EXPECT_EQ(AnsiToUtf8(Bytes({0xE1}), 20866), WideToUtf8(u"А"));   // KOI8-R
  EXPECT_EQ(AnsiToUtf8(Bytes({0xB0}), 28595), WideToUtf8(u"А"));   // ISO-8859-5
  EXPECT_EQ(Utf8ToAnsi(WideToUtf8(u"Привет"), 866), Bytes({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}));
}

TEST(SingleByteToUtf8, UnsupportedPageIsHandledWithoutCrash) {
  // 12345 is no code page at all: high bytes are kept, and writing reports
  // every non-ASCII character through the flag.
  EXPECT_EQ(AnsiToUtf8(Bytes({'a', 0xC0}), 12345), Bytes({'a', 0xC0}));
  bool defaultUsed = false;
  EXPECT_EQ(Utf8ToAnsi(WideToUtf8(u"aД"), 12345, &defaultUsed), "a?");
  EXPECT_TRUE(defaultUsed);
}

// True writes big-endian, high byte first; false writes little-endian.
TEST(Utf16Bytes, BothByteOrdersAndSplitInput) {
  EXPECT_EQ(Utf8ToUtf16Bytes(WideToUtf8(u"AД"), true), Bytes({0x00, 0x41, 0x04, 0x14}));
  EXPECT_EQ(Utf8ToUtf16Bytes(WideToUtf8(u"AД"), false), Bytes({0x41, 0x00, 0x14, 0x04}));
  std::string out, pending;
  bool lastWasCr = false;
  std::string le = Bytes({0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x14, 0x04});
  // The first piece ends halfway through the CR unit, so its odd byte is held in pending. The
  // second piece completes the CR, which sets lastWasCr, and the LF unit after it is then dropped.
  AppendUtf16BytesToUtf8(le.substr(0, 3), false, out, lastWasCr, pending);
  AppendUtf16BytesToUtf8(le.substr(3), false, out, lastWasCr, pending);
  EXPECT_EQ(out, WideToUtf8(u"A\nД"));
  // Pending is empty once the input has ended on a whole unit.
  EXPECT_TRUE(pending.empty());
}

// Escaping replaces &, <, >, " and ' with their named references, and unescaping reverses it.
TEST(XmlEscaping, FiveCharactersBothWays) {
  EXPECT_EQ(XmlEscape("plain"), "plain");
  EXPECT_EQ(XmlEscape("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
  // "&amp;" escapes to "&amp;amp;", so unescaping must give back the literal text, not a lone
  // ampersand.
  for (const char* s : {"a<b & \"c\" 'd'>", "&amp;", "&&;;", "x&"}) EXPECT_EQ(XmlUnescape(XmlEscape(s)), s);
}

// Only the five named references and the given entities are replaced, and names must match in
// case. Numeric references, unknown names, &LT; and an & with no ; before the next & all stay as
// written.
TEST(XmlEscaping, UnescapeReferencesAndEntities) {
  std::vector<TXmlEntity> entities = {{"dev", "ПРК"}, {"lt2", "<<"}};
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a &lt; b", "a < b"},
      {"&unknown; stays", "&unknown; stays"},
      {"&#65; not decoded", "&#65; not decoded"},
      {"lone & amp", "lone & amp"},
      {"&amp &lt;", "&amp <"},  // no ";" before the next "&"
      {"tail &", "tail &"},
      {"&dev;-&lt2;", "ПРК-<<"},
      {"&LT;", "&LT;"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlUnescape(c.in, entities), c.out) << c.in;
}

// TrimXml strips spaces, tabs, line ends and other control characters from both ends, and reports
// through its flag whether it removed any. Text made only of control characters trims to empty.
TEST(TextHelpers, TrimAndFriends) {
  bool removed = false;
  EXPECT_EQ(TrimXml("\t a b \r\n", &removed), "a b");
  EXPECT_TRUE(removed);
  EXPECT_EQ(TrimXml("ab", &removed), "ab");
  EXPECT_FALSE(removed);
  EXPECT_EQ(TrimXml(std::string("\x01\x1F", 2), &removed), "");
  EXPECT_EQ(LfToCrLf("a\nb\n"), "a\r\nb\r\n");
  // CommaToPoint changes every comma, not just the first.
  EXPECT_EQ(CommaToPoint("1,5;2,25"), "1.5;2.25");
  // RemoveBlanks drops spaces, tabs and line ends anywhere in the text, not only at the ends.
  EXPECT_EQ(RemoveBlanks(" a\tb\r\nc "), "abc");
}

// The break goes before the text, after each full group of the given length, and once at the end.
// An empty break or a zero length leaves the text as it is.
TEST(TextHelpers, InsertLineBreaks) {
  EXPECT_EQ(InsertLineBreaks("abcdefg", "|", 3), "|abc|def|g|");
  EXPECT_EQ(InsertLineBreaks("abcdef", "\r\n", 3), "\r\nabc\r\ndef\r\n");
  EXPECT_EQ(InsertLineBreaks("abc", "", 3), "abc");
  EXPECT_EQ(InsertLineBreaks("abc", "|", 0), "abc");
}

}  // namespace
