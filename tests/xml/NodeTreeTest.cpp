// The node tree: child list with its leading attribute run and value node,
// finding, adding and removing, and the errors of unsupported operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

// The leading run holds exactly the attributes and white space, and the value
// position points at character data with the expected text (or is -1).
void ExpectConsistent(const TXmlElement& element, const std::string& expectedValue) {
  int lead = 0;
  while (lead < element.ChildCount() && (element.ChildAt(lead)->NodeKind() == xeAttribute ||
                                         element.ChildAt(lead)->NodeKind() == xeWhiteSpace)) {
    ++lead;
  }
  EXPECT_EQ(element.LeadCount(), lead);
  for (int i = lead; i < element.ChildCount(); ++i) {
    EXPECT_NE(element.ChildAt(i)->NodeKind(), xeAttribute) << "attribute after the leading run at " << i;
  }
  if (expectedValue.empty()) {
    EXPECT_EQ(element.ValuePosition(), -1);
  } else {
    ASSERT_GE(element.ValuePosition(), element.LeadCount());
    const TXmlNode* value = element.ChildAt(element.ValuePosition());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->NodeKind(), xeCharData);
  }
  EXPECT_EQ(element.ValueUtf8(), expectedValue);
}

std::string ChildNames(const TXmlNode& node) {
  std::string names;
  for (int i = 0; i < node.ChildCount(); ++i) {
    if (i > 0) names += ',';
    names += node.ChildAt(i)->NodeName();
  }
  return names;
}

}  // namespace

// Attribute a sits at index 0 in the leading run, so the value set next lands at index 1.
TEST(NodeTree, ChildAtOutsideTheListIsNull) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  root->AddAttribute("a", "1");
  root->SetValueUtf8("v");
  auto* attribute = root->FindAttribute("a");
  auto* text = root->ChildAt(1);

  struct Case {
    const TXmlNode* node;
    int index;
  };
  // Indexes -1 and ChildCount are one step past each end of root's list; attributes and character
  // data have no children, so even index 0 gives null for them.
  const Case cases[] = {{root, -1}, {root, root->ChildCount()}, {attribute, 0}, {text, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.node->ChildAt(c.index), nullptr) << c.index;
  EXPECT_EQ(attribute->ChildCount(), 0);
  EXPECT_EQ(text->ChildCount(), 0);
  // The out-of-range lookups added nothing: root still holds just the attribute and the value
  // node.
  EXPECT_EQ(root->ChildCount(), 2);
}

TEST(NodeTree, AttributesLeadWhateverOrderTheyWereSetIn) {
  // Each step: 'a' / 'b' add that attribute, 'v' sets the value.
  for (const std::string order : {"abv", "vab", "avb", "vba"}) {
    TXmlDocument doc("R", nullptr);
    auto* root = static_cast<TXmlElement*>(doc.RootElement());
    // The child element is added first, so every later attribute and the value must be placed in
    // front of it rather than appended.
    root->NewChildElement("child");
    for (char step : order) {
      if (step == 'v') {
        root->SetValueUtf8("text");
      } else {
        // std::string(1, step) builds a one-character name, "a" or "b".
        root->AddAttribute(std::string(1, step), "x");
      }
    }
    SCOPED_TRACE(order);
    // Only the kinds at 0 and 1 are checked, so an order such as "vba" may leave b ahead of a.
    EXPECT_EQ(root->ChildAt(0)->NodeKind(), xeAttribute);
    EXPECT_EQ(root->ChildAt(1)->NodeKind(), xeAttribute);
    EXPECT_EQ(root->ChildAt(2)->NodeKind(), xeCharData);
    EXPECT_EQ(root->ChildAt(3)->NodeName(), "child");
    EXPECT_EQ(root->AttributeCount(), 2);
    ExpectConsistent(*root, "text");
  }
}

