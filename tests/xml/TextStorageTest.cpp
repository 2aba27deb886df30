// Values are kept in their document's text arena, each node with bytes of its
// own: setting, copying and moving texts never changes another node's text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

TEST(TextStorage, SettingATextAgainChangesOnlyThatNode) {
  TXmlDocument doc;
  doc.ParseText("<r><a>first value</a><b>first value</b></r>");
  TXmlNode* a = doc.RootElement()->ChildAt(0);
  TXmlNode* b = doc.RootElement()->ChildAt(1);
  auto* text = static_cast<TXmlCharData*>(a->ChildAt(0));
  // Shorter, equal, longer, empty, then a part of its own text.
  const struct {
    std::string set;
    std::string expected;
  } steps[] = {{"short", "short"}, {"12345", "12345"}, {"a much longer value than before", "a much longer value than before"},
               {"", ""}, {"again", "again"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.set);
    text->SetRawText(step.set);
    EXPECT_EQ(text->RawText(), step.expected);
    EXPECT_EQ(b->ValueUtf8(), "first value");
  }
  text->SetRawText(text->RawText().substr(1, 3));
  EXPECT_EQ(text->RawText(), "gai");
  a->SetValueUtf8("x<y");
  EXPECT_EQ(a->ValueUtf8(), "x<y");
  EXPECT_EQ(doc.RootElement()->WriteToString(), "<r><a>x&lt;y</a><b>first value</b></r>");
}

TEST(TextStorage, AValueChangingLengthBackAndForthDoesNotGrowTheDocument) {
  TXmlDocument doc;
  doc.ParseText("<r><a>9.5</a></r>");
  TXmlNode* a = doc.RootElement()->ChildAt(0);
  const char* const values[] = {"10.25", "9.5", "-10.125", "9"};
  for (const char* v : values) a->SetValueUtf8(v);
  const std::size_t held = doc.Texts().BlockBytes();
  for (int round = 0; round < 20000; ++round)
    for (const char* v : values) a->SetValueUtf8(v);
  EXPECT_EQ(doc.Texts().BlockBytes(), held);
  EXPECT_EQ(a->ValueUtf8(), "9");
}

TEST(TextStorage, CopiesHaveTextsOfTheirOwn) {
  TXmlDocument doc;
  doc.ParseText("<r><a k=\"attribute value\">element value</a></r>");
  TXmlNode* source = doc.RootElement()->ChildAt(0);
  TXmlNode* copy = doc.RootElement()->NewChildElement("c");
  copy->CopyFrom(source);
  copy->SetValueUtf8("other");
  copy->FindAttribute("k")->SetValueUtf8("other");
  EXPECT_EQ(source->ValueUtf8(), "element value");
  EXPECT_EQ(source->AttributeValueUtf8("k"), "attribute value");

  TXmlDocument elsewhere;
  TXmlNode* foreign = elsewhere.RootElement()->NewChildElement("f");
  foreign->CopyFrom(source);
  source->SetValueUtf8("changed");
  EXPECT_EQ(foreign->ValueUtf8(), "element value");
}

// Texts of nodes that outlive a clearing of their document (taken out of the
// tree first) or that move to another document stay readable.
TEST(TextStorage, TextsFollowNodesThroughClearingAndMoving) {
  auto doc = std::make_unique<TXmlDocument>();
  doc->ParseText("<r><keep a=\"1\">kept text</keep><move b=\"2\">moved text</move></r>");
  TXmlNode* keep = doc->RootElement()->ExtractChild(doc->RootElement()->ChildAt(0));
  doc->ParseText("<r2>new text of the same size and more</r2>");
  EXPECT_EQ(keep->ValueUtf8(), "kept text");
  EXPECT_EQ(keep->AttributeValueUtf8("a"), "1");
  keep->Delete();

  TXmlDocument target;
  doc->ParseText("<r><move b=\"2\">moved text</move></r>");
  target.RootElement()->AddChild(doc->RootElement()->ChildAt(0));
  doc.reset();
  TXmlNode* moved = target.RootElement()->ChildAt(0);
  EXPECT_EQ(moved->ValueUtf8(), "moved text");
  EXPECT_EQ(moved->AttributeValueUtf8("b"), "2");
}

// The entity table is built again when an entity's text changes in place.
TEST(TextStorage, EntityChangedInPlaceIsSeen) {
  TXmlDocument doc;
  doc.ParseText("<!DOCTYPE r [<!ENTITY e \"abc\">]><r>&e;</r>");
  EXPECT_EQ(doc.RootElement()->ValueUtf8(), "abc");
  TXmlNode* entity = doc.RootNodes().FirstOfKind(xeDocType)->FindChild("e");
  ASSERT_NE(entity, nullptr);
  auto* text = static_cast<TXmlQuotedText*>(entity->FirstChildOfKind(xeQuotedText));
  ASSERT_NE(text, nullptr);
  text->SetRawText("xyz");
  EXPECT_EQ(doc.RootElement()->ValueUtf8(), "xyz");
  text->SetRawText("xy");
  EXPECT_EQ(doc.RootElement()->ValueUtf8(), "xy");
}

}  // namespace
