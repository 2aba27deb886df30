// The reader's low level: encoding recognition, conversion to UTF-8 across
// chunk borders, line ends, and the scanning operations at the end of input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/CodePage.h"
#include "tests/xml/StringSource.h"
#include "xml/XmlParser.h"
#include "xml/XmlUtf8.h"

namespace {

// Everything the reader yields, character by character.
std::string Drain(TXmlParser& p) {
  std::string out;
  for (int c = p.ReadChar(); c != TXmlParser::kEof; c = p.ReadChar()) out.push_back(static_cast<char>(c));
  return out;
}

std::string Utf16(const std::u16string& s, bool bigEndian) {
  std::string out;
  for (char16_t u : s) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST(ReaderScan, RecognisesEncodingAndConvertsToUtf8) {
  const std::string utf8Body = "<a>\xD0\x94\xD0\xB0</a>";  // <a>Да</a>
  struct Case {
    const char* name;
    std::string text;
    int encoding;
    std::string expected;
  };
  const Case cases[] = {
      {"plain UTF-8", utf8Body, 1, utf8Body},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8Body, 1, utf8Body},
      {"UTF-16LE with mark", "\xFF\xFE" + Utf16(u"<a>\u0414\u0430</a>", false), 3, utf8Body},
      {"UTF-16BE with mark", "\xFE\xFF" + Utf16(u"<a>\u0414\u0430</a>", true), 2, utf8Body},
      {"UTF-16LE without mark", Utf16(u"<?xml?><a>\u0414\u0430</a>", false), 3, "<?xml?>" + utf8Body},
      {"UTF-16BE without mark", Utf16(u"<?xml?><a>\u0414\u0430</a>", true), 2, "<?xml?>" + utf8Body},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{5}, std::size_t{7}, std::size_t{256}}) {
      TXmlParser p(nullptr, SourceOf(c.text), chunk);
      ASSERT_TRUE(p.Start()) << c.name;
      EXPECT_EQ(p.Encoding(), c.encoding) << c.name;
      EXPECT_EQ(Drain(p), c.expected) << c.name << " chunk " << chunk;
    }
  }
}

TEST(ReaderScan, RefusesShortTextsAndWideEncodings) {
  for (const std::string& text : {std::string("<a/>"), std::string(""),
                                  std::string("\x00\x00\xFE\xFF\x00\x00\x00<", 8),
                                  std::string("\x4C\x6F\xA7\x94 more", 9)}) {
    TXmlParser p(nullptr, SourceOf(text));
    EXPECT_FALSE(p.Start());
    EXPECT_EQ(p.ReadChar(), TXmlParser::kEof);
  }
}

TEST(ReaderScan, LineEndsBecomeLfAcrossChunkBorders) {
  // CR LF split by every possible border, lone CRs, and CR at the very end.
  const std::string text = "<x>a\r\nb\rc\r\r\nd\r";
  for (std::size_t chunk = 5; chunk <= text.size(); ++chunk) {
    TXmlParser p(nullptr, SourceOf(text), chunk);
    ASSERT_TRUE(p.Start());
    EXPECT_EQ(Drain(p), "<x>a\nb\nc\n\nd\n") << "chunk " << chunk;
  }
}

TEST(ReaderScan, DeclaredCodePageAppliesFromThePresentPosition) {
  // Bytes C4 E0 are "Да" in code page 1251; the switch happens after "?>".
  const std::string text = "<?xml version=\"1.0\"?><a>\xC4\xE0</a>";
  for (std::size_t chunk : {std::size_t{8}, std::size_t{23}, std::size_t{24}, std::size_t{256}}) {
    TXmlParser p(nullptr, SourceOf(text), chunk);
    ASSERT_TRUE(p.Start());
    std::string head;
    ASSERT_TRUE(p.ReadUpToWord("?>", head));
    p.SwitchEncoding(0, 1251);
    EXPECT_EQ(Drain(p), "<a>\xD0\x94\xD0\xB0</a>") << "chunk " << chunk;
  }
  // Without the switch the bytes are copied unchanged.
  TXmlParser p(nullptr, SourceOf(text), 8);
  ASSERT_TRUE(p.Start());
  EXPECT_EQ(Drain(p), text);
}

TEST(ReaderScan, ScanningStopsAtEndOfInput) {
  TXmlParser p(nullptr, SourceOf("<abc def=\"1"), 5);
  ASSERT_TRUE(p.Start());
  EXPECT_EQ(p.ReadChar(), '<');
  EXPECT_EQ(p.ReadName(), "abc");
  EXPECT_EQ(p.SkipBlanks(), 'd');
  p.StepBack();
  EXPECT_FALSE(p.MatchWord("DEFX"));
  EXPECT_TRUE(p.MatchWord("DEF"));
  bool found = true;
  EXPECT_EQ(p.ReadUpTo('"', &found), "=");
  EXPECT_TRUE(found);
  EXPECT_EQ(p.ReadUpTo('"', &found), "1");
  EXPECT_FALSE(found);
  std::string out = "x";
  EXPECT_FALSE(p.ReadUpToWord("-->", out));
  EXPECT_EQ(out, "");
  EXPECT_EQ(p.SkipBlanks(), 0);
  EXPECT_TRUE(p.Eof());
}