TEST(NodeTree, FindChildSeesAttributesFirstAndIgnoresCase) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  TXmlNode* element = root->NewChildElement("name");
  // The attribute is added after the element and is named "Name", so a lookup that ignores case
  // could match either node.
  root->AddAttribute("Name", "attr");

  // The attribute wins even though the element was added first, because it sits in the leading run
  // ahead of all other children.
  TXmlNode* found = root->FindChild("name");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->NodeKind(), xeAttribute);
  EXPECT_EQ(found->ValueUtf8(), "attr");
  // Any letter case finds the same node, through FindChild and through FindAttribute.
  EXPECT_EQ(root->FindChild("NAME"), found);
  EXPECT_EQ(root->FindAttribute("NAME"), found);
  EXPECT_EQ(root->FindChild("missing"), nullptr);
  // Only the attribute lookup by existence is case-sensitive.
  EXPECT_TRUE(root->HasAttribute("Name"));
  // HasAttribute matches exact case, so "name" fails where FindAttribute("NAME") succeeded.
  EXPECT_FALSE(root->HasAttribute("name"));
  // A missing attribute reads as empty text rather than raising.
  EXPECT_EQ(root->AttributeValueUtf8("missing"), "");
  // Character data takes part under its kind name.
  element->SetValueUtf8("v");
  // The value node is element's only child, at index 0, and it answers to its kind name regardless
  // of case ("chardata" against "CharData").
  EXPECT_EQ(element->FindChild("chardata"), element->ChildAt(0));
  // Non-ASCII names are matched byte for byte.
  root->NewChildElement("\xD0\x94");  // "Д"
  // Different byte sequences never match, even where the letters differ only in case.
  EXPECT_EQ(root->FindChild("\xD0\xB4"), nullptr);  // "д"
  EXPECT_NE(root->FindChild("\xD0\x94"), nullptr);
}

TEST(NodeTree, EmptyValueRemovesTheValueNode) {
  TXmlDocument doc("R", nullptr);
  auto* root = static_cast<TXmlElement*>(doc.RootElement());
  // A fresh root has no value node and reads "".
  EXPECT_EQ(root->ValueUtf8(), "");
  root->AddAttribute("a", "1");
  root->SetValueUtf8("v");
  root->NewChildElement("c");
  // The children are attribute a, the value node and element c.
  ASSERT_EQ(root->ChildCount(), 3);
  root->SetValueUtf8("");
  // An empty value deletes the value node outright instead of leaving an empty one.
  EXPECT_EQ(ChildNames(*root), "a,c");
  ExpectConsistent(*root, "");
  root->SetValueUtf8("again");
  // A new value node goes right after the leading run, between a and c.
  EXPECT_EQ(ChildNames(*root), "a,CharData,c");
  ExpectConsistent(*root, "again");
}

TEST(NodeTree, ValuesAreStoredEscapedAndReadBackUnchanged) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  root->SetValueUtf8("a<b & \"c\" 'd' >");
  // Root has no attributes, so LeadCount is 0 and this is the value node; the cast relies on it
  // being character data.
  const auto* text = static_cast<TXmlCharData*>(root->ChildAt(root->LeadCount()));
  // Each of the five special characters is stored in its entity form.
  EXPECT_EQ(text->RawText(), "a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt;");
  EXPECT_EQ(root->ValueUtf8(), "a<b & \"c\" 'd' >");

  // Attribute text is escaped the same way inside its quoted-text child, and both read back
  // unescaped through ValueUtf8.
  TXmlNode* attribute = root->AddAttribute("x", "1<2");
  EXPECT_EQ(static_cast<TXmlAttribute*>(attribute)->QuotedText().RawText(), "1&lt;2");
  EXPECT_EQ(attribute->ValueUtf8(), "1<2");
}

TEST(NodeTree, LineEndsOfTextValues) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  root->SetValueText(u"one\r\ntwo\rthree\n");
  // The stored form uses only LF: "\r\n" and a lone "\r" each become "\n".
  EXPECT_EQ(root->ValueUtf8(), "one\ntwo\nthree\n");
  // With LineEndKind 1 the text reader turns every LF into CRLF, the trailing one included.
  doc.LineEndKind = 1;
  EXPECT_EQ(root->ValueText(), u"one\r\ntwo\r\nthree\r\n");
}

