// Reading documents from text: what the tree holds, what is reported, and that
// malformed or truncated text ends the reading with a report instead of a
// hang, a crash or an exception.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "xml/XmlDocument.h"
#include "xml/XmlStreams.h"

namespace {

struct Message {
  int level;
  std::string text;
};

struct Parsed {
  std::unique_ptr<TXmlDocument> doc;
  std::vector<Message> messages;

  bool Has(int level, const std::string& text) const {
    for (const Message& m : messages)
      if (m.level == level && m.text == text) return true;
    return false;
  }
  bool HasPrefix(int level, const std::string& prefix) const {
    for (const Message& m : messages)
      if (m.level == level && m.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Highest level reported, leaving out the warning every text without mark or
  // declaration gets.
  int MaxLevel() const {
    int level = -1;
    for (const Message& m : messages)
      if (m.text != "unknown encoding") level = std::max(level, m.level);
    return level;
  }
};

Parsed Parse(const std::string& text, bool repair = false, int layout = 0) {
  Parsed r;
  r.doc = TXmlDocument::Create();
  r.doc->RepairStructure = repair;
  r.doc->SetLayout(layout);
  r.doc->SetOnDebugOut(
      [&r](TDebugObject*, int level, const Utf8String& msg) { r.messages.push_back({level, msg}); });
  r.doc->ParseText(text);
  return r;
}

// A compact picture of a subtree: name(attr=value,...)[value]{children}.
std::string Shape(const TXmlNode* node) {
  std::string s = node->NodeName();
  std::string attrs, kids;
  for (int i = 0; i < node->ChildCount(); ++i) {
    const TXmlNode* c = node->ChildAt(i);
    if (c->NodeKind() == xeAttribute) {
      attrs += (attrs.empty() ? "" : ",") + c->NodeName() + "=" + c->ValueUtf8();
    } else if (c->NodeKind() == xeElement) {
      kids += Shape(c);
    } else if (c->NodeKind() == xeCharData) {
      kids += "'" + c->ValueUtf8() + "'";
    }
  }
  if (!attrs.empty()) s += "(" + attrs + ")";
  if (!kids.empty()) s += "{" + kids + "}";
  return s;
}

TEST(Reader, TooShortTextGivesEmptyDocument) {
  for (const std::string& text : {std::string("<a/>"), std::string("<a>"), std::string("")}) {
    Parsed p = Parse(text);
    EXPECT_EQ(p.doc->RootElement(), nullptr);
    EXPECT_EQ(p.doc->RootNodes().Count(), 0);
    EXPECT_TRUE(p.Has(dlWarning, "stream terminated prematurely at pos " + std::to_string(text.size())));
  }
}

TEST(Reader, MarkDoesNotChangeTheDocument) {
  const std::string body = "<a x=\"1\">\xD0\x94</a>";
  Parsed plain = Parse(body);
  Parsed marked = Parse("\xEF\xBB\xBF" + body);
  ASSERT_NE(marked.doc->RootElement(), nullptr);
  EXPECT_EQ(Shape(marked.doc->RootElement()), Shape(plain.doc->RootElement()));
  EXPECT_EQ(Shape(marked.doc->RootElement()), "a(x=1){'\xD0\x94'}");
  EXPECT_TRUE(marked.Has(dlInfo, "BOM with encoding utf-8"));
  EXPECT_TRUE(plain.Has(dlWarning, "unknown encoding"));
  EXPECT_TRUE(marked.doc->ByteOrderInfo.isMark);
  EXPECT_EQ(marked.doc->ByteOrderInfo.length, 3);
}

TEST(Reader, DeclaredCodePageTurnsBytesIntoCyrillic) {
  const std::string cyr = "\xC4\xE0\xF2\xE0";  // "Дата" in 1251
  Parsed decl = Parse("<?xml version=\"1.0\" encoding=\"Windows-1251\"?><name>" + cyr + "</name>");
  ASSERT_NE(decl.doc->RootElement(), nullptr);
  EXPECT_EQ(decl.doc->RootElement()->ValueText(), u"\u0414\u0430\u0442\u0430");
  EXPECT_EQ(decl.doc->FileCodePage, 1251);
  EXPECT_EQ(decl.doc->TextEncoding, 0);
  EXPECT_TRUE(decl.Has(dlInfo, "declaration with encoding \"Windows-1251\" and codepage 1251"));

  // Without declaration the bytes are copied as they stand.
  Parsed bare = Parse("<name>" + cyr + "</name>");
  ASSERT_NE(bare.doc->RootElement(), nullptr);
  EXPECT_EQ(bare.doc->RootElement()->ValueUtf8(), cyr);

  // A name the table does not know, or no encoding at all: UTF-8.
  for (const std::string& head : {std::string("<?xml version=\"1.0\" encoding=\"no-such\"?>"),
                                  std::string("<?xml version=\"1.0\"?>")}) {
    Parsed p = Parse(head + "<a>\xD0\x94</a>");
    EXPECT_EQ(p.doc->FileCodePage, 65001);
    EXPECT_EQ(p.doc->TextEncoding, 1);
    EXPECT_EQ(p.doc->RootElement()->ValueText(), u"\u0414");
  }
}

TEST(Reader, DeclarationCannotSwitchByteWidth) {
  // 8-bit text claiming UTF-16 goes on as UTF-8 instead of turning into garbage.
  Parsed narrow = Parse("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xD0\x94</a>");
  ASSERT_NE(narrow.doc->RootElement(), nullptr);
  EXPECT_EQ(narrow.doc->RootElement()->ValueText(), u"\u0414");
  EXPECT_EQ(narrow.doc->TextEncoding, 1);

  // Big-endian UTF-16 whose declaration says "UTF-16" keeps its byte order.
  const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u0414</a>";
  std::string be = "\xFE\xFF";
  for (char16_t u : text) {
    be.push_back(static_cast<char>(u >> 8));
    be.push_back(static_cast<char>(u & 0xFF));
  }
  Parsed wide = Parse(be);
  ASSERT_NE(wide.doc->RootElement(), nullptr);
  EXPECT_EQ(wide.doc->RootElement()->ValueText(), u"\u0414");
  EXPECT_EQ(wide.doc->TextEncoding, 2);
  EXPECT_EQ(wide.doc->AsText(), be);
}

TEST(Reader, UnconvertibleTextIsWrittenBackUnchanged) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string utf16 = "\xFF\xFE";
  for (char16_t u : std::u16string(u"<a>\U0001F600 \u0414</a>")) {
    utf16.push_back(static_cast<char>(u & 0xFF));
    utf16.push_back(static_cast<char>(u >> 8));
  }
  const Case cases[] = {
      // Starts like a declaration but is none: the UTF-8 bytes must not go through a code page.
      {"style sheet first", "<?xml-stylesheet href=\"s.xsl\"?><a>\xD0\x94</a>"},
      // A page of two-byte characters: its bytes are kept as they are.
      {"shift_jis", "<?xml version=\"1.0\" encoding=\"shift_jis\"?><a>\x93\xFA\x96\x7B</a>"},
      // A character outside the 16-bit range survives as a surrogate pair.
      {"utf-16 pair", utf16},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    ASSERT_NE(p.doc->RootElement(), nullptr) << c.name;
    EXPECT_EQ(p.doc->AsText(), c.text) << c.name;
  }
  // And the pair is one valid four-byte UTF-8 character inside.
  Parsed p = Parse(utf16);
  EXPECT_EQ(p.doc->RootElement()->ValueUtf8(), "\xF0\x9F\x98\x80 \xD0\x94");
}

TEST(Reader, MismatchedEndTagWithoutRepair) {
  Parsed p = Parse("<a><b></a>");
  ASSERT_NE(p.doc->RootElement(), nullptr);
  EXPECT_EQ(Shape(p.doc->RootElement()), "a{b}");
  EXPECT_TRUE(p.HasPrefix(dlWarning, "begin and end tag mismatch: \"b\" and \"a\""));
  EXPECT_TRUE(p.Has(dlError, "stream terminated prematurely at pos 10"));
}

TEST(Reader, RepairMovesUnclosedContentOut) {
  // "b" is never closed: its content belongs to "a".
  Parsed p = Parse("<r><a><b>x<c/></a><d/></r>", true);
  ASSERT_NE(p.doc->RootElement(), nullptr);
  EXPECT_EQ(Shape(p.doc->RootElement()), "r{a{b'x'c}d}");
  EXPECT_TRUE(p.Has(dlHint, "parent1 = \"a\", this endtag = \"a\": maybe \"b\" should be closed"));
  EXPECT_TRUE(p.HasPrefix(dlInfo, "correctly closed node \"b\""));
  EXPECT_LT(p.MaxLevel(), dlError);

  // An end tag two levels up moves the element to its grandparent.
  Parsed up = Parse("<r><a><b>y</r>", true);
  EXPECT_TRUE(up.Has(dlInfo, "moving node \"b\" from parent \"a\" to grandparent \"r\""));
  EXPECT_EQ(Shape(up.doc->RootElement()), "r{ab'y'}");
}

TEST(Reader, UnquotedAttributeValue) {
  Parsed strict = Parse("<a x=1 y=\"2\">t</a>");
  EXPECT_TRUE(strict.HasPrefix(dlWarning, "quote char expected at pos"));
  Parsed repaired = Parse("<a x=1 y=\"2\" z=3/>", true);
  ASSERT_NE(repaired.doc->RootElement(), nullptr);
  EXPECT_EQ(Shape(repaired.doc->RootElement()), "a(x=1,y=2,z=3)");
}

TEST(Reader, TextIsKeptAsWritten) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"<a>&#65;&amp;</a>", "&#65;&"},  // character references are not decoded
      {"<a>  x  y  </a>", "x  y"},      // trimmed at both ends only
      {"<a><![CDATA[<raw>]]></a>", "<raw>"},
      {"<a>&unknown;</a>", "&unknown;"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    ASSERT_NE(p.doc->RootElement(), nullptr) << c.text;
    EXPECT_EQ(p.doc->RootElement()->ValueUtf8(), c.value) << c.text;
  }
}