TEST(ReaderScan, ReadUpToWordFindsWordSplitByChunks) {
  const std::string text = "<!-- one - two -- three --><b/>";
  for (std::size_t chunk = 5; chunk < 12; ++chunk) {
    TXmlParser p(nullptr, SourceOf(text), chunk);
    ASSERT_TRUE(p.Start());
    ASSERT_TRUE(p.MatchWord("<!--"));
    std::string out;
    ASSERT_TRUE(p.ReadUpToWord("-->", out));
    EXPECT_EQ(out, " one - two -- three ");
    EXPECT_EQ(Drain(p), "<b/>");
  }
}

TEST(ReaderScan, LineAndPositionFollowTheText) {
  std::string text = "<a>\n";
  for (int i = 0; i < 200; ++i) text += "<b>x</b>\n";
  TXmlParser p(nullptr, SourceOf(text), 16);
  ASSERT_TRUE(p.Start());
  for (int i = 0; i < 150; ++i) {
    p.ReadUpTo('\n');
    if (i % 7 == 0) {
      EXPECT_EQ(p.Line(), i + 2);  // asked again and again as reading goes on
    }
  }
  EXPECT_EQ(p.Line(), 151);
  p.StepBack();  // back over the LF: one line up
  EXPECT_EQ(p.Line(), 150);
  p.ReadChar();
  EXPECT_EQ(p.Position(), 4 + 149 * 9);
}

TEST(ReaderScan, DecodedTextMatchesCharacterByCharacterConversion) {
  // ASCII runs (taken eight bytes at a time) broken by high bytes, CR and
  // CR LF at every offset, cut into chunks of many sizes.
  std::mt19937 random(7);
  const char pieces[] = {'a', 'b', '<', '>', '\r', '\n', '\xC4', '\xE0', '\x88', '\x98'};
  std::string body;
  for (int i = 0; i < 600; ++i) {
    const std::size_t run = random() % 12;
    body.append(run, static_cast<char>('c' + run));
    body.push_back(pieces[random() % std::size(pieces)]);
  }
  const std::string text = "<?xml?>" + body;
  // Line ends folded first, then every byte through the code page's table.
  std::string folded;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r') {
      folded.push_back('\n');
      if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
    } else {
      folded.push_back(body[i]);
    }
  }
  std::u16string wide;
  ASSERT_TRUE(platform::MultiByteToWide(1251, folded, wide));
  std::string expected = "<?xml?>";
  for (char16_t unit : wide) xmltext::AppendUnitUtf8(unit, expected);

  // The same text in UTF-16 of either byte order must come out the same.
  std::u16string unfolded;
  ASSERT_TRUE(platform::MultiByteToWide(1251, body, unfolded));
  const std::string head = "<?xml?>";
  const std::u16string wideText = std::u16string(head.begin(), head.end()) + unfolded;

  for (std::size_t chunk : {std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{13}, std::size_t{64},
                            std::size_t{4096}}) {
    TXmlParser p(nullptr, SourceOf(text), chunk);
    ASSERT_TRUE(p.Start());
    p.SwitchEncoding(0, 1251);
    EXPECT_EQ(Drain(p), expected) << "chunk " << chunk;
    for (bool bigEndian : {false, true}) {
      TXmlParser wide(nullptr, SourceOf((bigEndian ? "\xFE\xFF" : "\xFF\xFE") + Utf16(wideText, bigEndian)), chunk);
      ASSERT_TRUE(wide.Start());
      EXPECT_EQ(Drain(wide), expected) << "UTF-16 chunk " << chunk << (bigEndian ? " BE" : " LE");
    }
  }
}

TEST(ReaderScan, SearchesFindTheFirstStopAtEveryDistance) {
  // A stop character after 0..40 other bytes, and none at all, across chunk
  // borders: the block search and its fallback must agree with the text.
  for (std::size_t length = 0; length <= 40; ++length) {
    for (bool stopped : {true, false}) {
      const std::string value(length, 'v');
      const std::string text = "<a x=\"" + value + (stopped ? "\" name/>" : "");
      for (std::size_t chunk : {std::size_t{5}, std::size_t{16}, std::size_t{17}, std::size_t{4096}}) {
        TXmlParser p(nullptr, SourceOf(text), chunk);
        ASSERT_TRUE(p.Start());
        std::string spill;
        bool found = false;
        EXPECT_EQ(p.ReadUpToView('"', &found, spill), "<a x=");
        EXPECT_TRUE(found);
        EXPECT_EQ(p.ReadUpToView('"', &found, spill), value) << length << " chunk " << chunk;
        EXPECT_EQ(found, stopped);
        if (!stopped) {
          EXPECT_TRUE(p.Eof());
          continue;
        }
        EXPECT_EQ(p.SkipBlanks(), 'n');
        p.StepBack();
        EXPECT_EQ(p.ReadNameView(spill), "name");
        int stop = 0;
        EXPECT_EQ(p.ReadUpToAnyView(">", &stop, spill), "/");
        EXPECT_EQ(stop, '>');
      }
    }
  }
}

}  // namespace
