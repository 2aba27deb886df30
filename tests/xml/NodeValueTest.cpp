// Typed values of nodes, the writers' default rule, Base64 binary values and copying.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

// A text picture of a subtree: kind, name, stored text, leading run and value position.
std::string Dump(const TXmlNode& node) {
  // Kind number, colon and name come first; character data then adds "=" and its raw text, and
  // attributes add "=" and the raw quoted text followed by "/q" and the quote index.
  std::string out = std::to_string(node.NodeKind()) + ":" + node.NodeName();
  if (const auto* text = dynamic_cast<const TXmlCharData*>(&node)) out += "=" + std::string(text->RawText());
  if (const auto* attribute = dynamic_cast<const TXmlAttribute*>(&node)) {
    out += "=" + std::string(attribute->QuotedText().RawText()) + "/q" + std::to_string(attribute->QuotedText().QuoteIndex());
  }
  // Containers add their leading run, their value position and their children, dumped recursively
  // inside brackets; an element goes through this branch and then also adds "s" and its closing
  // style.
  if (const auto* container = dynamic_cast<const TXmlContainerNode*>(&node)) {
    out += "[lead" + std::to_string(container->LeadCount()) + ",val" + std::to_string(container->ValuePosition());
    for (int i = 0; i < container->ChildCount(); ++i) out += " " + Dump(*container->ChildAt(i));
    out += "]";
  }
  if (const auto* element = dynamic_cast<const TXmlElement*>(&node)) out += "s" + std::to_string(element->ClosingStyle());
  return out;
}

// <item kind="x" q='y'>text<sub><leaf>1</leaf></sub>tail</item>
TXmlNode* BuildSample(TXmlNode* parent) {
  // Sets attributes kind and q (q with quote index 1), the value a<b, sub with closing style 2
  // holding leaf, and a trailing "tail".
  TXmlNode* item = parent->NewChildElement("item");
  item->AddAttribute("kind", "x");
  static_cast<TXmlAttribute*>(item->AddAttribute("q", "y"))->QuotedText().SetQuoteIndex(1);
  item->SetValueUtf8("a<b");
  TXmlNode* sub = item->NewChildElement("sub");
  static_cast<TXmlElement*>(sub)->SetClosingStyle(2);
  sub->NewChildElement("leaf")->SetValueUtf8("1");
  // Appended after sub, so this is a second character data node, not the value.
  item->AddChild(new TXmlCharData(item->Document(), "tail"));
  return item;
}

}  // namespace

TEST(NodeValue, PutChildTextCreatesTheChildUnlessDefaultsAreSkipped) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  // While AlwaysWriteValues is still untouched, a value equal to its default still creates the
  // child.
  root->PutChildText("x", u"", u"");
  ASSERT_NE(root->FindChild("x"), nullptr);
  EXPECT_EQ(root->FindChild("x")->ValueUtf8(), "");

  // From here on, a write whose value equals its default is skipped, so none of the next five adds
  // anything.
  doc.AlwaysWriteValues = false;
  root->PutChildText("y", u"same", u"same");
  root->WriteInteger("i", 5, 5);
  root->WriteFloat("f", 1.5, 1.5);
  root->PutAttributeText("a", u"d", u"d");
  root->WriteAttributeBool("b", false, false);
  EXPECT_EQ(root->ChildCount(), 1);
  // A value that differs from its default is written.
  root->PutChildText("y", u"other", u"same");
  root->PutAttributeText("a", u"e", u"d");
  EXPECT_EQ(root->ReadText("y"), u"other");
  EXPECT_EQ(root->ReadAttributeText("a"), u"e");
}

TEST(NodeValue, WritersUpdateExistingEntriesInsteadOfAddingMore) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  root->WriteInteger("n", 1);
  // The second write finds "n" ignoring case and overwrites it.
  root->WriteInteger("N", 2);  // names match ignoring case
  root->WriteAttributeInteger("a", 1);
  root->WriteAttributeInteger("A", 2);
  // One element and one attribute in total.
  EXPECT_EQ(root->ChildCount(), 2);
  EXPECT_EQ(root->ReadInteger("n"), 2);
  EXPECT_EQ(root->ReadAttributeInteger("a"), 2);
}