TEST(Reader, ApostrophesAndEscapesSurviveARoundTrip) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><a x='1' y=\"it&apos;s\"><b>&lt;&amp;&gt;</b><!--c--><?pi t?></a>";
  Parsed p = Parse(text);
  EXPECT_EQ(p.doc->AsText(), text);
  EXPECT_EQ(p.doc->RootElement()->FindAttribute("x")->ValueUtf8(), "1");
  EXPECT_EQ(p.doc->RootElement()->FindAttribute("y")->ValueUtf8(), "it's");
}

TEST(Reader, WhiteSpaceBetweenElements) {
  const std::string text = "<a>\n  <b x=\"1\"\n     y=\"2\"/>\n  <c> v </c>\n</a>";
  Parsed compact = Parse(text);
  EXPECT_EQ(compact.doc->AsText(), "<a><b x=\"1\" y=\"2\"/><c>v</c></a>");
  EXPECT_TRUE(compact.HasPrefix(dlHint, "non-default chardata at line "));
  // Preserve layout gives the text back exactly.
  Parsed kept = Parse(text, false, 2);
  EXPECT_EQ(kept.doc->AsText(), text);
}

TEST(Reader, DocumentTypeWithInternalSubset) {
  const std::string text =
      "<!DOCTYPE a SYSTEM \"a.dtd\" [ <!ELEMENT a (#PCDATA)><!ENTITY e \"ent\"><!-- c -->]><a>&e;</a>";
  Parsed p = Parse(text);
  ASSERT_NE(p.doc->RootElement(), nullptr);
  EXPECT_EQ(p.doc->RootElement()->ValueUtf8(), "ent");
  EXPECT_LT(p.MaxLevel(), dlWarning);
  // Written back and read again: the same entity and value.
  Parsed again = Parse(p.doc->AsText());
  EXPECT_EQ(again.doc->RootElement()->ValueUtf8(), "ent");
  EXPECT_EQ(again.doc->AsText(), p.doc->AsText());
}

