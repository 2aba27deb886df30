// The document: what each constructor creates, clearing, root-level access,
// code page selection and leaving the preserve layout.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "xml/XmlDocument.h"

namespace {

// This lists root-level nodes as Kind(name) separated by commas, for example
// "Declaration(xml),Element(MENU)"; it is empty when there are none.
std::string RootKinds(const TXmlDocument& doc) {
  std::string kinds;
  for (const TXmlNode* node : doc.RootNodes()) {
    if (!kinds.empty()) kinds += ',';
    kinds += XmlNodeKindName(node->NodeKind());
    kinds += '(' + node->NodeName() + ')';
  }
  return kinds;
}

// Attributes are the first LeadCount children of a node, so only those indices are walked.
std::string Attributes(const TXmlNode& node) {
  std::string out;
  for (int i = 0; i < node.LeadCount(); ++i) {
    const TXmlNode* attribute = node.ChildAt(i);
    out += attribute->NodeName() + "=" + attribute->ValueUtf8() + ";";
  }
  return out;
}

using Messages = std::vector<std::pair<int, std::string>>;

// The hook keeps a reference to messages, so the vector must live as long as the document may
// report.
void Collect(TXmlDocument& doc, Messages& messages) {
  doc.SetOnDebugOut([&messages](TDebugObject*, int level, const Utf8String& message) {
    messages.emplace_back(level, message);
  });
}

}  // namespace

TEST(Document, ConstructorsCreateWhatTheyAreAskedFor) {
  struct Case {
    const char* what;
    std::unique_ptr<TXmlDocument> doc;
    const char* rootKinds;
  };
  Case cases[] = {
      {"plain", TXmlDocument::Create(), "Element()"},
      {"with root", TXmlDocument::CreateWithRoot("MENU"), "Declaration(xml),Element(MENU)"},
      {"all parts", TXmlDocument::CreateWithOptions(nullptr, "R", true, true, true),
       "Declaration(xml),DocType(R),Element(R)"},
      {"nothing", TXmlDocument::CreateWithOptions(nullptr, "R", false, false, false), ""},
  };
  // Clear must rebuild exactly what the constructor made, so each list is compared before and
  // after clearing.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RootKinds(*c.doc), c.rootKinds);
    c.doc->Clear();
    EXPECT_EQ(RootKinds(*c.doc), c.rootKinds);
  }
  EXPECT_EQ(Attributes(*cases[1].doc->RootNodes().First()), "version=1.0;encoding=utf-8;");
  // The DocType is the second root node, at index 1 after the declaration.
  auto* docType = static_cast<TXmlDocType*>(cases[2].doc->RootNodes().At(1));
  EXPECT_EQ(docType->ExternalId(), "SYSTEM");
  EXPECT_EQ(cases[3].doc->RootElement(), nullptr);
}

TEST(Document, DefaultsOfTheOptions) {
  TXmlDocument doc("R", nullptr);
  doc.EmptyElementText = "x";
  doc.FloatDigits = 3;
  doc.SetLayout(1);
  doc.AlwaysWriteValues = false;
  doc.IndentText = "  ";
  // SetDefaults resets every option changed above, among others, and the layout returns to 0.
  doc.SetDefaults();
  EXPECT_EQ(doc.EmptyElementText, "/>");
  EXPECT_EQ(doc.FloatDigits, 6);
  EXPECT_TRUE(doc.FloatExponentAllowed);
  EXPECT_EQ(doc.DocLayout(), 0);
  EXPECT_TRUE(doc.AlwaysWriteValues);
  EXPECT_EQ(doc.IndentText, "\t");
  EXPECT_EQ(doc.EmptyElementStyle, 2);
  EXPECT_EQ(doc.TextEncoding, 1);
  EXPECT_EQ(doc.FileCodePage, 0);
  EXPECT_EQ(doc.LineEndKind, 0);
  EXPECT_FALSE(doc.RequireRoot);
}

TEST(Document, RootElementIsTheFirstRootLevelElement) {
  // Every option here is false, so the document starts with no root nodes and the comment added
  // next is the only one.
  TXmlDocument doc(nullptr, "", false, false, true);
  doc.RootNodes().Add(new TXmlComment(&doc, "note"));
  EXPECT_EQ(doc.RootElement(), nullptr);
  TXmlNode* first = doc.NewElement("first");
  doc.RootNodes().Add(first);
  doc.RootNodes().Add(doc.NewElement("second"));
  EXPECT_EQ(doc.RootElement(), first);
}