TEST(NodeValue, TypedRoundTrips) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  root->WriteBool("b", true);
  root->WriteInteger("i", -42);
  root->WriteInt64("l", 1234567890123LL);
  root->WriteFloat("f", 123.4567);
  root->WriteFloatPlain("p", 0.1);
  root->WriteColor("c", 0xFF0000);
  root->WriteHex("h", 0xAB, 4);
  root->PutChildText("t", u"\u0414\u0430\u0442\u0430");
  root->WriteAttributeFloat("af", 0.5);
  root->WriteAttributeInt64("al", -7);
  root->WriteAttributeString("as", "s");

  EXPECT_TRUE(root->ReadBool("b"));
  EXPECT_EQ(root->ReadInteger("i"), -42);
  EXPECT_EQ(root->ReadInt64("l"), 1234567890123LL);
  // 123.4567 is stored as "123.457", so ReadFloat returns the rounded value.
  EXPECT_EQ(root->ReadString("f"), "123.457");
  EXPECT_DOUBLE_EQ(root->ReadFloat("f"), 123.457);
  EXPECT_DOUBLE_EQ(root->ReadFloat("p"), 0.1);
  // A color is written as "$" and eight hex digits; the hex value with 4 digits gives "$00AB".
  EXPECT_EQ(root->ReadString("c"), "$00FF0000");
  EXPECT_EQ(root->ReadColor("c"), 0xFF0000u);
  EXPECT_EQ(root->ReadString("h"), "$00AB");
  EXPECT_EQ(root->ReadText("t"), u"\u0414\u0430\u0442\u0430");
  EXPECT_EQ(root->ReadAnsiString("t"), "\xC4\xE0\xF2\xE0");  // code page 1251
  // An attribute float drops the leading zero: 0.5 is written as ".5".
  EXPECT_EQ(root->AttributeValueUtf8("af"), ".5");
  EXPECT_DOUBLE_EQ(root->ReadAttributeFloat("af"), 0.5);
  EXPECT_EQ(root->ReadAttributeInt64("al"), -7);
  EXPECT_EQ(root->ReadAttributeString("as"), "s");

  TXmlNode* date = root->NewChildElement("d");
  const TDateTime noon = EncodeXmlDate(2023, 3, 15) + 0.5;
  date->SetValueAsDateTime(noon);
  // Written with a trailing Z; SetValueAsDate below keeps only the date part.
  EXPECT_EQ(date->ValueUtf8(), "2023-03-15T12:00:00Z");
  EXPECT_DOUBLE_EQ(date->GetValueAsDateTime(), noon);
  EXPECT_DOUBLE_EQ(root->ReadDateTime("d"), noon);
  date->SetValueAsDate(noon);
  EXPECT_EQ(date->ValueUtf8(), "2023-03-15");
}

TEST(NodeValue, ReadersFallBackToTheirDefaults) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  root->AddAttribute("empty", "");
  root->AddAttribute("bad", "x1");
  root->NewChildElement("bad")->SetValueUtf8("x1");
  root->NewChildElement("comma")->SetValueUtf8("2,5");

  EXPECT_EQ(root->ReadAttributeString("missing", "d"), "d");
  // An empty attribute counts as missing and yields the default.
  EXPECT_EQ(root->ReadAttributeString("empty", "d"), "d");
  EXPECT_EQ(root->ReadAttributeText("empty", u"d"), u"d");
  // Text that does not parse yields the default instead of raising.
  EXPECT_EQ(root->ReadAttributeInteger("bad", 7), 7);
  EXPECT_EQ(root->ReadAttributeBool("missing", true), true);
  EXPECT_EQ(root->ReadInteger("missing", 3), 3);
  EXPECT_EQ(root->ReadColor("missing", 0xFFFFFF), 0xFFFFFFu);
  EXPECT_EQ(root->FindChild("Bad")->GetValueAsIntegerDef(9), 9);
  // A comma is accepted as the decimal separator.
  EXPECT_DOUBLE_EQ(root->ReadFloat("comma"), 2.5);
  // GetValueAsInteger, unlike the Def form, raises on text that is not an integer.
  EXPECT_THROW(root->ChildAt(root->IndexOfName("bad") + 1)->GetValueAsInteger(), EXmlError);
}

TEST(NodeValue, FloatTextWithBadDigitCountRaisesAndChangesNothing) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  // The write raises on this digit count before any child is added.
  doc.FloatDigits = 10;
  try {
    root->WriteFloat("f", 1.5);
    FAIL() << "no exception";
  } catch (const EXmlError& error) {
    EXPECT_STREQ(error.what(), "significant digits out of range");
  }
  EXPECT_EQ(root->ChildCount(), 0);
}