TEST(NodeTree, EntitiesOfTheDocumentTypeAreReplacedOnRead) {
  TXmlDocument doc(nullptr, "R", true, true, false);
  auto* docType = static_cast<TXmlDocType*>(doc.RootNodes().FirstOfKind(xeDocType));
  // The rest of the test needs this document to hold a document type node.
  ASSERT_NE(docType, nullptr);
  // An entity "company" whose replacement text is ACME, built by hand under the document type.
  auto* entity = new TXmlDtdEntity(&doc, "company");
  auto* text = new TXmlQuotedText(&doc);
  text->SetRawText("ACME");
  entity->AddChild(text);
  docType->AddChild(entity);

  auto* value = new TXmlCharData(&doc);
  // Raw text with a declared entity, a predefined one, an undeclared one and a character
  // reference.
  value->SetRawText("by &company; &amp; &unknown; &#65;");
  doc.RootElement()->AddChild(value);
  // Only the declared entity and &amp; are replaced; &unknown; and &#65; are kept exactly as
  // written.
  EXPECT_EQ(value->ValueUtf8(), "by ACME & &unknown; &#65;");
}

// Every change of the child list keeps the leading run and the value node right.
TEST(NodeTree, ChangesKeepLeadingRunAndValuePosition) {
  struct Case {
    const char* what;
    std::function<void(TXmlElement&, TXmlDocument&)> change;
    const char* names;  // children afterwards
    const char* value;
  };
  // Each case starts from a,b,CharData,c1,c2 (lead 2, value at 2). Among the expectations: an
  // element inserted at 0 lands after the attributes, an attribute inserted at the end joins the
  // run, an exchange across the run boundary leaves the list untouched, and DeleteChildren keeps
  // the attributes but drops the value.
  const Case cases[] = {
      {"delete first attribute", [](TXmlElement& e, TXmlDocument&) { e.DeleteChild(0); }, "b,CharData,c1,c2", "v"},
      {"extract attribute",
       [](TXmlElement& e, TXmlDocument&) { delete e.ExtractChild(e.FindAttribute("b")); }, "a,CharData,c1,c2", "v"},
      {"remove attribute by node",
       [](TXmlElement& e, TXmlDocument&) { EXPECT_EQ(e.RemoveChild(e.FindAttribute("a")), 0); },
       "b,CharData,c1,c2", "v"},
      {"delete all attributes", [](TXmlElement& e, TXmlDocument&) { e.DeleteAllAttributes(); }, "CharData,c1,c2", "v"},
      {"delete the value node", [](TXmlElement& e, TXmlDocument&) { e.DeleteChild(e.ValuePosition()); },
       "a,b,c1,c2", ""},
      {"delete child before value",
       [](TXmlElement& e, TXmlDocument&) {
         // After the swap the order is a,b,c1,CharData,c2, so index 2 is c1, and deleting it moves
         // the value back to index 2.
         e.ExchangeChildren(2, 3);  // value after c1
         e.DeleteChild(2);          // c1
       },
       "a,b,CharData,c2", "v"},
      {"insert element at the front",
       [](TXmlElement& e, TXmlDocument& d) { e.InsertChild(0, d.NewElement("n")); }, "a,b,n,CharData,c1,c2", "v"},
      {"insert attribute at the end",
       [](TXmlElement& e, TXmlDocument&) { e.InsertChild(e.ChildCount(), new TXmlAttribute(e.Document(), "z", "")); },
       "a,b,z,CharData,c1,c2", "v"},
      {"insert attribute in the middle of the run",
       [](TXmlElement& e, TXmlDocument&) { e.InsertChild(1, new TXmlAttribute(e.Document(), "z", "")); },
       "a,z,b,CharData,c1,c2", "v"},
      {"add attribute after children exist",
       [](TXmlElement& e, TXmlDocument&) { e.AddAttribute("z", ""); }, "a,b,z,CharData,c1,c2", "v"},
      {"exchange value with last child", [](TXmlElement& e, TXmlDocument&) { e.ExchangeChildren(2, 4); },
       "a,b,c2,c1,CharData", "v"},
      {"exchange two attributes", [](TXmlElement& e, TXmlDocument&) { e.ExchangeChildren(1, 0); },
       "b,a,CharData,c1,c2", "v"},
      {"exchange across the run is refused", [](TXmlElement& e, TXmlDocument&) { e.ExchangeChildren(0, 3); },
       "a,b,CharData,c1,c2", "v"},
      {"new child element at index 0",
       [](TXmlElement& e, TXmlDocument&) { e.NewChildElementAt(0, "n"); }, "a,b,n,CharData,c1,c2", "v"},
      {"delete children keeps attributes", [](TXmlElement& e, TXmlDocument&) { e.DeleteChildren(); }, "a,b", ""},
      {"delete a child with delete()", [](TXmlElement& e, TXmlDocument&) { e.FindChild("c1")->Delete(); },
       "a,b,CharData,c2", "v"},
      {"move an attribute to the end of the run",
       [](TXmlElement& e, TXmlDocument&) { e.AddChild(e.FindAttribute("a")); }, "b,a,CharData,c1,c2", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new document for every case, so no change carries over into the next case.
    TXmlDocument doc("R", nullptr);
    auto* root = static_cast<TXmlElement*>(doc.RootElement());
    root->AddAttribute("a", "1");
    root->AddAttribute("b", "2");
    root->SetValueUtf8("v");
    root->NewChildElement("c1");
    root->NewChildElement("c2");
    c.change(*root, doc);
    EXPECT_EQ(ChildNames(*root), c.names);
    ExpectConsistent(*root, c.value);
    // Besides the names, every child must point back to root, and IndexOfChild must agree with its
    // position, which catches indexes left stale by a move.
    for (int i = 0; i < root->ChildCount(); ++i) {
      EXPECT_EQ(root->ChildAt(i)->Parent(), root);
      EXPECT_EQ(root->IndexOfChild(root->ChildAt(i)), i);
    }
  }
}

TEST(NodeTree, UnsupportedOperationsRaiseAndChangeNothing) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  TXmlNode* attribute = root->AddAttribute("a", "1");
  root->SetValueUtf8("v");
  // Index 1 is the value node, because attribute a sits at 0.
  TXmlNode* text = root->ChildAt(1);
  TXmlDeclaration* declaration = doc.Declaration();
  TXmlNode* child = root->NewChildElement("c");

  struct Case {
    const char* message;
    std::function<void()> operation;
  };
  // Each operation must raise EXmlError with exactly this text. Among them are a child adding its
  // own ancestor and root adding itself, either of which would make a cycle.
  const Case cases[] = {
      {"XML owner is not assigned", [] { TXmlElement element(nullptr); }},
      {"XML parent is not assigned", [] { TXmlNode::CreateChildOf<TXmlElement>(nullptr); }},
      {"cannot set name on this type of element", [&] { declaration->SetNodeName("x"); }},
      {"cannot set value on this type of element", [&] { declaration->SetValueUtf8("x"); }},
      {"cannot add node to this type of element", [&] { text->AddChild(doc.NewElement("x")); }},
      {"cannot add node to this type of element", [&] { attribute->NewChildElement("x"); }},
      {"cannot add node to this type of element", [&] { child->AddChild(root); }},  // its own ancestor
      {"cannot add node to this type of element", [&] { root->AddChild(root); }},
      {"cannot add node to this type of element",
       [&] { static_cast<TXmlElement*>(child)->Nodes().Insert(0, root); }},
      {"cannot manipulate nodes in this type of element", [&] { attribute->DeleteChild(0); }},
      {"cannot manipulate nodes in this type of element", [&] { text->DeleteChildren(); }},
      {"CopyFrom can only be used with TXmlNode descendants", [&] { root->CopyFrom(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.operation();
      // Reached only when nothing was raised; an exception of another type escapes and fails the
      // test.
      ADD_FAILURE() << "no exception";
    } catch (const EXmlError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // After every refused operation the tree is unchanged, and root still has no parent, so the
    // attempted cycles did not reparent it.
    EXPECT_EQ(ChildNames(*root), "a,CharData,c");
    EXPECT_EQ(root->ValueUtf8(), "v");
    EXPECT_EQ(child->Parent(), root);
    EXPECT_EQ(root->Parent(), nullptr);
  }
}

TEST(NodeTree, NamingCharacterDataIsOnlyAHint) {
  TXmlDocument doc("R", nullptr);
  std::vector<std::pair<int, std::string>> messages;
  // Records every debug message together with its level.
  doc.SetOnDebugOut([&](TDebugObject*, int level, const Utf8String& message) { messages.emplace_back(level, message); });
  auto* text = new TXmlCharData(&doc, "v");
  // Setting an empty name reports nothing.
  text->SetNodeName("");
  EXPECT_TRUE(messages.empty());
  // A non-empty name is not raised as an error: it gives one level-1 message, and the name stays
  // "CharData".
  text->SetNodeName("x");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], std::make_pair(1, std::string("cannot set name on this type of element")));
  EXPECT_EQ(text->NodeName(), "CharData");
  // The node was never placed in a tree, so the test deletes it itself.
  delete text;
}

TEST(NodeTree, KindsAndNames) {
  TXmlDocument doc;
  struct Case {
    TXmlNodeKind kind;
    const char* name;
  };
  // Every kind NewNode can build, paired with the name its node reports.
  const Case cases[] = {{xeCharData, "CharData"},       {xeComment, "Comment"},
                        {xeCData, "CData"},             {xeConditionalSection, "ConditionalSection"},
                        {xeDeclaration, "xml"},         {xeStylesheet, "xml-stylesheet"},
                        {xeInstruction, "PI"},          {xeWhiteSpace, "WhiteSpace"},
                        {xeQuotedText, "QuotedText"}};
  for (const Case& c : cases) {
    // unique_ptr frees each node, since none of them is placed in the document.
    std::unique_ptr<TXmlNode> node(doc.NewNode(c.kind));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->NodeKind(), c.kind);
    EXPECT_EQ(node->NodeName(), c.name);
  }
  // NewNode gives null for kinds it cannot build.
  EXPECT_EQ(doc.NewNode(xeEndTag), nullptr);
  EXPECT_EQ(doc.NewNode(xeError), nullptr);
  EXPECT_STREQ(XmlNodeKindName(xeDtdNotation), "DtdNotation");
  // A kind value outside the known kinds maps to "Error".
  EXPECT_STREQ(XmlNodeKindName(99), "Error");
  // A child made by NewChildElement has the class of its parent's kind.
  std::unique_ptr<TXmlNode> docType(doc.NewNode(xeDocType));
  // A child made under a document type node takes the document type kind rather than element.
  EXPECT_EQ(docType->NewChildElement("x")->NodeKind(), xeDocType);
}