TEST(Document, ParsedDeclarationAndCommentHaveNoRootElement) {
  TXmlDocument doc("R", nullptr);
  doc.ParseText("<?xml version=\"1.0\"?><!-- only a comment -->");
  EXPECT_EQ(doc.RootElement(), nullptr);
  EXPECT_EQ(RootKinds(doc), "Declaration(xml),Comment(Comment)");
}

// Only one level of escaping is undone, so "&amp;amp;" reads as "&amp;".
TEST(Document, EscapedTextReadFromTheFileIsReturnedUnescaped) {
  TXmlDocument doc;
  doc.ParseText("<a x=\"1 &lt; 2\">b &lt; c &amp;amp;</a>");
  ASSERT_NE(doc.RootElement(), nullptr);
  EXPECT_EQ(doc.RootElement()->ValueUtf8(), "b < c &amp;");
  EXPECT_EQ(doc.RootElement()->AttributeValueUtf8("x"), "1 < 2");
}

// Declaration() creates the declaration at the front on first use and returns the same node
// afterwards.
TEST(Document, DeclarationAccessPutsOneInFront) {
  TXmlDocument doc;
  TXmlDeclaration* declaration = doc.Declaration();
  EXPECT_EQ(doc.RootNodes().First(), declaration);
  EXPECT_EQ(doc.Declaration(), declaration);
  EXPECT_EQ(RootKinds(doc), "Declaration(xml),Element()");
}

TEST(Document, SetFileCodePage) {
  {
    TXmlDocument doc;  // no declaration yet
    doc.SetFileCodePage(1251);
    // The new declaration carries a version: without one it is not well-formed.
    EXPECT_EQ(Attributes(*doc.RootNodes().First()), "version=1.0;encoding=windows-1251;");
    EXPECT_EQ(doc.FileCodePage, 1251);
    EXPECT_EQ(doc.TextEncoding, 0);
  }
  struct Case {
    int codePage;
    int encoding;
    const char* name;
  };
  // The table maps each code page to a TextEncoding and a declared name: UTF-8 is 1, the two
  // UTF-16 forms are 2 and 3, and single-byte pages are 0.
  const Case cases[] = {{65001, 1, "utf-8"}, {1201, 2, "unicodeFFFE"}, {1200, 3, "utf-16"}, {866, 0, "cp866"}};
  for (const Case& c : cases) {
    TXmlDocument doc("R", nullptr);
    doc.SetFileCodePage(c.codePage);
    EXPECT_EQ(doc.TextEncoding, c.encoding) << c.codePage;
    EXPECT_EQ(Attributes(*doc.RootNodes().First()), std::string("version=1.0;encoding=") + c.name + ";");
  }
  TXmlDocument doc("R", nullptr);
  Messages messages;
  Collect(doc, messages);
  doc.SetFileCodePage(1251);
  // An unknown page reports at level 3 and keeps both the earlier code page and the declaration.
  doc.SetFileCodePage(12345);
  EXPECT_EQ(messages, (Messages{{3, "external codepage \"12345\" not found"}}));
  EXPECT_EQ(doc.FileCodePage, 1251);
  EXPECT_EQ(Attributes(*doc.RootNodes().First()), "version=1.0;encoding=windows-1251;");
}

// After Clear the declaration says "utf-8": the document must write UTF-8 then,
// and choosing 1251 again must rename the declaration's encoding.
TEST(Document, ClearNeverLeavesADeclarationThatContradictsTheOutput) {
  TXmlDocument doc("MENU", nullptr);
  doc.SetFileCodePage(1251);
  doc.Clear();
  EXPECT_EQ(Attributes(*doc.RootNodes().First()), "version=1.0;encoding=utf-8;");
  EXPECT_EQ(doc.TextEncoding, 1);
  // After Clear, Cyrillic text must come out as two-byte UTF-8 sequences that read back unchanged.
  // Choosing 1251 again writes single bytes instead.
  doc.RootElement()->SetValueText(u"\u0414\u0430\u0442\u0430");
  const std::string text = doc.AsText();
  EXPECT_NE(text.find("encoding=\"utf-8\""), std::string::npos);
  EXPECT_NE(text.find("\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0"), std::string::npos);  // UTF-8 bytes

  TXmlDocument back;
  back.ParseText(text);
  ASSERT_NE(back.RootElement(), nullptr);
  EXPECT_EQ(back.RootElement()->ValueText(), u"\u0414\u0430\u0442\u0430");

  doc.SetFileCodePage(1251);
  EXPECT_EQ(Attributes(*doc.RootNodes().First()), "version=1.0;encoding=windows-1251;");
  EXPECT_NE(doc.AsText().find("\xC4\xE0\xF2\xE0"), std::string::npos);
}

