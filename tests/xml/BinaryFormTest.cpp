// The binary form of a document: documents of every node kind go through it
// and come back equal, coded and uncoded; the coded part is a zlib stream that
// zlib itself reads; broken streams end with their report and an empty
// document.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "tests/xml/BinaryStreams.h"
#include "xml/XmlBinary.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlStreams.h"

namespace {

// Everything the binary form keeps of a node, one line per node.
void Dump(const TXmlNode& node, int depth, std::string& out) {
  out.append(static_cast<std::size_t>(depth), ' ');
  out += std::to_string(node.NodeKind()) + " [" + node.NodeName() + "]";
  const int kind = node.NodeKind();
  if (const auto* element = dynamic_cast<const TXmlElement*>(&node)) {
    out += " style=" + std::to_string(element->ClosingStyle());
  }
  if (const auto* container = dynamic_cast<const TXmlContainerNode*>(&node)) {
    out += " lead=" + std::to_string(container->LeadCount()) + " value=" + std::to_string(container->ValuePosition());
  }
  if (kind == xeAttribute) {
    const auto& text = static_cast<const TXmlAttribute&>(node).QuotedText();
    out += " {" + std::string(text.RawText()) + "} q=" + std::to_string(text.QuoteIndex());
  } else if (const auto* text = dynamic_cast<const TXmlQuotedText*>(&node)) {
    out += " {" + std::string(text->RawText()) + "} q=" + std::to_string(text->QuoteIndex());
  } else if (const auto* chars = dynamic_cast<const TXmlCharData*>(&node)) {
    out += " {" + std::string(chars->RawText()) + "}";
  }
  if (const auto* docType = dynamic_cast<const TXmlDocType*>(&node)) {
    out += " id={" + docType->ExternalId() + "} sys={" + std::string(docType->SystemLiteral().RawText()) + "}" +
           std::to_string(docType->SystemLiteral().QuoteIndex()) + " pub={" + std::string(docType->PublicLiteral().RawText()) +
           "}" + std::to_string(docType->PublicLiteral().QuoteIndex());
  }
  out += "\n";
  for (int i = 0; i < node.ChildCount(); ++i) Dump(*node.ChildAt(i), depth + 1, out);
}

std::string Dump(const TXmlDocument& doc) {
  std::string out;
  for (const TXmlNode* node : doc.RootNodes()) Dump(*node, 0, out);
  return out;
}

std::string Binary(TXmlDocument& doc, std::uint8_t coder) {
  doc.BinaryCoder = coder;
  TXmlStringStream stream;
  EXPECT_TRUE(doc.SaveBinaryStream(stream));
  return stream.DataString();
}

struct Reports {
  std::vector<std::pair<int, std::string>> messages;
  void Attach(TXmlDocument& doc) {
    doc.SetOnDebugOut([this](TDebugObject*, int level, const Utf8String& text) { messages.emplace_back(level, text); });
  }
  // The last message of level 3, empty when there was none.
  std::string LastError() const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
      if (it->first == dlError) return it->second;
    return {};
  }
};

// Reads bytes as a binary form into a fresh document.
bool Read(const std::string& bytes, std::uint8_t coder, TXmlDocument& doc, Reports& reports) {
  reports.Attach(doc);
  doc.BinaryCoder = coder;
  TXmlStringStream stream(bytes);
  return doc.LoadBinaryStream(stream);
}

std::string ReadFixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadWholeFile(std::filesystem::path(RAVIK_SOURCE_DIR) / "tests/fixtures" / name, bytes));
  return bytes;
}

// Documents of every node kind and of the shapes the other XML tests use;
// layout 2 keeps white space and character data as read.
struct TextCase {
  const char* what;
  std::string text;
  int layout;
};