TEST(Reader, DropCommentsAtRootLevel) {
  auto doc = TXmlDocument::Create();
  doc->DropCommentsOnParse = true;
  doc->ParseText("<!--one--><a><!--two--></a><!--three-->");
  EXPECT_EQ(doc->AsText(), "<a><!--two--></a>");
}

TEST(Reader, HooksSeeEveryNode) {
  auto doc = TXmlDocument::Create();
  std::vector<std::string> created, parsed;
  doc->NodeCreatedHook = [&](TXmlDocument&, TXmlNode* n) { created.push_back(n->NodeName()); };
  doc->NodeParsedHook = [&](TXmlDocument&, TXmlNode* n) { parsed.push_back(n->NodeName()); };
  std::int64_t lastProgress = -1;
  doc->ProgressHook = [&](TXmlDocument&, std::int64_t pos) { lastProgress = pos; };
  const std::string text = "<a x=\"1\"><b/></a>";
  doc->ParseText(text);
  // Elements are announced once their name is known, attributes before they read it.
  EXPECT_EQ(created, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(parsed, (std::vector<std::string>{"x", "b", "a"}));
  EXPECT_EQ(lastProgress, static_cast<std::int64_t>(text.size()));
}

TEST(Reader, HookCanStopReading) {
  auto doc = TXmlDocument::Create();
  doc->NodeParsedHook = [](TXmlDocument& d, TXmlNode* n) {
    if (n->NodeName() == "b") d.StopParsing = true;
  };
  doc->ParseText("<a><b/><c/><d/></a><e/>");
  ASSERT_NE(doc->RootElement(), nullptr);
  EXPECT_EQ(Shape(doc->RootElement()), "a{b}");
  EXPECT_EQ(doc->RootNodes().Count(), 1);
}

// Malformed and truncated texts: each ends with a report of level 2 or 3 and
// nothing is thrown; what was read before stays.
TEST(Reader, BrokenTextEndsWithReport) {
  const char* texts[] = {
      "<a b=\"1\"",
      "<a b=\"1",
      "<?xml version=\"1.0\"",
      "<?xml version=\"1.0\" encoding=\"windows-1251\"",
      "<a><b>text",
      "<a><!-- never closed",
      "<a><![CDATA[ never closed",
      "<!DOCTYPE a [<!ENTITY e \"x\"",
      "<!DOCTYPE a [<!ELEMENT a <b>]><a/>",
      "<!DOCTYPE a PUBLIC><a/>",
      "<a></a></b>",
      "<a><!x></a>",
      "<a>text<",
      "<a x=\"1\" / ><b/>",
      "<a><?xml version=\"1.0\"?></a>",
      "<a><!DOCTYPE b></a>",
  };
  for (const char* text : texts) {
    Parsed p;
    ASSERT_NO_THROW(p = Parse(text)) << text;
    EXPECT_GE(p.MaxLevel(), dlWarning) << text;
    Parsed repaired;
    ASSERT_NO_THROW(repaired = Parse(text, true)) << text;
  }
}

TEST(Reader, DeepNestingIsRefusedNotOverflowed) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "<a>";
  Parsed p = Parse(text);
  EXPECT_TRUE(p.HasPrefix(dlError, "elements nested deeper than 1000 levels"));
  ASSERT_NE(p.doc->RootElement(), nullptr);
  // What was read stays; writing it back works too.
  EXPECT_EQ(p.doc->AsText().substr(0, 6), "<a><a>");
  // Nesting as deep as allowed still reads.
  std::string ok;
  for (int i = 0; i < 900; ++i) ok += "<a>";
  for (int i = 0; i < 900; ++i) ok += "</a>";
  Parsed fine = Parse(ok);
  EXPECT_LT(fine.MaxLevel(), dlWarning);
}