TEST(Document, ClearAfterLoadingACodePageDocument) {
  TXmlDocument doc("R", nullptr);
  // The code page is taken from the parsed declaration; after Clear, the written text must still
  // read back as the same character.
  doc.ParseText("<?xml version=\"1.0\" encoding=\"windows-1251\"?><R>\xC4</R>");
  EXPECT_EQ(doc.FileCodePage, 1251);
  doc.Clear();
  doc.RootElement()->SetValueText(u"\u0414");
  TXmlDocument back;
  back.ParseText(doc.AsText());
  ASSERT_NE(back.RootElement(), nullptr);
  EXPECT_EQ(back.RootElement()->ValueText(), u"\u0414");
}

TEST(Document, LeavingPreserveLayoutDropsKeptWhiteSpace) {
  TXmlDocument doc("R", nullptr);
  // Layout 2 keeps white space as nodes. Switching to 0 removes whitespace nodes and blank text,
  // and trims the text that remains.
  doc.SetLayout(2);
  doc.RootNodes().Insert(1, new TXmlComment(&doc, "top"));
  doc.RootNodes().Add(new TXmlCharData(&doc, "\n"));
  auto* root = static_cast<TXmlElement*>(doc.RootElement());
  root->AddAttribute("a", "1");
  root->AddChild(new TXmlWhiteSpace(&doc, "\n  "));
  root->AddAttribute("b", "2");
  root->AddChild(new TXmlCharData(&doc, "  \n "));  // blank only: goes
  TXmlNode* inner = root->NewChildElement("inner");
  inner->AddChild(new TXmlCharData(&doc, "  kept  "));
  static_cast<TXmlElement*>(inner)->SetValuePosition(0);
  root->AddChild(new TXmlComment(&doc, " c "));
  root->SetValuePosition(3);

  doc.SetLayout(0);
  // The blank text goes, the root-level comment stays.
  EXPECT_EQ(RootKinds(doc), "Declaration(xml),Comment(Comment),Element(R)");
  // Six children go down to four, and ValuePosition is reset to -1, since the positions of the
  // removed nodes no longer apply.
  EXPECT_EQ(root->ChildCount(), 4);  // a, b, inner, comment
  EXPECT_EQ(root->LeadCount(), 2);
  EXPECT_EQ(root->ValuePosition(), -1);
  EXPECT_EQ(root->ChildAt(2), inner);
  EXPECT_EQ(inner->ValueUtf8(), "kept");
  EXPECT_EQ(static_cast<TXmlComment*>(root->ChildAt(3))->RawText(), " c ");
  // Setting the layout it already has does nothing.
  doc.SetLayout(0);  // unchanged value: nothing happens
  EXPECT_EQ(root->ChildCount(), 4);
}

TEST(Document, NewNodesFromTheKindTable) {
  TXmlDocument doc;
  // NewNode gives each kind a node owned by the document but placed nowhere.
  for (int kind = xeElement; kind <= xeQuotedText; ++kind) {
    TXmlNode* node = doc.NewNode(static_cast<TXmlNodeKind>(kind));
    ASSERT_NE(node, nullptr) << kind;
    EXPECT_EQ(node->NodeKind(), kind);
    EXPECT_EQ(node->Document(), &doc);
    EXPECT_EQ(node->Parent(), nullptr);
  }
  EXPECT_EQ(RootKinds(doc), "Element()");  // none of them was placed
}

TEST(Document, LayoutTextsOfNodes) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* deep = doc.RootElement()->NewChildElement("a")->NewChildElement("b");
  // At layout 0, indent and line end are empty, but GetEndOfLine still gives "\n". At layout 1,
  // the node two levels below the root gets two tabs, and LineEndKind 1 gives "\r\n".
  EXPECT_EQ(deep->GetIndent(), "");
  EXPECT_EQ(deep->GetLineEnd(), "");
  EXPECT_EQ(deep->GetEndOfLine(), "\n");
  doc.SetLayout(1);
  doc.LineEndKind = 1;
  EXPECT_EQ(deep->GetIndent(), "\t\t");
  EXPECT_EQ(deep->GetLineEnd(), "\r\n");
}
