// Writing documents as text: byte-exact layouts, encodings and byte-order
// marks, the default character, and saving files without losing the old one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlStreams.h"

namespace {

// One report from the document: its level and text, compared as a pair by the tests.
struct Message {
  int level;
  std::string text;
};

// Collects what the document reports.
struct Recorder {
  std::vector<Message> messages;
  // Replaces the document's debug-out handler. The lambda keeps `this`, so the Recorder must stay
  // alive for as long as the document may report.
  void Attach(TXmlDocument& doc) {
    doc.SetOnDebugOut([this](TDebugObject*, int level, const Utf8String& text) { messages.push_back({level, text}); });
  }
  // Counts exact matches of level and text, so a test can demand exactly one report rather than at
  // least one.
  int Count(int level, const std::string& text) const {
    int n = 0;
    for (const Message& m : messages) n += (m.level == level && m.text == text) ? 1 : 0;
    return n;
  }
};

// MENU / SMENU / name "Дата" / empty S, in code page 1251.
std::unique_ptr<TXmlDocument> MenuDocument() {
  // The value is given as UTF-16, and code page 1251 makes the writer convert it; kData1251 holds
  // the bytes it must become.
  auto doc = TXmlDocument::CreateWithRoot("MENU");
  doc->SetFileCodePage(1251);
  TXmlNode* smenu = doc->RootElement()->NewChildElement("SMENU");
  smenu->NewChildElement("name")->SetValueText(u"\u0414\u0430\u0442\u0430");
  smenu->NewChildElement("S");
  return doc;
}

// The declaration the writer puts first when the file code page is 1251.
const std::string kDecl1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
const std::string kData1251 = "\xC4\xE0\xF2\xE0";

// Each case builds a new document so no setting carries over. Compact output has no line ends at
// all, which makes LineEndKind 1 change nothing.
TEST(Writer, MenuDocumentInEveryLayout) {
  struct Case {
    const char* name;
    int layout;
    int lineEndKind;
    std::string expected;
  };
  // Readable layout: one tab per nesting level, and a line end after the declaration and after
  // every line, the last one included.
  auto lines = [](const std::string& eol) {
    return kDecl1251 + eol + "<MENU>" + eol + "\t<SMENU>" + eol + "\t\t<name>" + kData1251 + "</name>" + eol +
           "\t\t<S/>" + eol + "\t</SMENU>" + eol + "</MENU>" + eol;
  };
  const Case cases[] = {
      {"compact", 0, 0, kDecl1251 + "<MENU><SMENU><name>" + kData1251 + "</name><S/></SMENU></MENU>"},
      {"compact ignores CR LF", 0, 1, kDecl1251 + "<MENU><SMENU><name>" + kData1251 + "</name><S/></SMENU></MENU>"},
      {"readable LF", 1, 0, lines("\n")},
      {"readable CR LF", 1, 1, lines("\r\n")},
  };
  for (const Case& c : cases) {
    auto doc = MenuDocument();
    doc->SetLayout(c.layout);
    doc->LineEndKind = static_cast<std::uint8_t>(c.lineEndKind);
    Recorder rec;
    rec.Attach(*doc);
    EXPECT_EQ(doc->AsText(), c.expected) << c.name;
    // The info report about the declaration comes exactly once for each AsText call.
    EXPECT_EQ(rec.Count(dlInfo, "writing declaration with encoding \"windows-1251\" and codepage 1251"), 1) << c.name;
  }
}

// With the default EmptyElementStyle, "/>" follows the last attribute with no space before it.
TEST(Writer, ShortFormRightAfterTheLastAttribute) {
  auto doc = TXmlDocument::Create();
  TXmlNode* root = doc->RootElement();
  root->SetNodeName("a");
  root->AddAttribute("x", "1");
  EXPECT_EQ(doc->AsText(), "<a x=\"1\"/>");
  // Any other document-wide style gives a separate end tag.
  doc->EmptyElementStyle = 1;
  EXPECT_EQ(doc->AsText(), "<a x=\"1\"></a>");
}

// The same five escapes are used in attribute values and in element text, both ' and " included.
TEST(Writer, EscapedCharactersInElementTextAndAttributes) {
  auto doc = TXmlDocument::Create();
  TXmlNode* root = doc->RootElement();
  root->SetNodeName("a");
  root->AddAttribute("q", "it's \"<&>\"");
  root->SetValueUtf8("it's <&> \"x\"");
  EXPECT_EQ(doc->AsText(),
            "<a q=\"it&apos;s &quot;&lt;&amp;&gt;&quot;\">it&apos;s &lt;&amp;&gt; &quot;x&quot;</a>");
}

TEST(Writer, CharacterOutsideCodePageBecomesQuestionMarkWithOneWarning) {
  auto doc = MenuDocument();
  // Two CJK characters in one value, one in another: one warning per piece.
  doc->RootElement()->NewChildElement("x")->SetValueText(u"\u65E5\u672C \u0416");
  doc->RootElement()->NewChildElement("y")->SetValueText(u"\u00FC");
  Recorder rec;
  rec.Attach(*doc);
  const std::string text = doc->AsText();
  // The new elements are the last in the output, so the test checks the tail with find. Ж is in
  // code page 1251 and keeps its byte; the CJK characters and ü become '?'.
  EXPECT_NE(text.find("<x>?? \xC6</x><y>?</y>"), std::string::npos) << text;
  EXPECT_EQ(rec.Count(dlWarning, "default char used for codepage substitution"), 2);
}

// Plain text is copied in runs and the rest converted: a character to convert
// or replace may stand anywhere in a piece, also where the writer's chunk
// (64 KiB) ends, and still comes out the same, with one report each.
TEST(Writer, ConvertedCharactersAnywhereInAPieceAndAcrossTheChunkEnd) {
  const std::string special = "\xD0\x94\xD0\xB6\x01\xE4\xB8\xAD";  // Д ж U+0001 中
  const std::string specialOut = "\xD0\x94\xD0\xB6?\xE4\xB8\xAD";
  struct Encoding {
    const char* name;
    int encoding;
    int codePage;
    std::string expected;  // what the special characters become
    int defaultWarnings;
  };
  // In 1251, Д and ж become single bytes, and both U+0001 and 中 become '?'; only 中 counts as a
  // default-character substitution. Encodings 2 and 3 are UTF-16 big- and little-endian with a
  // mark.
  const Encoding encodings[] = {
      {"utf-8", 1, 0, specialOut, 0},
      {"windows-1251", 0, 1251, "\xC4\xE6??", 1},
      {"utf-16be", 2, 0, specialOut, 0},
      {"utf-16le", 3, 0, specialOut, 0},
  };
  std::vector<std::size_t> leads;
  for (std::size_t k = 0; k < 18; ++k) leads.push_back(k);
  // "<r>" and the tab come first: these put the special characters, and the
  // end tag after them, on both sides of the chunk's end (in UTF-16 too).
  for (std::size_t k = 65536 - 4 - 12; k < 65536 - 4 + 6; ++k) leads.push_back(k);
  // In UTF-16 each of these characters takes two bytes, so leads just under 32768 - 4 bring the
  // special characters to byte 65536 of the converted text.
  for (std::size_t k = 32768 - 30; k < 32768; ++k) leads.push_back(k);
  for (const Encoding& e : encodings) {
    for (std::size_t lead : leads) {
      auto doc = TXmlDocument::Create();
      doc->RootElement()->SetNodeName("r");
      doc->RootElement()->SetValueUtf8("\t" + std::string(lead, 'a') + special + "bbbbbbbbb");
      doc->TextEncoding = static_cast<std::uint8_t>(e.encoding);
      doc->FileCodePage = e.codePage;
      Recorder rec;
      rec.Attach(*doc);
      const std::string text = doc->AsText();
      std::string expected = "<r>\t" + std::string(lead, 'a') + e.expected + "bbbbbbbbb</r>";
      // The whole UTF-8 expectation is converted and the mark put in front: FE FF for big-endian,
      // FF FE for little-endian.
      if (e.encoding == 2) expected = "\xFE\xFF" + Utf8ToUtf16Bytes(expected, true);
      if (e.encoding == 3) expected = "\xFF\xFE" + Utf8ToUtf16Bytes(expected, false);
      // EXPECT_TRUE prints only the names on failure, not two 64 KiB strings.
      EXPECT_TRUE(text == expected) << e.name << " " << lead;
      // Exactly one control-character warning, wherever the chunk end cuts the piece.
      EXPECT_EQ(rec.Count(dlWarning, "control character not allowed in XML written as \"?\""), 1) << e.name << " " << lead;
      EXPECT_EQ(rec.Count(dlWarning, "default char used for codepage substitution"), e.defaultWarnings)
          << e.name << " " << lead;
    }
  }
}

TEST(Writer, Utf16InBothByteOrdersWithMark) {
  for (int encoding : {2, 3}) {
    auto doc = TXmlDocument::Create();
    doc->RootElement()->SetNodeName("a");
    doc->RootElement()->SetValueText(u"\u0414");
    doc->TextEncoding = static_cast<std::uint8_t>(encoding);
    const std::string text = doc->AsText();
    // The explicit lengths are needed because the literals contain NUL bytes, which would
    // otherwise end the strings. The 16 bytes are the 8 UTF-16 units of "<a>Д</a>".
    const std::string be = std::string("\xFE\xFF", 2) + std::string("\0<\0a\0>\x04\x14\0<\0/\0a\0>", 16);
    const std::string le = std::string("\xFF\xFE", 2) + std::string("<\0a\0>\0\x14\x04<\0/\0a\0>\0", 16);
    EXPECT_EQ(text, encoding == 2 ? be : le);
    // AsText records the mark it wrote: present, and 2 bytes long.
    EXPECT_TRUE(doc->ByteOrderInfo.isMark);
    EXPECT_EQ(doc->ByteOrderInfo.length, 2);
    // And it reads back the same.
    auto back = TXmlDocument::Create();
    back->ParseText(text);
    ASSERT_NE(back->RootElement(), nullptr);
    EXPECT_EQ(back->RootElement()->ValueText(), u"\u0414");
    // Reading finds the byte order from the mark and sets TextEncoding to match.
    EXPECT_EQ(back->TextEncoding, encoding);
  }
}

// A document from Create has no declaration, so output starts at the root. Readable layout still
// ends with a line end after the root's end tag.
TEST(Writer, NoDeclarationStartsWithRootElement) {
  auto doc = TXmlDocument::Create();
  doc->RootElement()->SetNodeName("root");
  doc->RootElement()->NewChildElement("c")->SetValueUtf8("v");
  EXPECT_EQ(doc->AsText(), "<root><c>v</c></root>");
  doc->SetLayout(1);
  EXPECT_EQ(doc->AsText(), "<root>\n\t<c>v</c>\n</root>\n");
}

TEST(Writer, MixedContentInReadableLayout) {
  auto doc = TXmlDocument::Create();
  TXmlNode* a = doc->RootElement();
  a->SetNodeName("a");
  a->NewChildElement("b");
  a->SetValueUtf8("v");
  doc->SetLayout(1);
  // The value ends its line; the children follow indented.
  EXPECT_EQ(doc->AsText(), "<a>v\n\t<b/>\n</a>\n");
}

// RootTextUtf8 ignores the 1251 code page, and RootText gives the same text as UTF-16.
TEST(Writer, RootTextIsUnconvertedUtf8) {
  auto doc = MenuDocument();
  const std::string utf8 = doc->RootTextUtf8();
  EXPECT_NE(utf8.find("<name>\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0</name>"), std::string::npos);
  EXPECT_NE(doc->RootText().find(u"<name>\u0414\u0430\u0442\u0430</name>"), std::u16string::npos);
}

// With RequireRoot set and no root nodes, AsText throws EXmlError with exactly this message; FAIL
// runs only if it returns instead.
TEST(Writer, RequireRootRaisesWithoutRootElement) {
  auto doc = TXmlDocument::Create();
  doc->RootNodes().Clear();
  doc->RequireRoot = true;
  try {
    doc->AsText();
    FAIL() << "no exception";
  } catch (const EXmlError& e) {
    EXPECT_STREQ(e.what(), "XML root element not defined.");
  }
}

class WriterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory for each test, named by the run's seed and the test's name. It is removed before
    // use so files left from an earlier run cannot change the result.
    dir_ = std::filesystem::temp_directory_path() /
           ("ravik_writer_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static std::string Read(const std::filesystem::path& p) {
    // Binary mode compares exact bytes, with no line-end translation.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
};

TEST_F(WriterFile, SaveAndLoadRoundTrip) {
  const std::string file = (dir_ / "menu.xml").string();
  auto doc = MenuDocument();
  doc->SetLayout(1);
  ASSERT_TRUE(doc->SaveDocumentFile(file));
  EXPECT_EQ(Read(file), doc->AsText());
  auto back = TXmlDocument::Create();
  ASSERT_TRUE(back->LoadDocumentFile(file));
  // Loading takes code page 1251 and encoding 0 from the declaration; writing again in readable
  // layout gives the same bytes as the file.
  EXPECT_EQ(back->FileCodePage, 1251);
  EXPECT_EQ(back->TextEncoding, 0);
  back->SetLayout(1);
  EXPECT_EQ(back->AsText(), Read(file));
}

TEST_F(WriterFile, UnwritableEncodingFailsAndKeepsTheOldFile) {
  const std::filesystem::path file = dir_ / "keep.xml";
  {
    std::ofstream out(file, std::ios::binary);
    out << "old content";
  }
  struct Case {
    int encoding;
    int codePage;
  };
  // UTF-32 cannot be written; code page 709 is in the table but nothing here converts it.
  for (const Case& c : {Case{5, 0}, Case{0, 709}}) {
    auto doc = MenuDocument();
    doc->TextEncoding = static_cast<std::uint8_t>(c.encoding);
    doc->FileCodePage = c.codePage;
    Recorder rec;
    rec.Attach(*doc);
    EXPECT_FALSE(doc->SaveDocumentFile(file.string())) << c.encoding << "/" << c.codePage;
    EXPECT_EQ(Read(file), "old content");
    bool reported = false;
    // rfind with position 0 checks only for a prefix.
    for (const Message& m : rec.messages) reported |= m.level == dlError && m.text.rfind("unsupported encoding", 0) == 0;
    EXPECT_TRUE(reported);
    EXPECT_EQ(doc->AsText(), "");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // no temporary left behind
}

TEST_F(WriterFile, LoadingMissingFileReportsFailure) {
  auto doc = TXmlDocument::Create();
  // A missing file makes LoadDocumentFile return false.
  EXPECT_FALSE(doc->LoadDocumentFile((dir_ / "none.xml").string()));
}

}  // namespace