std::vector<TextCase> TextCases() {
  return {
      {"declaration, comment, attributes in both quotes, CDATA, PI",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- top --><MENU a=\"1\" b='2'><SMENU name=\"x\">"
       "text &amp; more<![CDATA[<raw>]]><ITEM/><ITEM></ITEM></SMENU><?pi data?></MENU><!--end-->",
       0},
      {"code page 1251 text",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><R n=\"\xC4\xE0\">\xCF\xF0\xE8\xE2\xE5\xF2</R>", 0},
      {"document type with internal subset",
       "<!DOCTYPE R SYSTEM \"r.dtd\" [<!ELEMENT R (#PCDATA)><!ATTLIST R a CDATA #IMPLIED>"
       "<!ENTITY e \"ent\"><!NOTATION n SYSTEM \"n.bin\">]><R a=\"&e;\">&e;</R>",
       0},
      {"public document type", "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\" 'x.dtd'><html/>", 0},
      {"style sheet", "<?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\"?><r><a>1</a><a>1</a><a>2</a></r>", 0},
      {"preserved white space", "<r  a=\"1\"\n   b=\"2\" >\n  <c/>\n  text\n</r>\n", 2},
      {"repeated names and values", "<a><b x=\"v\">v</b><b x=\"v\">v</b><b x=\"w\">v</b></a>", 1},
      {"empty elements in both closing styles", "<r><a/><b></b></r>", 0},
  };
}

void ExpectRoundTrip(TXmlDocument& doc, const std::string& what) {
  const std::string dump = Dump(doc);
  const std::string text = doc.AsText();
  for (std::uint8_t coder : {0, 1}) {
    SCOPED_TRACE(what + (coder ? " (zlib)" : " (uncoded)"));
    const std::string bytes = Binary(doc, coder);
    TXmlDocument back(nullptr, "", false, false, false);
    back.SetLayout(doc.DocLayout());
    back.TextEncoding = doc.TextEncoding;
    back.FileCodePage = doc.FileCodePage;
    Reports reports;
    ASSERT_TRUE(Read(bytes, coder, back, reports)) << reports.LastError();
    EXPECT_EQ(reports.LastError(), "");
    EXPECT_EQ(Dump(back), dump);
    EXPECT_EQ(back.AsText(), text);
  }
}

TEST(BinaryForm, DocumentsOfEveryKindComeBackEqual) {
  for (const TextCase& c : TextCases()) {
    TXmlDocument doc;
    doc.SetLayout(c.layout);
    doc.ParseText(c.text);
    ASSERT_GT(doc.RootNodes().Count(), 0) << c.what;
    ExpectRoundTrip(doc, c.what);
  }
}

TEST(BinaryForm, DocumentsBuiltInCodeComeBackEqual) {
  // What the constructors make: no nodes at all; an unnamed root; every part.
  auto nothing = TXmlDocument::CreateWithOptions(nullptr, "R", false, false, false);
  ExpectRoundTrip(*nothing, "no nodes");
  TXmlDocument unnamed;
  ExpectRoundTrip(unnamed, "unnamed root");
  auto all = TXmlDocument::CreateWithOptions(nullptr, "R", true, true, true);
  TXmlNode* root = all->RootElement();
  root->AddAttribute("a", "1<2");
  root->SetValueUtf8("value");
  root->NewChildElement("c")->SetValueUtf8("value");
  root->NewChildElement("c");
  ExpectRoundTrip(*all, "every part");
}

TEST(BinaryForm, RealDocumentsComeBackEqual) {
  std::vector<std::pair<std::string, std::string>> files = {{"prk10m.xml", ReadFixture("prk10m.xml")}};
  const std::filesystem::path isoCodes = "/usr/share/xml/iso-codes/iso_3166-1.xml";
  std::string bytes;
  if (platform::ReadWholeFile(isoCodes, bytes)) files.emplace_back(isoCodes.string(), bytes);
  for (const auto& [name, text] : files) {
    for (int layout : {0, 2}) {
      TXmlDocument doc;
      doc.SetLayout(layout);
      doc.ParseText(text);
      ASSERT_NE(doc.RootElement(), nullptr) << name;
      ExpectRoundTrip(doc, name + " layout " + std::to_string(layout));
    }
  }
}