TEST(NodeTree, FindNodeByNameAndByPath) {
  TXmlDocument doc("Root", nullptr);
  TXmlNode* root = doc.RootElement();
  TXmlNode* a = root->NewChildElement("a");
  TXmlNode* b1 = a->NewChildElement("b");
  TXmlNode* c = root->NewChildElement("c");
  TXmlNode* b2 = c->NewChildElement("B");
  b2->AddAttribute("id", "2");

  // A bare name searches below root and returns the first match in document order: b under a comes
  // before B under c.
  EXPECT_EQ(root->FindNode("b"), b1);
  // A leading slash starts at root's own name, and every step ignores case ("root" against "Root",
  // "b" against "B").
  EXPECT_EQ(root->FindNode("/root/c/b"), b2);
  // The last step of a path may name an attribute.
  EXPECT_EQ(root->FindNode("/Root/c/b/id"), b2->FindAttribute("id"));
  // Without the root name the path finds nothing.
  EXPECT_EQ(root->FindNode("/c/b"), nullptr);
  EXPECT_EQ(root->FindNode("Root"), nullptr);  // only below the node
  // FullPath keeps the letter case as stored.
  EXPECT_EQ(b2->FullPath(), "/Root/c/B");
  std::vector<TXmlNode*> found;
  // FindNodes collects every match in document order.
  root->FindNodes("b", found);
  EXPECT_EQ(found, (std::vector<TXmlNode*>{b1, b2}));
  // NextSiblingOf gives null past the last child, and also for b1, which is a grandchild and not a
  // direct child of root.
  EXPECT_EQ(root->NextSiblingOf(a), c);
  EXPECT_EQ(root->NextSiblingOf(c), nullptr);
  EXPECT_EQ(root->NextSiblingOf(b1), nullptr);
  // b1 has no children or later siblings, so document order climbs up to a's next sibling, c.
  EXPECT_EQ(doc.RootNodes().NextInDocumentOrder(b1), c);
  // Attributes take part in document order, so B's attribute follows B; it is the last node, so
  // the step after it is null.
  EXPECT_EQ(doc.RootNodes().NextInDocumentOrder(b2), b2->FindAttribute("id"));
  EXPECT_EQ(doc.RootNodes().NextInDocumentOrder(b2->FindAttribute("id")), nullptr);
  // Depth counts root as 0: Root, c, B gives 2.
  EXPECT_EQ(b2->Depth(), 2);
}

