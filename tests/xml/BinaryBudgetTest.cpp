// The binary form's budget holds to the byte: a document whose reading takes
// exactly the budget reads, one byte less refuses it. Each case is built so
// that one charge shows: the stream and its decoded bytes held while it is
// read, the symbol table beside them, a node's share of its slab with the
// heap's pages around it, a document type's two literals, the places a list
// reserves, and texts made symbols on the way; a reader that left any of them
// out would let the smaller budget through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/xml/BinaryStreams.h"
#include "xml/XmlBinary.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"
#include "xml/XmlStreams.h"
#include "xml/XmlStringTable.h"

namespace {

// --- what reading takes -----------------------------------------------------

// A node's block: small blocks share slabs of 32 KiB (16 bytes of them the
// slab's header), and the heap cuts a page off either side of each aligned
// slab; a larger block carries a header of four words and the heap's two.
std::size_t Block(std::size_t size) {
  if (size > 256) return 4 * sizeof(void*) + size + 2 * sizeof(std::size_t);
  const std::size_t block = (size + 7) / 8 * 8;
  const std::size_t perSlab = (32 * 1024 - 16) / block;
  return (32 * 1024 + 2 * 4096 + perSlab - 1) / perSlab;
}
// A root-level node's place: the list doubling as it grows holds its old
// places and twice as many new ones.
constexpr std::size_t kRootPlace = 3 * sizeof(void*);
std::size_t Symbol(const std::string& text) { return TXmlSymbolTable::BytesPerSymbol() + text.size(); }

// The stream is held as read, in pieces of 64 KiB, until the document is made.
std::size_t HeldStream(const std::string& bytes) {
  std::string held;
  for (std::size_t at = 0; at < bytes.size(); at += 65536) held.append(bytes, at, 65536);
  return held.capacity();
}
// A coded stream's plain bytes are held too, decoded into a memory stream
// (a plain part of less than 16 KiB comes out of zlib in one piece).
std::size_t HeldDecoded(const std::string& plain) {
  TXmlFastMemStream decoded(4096);
  decoded.Write(plain.data(), static_cast<std::int32_t>(plain.size()));
  return static_cast<std::size_t>(decoded.Capacity());
}

// --- the stream -------------------------------------------------------------

const std::string kEnd = Card(xeEndTag);
// A reference to the table's symbol n (from 1).
std::string Ref(std::uint32_t n) { return Card(n); }
// A text written in place; a free value other than 0 makes it a symbol.
std::string InPlace(const std::string& text, std::uint32_t value = 0) {
  return Card(0) + Card(value) + Card(static_cast<std::uint32_t>(text.size())) + text;
}
std::string Table(const std::vector<std::string>& symbols) {
  std::string out = Card(static_cast<std::uint32_t>(symbols.size()));
  for (const std::string& s : symbols) out += Card(0) + Card(static_cast<std::uint32_t>(s.size())) + s;
  return out;
}
std::size_t TableCost(const std::vector<std::string>& symbols) {
  std::size_t cost = 0;
  for (const std::string& s : symbols) cost += Symbol(s);
  return cost;
}
// An element of `count` nodes, none of them leading, named by `name`.
std::string Element(std::uint32_t count, const std::string& name) {
  return Card(xeElement) + Card(count) + Card(0) + Card(0) + name + Card(0);
}

// --- the cases --------------------------------------------------------------

struct BudgetCase {
  std::string what;
  std::string bytes;
  std::uint8_t coder;
  std::size_t charge;  // what reading it takes
  std::string refusal;  // the report a budget one byte smaller gives
  int rootNodes;
};

// The charges of reading `plain`, uncoded or coded, besides what its table and nodes take.
std::size_t Held(const std::string& bytes, const std::string& plain, bool coded) {
  return HeldStream(bytes) + (coded ? HeldDecoded(plain) : 0);
}

std::vector<BudgetCase> Cases() {
  const std::string kExpands = "binary document expands past its limit";
  std::vector<BudgetCase> cases;
  const auto add = [&](const std::string& what, const std::string& plain, std::size_t document,
                       const std::string& refusal, int rootNodes) {
    for (const bool coded : {false, true}) {
      const std::string bytes = coded ? Zlib(plain, static_cast<std::uint32_t>(plain.size())) : Head() + plain;
      cases.push_back({what + (coded ? ", coded" : ""), bytes, std::uint8_t(coded ? 1 : 0),
                       Held(bytes, plain, coded) + document, refusal, rootNodes});
    }
  };

  {
    // A table of texts and nothing else: the table is charged beside the stream.
    std::vector<std::string> symbols;
    for (int i = 0; i < 40; ++i) symbols.push_back("symbol " + std::to_string(i));
    add("symbol table", Table(symbols) + kEnd, TableCost(symbols), "symbol table past its limit", 0);
  }
  {
    // A hundred empty elements at root level, named from the table.
    const std::vector<std::string> symbols = {"e"};
    std::string plain = Table(symbols);
    for (int i = 0; i < 100; ++i) plain += Element(0, Ref(1));
    add("elements, each its block and root place", plain + kEnd,
        TableCost(symbols) + 100 * (Block(sizeof(TXmlElement)) + kRootPlace), kExpands, 100);
  }
  {
    // <!DOCTYPE R SYSTEM "r.dtd">: the document type is made with its two literals.
    const std::vector<std::string> symbols = {"R", "SYSTEM"};
    const std::string plain = Table(symbols) + Card(xeDocType) + Card(0) + Card(0) + Card(0) + Ref(1) + Card(0) +
                              Ref(2) + InPlace("r.dtd") + Card(0) + InPlace("") + Card(0) + kEnd;
    add("document type", plain,
        TableCost(symbols) + Block(sizeof(TXmlDocType)) + 2 * Block(sizeof(TXmlQuotedText)) + kRootPlace + 5, kExpands,
        1);
  }
  {
    // An element announcing its 40 children gets their places at once: a
    // block of its own, larger than the slabs serve.
    const std::vector<std::string> symbols = {"e", "v"};
    std::string plain = Table(symbols) + Element(40, Ref(1));
    for (int i = 0; i < 40; ++i) plain += Card(xeCharData) + Ref(2);
    static_assert(40 * sizeof(TXmlNode*) > 256);
    add("reserved places, a block of their own", plain + kEnd,
        TableCost(symbols) + Block(sizeof(TXmlElement)) + kRootPlace + Block(40 * sizeof(TXmlNode*)) +
            40 * (Block(sizeof(TXmlCharData)) + 1),
        kExpands, 1);
  }
  {
    // Three places, a block from a slab.
    const std::vector<std::string> symbols = {"e", "v"};
    std::string plain = Table(symbols) + Element(3, Ref(1));
    for (int i = 0; i < 3; ++i) plain += Card(xeCharData) + Ref(2);
    add("reserved places, from a slab", plain + kEnd,
        TableCost(symbols) + Block(sizeof(TXmlElement)) + kRootPlace + Block(3 * sizeof(TXmlNode*)) +
            3 * (Block(sizeof(TXmlCharData)) + 1),
        kExpands, 1);
  }
  {
    // Without a table: a new name is a symbol once, a text with a free value
    // is a symbol besides the node's own copy.
    std::string plain = Card(0) + Element(0, InPlace("name")) + Element(0, InPlace("name")) + Card(xeCharData) +
                        InPlace("text", 7) + kEnd;
    add("symbols made on the way", plain,
        Symbol("name") + 2 * (Block(sizeof(TXmlElement)) + kRootPlace) + Block(sizeof(TXmlCharData)) + kRootPlace +
            Symbol("text") + 4,
        kExpands, 3);
  }
  return cases;
}

bool ReadWithin(const BudgetCase& c, std::size_t budget, TXmlDocument& doc, std::string& error) {
  doc.SetOnDebugOut([&error](TDebugObject*, int level, const Utf8String& text) {
    if (level == dlError) error = text;
  });
  doc.BinaryCoder = c.coder;
  TXmlBinary binary(doc);
  binary.Budget = budget;
  TXmlStringStream stream(c.bytes);
  return binary.LoadFromStream(stream);
}

TEST(BinaryBudget, ADocumentTakingTheBudgetReadsAndOneByteMoreIsRefused) {
  for (const BudgetCase& c : Cases()) {
    SCOPED_TRACE(c.what + ", charged " + std::to_string(c.charge));
    {
      TXmlDocument doc;
      std::string error;
      EXPECT_TRUE(ReadWithin(c, c.charge, doc, error)) << error;
      EXPECT_EQ(doc.RootNodes().Count(), c.rootNodes);
    }
    {
      TXmlDocument doc;
      std::string error;
      EXPECT_FALSE(ReadWithin(c, c.charge - 1, doc, error));
      EXPECT_EQ(error, c.refusal);
      EXPECT_EQ(doc.RootNodes().Count(), 0);
      EXPECT_EQ(doc.Symbols().SymbolCount(), 0);
    }
  }
}

}  // namespace