// Documents of many shapes built through the node interface: names and texts
// repeat often (table symbols) or occur once (inline symbols), every kind of
// child, any depth.
TEST(BinaryForm, BuiltDocumentsOfManyShapesComeBackEqual) {
  const char* const names[] = {"S", "name", "\xD0\x94", "x_1", "SMENU", "a"};
  const char* const texts[] = {"", "1", "a<b", "\xD0\xB6\xD0\xB0", "1.5", "&", " "};
  unsigned state = 7;
  const auto next = [&state](unsigned n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  for (int seed = 0; seed < 40; ++seed) {
    TXmlDocument doc(nullptr, "R", true, seed % 3 == 0, seed % 2 == 0);
    std::vector<TXmlNode*> open = {doc.RootElement()};
    for (int i = 0; i < 60; ++i) {
      TXmlNode* parent = open[next(static_cast<unsigned>(open.size()))];
      const std::string unique = "u" + std::to_string(seed) + "_" + std::to_string(i);
      switch (next(6)) {
        case 0:
          parent->AddAttribute(names[next(6)] + std::to_string(i), next(2) ? texts[next(7)] : unique);
          break;
        case 1:
          parent->SetValueUtf8(next(2) ? texts[next(7)] : unique);
          break;
        case 2:
          parent->AddChild(new TXmlComment(&doc, unique));
          break;
        case 3:
          parent->AddChild(new TXmlCData(&doc, texts[next(7)]));
          break;
        default: {
          auto* element = static_cast<TXmlElement*>(parent->NewChildElement(next(4) ? names[next(6)] : unique.c_str()));
          element->SetClosingStyle(static_cast<int>(next(3)));
          open.push_back(element);
        }
      }
    }
    ExpectRoundTrip(doc, "built document " + std::to_string(seed));
  }
}

// The part after the header, as zlib's own decoder reads it, is exactly the
// uncoded form's part after its header.
TEST(BinaryForm, CodedPartIsAZlibStreamOfThePlainPart) {
  TXmlDocument doc;
  doc.ParseText(ReadFixture("prk10m.xml"));
  const std::string plainForm = Binary(doc, 0);
  const std::string codedForm = Binary(doc, 1);
  ASSERT_EQ(plainForm.substr(0, 10), std::string("$BXM\x01none\x0A", 10));
  ASSERT_EQ(codedForm.substr(0, 10), std::string("$BXM\x01zlib\x0A", 10));
  const std::string plain = plainForm.substr(10);

  TXmlStringStream sizeStream(codedForm.substr(10));
  const std::uint32_t plainSize = ReadCardinal(sizeStream);
  EXPECT_EQ(plainSize, plain.size());
  const std::string coded = codedForm.substr(10 + static_cast<std::size_t>(sizeStream.Position()));
  EXPECT_LT(coded.size(), plain.size() / 2);

  std::string decoded(plainSize, '\0');
  uLongf decodedSize = plainSize;
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(decoded.data()), &decodedSize,
                       reinterpret_cast<const Bytef*>(coded.data()), static_cast<uLong>(coded.size())),
            Z_OK);
  EXPECT_EQ(decodedSize, plainSize);
  EXPECT_EQ(decoded, plain);
}

TEST(BinaryForm, ReportsSizesAndNodeCounts) {
  TXmlDocument doc;
  doc.ParseText("<r a=\"1\"><c>x</c></r>");  // r, a, c, the value of c
  Reports written;
  written.Attach(doc);
  const std::string bytes = Binary(doc, 1);
  TXmlDocument back;
  Reports read;
  ASSERT_TRUE(Read(bytes, 1, back, read));
  for (const Reports* r : {&written, &read}) {
    ASSERT_EQ(r->messages.size(), 2u);
    EXPECT_EQ(r->messages[0].first, dlInfo);
    EXPECT_EQ(r->messages[0].second.rfind("coder name: zlib, compressed size: ", 0), 0u) << r->messages[0].second;
    EXPECT_EQ(r->messages[1], std::make_pair(0, std::string("total node count: 4")));
  }
}