TEST(NodeTree, MovingANodeBetweenParentsLeavesItInOnePlace) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  TXmlNode* from = root->NewChildElement("from");
  TXmlNode* to = root->NewChildElement("to");
  TXmlNode* moving = from->NewChildElement("m");
  from->SetValueUtf8("keep");
  // Adding a node that already has a parent moves it, and from keeps only its value node.
  to->AddChild(moving);
  EXPECT_EQ(from->ChildCount(), 1);
  EXPECT_EQ(from->ValueUtf8(), "keep");
  EXPECT_EQ(to->ChildAt(0), moving);
  EXPECT_EQ(moving->Parent(), to);
}

TEST(NodeTree, DeletingAPlacedNodeUnlinksIt) {
  TXmlDocument doc("R", nullptr);
  auto* root = static_cast<TXmlElement*>(doc.RootElement());
  TXmlNode* attribute = root->AddAttribute("a", "1");
  root->SetValueUtf8("v");
  // Deleting a node that is still in the list unlinks it, leaving only the value node and an empty
  // leading run.
  delete attribute;
  EXPECT_EQ(root->ChildCount(), 1);
  ExpectConsistent(*root, "v");
}

TEST(NodeTree, DeleteEmptyNodes) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* root = doc.RootElement();
  root->NewChildElement("empty");
  root->NewChildElement("outer")->NewChildElement("inner");
  root->NewChildElement("full")->SetValueUtf8("x");
  root->AddAttribute("blank", "");
  root->AddAttribute("set", "1");
  // Expected result: "empty" and the blank attribute go, and "outer" goes as well even though it
  // held "inner", because that child was empty.
  root->DeleteEmptyNodes();
  EXPECT_EQ(ChildNames(*root), "set,full");
  // Root never had a value, so its value position must stay -1.
  ExpectConsistent(*static_cast<TXmlElement*>(root), "");
}

