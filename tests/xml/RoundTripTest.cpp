// Text that goes through the library comes out as it came in: what a reader
// takes for markup is what the text means, and what the writer puts out is
// well-formed text that reads back to the same tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xml/XmlDocument.h"
#include "xml/XmlStreams.h"
#include "tests/support/IndependentPeer.h"
#include "tests/support/Xmllint.h"

namespace {

struct Message {
  int level;
  std::string text;
};

struct Loaded {
  std::unique_ptr<TXmlDocument> doc;
  std::vector<Message> messages;
  int MaxLevel() const {
    int level = -1;
    for (const Message& m : messages)
      if (m.text != "unknown encoding") level = std::max(level, m.level);
    return level;
  }
};

Loaded Load(const std::string& text, int layout = 0, bool repair = false) {
  Loaded r;
  r.doc = TXmlDocument::Create();
  r.doc->SetLayout(layout);
  r.doc->RepairStructure = repair;
  r.doc->SetOnDebugOut([&r](TDebugObject*, int level, const Utf8String& msg) { r.messages.push_back({level, msg}); });
  r.doc->ParseText(text);
  return r;
}

std::vector<TXmlNodeKind> RootKinds(const TXmlDocument& doc) {
  std::vector<TXmlNodeKind> kinds;
  for (const TXmlNode* node : doc.RootNodes()) kinds.push_back(node->NodeKind());
  return kinds;
}

TEST(RoundTrip, InstructionsWhoseTargetBeginsWithXmlAreNoDeclaration) {
  struct Case {
    std::string text;
    std::vector<TXmlNodeKind> kinds;
    bool misplaced = false;  // a declaration where none may stand is reported
  };
  const Case cases[] = {
      {"<?xml-model href=\"m.rng\" type=\"application/xml\"?><a>\xD0\x94</a>", {xeInstruction, xeElement}},
      {"<?xmlfoo bar?><a/>", {xeInstruction, xeElement}},
      {"<?xml-stylesheet href=\"s.xsl\"?><?xml-stylesheetx?><a/>", {xeStylesheet, xeInstruction, xeElement}},
      // Only the very start holds a declaration: a later one names no encoding.
      {"<a>\xD0\x94</a><?xml version=\"1.0\" encoding=\"windows-1251\"?>", {xeElement, xeInstruction}, true},
      {"<!--c--><?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xD0\x94</a>",
       {xeComment, xeInstruction, xeElement}, true},
      {"<?xml version=\"1.0\"?><a><?xml-model x?><?xmlfoo?><b/></a>", {xeDeclaration, xeElement}},
  };
  for (const Case& c : cases) {
    Loaded r = Load(c.text);
    EXPECT_EQ(RootKinds(*r.doc), c.kinds) << c.text;
    EXPECT_EQ(r.doc->AsText(), c.text) << c.text;
    EXPECT_EQ(r.MaxLevel() >= dlWarning, c.misplaced) << c.text;
  }
  // Inside an element the instructions are children like any other.
  Loaded r = Load(cases[5].text);
  ASSERT_NE(r.doc->RootElement(), nullptr);
  EXPECT_EQ(r.doc->RootElement()->ChildCount(), 3);
  EXPECT_EQ(r.doc->RootElement()->ChildAt(2)->NodeName(), "b");
}

}  // namespace

namespace {

TEST(RoundTrip, LeavingPreserveLayoutKeepsRootLevelCommentsAndInstructions) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<!-- head -->\n<?pi data?>\n<a>\n  <b/>\n</a>\n<!-- tail -->\n";
  Loaded r = Load(text, 2);
  EXPECT_EQ(r.doc->AsText(), text);
  r.doc->SetLayout(0);
  EXPECT_EQ(r.doc->AsText(), "<?xml version=\"1.0\"?><!-- head --><?pi data?><a><b/></a><!-- tail -->");
}

}  // namespace

