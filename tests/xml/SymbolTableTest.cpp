#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/XmlError.h"
#include "xml/XmlStreams.h"
#include "xml/XmlStringTable.h"

namespace {

TEST(SymbolTable, IdsInInsertionOrderAndEqualTextsShareOne) {
  TXmlSymbolTable table;
  EXPECT_EQ(table.AddString(""), 0);
  EXPECT_EQ(table.SymbolCount(), 0);
  std::vector<std::string> texts = {"MENU", "name", "S", "nama", "nbme", "MENU", "name"};
  std::vector<int> ids;
  for (const auto& t : texts) ids.push_back(table.AddString(t));
  // Same length, same first byte, different middle: still different symbols.
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 1, 2}));
  EXPECT_EQ(table.SymbolCount(), 5);
  EXPECT_EQ(table.GetString(4), "nama");
  EXPECT_EQ(table.GetString(0), "");
  EXPECT_EQ(table.GetString(-3), "");
  EXPECT_EQ(table.FindString("nbme"), 5);
  EXPECT_EQ(table.FindString("absent"), -1);
  // Bytes are kept exactly, embedded zero included.
  int id = table.AddString(std::string("a\0b", 3));
  EXPECT_EQ(table.GetString(id), std::string("a\0b", 3));
  EXPECT_NE(table.AddString("a"), id);
}

// Names are compared a word at a time in several length bands; a difference
// in any byte, at every length up to past the longest band, must be seen.
TEST(SymbolTable, SameBytesSeesADifferenceInEveryByteOfEveryLength) {
  for (std::size_t n = 0; n <= 80; ++n) {
    std::string a(n, 'x');
    for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + (i * 7) % 26);
    const std::string same = a;
    EXPECT_TRUE(xmlsymbols::SameBytes(a.data(), same.data(), n)) << "length " << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::string other = a;
      other[at] = static_cast<char>(other[at] ^ 0x80);
      EXPECT_FALSE(xmlsymbols::SameBytes(a.data(), other.data(), n)) << "length " << n << ", byte " << at;
    }
  }
}

TEST(SymbolTable, ManyTextsKeepTheirIdsAcrossGrowth) {
  TXmlSymbolTable table;
  auto text = [](int i) { return "item" + std::to_string(i) + (i % 3 ? "" : "-with-a-longer-tail"); };
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(table.AddString(text(i)), i + 1);
  for (int i = 0; i < 20000; i += 7) {
    EXPECT_EQ(table.AddString(text(i)), i + 1);
    EXPECT_EQ(table.GetString(i + 1), text(i));
  }
  EXPECT_EQ(table.SymbolCount(), 20000);
}

TEST(SymbolTable, UnknownIdReportsAndRaises) {
  TXmlSymbolTable table;
  std::vector<std::pair<int, std::string>> messages;
  table.SetOnDebugOut([&](TDebugObject*, int level, const Utf8String& m) { messages.emplace_back(level, m); });
  table.AddString("x");
  EXPECT_THROW(table.GetString(2), EXmlError);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], (std::pair<int, std::string>{2, "string ID not found"}));
}

TEST(SymbolTable, ClearStartsOver) {
  TXmlSymbolTable table;
  table.AddString("a");
  table.AddString("b");
  table.Clear();
  EXPECT_EQ(table.SymbolCount(), 0);
  EXPECT_EQ(table.AddString("b"), 1);
}

TEST(SymbolTable, SortByUseRenumbersAndKeepsLookup) {
  TXmlSymbolTable table;
  for (const char* t : {"once", "thrice", "twice"}) table.AddString(t);
  table.ClearFrequency();
  for (int id : {2, 2, 2, 3, 3, 1}) table.IncrementFrequency(id);
  std::vector<std::int32_t> oldToNew;
  EXPECT_EQ(table.SortByFrequency(oldToNew), 2);
  EXPECT_EQ(oldToNew, (std::vector<std::int32_t>{0, 3, 1, 2}));
  EXPECT_EQ(table.GetString(1), "thrice");
  EXPECT_EQ(table.AddString("once"), 3);
}

TEST(SymbolTable, BinaryFormRoundTripsAndReportsDuplicates) {
  TXmlSymbolTable table;
  for (const char* t : {"alpha", "beta", "gamma"}) table.AddString(t);
  table.Symbol(2)->SetValue(77);
  TXmlFastMemStream stream;
  table.SaveToStream(stream, 3);
  stream.SetPosition(0);
  TXmlSymbolTable copy;
  copy.LoadFromStream(stream);
  ASSERT_EQ(copy.SymbolCount(), 3);
  EXPECT_EQ(copy.GetString(3), "gamma");
  EXPECT_EQ(copy.Symbol(2)->Value(), 77u);

  // count 2, then "ab" twice: the second is reported and not found by lookup.
  TXmlStringStream dup(std::string("\x02\x00\x02" "ab" "\x00\x02" "ab", 9));
  std::vector<std::string> messages;
  copy.SetOnDebugOut([&](TDebugObject*, int, const Utf8String& m) { messages.push_back(m); });
  copy.LoadFromStream(dup);
  EXPECT_EQ(copy.SymbolCount(), 2);
  EXPECT_EQ(messages, (std::vector<std::string>{"duplicate string!"}));
  EXPECT_EQ(copy.FindString("ab"), 1);

  // A length larger than the stream is refused instead of allocating it.
  TXmlStringStream huge(std::string("\x01\x00\xFF\xFF\xFF\xFF\x0F", 7));
  EXPECT_THROW(copy.LoadFromStream(huge), EXmlError);
}

// Each symbol read costs its record and its bytes out of the budget, the
// count passing the first check or not: a long symbol early or late, and
// the symbols after the budget is spent, are refused, never taken.
TEST(SymbolTable, EachSymbolReadCountsAgainstTheBudget) {
  constexpr std::size_t kEach = TXmlSymbolTable::BytesPerSymbol();
  constexpr std::size_t kBudget = 10 * kEach;
  // A table of symbols of these lengths (bytes "x"), all in the stream.
  const auto table = [](const std::vector<std::size_t>& lengths) {
    std::string bytes(1, static_cast<char>(lengths.size()));
    for (std::size_t length : lengths) {
      bytes += '\0';
      for (std::size_t n = length; ; n >>= 7) {
        bytes += static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
        if (n < 0x80) break;
      }
      bytes += std::string(length, 'x');
    }
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<std::size_t> lengths;
    bool reads;
  } cases[] = {
      {"exactly the budget", {0, 0, 7 * kEach}, true},
      {"one byte more, at the end", {0, 0, 7 * kEach + 1}, false},
      {"the budget spent by the first, small ones after it", {9 * kEach + 1, 0, 0, 0}, false},
      {"far past the budget at once", {64 * kEach, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXmlStringStream stream(table(c.lengths));
    TXmlSymbolTable copy;
    if (c.reads) {
      EXPECT_EQ(copy.LoadFromStream(stream, kBudget), kBudget);
      EXPECT_EQ(copy.SymbolCount(), static_cast<std::int32_t>(c.lengths.size()));
    } else {
      try {
        copy.LoadFromStream(stream, kBudget);
        ADD_FAILURE() << "read " << copy.SymbolCount() << " symbols";
      } catch (const EXmlError& e) {
        EXPECT_STREQ(e.what(), "symbol table past its limit");
      }
    }
  }
}

}  // namespace