TEST(NodeTree, NodesThatAreNeverPlacedBelongToTheDocument) {
  // Run under the sanitizer: nothing may leak or be freed twice.
  TXmlDocument doc("R", nullptr);
  // Neither node is ever placed, and the document must still free them when it is destroyed.
  doc.NewElement("loose");
  doc.NewNodeWith(xeElement, "e", "v", {new TXmlAttribute(&doc, "a", "1")}, {doc.NewElement("c")});
  TXmlNode* extracted = doc.RootElement()->ExtractChild(doc.RootElement()->NewChildElement("x"));
  ASSERT_NE(extracted, nullptr);
  // The extracted node has no parent and is not deleted here; the sanitizer run checks that
  // nothing leaks.
  EXPECT_EQ(extracted->Parent(), nullptr);
  EXPECT_EQ(doc.RootElement()->ChildCount(), 0);
}

TEST(NodeTree, ExtractedNodeKeepsItsTextsWhenTheDocumentIsCleared) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* node = doc.RootElement()->NewChildElement("kept");
  node->SetValueUtf8("value");
  node->AddAttribute("a", "b");
  // The node is extracted before Clear, so Clear does not destroy it.
  doc.RootElement()->ExtractChild(node);
  doc.Clear();
  // Content added after Clear must not overwrite the extracted node's name or texts.
  doc.RootElement()->NewChildElement("other")->SetValueUtf8("different");
  EXPECT_EQ(node->NodeName(), "kept");
  EXPECT_EQ(node->ValueUtf8(), "value");
  EXPECT_EQ(node->AttributeValueUtf8("a"), "b");
  // The node can be placed again after Clear.
  doc.RootElement()->AddChild(node);
  EXPECT_EQ(doc.RootElement()->FindChild("kept"), node);
}