namespace {

TEST(RoundTrip, CharactersBeyondSixteenBitsSetByTextAreProperUtf8) {
  const std::u16string value = u"smile \U0001F600 \u0414";
  TXmlDocument doc("R", nullptr);
  doc.RootElement()->SetValueText(value);
  doc.RootElement()->PutAttributeText("a", value);
  const std::string text = doc.AsText();
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><R a=\"smile \xF0\x9F\x98\x80 \xD0\x94\">smile \xF0\x9F\x98\x80 "
            "\xD0\x94</R>");
  Loaded back = Load(text);
  ASSERT_NE(back.doc->RootElement(), nullptr);
  EXPECT_EQ(back.doc->RootElement()->ValueText(), value);
  EXPECT_EQ(back.doc->RootElement()->ReadAttributeText("a"), value);
}

TEST(RoundTrip, BrokenUtf8LeadKeepsTheCharacterAfterIt) {
  // Text read from a file as bytes keeps them; the wide form loses only the broken byte.
  Loaded r = Load("<a>x\xE2y\xC3<b/></a>");
  ASSERT_NE(r.doc->RootElement(), nullptr);
  EXPECT_EQ(r.doc->RootElement()->ValueText(), u"xy");
}

}  // namespace

namespace {

// True when xmllint reads the text as well-formed XML.
bool WellFormed(const std::string& text) {
  const std::string file = "/tmp/ravik_roundtrip_" + std::to_string(::getpid()) + ".xml";
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  const bool ok = std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()) == 0;
  std::remove(file.c_str());
  return ok;
}

TEST(RoundTrip, WhatTheApiCannotWriteAsItStandsStillGivesWellFormedText) {
  REQUIRE_INDEPENDENT_PEER(xmllint::Present(), "xmllint");
  struct Case {
    const char* name;
    std::function<void(TXmlDocument&)> build;
    bool reported;  // the output differs from what was set, and the hook hears of it
  };
  const Case cases[] = {
      {"comment with --",
       [](TXmlDocument& d) { d.RootElement()->AddChild(new TXmlComment(&d, "a -- b---")); }, true},
      {"comment ending with -", [](TXmlDocument& d) { d.RootElement()->AddChild(new TXmlComment(&d, "a-")); }, true},
      {"CDATA holding ]]>",
       [](TXmlDocument& d) {
         auto* c = new TXmlCData(&d);
         c->SetRawText("x]]>y]]>]]>");
         d.RootElement()->AddChild(c);
       },
       false},
      {"control characters in value and attribute",
       [](TXmlDocument& d) {
         d.RootElement()->SetValueUtf8(std::string("\x01v\x1F"));
         d.RootElement()->AddAttribute("a", std::string("x\x0By\x00z", 5));
       },
       true},
      {"code page on a document without declaration", [](TXmlDocument& d) { d.SetFileCodePage(1251); }, false},
  };
  for (const Case& c : cases) {
    for (int layout : {0, 1, 2}) {
      TXmlDocument doc;
      doc.RootElement()->SetNodeName("R");
      c.build(doc);
      doc.SetLayout(layout);
      std::vector<Message> messages;
      doc.SetOnDebugOut([&](TDebugObject*, int level, const Utf8String& m) { messages.push_back({level, m}); });
      const std::string text = doc.AsText();
      EXPECT_TRUE(WellFormed(text)) << c.name << "\n" << text;
      bool warned = false;
      for (const Message& m : messages) warned |= m.level == dlWarning;
      EXPECT_EQ(warned, c.reported) << c.name;
    }
  }
  // The split CDATA reads back to the same characters.
  TXmlDocument doc;
  auto* cdata = new TXmlCData(&doc);
  cdata->SetRawText("x]]>y");
  doc.RootElement()->AddChild(cdata);
  Loaded back = Load(doc.AsText());
  std::string joined;
  for (int i = 0; i < back.doc->RootElement()->ChildCount(); ++i) {
    joined += static_cast<const TXmlCharData*>(back.doc->RootElement()->ChildAt(i))->RawText();
  }
  EXPECT_EQ(joined, "x]]>y");
}

}  // namespace

