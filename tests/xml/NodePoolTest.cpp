// The node pool: blocks of every size are whole and separate, documents give
// back everything they took, and blocks may be freed on another thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xml/XmlDocument.h"
#include "xml/XmlNodePool.h"

namespace {

TEST(NodePool, BlocksOfEverySizeAreWholeAndDoNotOverlap) {
  // The sizes lie on and around block-size edges, and 4096 is well above them. Size 0 is still
  // written as one byte, so a pointer returned for size 0 must point to usable memory.
  const std::size_t sizes[] = {0, 1, 8, 15, 16, 17, 88, 96, 144, 255, 256, 257, 4096};
  const std::ptrdiff_t before = xmlpool::ThreadBalance();
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::size_t used = size == 0 ? 1 : size;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 600; ++i) {  // more than one slab's worth of the small sizes
      auto* block = static_cast<unsigned char*>(xmlpool::Allocate(size));
      ASSERT_NE(block, nullptr);
      std::memset(block, i & 0xFF, used);
      blocks.push_back(block);
    }
    // Each block must still hold its own byte at both ends, which would fail if two blocks
    // overlapped.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const unsigned char expected = static_cast<unsigned char>(i & 0xFF);
      EXPECT_EQ(blocks[i][0], expected);
      EXPECT_EQ(blocks[i][used - 1], expected);
    }
    for (unsigned char* block : blocks) xmlpool::Release(block, size);
  }
  // Releasing null must leave the thread's balance unchanged.
  xmlpool::Release(nullptr, 16);
  EXPECT_EQ(xmlpool::ThreadBalance(), before);
}

std::string WideDocumentText() {
  // Parsed, this gives a root with attribute a and 100 children, so ChildCount is 101.
  std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!DOCTYPE r [<!ENTITY e \"v\">]>\n<r a=\"1\">";
  for (int i = 0; i < 100; ++i) text += "<i n=\"" + std::to_string(i) + "\">t" + std::to_string(i) + "<!--c--></i>";
  return text + "</r>";
}

TEST(NodePool, DocumentsGiveBackEveryBlockTheyTook) {
  const std::ptrdiff_t before = xmlpool::ThreadBalance();
  {
    TXmlDocument first;
    first.ParseText(WideDocumentText());
    TXmlDocument second;
    second.ParseText(WideDocumentText());
    TXmlNode* root = first.RootElement();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ChildCount(), 101);
    // Moved to another document, extracted, deleted singly, left unplaced.
    second.RootElement()->AddChild(root->ChildAt(5));
    // The extracted node and the unplaced "loose" element are never deleted here, so the balance
    // check below expects the document to free them.
    TXmlNode* extracted = root->ExtractChild(root->ChildAt(7));
    ASSERT_NE(extracted, nullptr);
    root->DeleteChild(3);
    first.NewElement("loose");
    // Only the "i" children go, and the attribute is left as the single child.
    static_cast<TXmlContainerNode*>(root)->DeleteWhere([](TXmlNode* child) { return child->NodeName() == "i"; });
    EXPECT_EQ(root->ChildCount(), 1);  // the attribute stays
  }
  EXPECT_EQ(xmlpool::ThreadBalance(), before);
}

TEST(NodePool, ADocumentMayBeFreedOnAnotherThread) {
  auto doc = std::make_unique<TXmlDocument>();
  doc->ParseText(WideDocumentText());
  ASSERT_NE(doc->RootElement(), nullptr);
  // The other thread frees all of the document's blocks, and parsing again on this thread must
  // still work.
  std::thread([&doc] { doc.reset(); }).join();
  EXPECT_EQ(doc, nullptr);
  // The blocks that thread was given back serve later threads and this one.
  TXmlDocument again;
  again.ParseText(WideDocumentText());
  EXPECT_EQ(again.RootElement()->ChildCount(), 101);
}

TEST(NodePool, BlocksFreedByAnEndedThreadServeTheNextOne) {
  // The block released by the first thread, which has ended by then, is expected to be handed to
  // the second thread at the same address.
  constexpr std::size_t kSize = 232;  // a size nothing else in these tests asks for
  void* freed = nullptr;
  std::thread([&freed] {
    freed = xmlpool::Allocate(kSize);
    xmlpool::Release(freed, kSize);
  }).join();
  void* reused = nullptr;
  std::thread([&reused] {
    reused = xmlpool::Allocate(kSize);
    xmlpool::Release(reused, kSize);
  }).join();
  EXPECT_EQ(reused, freed);
}

TEST(NodePool, DocumentsOnSeveralThreadsAtOnce) {
  const std::string text = WideDocumentText();
  std::vector<std::thread> threads;
  std::vector<int> counts(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread adds only to its own slot of counts, so the threads never write the same
    // element.
    threads.emplace_back([&text, &counts, t] {
      for (int round = 0; round < 20; ++round) {
        TXmlDocument doc;
        doc.ParseText(text);
        counts[static_cast<std::size_t>(t)] += doc.RootElement()->ChildCount();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Twenty rounds of 101 children give 2020 per thread.
  for (const int count : counts) EXPECT_EQ(count, 20 * 101);
}

}  // namespace