TEST(BinaryForm, TextsUsedMoreThanOnceAreStoredOnce) {
  // "v" is used five times, "b" three times: each is in the table once, so
  // the form grows by a reference per use, not by the text.
  TXmlDocument doc;
  const std::string longText(200, 'v');
  doc.ParseText("<a><b x=\"" + longText + "\">" + longText + "</b><b>" + longText + "</b><b/></a>");
  const std::string bytes = Binary(doc, 0);
  EXPECT_LT(bytes.size(), 2 * longText.size());
  EXPECT_NE(bytes.find(longText), std::string::npos);
}

TEST(BinaryForm, UnknownCoderIsReportedAndWritesUncoded) {
  TXmlDocument doc;
  doc.ParseText("<r/>");
  Reports reports;
  reports.Attach(doc);
  const std::string bytes = Binary(doc, 7);
  ASSERT_FALSE(reports.messages.empty());
  EXPECT_EQ(reports.messages[0], std::make_pair(2, std::string("binary method not available (check compiler defines)")));
  EXPECT_EQ(bytes.substr(5, 4), "none");
}

TEST(BinaryForm, CoderNameOfAnotherLengthLeavesTheStreamUncoded) {
  TXmlDocument doc;
  doc.ParseText("<r>x</r>");
  Reports reports;
  reports.Attach(doc);
  TXmlBinary binary(doc);
  binary.OnEncode = [](TXmlDocument&, TStream&, TStream& target, std::string& name) {
    name = "gzip2";
    target.WriteString("junk");
  };
  TXmlStringStream stream;
  ASSERT_TRUE(binary.SaveToStream(stream));
  EXPECT_EQ(reports.LastError(), "coder name length <> 4");
  TXmlDocument back;
  Reports read;
  ASSERT_TRUE(Read(stream.DataString(), 0, back, read));
  EXPECT_EQ(Dump(back), Dump(doc));
}

TEST(BinaryForm, FilesAreWrittenWholeAndReadBack) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("binform-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "doc.bxm").string();
  TXmlDocument doc;
  doc.ParseText(ReadFixture("prk10m.xml"));
  doc.BinaryCoder = 1;
  ASSERT_TRUE(doc.SaveBinaryFile(file));
  TXmlDocument back;
  back.BinaryCoder = 1;
  ASSERT_TRUE(back.LoadBinaryFile(file));
  EXPECT_EQ(Dump(back), Dump(doc));
  // Nothing else is left in the folder (the temporary file was renamed).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  Reports reports;
  reports.Attach(back);
  EXPECT_FALSE(back.LoadBinaryFile((folder / "missing.bxm").string()));
  EXPECT_EQ(reports.LastError().rfind("cannot open file", 0), 0u);
  std::filesystem::remove_all(folder);
}

// --- broken streams ---------------------------------------------------------

std::string Inline(const std::string& text) { return Card(0) + Card(0) + Card(static_cast<std::uint32_t>(text.size())) + text; }
// An element: list count, leading run, value position + 1, name, closing style.
std::string Element(std::uint32_t count, std::uint32_t lead, std::uint32_t value, const std::string& name) {
  return Card(0) + Card(count) + Card(lead) + Card(value) + Inline(name) + Card(0);
}
std::string Attribute(const std::string& name, const std::string& text, std::uint32_t quote = 0) {
  return Card(1) + Inline(name) + Inline(text) + Card(quote);
}
std::string Chars(const std::string& text) { return Card(2) + Inline(text); }
const std::string kEnd = Card(16);
// An empty table and <R a="1">v</R>.
std::string GoodPlain() { return Card(0) + Element(2, 1, 2, "R") + Attribute("a", "1") + Chars("v") + kEnd; }