namespace {

TEST(RoundTrip, SavingInThePreservingLayoutTwiceGivesTheSameBytes) {
  const std::string texts[] = {
      "<!DOCTYPE a [\n  <!ELEMENT a (#PCDATA)>\n  <!ENTITY e \"ent\">\n]>\n<a>&e;</a>\n",
      "<!DOCTYPE a [<!ENTITY e 'x'>]><a/>",
      "<!DOCTYPE a PUBLIC \"-//p\" \"a.dtd\"><a/>",
      "<!DOCTYPE a SYSTEM \"a.dtd\" [ ]><a/>",
      "<?xml version=\"1.0\"?>\n<!-- c -->\n<a  x = \"1\"\n   y='2' >\n  <b> t </b>\n  <![CDATA[ c ]]>\n  <?pi x?>\n</a>\n",
  };
  for (const std::string& text : texts) {
    Loaded first = Load(text, 2);
    const std::string once = first.doc->AsText();
    Loaded second = Load(once, 2);
    EXPECT_EQ(second.doc->AsText(), once) << text;
  }
}

}  // namespace

namespace {

// name{children}, text as 'text'.
std::string Tree(const TXmlNode* node) {
  std::string kids;
  for (int i = 0; i < node->ChildCount(); ++i) {
    const TXmlNode* c = node->ChildAt(i);
    if (c->NodeKind() == xeElement) kids += Tree(c);
    if (c->NodeKind() == xeCharData) kids += "'" + c->ValueUtf8() + "'";
  }
  return node->NodeName() + (kids.empty() ? "" : "{" + kids + "}");
}

TEST(RoundTrip, RepairLeavesWellFormedElementsOfTheSameNameAlone) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      // The first "b" is never closed; the second one is well-formed.
      {"<r><a><b>x</a><b><c/></b></r>", "r{a{b'x'}b{c}}"},
      {"<r><b><c/></b><a><b>x</a></r>", "r{b{c}a{b'x'}}"},
      // "s" takes in an element closed two levels up and is emptied; the other "s" is whole.
      {"<r><s><a><b>y</s><s><c/></s></r>", "r{sab'y's{c}}"},
  };
  for (const Case& c : cases) {
    Loaded r = Load(c.text, 0, true);
    ASSERT_NE(r.doc->RootElement(), nullptr) << c.text;
    EXPECT_EQ(Tree(r.doc->RootElement()), c.tree) << c.text;
  }
}

}  // namespace

namespace {

// Far deeper than the reader accepts and than a call stack holds one frame
// per level for.
constexpr int kDeep = 300000;

TEST(RoundTrip, TreesDeeperThanTheReaderAllowsAreWrittenSearchedCopiedAndFreed) {
  auto doc = TXmlDocument::CreateWithRoot("d");
  TXmlNode* last = doc->RootElement();
  for (int i = 0; i < kDeep; ++i) last = last->NewChildElement("e");  // linear: each new node is a leaf
  last->SetValueUtf8("bottom");

  for (int layout : {0, 2}) {
    doc->SetLayout(layout);
    const std::string text = doc->AsText();
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d><e><e>";
    const std::string tail = "</e></e></d>";
    const std::size_t declaration = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>").size();
    ASSERT_EQ(text.size(), declaration + std::string("<d></d>bottom").size() + kDeep * std::string("<e></e>").size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.find("<e>bottom</e></e>"), declaration + 3 + (kDeep - 1) * std::string("<e>").size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  EXPECT_EQ(doc->RootElement()->FindNode("E"), doc->RootElement()->ChildAt(0));
  std::vector<TXmlNode*> all;
  doc->RootElement()->FindNodes("e", all);
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kDeep));
  EXPECT_EQ(doc->RootElement()->FindNode("/d/e/e/e"), doc->RootElement()->ChildAt(0)->ChildAt(0)->ChildAt(0));

  // A copy into another document, and moving the original over there.
  auto other = TXmlDocument::CreateWithRoot("o");
  other->RootElement()->CopyFrom(doc->RootElement());
  std::vector<TXmlNode*> copied;
  other->RootElement()->FindNodes("e", copied);
  ASSERT_EQ(copied.size(), static_cast<std::size_t>(kDeep));
  EXPECT_EQ(copied.back()->ValueUtf8(), "bottom");
  TXmlNode* moved = doc->RootElement()->ChildAt(0);
  other->RootElement()->AddChild(moved);
  EXPECT_EQ(all.back()->ValueUtf8(), "bottom");
  doc.reset();
  EXPECT_EQ(all.back()->ValueUtf8(), "bottom");  // it lives on in the other document
  other.reset();  // freed without a nested call per level
}

}  // namespace

