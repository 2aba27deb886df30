// A document's node arena: nodes that move to another document stay valid
// after the document they were made in is gone, nodes made with plain new
// beside arena nodes are freed too, and every arena is let go in the end.
// (Under the sanitizers a node freed too early or never is reported.)
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "xml/XmlDocument.h"
#include "xml/XmlNodeArena.h"
#include "xml/XmlNodePool.h"

namespace {

// Wide enough that the root's child list outgrows the small blocks.
std::string DocumentText(const std::string& tag, int children) {
  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"v\">]>\n<r>";
  for (int i = 0; i < children; ++i) {
    const std::string n = std::to_string(i);
    text += "<" + tag + " n=\"" + n + "\" m='" + n + "'>t" + n + "<!--c" + n + "--><x>" + n + "</x></" + tag + ">";
  }
  return text + "</r>";
}

std::unique_ptr<TXmlDocument> Parsed(const std::string& tag, int children) {
  auto doc = std::make_unique<TXmlDocument>();
  doc->ParseText(DocumentText(tag, children));
  return doc;
}

// Every value of the subtree, read and set again (touches each node's memory).
std::string TouchAll(TXmlNode* node) {
  std::string seen = node->NodeName() + "=" + node->ValueUtf8() + ";";
  for (int i = 0; i < node->ChildCount(); ++i) seen += TouchAll(node->ChildAt(i));
  if (node->NodeKind() == xeElement && node->ChildCount() <= 2) node->SetValueUtf8(node->ValueUtf8());
  return seen;
}

struct ArenaCountCheck : ::testing::Test {
  void TearDown() override {
    EXPECT_EQ(xmlpool::NodeArena::LiveCount(), arenasBefore);
    EXPECT_EQ(xmlpool::ThreadBalance(), poolBefore);
  }
  std::ptrdiff_t arenasBefore = xmlpool::NodeArena::LiveCount();
  std::ptrdiff_t poolBefore = xmlpool::ThreadBalance();
};

using NodeArena = ArenaCountCheck;

TEST_F(NodeArena, NodesMovedAwayOutliveTheDocumentTheyWereMadeIn) {
  auto first = Parsed("a", 60);
  auto second = Parsed("b", 3);
  auto third = Parsed("c", 2);
  TXmlNode* moved = first->RootElement()->ChildAt(10);
  const std::string before = TouchAll(moved);
  second->RootElement()->AddChild(moved);  // from the first document ...
  TXmlNode* whole = first->RootElement();
  first->RootNodes().Extract(whole);
  third->RootElement()->AddChild(whole);  // ... and its whole remaining tree to the third
  first.reset();
  // The second document's node now goes on to the third, which never held
  // anything of the first document's own.
  third->RootElement()->AddChild(moved);
  second.reset();
  EXPECT_EQ(TouchAll(moved), before);
  EXPECT_EQ(whole->ChildCount(), 59);
  const std::string written = third->AsText();
  EXPECT_NE(written.find("<a n=\"10\" m='10'>t10<!--c10--><x>10</x></a>"), std::string::npos);
  EXPECT_NE(written.find("<a n=\"59\""), std::string::npos);
  // Deleted one by one while the arena they lie in is shared.
  whole->DeleteChildren();
  EXPECT_EQ(whole->ChildCount(), 0);
}

TEST_F(NodeArena, PlainNewNodesBesideArenaNodesAreFreedWithTheDocument) {
  auto doc = Parsed("a", 40);
  TXmlNode* root = doc->RootElement();
  auto* own = new TXmlElement(doc.get(), "own");
  own->AddAttribute("k", "v");
  root->AddChild(own);
  auto* loose = new TXmlElement(doc.get(), "loose");  // never placed: the document frees it
  (void)loose;
  EXPECT_NE(doc->AsText().find("<own k=\"v\"/>"), std::string::npos);
  // A document that takes such a node frees its nodes singly too.
  auto other = Parsed("b", 2);
  other->RootElement()->AddChild(own);
  other->RootElement()->AddChild(root->ChildAt(0));
  doc.reset();
  EXPECT_EQ(other->RootElement()->ChildCount(), 4);
}

TEST_F(NodeArena, ClearingKeepsTheNodesTheDocumentHoldsUnplaced) {
  auto doc = Parsed("a", 40);
  TXmlNode* kept = doc->RootElement()->ExtractChild(doc->RootElement()->ChildAt(7));
  ASSERT_NE(kept, nullptr);
  const std::string before = TouchAll(kept);
  doc->Clear();
  doc->ParseText(DocumentText("b", 5));
  EXPECT_EQ(TouchAll(kept), before);
  doc->RootElement()->AddChild(kept);
  EXPECT_NE(doc->AsText().find("<a n=\"7\" m='7'>t7<!--c7--><x>7</x></a>"), std::string::npos);
  // Cleared again with nothing held: the document starts over.
  doc->Clear();
  doc->ParseText(DocumentText("c", 5));
  EXPECT_EQ(doc->RootElement()->ChildCount(), 5);
}

TEST_F(NodeArena, ADocumentWhoseNodesWentToAnotherThreadsDocument) {
  auto first = Parsed("a", 30);
  auto second = Parsed("b", 2);
  second->RootElement()->AddChild(first->RootElement()->ChildAt(3));
  std::thread([&first] { first.reset(); }).join();
  std::thread([&second] {
    TouchAll(second->RootElement());
    second.reset();
  }).join();
  EXPECT_EQ(second, nullptr);
}

// Blocks above the pooled sizes (long child lists, long texts) hang in a ring
// of their own. Freeing two that lie next to each other in the ring, in
// either order and anywhere along it, leaves the others whole, and the end of
// the arena frees exactly what is left. (A ring that is not mended right on
// the way shows under the sanitizers as a use after free, a double free or a
// leak.)
TEST_F(NodeArena, NeighbouringBigBlocksFreedBeforeTheArenaEnds) {
  constexpr std::size_t kBlocks = 4;
  constexpr std::size_t kSize = xmlpool::kMaxPooledSize * 4;
  const struct {
    std::size_t first;
    std::size_t second;
  } freed[] = {{1, 2}, {2, 1}, {0, 1}, {1, 0}, {2, 3}, {3, 2}};
  for (const auto& f : freed) {
    SCOPED_TRACE(std::to_string(f.first) + " then " + std::to_string(f.second));
    xmlpool::NodeArena* arena = xmlpool::NodeArena::Create();
    unsigned char* blocks[kBlocks];
    for (std::size_t i = 0; i < kBlocks; ++i) {
      blocks[i] = static_cast<unsigned char*>(arena->Allocate(kSize));
      std::memset(blocks[i], static_cast<int>('a' + i), kSize);
    }
    xmlpool::Release(blocks[f.first], kSize);
    xmlpool::Release(blocks[f.second], kSize);
    for (std::size_t i = 0; i < kBlocks; ++i) {
      if (i == f.first || i == f.second) continue;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks[i]), kSize), std::string(kSize, static_cast<char>('a' + i)));
    }
    arena->Unref();
  }
}

// The memory a freed document leaves for the next one is bounded: after a
// document larger than the limit, the rest goes back to the heap, and the
// next document still reads.
TEST_F(NodeArena, MemoryKeptForTheNextDocumentStaysWithinItsLimit) {
  constexpr std::size_t kLimit = 1u << 20;
  // What earlier documents left is cut down to a lowered limit at once.
  { auto earlier = Parsed("earlier", 20000); }
  ASSERT_GT(xmlpool::KeptSlabBytes(), kLimit);
  xmlpool::SetKeptSlabLimit(kLimit);
  EXPECT_LE(xmlpool::KeptSlabBytes(), kLimit);
  {
    auto big = Parsed("big", 20000);
    ASSERT_NE(big->RootElement(), nullptr);
  }
  const std::size_t kept = xmlpool::KeptSlabBytes();
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, kLimit);
  auto next = Parsed("next", 2000);
  ASSERT_NE(next->RootElement(), nullptr);
  EXPECT_EQ(next->RootElement()->ChildCount(), 2000);
  next.reset();
  EXPECT_LE(xmlpool::KeptSlabBytes(), kLimit);
  xmlpool::SetKeptSlabLimit(64u << 20);
}

}  // namespace