TEST(BinaryForm, HandMadeStreamsRead) {
  // The hand-made pieces below are right: the good stream reads, coded too.
  for (const auto& [bytes, coder] : {std::make_pair(Head() + GoodPlain(), 0),
                                     std::make_pair(Zlib(GoodPlain(), static_cast<std::uint32_t>(GoodPlain().size())), 1)}) {
    TXmlDocument doc;
    Reports reports;
    ASSERT_TRUE(Read(bytes, static_cast<std::uint8_t>(coder), doc, reports)) << reports.LastError();
    EXPECT_EQ(doc.AsText(), "<R a=\"1\">v</R>");
  }
}

TEST(BinaryForm, BrokenStreamsEndWithTheirReport) {
  const std::string good = GoodPlain();
  const auto size = static_cast<std::uint32_t>(good.size());
  std::string deep = Card(0);
  for (int i = 0; i < 1001; ++i) deep += Element(1, 0, 0, "d");
  std::string corrupt = Zlib(good, size);
  corrupt[corrupt.size() - 3] = static_cast<char>(corrupt[corrupt.size() - 3] ^ 0x55);

  struct Case {
    const char* what;
    std::string bytes;
    std::uint8_t coder;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"nothing at all", "", 0, "invalid binary xml stream"},
      {"wrong magic", "$BXX" + Card(1) + "none\x0A" + good, 0, "invalid binary xml stream"},
      {"later version", "$BXM" + Card(2) + "none\x0A" + good, 0, "incompatible binary version"},
      {"header cut in the coder name", "$BXM" + Card(1) + "no", 0, "unexpected end of binary stream"},
      {"coded without a decoder", Zlib(good, size), 0, "OnDecode event unassigned"},
      {"number of six bytes", Head() + "\xFF\xFF\xFF\xFF\xFF\x01" + good, 0, "invalid cardinal reader"},
      {"number above 32 bits", Head() + "\xFF\xFF\xFF\xFF\x7F" + good, 0, "invalid cardinal reader"},
      // In the node list too: cut to 32 bits, these would read as character
      // data and as a list of one.
      {"node kind above 32 bits", Head() + Card(0) + "\x82\x80\x80\x80\x10" + Inline("v") + kEnd, 0,
       "invalid cardinal reader"},
      {"list count above 32 bits",
       Head() + Card(0) + Card(0) + "\x81\x80\x80\x80\x10" + Card(0) + Card(0) + Inline("R") + Card(0) + Chars("v") + kEnd,
       0, "invalid cardinal reader"},
      {"table count beyond the stream", Head() + Card(3) + Card(0) + Card(1) + "x", 0, "invalid cardinal reader"},
      {"table symbol longer than the stream", Head() + Card(1) + Card(0) + Card(0x7FFFFFFF) + "abc", 0,
       "invalid cardinal reader"},
      {"inline symbol longer than the stream", Head() + Card(0) + Card(2) + Card(0) + Card(0) + Card(0xFFFFFFF) + "ab",
       0, "unexpected end of binary stream"},
      {"symbol reference beyond the table", Head() + Card(0) + Card(2) + Card(9), 0, "invalid symbol reference 9"},
      {"unknown node kind", Head() + Card(0) + Card(17) + kEnd, 0, "unknown element type 17"},
      {"no end of the node list", Head() + Card(0) + Element(0, 0, 0, "R"), 0, "unexpected end of binary stream"},
      {"list count above the nodes that follow", Head() + Card(0) + Element(5, 0, 0, "R") + Chars("v") + kEnd, 0,
       "node list count exceeds the nodes that follow"},
      {"huge list count", Head() + Card(0) + Element(0xFFFFFFFF, 0, 0, "R") + Chars("v") + kEnd, 0,
       "node list count exceeds the nodes that follow"},
      {"leading run above the list count", Head() + Card(0) + Element(1, 2, 0, "R") + Attribute("a", "1") + kEnd, 0,
       "invalid node list in binary stream"},
      {"attribute after the leading run", Head() + Card(0) + Element(2, 0, 0, "R") + Chars("v") + Attribute("a", "1") + kEnd,
       0, "invalid node list in binary stream"},
      {"value position outside the list", Head() + Card(0) + Element(1, 0, 3, "R") + Chars("v") + kEnd, 0,
       "invalid node list in binary stream"},
      {"attribute at root level", Head() + Card(0) + Attribute("a", "1") + kEnd, 0,
       "attribute outside an element in binary stream"},
      {"quote index 2", Head() + Card(0) + Element(1, 1, 0, "R") + Attribute("a", "1", 2) + kEnd, 0,
       "invalid quote index 2 in binary stream"},
      {"closing style 3", Head() + Card(0) + Card(0) + Card(0) + Card(0) + Card(0) + Inline("R") + Card(3) + kEnd, 0,
       "invalid closing style 3 in binary stream"},
      {"nesting deeper than the reader takes", Head() + deep, 0,
       "elements nested deeper than 1000 levels in binary stream"},
      {"plain size above the coded data", Zlib(good, size + 1), 1, "plain size mismatch"},
      {"plain size below the coded data", Zlib(good, size - 1), 1, "plain size mismatch"},
      {"plain size just past the limit", Zlib(good, (256u << 20) + 1), 1, "plain size past its limit"},
      {"huge plain size", Zlib(good, 0xFFFFFFFF), 1, "plain size past its limit"},
      {"coded data cut short", Zlib(good, size).substr(0, Zlib(good, size).size() - 4), 1,
       "zlib data error: coded data cut short"},
      {"coded data damaged", corrupt, 1, "zlib data error"},
      {"data after the coded stream", Zlib(good, size) + "x", 1, "zlib data error: data after the coded stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXmlDocument doc;
    Reports reports;
    EXPECT_FALSE(Read(c.bytes, c.coder, doc, reports));
    EXPECT_EQ(reports.LastError(), c.report);
    EXPECT_EQ(doc.RootNodes().Count(), 0);
  }
}