namespace {

TEST(RoundTrip, ControlCharactersAreFoundAnywhereInALongValue) {
  // Blanks that are allowed around the one that is not, at every offset of a word.
  for (std::size_t at = 0; at < 24; ++at) {
    std::string value(40, '\t');
    for (std::size_t i = 0; i < value.size(); i += 3) value[i] = '\n';
    value[at] = '\x02';
    TXmlDocument doc;
    doc.RootElement()->SetNodeName("R");
    doc.RootElement()->SetValueUtf8("x" + value + "x");
    int warnings = 0;
    doc.SetOnDebugOut([&](TDebugObject*, int level, const Utf8String&) { warnings += level == dlWarning; });
    const std::string text = doc.AsText();
    EXPECT_EQ(text.find('\x02'), std::string::npos) << at;
    EXPECT_EQ(warnings, 1) << at;
  }
}

}  // namespace

namespace {

// A document written in the binary form is written as text again in the
// encoding it had: a settings document in code page 1251 comes back as the
// same 1251 bytes (not UTF-8 under a declaration naming windows-1251), a
// UTF-16 one as UTF-16, one without declaration as UTF-8, whatever the
// document it is read into held before.
TEST(RoundTrip, TheBinaryFormKeepsTheEncodingOfItsText) {
  const auto built = [](int codePage) {
    auto doc = TXmlDocument::CreateWithRoot("MENU");
    doc->SetFileCodePage(codePage);
    doc->RootElement()->PutAttributeText("name", u"ПРК-10М");
    doc->RootElement()->NewChildElement("SMENU")->PutChildText("name", u"Дата", u"");
    return doc;
  };
  const auto read = [](const std::string& text) {
    auto doc = TXmlDocument::Create();
    doc->ParseText(text);
    return doc;
  };
  struct Case {
    const char* what;
    std::unique_ptr<TXmlDocument> doc;
  };
  std::vector<Case> cases;
  cases.push_back({"built in code page 1251", built(1251)});
  cases.push_back({"built in UTF-16", built(1200)});
  cases.push_back({"read in code page 1251",
                   read("<?xml version=\"1.0\" encoding=\"windows-1251\"?><MENU name=\"\xCF\xD0\xCA\"><V>\xC4\xE0</V></MENU>")});
  cases.push_back({"read without declaration", read("<MENU name=\"\xD0\x94\"/>")});
  for (Case& c : cases) {
    const std::string text = c.doc->AsText();
    for (const std::uint8_t coder : {std::uint8_t{0}, std::uint8_t{1}}) {
      SCOPED_TRACE(std::string(c.what) + (coder ? ", zlib" : ", uncoded"));
      c.doc->BinaryCoder = coder;
      TXmlStringStream binary;
      ASSERT_TRUE(c.doc->SaveBinaryStream(binary));
      // Read into a document that last held text of another encoding.
      auto back = TXmlDocument::Create();
      back->ParseText("<?xml version=\"1.0\" encoding=\"koi8-r\"?><OTHER/>");
      back->BinaryCoder = coder;
      binary.SetPosition(0);
      ASSERT_TRUE(back->LoadBinaryStream(binary));
      EXPECT_EQ(back->AsText(), text);
      EXPECT_EQ(back->TextEncoding, c.doc->TextEncoding);
    }
  }
}

}  // namespace