TEST(NodeValue, BinaryValuesAsBase64) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  TXmlNode* node = root->NewChildElement("bin");

  struct Case {
    std::string bytes;
    const char* text;
  };
  // One byte gives two padding characters, two bytes give one, and three give none.
  const Case cases[] = {{"\x01", "AQ=="}, {"\x01\x02", "AQI="}, {"\x01\x02\x03", "AQID"}};
  for (const Case& c : cases) {
    node->BufferWrite(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    EXPECT_EQ(node->ValueUtf8(), c.text);
    // BufferLength reports the decoded byte count.
    ASSERT_EQ(node->BufferLength(), static_cast<std::int32_t>(c.bytes.size()));
    std::string back(c.bytes.size(), '\0');
    node->BufferRead(back.data(), static_cast<std::int32_t>(back.size()));
    EXPECT_EQ(back, c.bytes);
  }

  // Readable layout breaks long values into lines of 76 characters.
  doc.SetLayout(1);
  // 120 bytes encode to 160 Base64 characters, which is more than one line.
  std::string block(120, '\x5A');
  node->BufferWrite(block.data(), static_cast<std::int32_t>(block.size()));
  const std::string text = node->ValueUtf8();
  // The value starts with a newline and a tab, and the next break comes 76 characters later.
  EXPECT_EQ(text.substr(0, 2), "\n\t");
  EXPECT_EQ(text.find("\n\t", 2), 2u + 76u);
  std::string back(block.size(), '\0');
  node->BufferRead(back.data(), static_cast<std::int32_t>(back.size()));
  EXPECT_EQ(back, block);

  // Three characters is not a valid Base64 length, so BufferLength raises.
  node->SetValueUtf8("AQI");
  try {
    node->BufferLength();
    FAIL() << "no exception";
  } catch (const EXmlError& error) {
    EXPECT_STREQ(error.what(), "error while calculating streamlength");
  }
}

TEST(NodeValue, CopyFromAnotherDocumentStoresTheTextsAgain) {
  auto source = TXmlDocument::CreateWithRoot("S");
  TXmlNode* item = BuildSample(source->RootElement());
  // Taken before the source is freed.
  const std::string expected = Dump(*item);

  TXmlDocument target("T", nullptr);
  // The copy overwrites a placeholder element, its name included.
  TXmlNode* copy = target.RootElement()->NewChildElement("placeholder");
  copy->CopyFrom(item);
  source.reset();  // the copy must not depend on the source's symbol table
  EXPECT_EQ(Dump(*copy), expected);
  EXPECT_EQ(copy->ValueUtf8(), "a<b");
  // Copied children are parented to the copy.
  EXPECT_EQ(copy->ChildAt(copy->IndexOfName("sub"))->Parent(), copy);
}

TEST(NodeValue, CopyFromItselfOrADescendantKeepsTheSource) {
  {
    // From an ancestor: the copy holds the ancestor's old content, once.
    TXmlDocument doc("R", nullptr);
    TXmlNode* item = BuildSample(doc.RootElement());
    // Copying from root, an ancestor: item takes the name R and a single child, the old item.
    item->CopyFrom(doc.RootElement());
    EXPECT_EQ(item->NodeName(), "R");
    ASSERT_EQ(item->ChildCount(), 1);
    EXPECT_EQ(item->ChildAt(0)->NodeName(), "item");
    EXPECT_EQ(item->ChildAt(0)->FindNode("leaf")->ValueUtf8(), "1");
    // item itself stays in place as root's child.
    EXPECT_EQ(doc.RootElement()->ChildAt(0), item);
  }
  struct Case {
    const char* what;
    const char* sourceName;  // "" for the node itself
  };
  const Case cases[] = {{"itself", ""}, {"a child", "sub"}, {"a grandchild", "leaf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXmlDocument doc("R", nullptr);
    TXmlNode* item = BuildSample(doc.RootElement());
    // An empty sourceName means item copies from itself.
    TXmlNode* source = *c.sourceName ? item->FindNode(c.sourceName) : item;
    ASSERT_NE(source, nullptr);
    // The expected result: the same copy made from an independent twin.
    TXmlDocument other("R", nullptr);
    TXmlNode* twin = BuildSample(other.RootElement());
    TXmlNode* twinSource = *c.sourceName ? twin->FindNode(c.sourceName) : twin;
    // The same copy made on a twin tree in another document; both results must dump identically.
    twin->CopyFrom(twinSource);

    item->CopyFrom(source);
    EXPECT_EQ(Dump(*item), Dump(*twin));
  }
}

TEST(NodeValue, CopiedAttributeAndCharacterData) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  auto* attribute = static_cast<TXmlAttribute*>(root->AddAttribute("n", "1&2"));
  attribute->QuotedText().SetQuoteIndex(1);
  // A new attribute with no name or value yet.
  auto* copy = new TXmlAttribute(&doc);
  copy->CopyFrom(attribute);
  EXPECT_EQ(copy->NodeName(), "n");
  EXPECT_EQ(copy->ValueUtf8(), "1&2");
  // The quote index carries over, and the copied quoted text belongs to the copy.
  EXPECT_EQ(copy->QuotedText().QuoteIndex(), 1);
  EXPECT_EQ(copy->QuotedText().Parent(), copy);
  delete copy;

  auto* comment = new TXmlComment(&doc);
  comment->SetRawText(" raw &x; ");
  auto* text = new TXmlComment(&doc);
  text->CopyFrom(comment);
  // A comment's raw text is copied as is; &x; is not resolved.
  EXPECT_EQ(text->RawText(), " raw &x; ");
}