// A table of one long text and an element whose character data all refer to
// it: a few bytes coded, refs x the text's length when read.
std::string Amplifying(std::uint32_t textBytes, std::uint32_t refs) {
  std::string plain = Card(1) + Card(0) + Card(textBytes) + std::string(textBytes, 'a');
  plain += Element(refs, 0, 0, "R");
  for (std::uint32_t i = 0; i < refs; ++i) plain += Card(2) + Card(1);
  return plain + kEnd;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(BinaryForm, ADocumentGrowingPastTheLimitIsRefusedBeforeItGrows) {
  // 1 MiB used 1024 times would be 1 GiB of text from a document of 1 KB.
  const std::string plain = Amplifying(1u << 20, 1024);
  const std::string coded = Zlib(plain, static_cast<std::uint32_t>(plain.size()));
  ASSERT_LT(coded.size(), 4096u);
  const long before = PeakKilobytes();
  for (const auto& [bytes, coder] : {std::make_pair(coded, 1), std::make_pair(Head() + plain, 0)}) {
    TXmlDocument doc;
    Reports reports;
    EXPECT_FALSE(Read(bytes, static_cast<std::uint8_t>(coder), doc, reports));
    EXPECT_EQ(reports.LastError(), "binary document expands past its limit");
    EXPECT_EQ(doc.RootNodes().Count(), 0);
  }
  // At most the limit (256 MiB) was ever held, never the gigabyte.
  EXPECT_LT(PeakKilobytes() - before, 768L * 1024);

  // Up to the limit the same shape reads.
  TXmlDocument doc;
  Reports reports;
  const std::string within = Amplifying(1u << 16, 64);
  EXPECT_TRUE(Read(Zlib(within, static_cast<std::uint32_t>(within.size())), 1, doc, reports)) << reports.LastError();
  EXPECT_EQ(doc.RootElement()->ChildCount(), 64);
}

// A table of `count` different symbols of three bytes each, all in the stream.
std::string SmallSymbols(std::uint32_t count) {
  std::string plain = Card(count);
  plain.reserve(plain.size() + std::size_t{count} * 5);
  for (std::uint32_t i = 0; i < count; ++i) {
    plain += Card(0) + Card(3);
    for (int shift : {0, 8, 16}) plain += static_cast<char>((i >> shift) & 0xFF);
  }
  return plain;
}

// A symbol of the table takes memory for its record and its place in the
// look-up besides its bytes: two bytes of stream for an empty one, many times
// that when read. The symbols count against the document's budget (256 MiB)
// as its texts do, and a count the budget cannot hold is refused before the
// table grows.
TEST(BinaryForm, ATableOfMoreSymbolsThanTheBudgetHoldsIsRefusedBeforeItGrows) {
  constexpr std::size_t kLimit = 256u << 20;
  const auto most = static_cast<std::uint32_t>(kLimit / TXmlSymbolTable::BytesPerSymbol());
  const long before = PeakKilobytes();
  // Two bytes each: value 0, length 0.
  const std::string empties = Card(most + 1) + std::string(std::size_t{most + 1} * 2, '\0') + kEnd;
  struct Case {
    const char* what;
    std::string bytes;
    std::uint8_t coder;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"one symbol more than the budget holds", Head() + Card(most + 1), 0, "symbol table past its limit"},
      {"the largest count", Head() + Card(0xFFFFFFFF), 0, "symbol table past its limit"},
      // As many as it holds: read until the stream runs out.
      {"as many as the budget holds", Head() + Card(most), 0, "invalid cardinal reader"},
      {"small symbols really there", Head() + SmallSymbols(most + 1) + kEnd, 0, "symbol table past its limit"},
      {"empty symbols, coded", Zlib(empties, static_cast<std::uint32_t>(empties.size())), 1,
       "symbol table past its limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXmlDocument doc;
    Reports reports;
    EXPECT_FALSE(Read(c.bytes, c.coder, doc, reports));
    EXPECT_EQ(reports.LastError(), c.report);
    EXPECT_EQ(doc.Symbols().SymbolCount(), 0);
  }
  // The streams and their copies take some 60 MB (150 under the address
  // sanitizer); the symbols would take twice the limit.
  EXPECT_LT(PeakKilobytes() - before, 256L * 1024);
}

// The table's texts and the texts the nodes take from it share the budget: a
// text of 1 MiB in the table and 255 references to it pass 256 MiB. The
// stream, held while it is read (a few MiB here), counts as well.
TEST(BinaryForm, TableTextsAndNodeTextsShareOneBudget) {
  for (const auto& [refs, reads] : {std::make_pair(255u, false), std::make_pair(250u, true)}) {
    SCOPED_TRACE(refs);
    TXmlDocument doc;
    Reports reports;
    EXPECT_EQ(Read(Head() + Amplifying(1u << 20, refs), 0, doc, reports), reads);
    EXPECT_EQ(reports.LastError(), reads ? "" : "binary document expands past its limit");
    if (reads) {
      ASSERT_NE(doc.RootElement(), nullptr);
      EXPECT_EQ(doc.RootElement()->ChildCount(), static_cast<int>(refs));
    }
  }
}

// Two bytes of stream make a node of far more memory: nodes count against
// the budget too. Eight million of them (16 MB plain, a few KB coded) are
// refused, a few thousand read.
TEST(BinaryForm, NodesCountAgainstTheBudgetToo) {
  for (const auto& [count, reads] : {std::make_pair(8'000'000u, false), std::make_pair(5'000u, true)}) {
    SCOPED_TRACE(count);
    std::string plain = Card(1) + Card(0) + Card(1) + "v";  // the table: "v"
    plain.reserve(plain.size() + std::size_t{count} * 2 + 1);
    for (std::uint32_t i = 0; i < count; ++i) plain += Card(2) + Card(1);  // character data "v"
    plain += kEnd;
    TXmlDocument doc;
    Reports reports;
    EXPECT_EQ(Read(Zlib(plain, static_cast<std::uint32_t>(plain.size())), 1, doc, reports), reads);
    EXPECT_EQ(reports.LastError(), reads ? "" : "binary document expands past its limit");
    EXPECT_EQ(doc.RootNodes().Count(), reads ? static_cast<int>(count) : 0);
  }
}

// `count` empty elements "e", in one element announcing them or at root level.
std::string EmptyElements(std::uint32_t count, bool inOneElement) {
  std::string plain = Card(1) + Card(0) + Card(1) + "e";  // the table: "e"
  const std::string empty = Card(0) + Card(0) + Card(0) + Card(0) + Card(1) + Card(0);
  plain.reserve(plain.size() + (std::size_t{count} + 1) * empty.size() + 1);
  if (inOneElement) plain += Card(0) + Card(count) + Card(0) + Card(0) + Card(1) + Card(0);
  for (std::uint32_t i = 0; i < count; ++i) plain += empty;
  return plain + kEnd;
}

// A node is charged what it takes: an empty element, six bytes of stream,
// is a node of some ninety bytes, its share of the arena's slab and its
// place in its parent's list. Four million of them (35 KB coded) once read
// into half a gigabyte; now they, and three million at root level, are
// refused within the budget, while a million and a half read.
TEST(BinaryForm, NodesAreChargedWhatTheyTake) {
  const struct {
    const char* what;
    std::uint32_t count;
    bool inOneElement;
    bool reads;
  } cases[] = {
      {"four million in one element", 4'000'000, true, false},
      {"three million at root level", 3'000'000, false, false},
      {"a million and a half in one element", 1'500'000, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string plain = EmptyElements(c.count, c.inOneElement);
    TXmlDocument doc;
    Reports reports;
    EXPECT_EQ(Read(Zlib(plain, static_cast<std::uint32_t>(plain.size())), 1, doc, reports), c.reads);
    EXPECT_EQ(reports.LastError(), c.reads ? "" : "binary document expands past its limit");
    if (c.reads) {
      ASSERT_NE(doc.RootElement(), nullptr);
      EXPECT_EQ(doc.RootElement()->ChildCount(), static_cast<int>(c.count));
    } else {
      EXPECT_EQ(doc.RootNodes().Count(), 0);
    }
  }
}

// A text written in place with a free value makes a new symbol besides the
// node's own copy of it: one point eight million such character data (three
// bytes each, 13 MB of stream) take some 370 MiB with their symbols, under
// 200 MiB without.
TEST(BinaryForm, SymbolsMadeInTheNodeListAreChargedAsSymbols) {
  constexpr std::uint32_t kCount = 1'800'000;
  std::string plain = Card(0);  // no table
  plain.reserve(std::size_t{kCount} * 7 + 2);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    plain += Card(2) + Card(0) + Card(1) + Card(3);  // character data, in place, value 1, three bytes
    for (int shift : {0, 8, 16}) plain += static_cast<char>((i >> shift) & 0xFF);
  }
  plain += kEnd;
  TXmlDocument doc;
  Reports reports;
  EXPECT_FALSE(Read(Head() + plain, 0, doc, reports));
  EXPECT_EQ(reports.LastError(), "binary document expands past its limit");
  EXPECT_EQ(doc.RootNodes().Count(), 0);
}

TEST(BinaryForm, UncodedFormLeavesTheStreamJustAfterIt) {
  TXmlDocument doc;
  doc.ParseText("<r>x</r>");
  const std::string bytes = Binary(doc, 0);
  TXmlStringStream stream(bytes + "TAIL");
  TXmlDocument back;
  ASSERT_TRUE(back.LoadBinaryStream(stream));
  char tail[4];
  ASSERT_EQ(stream.Read(tail, 4), 4);
  EXPECT_EQ(std::string(tail, 4), "TAIL");
}

}  // namespace