TEST(Reader, LargeDocumentReadsAcrossChunks) {
  std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><MENU>";
  for (int i = 0; i < 500; ++i) {
    text += "<S n=\"" + std::to_string(i) + "\"><name>\xC4\xE0\xF2\xE0 " + std::to_string(i) +
            "</name><val>1.5</val><!--c--></S>";
  }
  text += "</MENU>";
  Parsed p = Parse(text);
  EXPECT_LT(p.MaxLevel(), dlWarning);
  ASSERT_NE(p.doc->RootElement(), nullptr);
  EXPECT_EQ(p.doc->RootElement()->ChildCount(), 500);
  EXPECT_EQ(p.doc->AsText(), text);
}

TEST(Reader, LoadFromStream) {
  TXmlStringStream stream("<a><b>1</b></a>");
  auto doc = TXmlDocument::Create();
  doc->LoadDocumentStream(stream);
  ASSERT_NE(doc->RootElement(), nullptr);
  EXPECT_EQ(Shape(doc->RootElement()), "a{b{'1'}}");
}

}  // namespace

namespace {

// Entities cannot multiply a document: one entity of 64 KiB referred to
// 20,000 times in one value, or in many values, stops at the limits with an
// error; the value is then kept as it was written. Ordinary use still expands.
TEST(Reader, EntitiesCannotMultiplyTheDocument) {
  const std::string big(64 * 1024, 'x');
  std::string refs;
  for (int i = 0; i < 20000; ++i) refs += "&e;";
  std::vector<std::string> errors;
  auto parse = [&errors](const std::string& text) {
    auto doc = TXmlDocument::Create();
    doc->ParseText(text);
    errors.clear();
    doc->SetOnDebugOut([&errors](TDebugObject*, int level, const Utf8String& msg) {
      if (level >= dlError) errors.push_back(msg);
    });
    return doc;
  };
  {
    auto doc = parse("<!DOCTYPE a [<!ENTITY e \"" + big + "\">]><a v=\"" + refs + "\"/>");
    ASSERT_NE(doc->RootElement(), nullptr);
    const TXmlNode* v = doc->RootElement()->FindAttribute("v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ValueUtf8(), refs);
    EXPECT_EQ(errors, std::vector<std::string>{"entities expand a value past its limit"});
  }
  {
    std::string text = "<!DOCTYPE a [<!ENTITY e \"" + big + "\">]><a>";
    const int values = static_cast<int>(kMaxEntityBytesPerDocument / big.size()) + 8;
    for (int i = 0; i < values; ++i) text += "<b>&e;</b>";
    auto doc = parse(text + "</a>");
    std::size_t expanded = 0;
    const TXmlNode* root = doc->RootElement();
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < root->ChildCount(); ++i) expanded += root->ChildAt(i)->ValueUtf8().size();
    EXPECT_LE(expanded, kMaxEntityBytesPerDocument + values * 3);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "entities expand the document past its limit");
  }
  auto small = parse("<!DOCTYPE a [<!ENTITY e \"ent\">]><a>&e;&amp;&#65;&e;</a>");
  EXPECT_EQ(small->RootElement()->ValueUtf8(), "ent&&#65;ent");
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// `count` empty elements under one root, each named by `name`(i).
template <class Name>
std::string ManyElements(int count, Name name) {
  std::string text = "<r>";
  text.reserve(static_cast<std::size_t>(count) * 12 + 8);
  for (int i = 0; i < count; ++i) text.append("<").append(name(i)).append("/>");
  return text + "</r>";
}

// A few bytes of text make a node of a hundred bytes and more: four million
// empty elements (16 MiB) once read into more than half a gigabyte, and at
// the largest file a settings file may be, into gigabytes. Nodes, their
// lists and their names count against the budget a read has (256 MiB, the
// text held counted too): such texts are refused, with the document left
// empty, before the budget is spent; a text within it reads whole.
TEST(Reader, ManyNodesAreRefusedWithinTheBudget) {
  const struct {
    const char* what;
    std::string text;
    bool refused;
  } cases[] = {
      {"four million empty elements", ManyElements(4'000'000, [](int) { return std::string("e"); }), true},
      {"two million elements of names of their own",
       ManyElements(2'000'000, [](int i) { return "e" + std::to_string(i); }), true},
      {"half a million empty elements", ManyElements(500'000, [](int) { return std::string("e"); }), false},
  };
  const long before = PeakKilobytes();
  long firstPeak = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p = Parse(c.text);
    if (firstPeak == 0) firstPeak = PeakKilobytes();
    if (c.refused) {
      EXPECT_TRUE(p.HasPrefix(dlError, "document past its memory limit of 268435456 bytes at line 1 (pos "));
      EXPECT_EQ(p.doc->RootNodes().Count(), 0);
    } else {
      EXPECT_LT(p.MaxLevel(), dlWarning);
      ASSERT_NE(p.doc->RootElement(), nullptr);
      EXPECT_EQ(p.doc->RootElement()->ChildCount(), 500'000);
    }
  }
  // The budget and what a read holds beside it (its buffers, a sanitizer's
  // own memory), never the half gigabyte. (Only the first read is measured:
  // a sanitizer holds on to what the reads before it freed.)
  EXPECT_LT(firstPeak - before, 384L * 1024);
}

}  // namespace