TEST(NodeTree, NewNodeWithNameValueAttributesAndChildren) {
  TXmlDocument doc("R", nullptr);
  // The attributes, then the value node, then the children: the result is a,CharData,c.
  TXmlNode* node = doc.NewNodeWith(xeElement, "e", "v", {new TXmlAttribute(&doc, "a", "1")}, {doc.NewElement("c")});
  // The new node has no parent until AddChild places it.
  EXPECT_EQ(node->Parent(), nullptr);
  EXPECT_EQ(ChildNames(*node), "a,CharData,c");
  EXPECT_EQ(node->ValueUtf8(), "v");
  doc.RootElement()->AddChild(node);
  EXPECT_EQ(doc.RootElement()->ChildAt(0), node);
}

TEST(NodeTree, NodeAddedFromAnotherDocumentTakesItsTextsAlong) {
  // Held in a smart pointer so the source can be destroyed partway through the test.
  auto source = TXmlDocument::CreateWithRoot("S");
  TXmlNode* node = source->RootElement()->NewChildElement("moved");
  node->AddAttribute("a", "1");
  node->NewChildElement("inner")->SetValueUtf8("x<y");
  TXmlNode* loose = source->NewElement("loose");

  TXmlDocument target("T", nullptr);
  target.RootElement()->AddChild(node);
  target.RootNodes().Add(loose);
  // Moving the node empties the source root.
  EXPECT_EQ(source->RootElement()->ChildCount(), 0);
  source.reset();  // the moved nodes must not depend on it any more

  // The move rebinds the node and its whole subtree to the target.
  EXPECT_EQ(node->Document(), &target);
  EXPECT_EQ(node->FindChild("inner")->Document(), &target);
  EXPECT_EQ(node->NodeName(), "moved");
  EXPECT_EQ(node->AttributeValueUtf8("a"), "1");
  EXPECT_EQ(node->FindChild("inner")->ValueUtf8(), "x<y");
  EXPECT_EQ(loose->NodeName(), "loose");
  node->NewChildElement("added");  // the moved list now makes nodes of the target
  EXPECT_EQ(node->FindChild("added")->Document(), &target);
}

TEST(NodeTree, CheckedAddRefusesNodesOfAnotherDocument) {
  TXmlDocument doc("R", nullptr);
  TXmlDocument other("O", nullptr);
  std::vector<std::pair<int, std::string>> messages;
  doc.SetOnDebugOut([&](TDebugObject*, int level, const Utf8String& message) { messages.emplace_back(level, message); });
  TXmlNode* foreign = other.NewElement("f");
  // A foreign node is refused with -1, stays in its own document, and is reported once as a
  // level-3 debug message.
  EXPECT_EQ(doc.RootElement()->AddChildOfDocument(foreign), -1);
  EXPECT_EQ(doc.RootElement()->ChildCount(), 0);
  EXPECT_EQ(foreign->Document(), &other);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], std::make_pair(3, std::string("XML owner is not assigned")));
  // A node of the same document is accepted at index 0; null also gives -1.
  EXPECT_EQ(doc.RootElement()->AddChildOfDocument(doc.NewElement("own")), 0);
  EXPECT_EQ(doc.RootElement()->AddChildOfDocument(nullptr), -1);
}

// Random sequences of list changes: after every step the leading run holds
// exactly the attributes and the value node still carries the value.
TEST(NodeTree, RandomChangesKeepTheListConsistent) {
  TXmlDocument doc("R", nullptr);
  auto* root = static_cast<TXmlElement*>(doc.RootElement());
  std::string value;
  // A fixed seed, so every run makes the same 3000 steps and a failure can be reproduced.
  unsigned state = 12345;
  // Linear congruential step; the bits above bit 16 are reduced modulo bound, giving 0..bound-1.
  auto next = [&state](int bound) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<unsigned>(bound));
  };
  for (int step = 0; step < 3000; ++step) {
    const int count = root->ChildCount();
    // The range is -1..count: with count 3, next(5) gives 0..4, so index runs from -1 to 3.
    const int index = next(count + 2) - 1;  // sometimes -1 or past the end
    // Worked out before the change, so the model value can be cleared when this step removes the
    // value node.
    const bool hitsValue = index >= 0 && index == root->ValuePosition();
    // Nine operations, each equally likely.
    switch (next(9)) {
      case 0:
        root->AddAttribute(std::string("a").append(std::to_string(step)), "x");
        break;
      case 1:
        root->NewChildElementAt(index, "e");
        break;
      case 2:
        // One time in four the value is set empty, which removes the value node.
        value = next(4) == 0 ? std::string() : std::string("v").append(std::to_string(step));
        root->SetValueUtf8(value);
        break;
      case 3:
        // Inserts an attribute or a comment, each with even odds, at an index that may be out of
        // range.
        root->InsertChild(index, next(2) ? static_cast<TXmlNode*>(new TXmlAttribute(&doc, "i", ""))
                                         : new TXmlComment(&doc, "c"));
        break;
      case 4:
        root->DeleteChild(index);
        // The model value is cleared only when the deleted index was the value node.
        if (hitsValue) value.clear();
        break;
      case 5:
        if (TXmlNode* node = root->ChildAt(index)) {
          TXmlNode* extracted = root->ExtractChild(node);
          if (hitsValue) value.clear();
          // A value node added back is appended as plain character data, so the model value stays
          // empty.
          if (next(2)) root->AddChild(extracted);
        }
        break;
      case 6:
        // The second index runs from 0 to count, so it can be past the end.
        root->ExchangeChildren(index, next(count + 1));
        break;
      case 7:
        // Only one time in eight for this case, so attributes build up between clears.
        if (next(8) == 0) root->DeleteAllAttributes();
        break;
      case 8:
        if (root->ChildAt(index) != nullptr && root->RemoveChild(root->ChildAt(index)) >= 0 && hitsValue) {
          value.clear();
        }
        break;
    }
    // A re-added value node is plain character data without being "the value".
    SCOPED_TRACE(step);
    ExpectConsistent(*root, value);
    // Stops at the first failing step, so the log shows one step instead of thousands.
    if (HasFailure()) return;
  }
}

TEST(NodeTree, ANodeWrittenOnItsOwn) {
  TXmlDocument doc("R", nullptr);
  TXmlNode* node = doc.RootElement()->NewChildElement("a");
  node->AddAttribute("x", "1<2");
  node->NewChildElement("b");
  // On its own, the node closes its empty child in self-closing form and escapes the attribute
  // value.
  EXPECT_EQ(node->WriteToString(), "<a x=\"1&lt;2\"><b/></a>");
  // An attribute written alone gives just name="escaped value".
  EXPECT_EQ(node->FindAttribute("x")->WriteToString(), "x=\"1&lt;2\"");
}
