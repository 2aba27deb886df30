#pragma once
// The symbol table of a document: every name and value is held once as UTF-8
// bytes and referred to by its id (position + 1, in insertion order; 0 is the
// empty text).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlBudget.h"
#include "xml/XmlDebug.h"

class TStream;

namespace xmlsymbols {

// Equal bytes, for the short texts names mostly are: whole words compared
// in place of a library call (the last load of each side may overlap the one
// before it).
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n > 64) return std::memcmp(a, b, n) == 0;
  if (n >= 8) {
    std::uint64_t diff = 0;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      diff |= x ^ y;
    }
    std::uint64_t x, y;
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return (diff | (x ^ y)) == 0;
  }
  if (n >= 4) {
    std::uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 4);
    std::memcpy(&b0, b, 4);
    std::memcpy(&a1, a + n - 4, 4);
    std::memcpy(&b1, b + n - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  // The one- to three-letter names; no bytes, no difference.
  return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

}  // namespace xmlsymbols

// One stored text.
class TXmlRefSymbol {
 public:
  TXmlRefSymbol(std::int32_t id, std::string_view bytes) : id_(id), bytes_(bytes) {}

  std::int32_t Id() const { return id_; }
  void SetId(std::int32_t id) { id_ = id; }
  std::int32_t Frequency() const { return frequency_; }
  void SetFrequency(std::int32_t frequency) { frequency_ = frequency; }
  // Free 32-bit value carried along in the binary form.
  std::uint32_t Value() const { return value_; }
  void SetValue(std::uint32_t value) { value_ = value; }

  const std::string& Bytes() const { return bytes_; }
  std::int32_t Length() const { return static_cast<std::int32_t>(bytes_.size()); }

 private:
  std::int32_t id_;
  std::int32_t frequency_ = 0;
  std::uint32_t value_ = 0;
  std::string bytes_;
};

class TXmlSymbolTable : public TDebugComponent {
 public:
  explicit TXmlSymbolTable(TDebugComponent* owner = nullptr) : TDebugComponent(owner) {}

  // Id of the text, adding it when new; the empty text gives 0 and stores nothing.
  std::int32_t AddString(std::string_view text);
  // AddString, asking first whether the text is that of the id `guess` (a
  // reader meets the same names in the same order again and again).
  [[gnu::always_inline]] std::int32_t AddStringGuessed(std::string_view text, std::int32_t guess) {
    if (guess > 0 && static_cast<std::size_t>(guess) <= views_.size()) {
      const std::string_view bytes = views_[static_cast<std::size_t>(guess - 1)];
      if (bytes.size() == text.size() && xmlsymbols::SameBytes(bytes.data(), text.data(), text.size())) return guess;
    }
    return AddString(text);
  }
  // Id of the text when present, else -1 (0 for the empty text); adds nothing.
  std::int32_t FindString(std::string_view text) const;
  // GetString as a view, without its call for a stored id.
  std::string_view View(std::int32_t id) {
    if (id > 0 && static_cast<std::size_t>(id) <= views_.size()) return views_[static_cast<std::size_t>(id - 1)];
    return GetString(id);
  }
  // Stored bytes of an id; 0 or less gives the empty text. An id above the count
  // reports "string ID not found" at level 2 and raises EXmlError.
  const std::string& GetString(std::int32_t id) {
    if (id > 0 && id <= SymbolCount()) return symbols_[static_cast<std::size_t>(id - 1)].Bytes();
    return GetStringSlow(id);
  }

  void Clear();
  std::int32_t SymbolCount() const { return static_cast<std::int32_t>(symbols_.size()); }
  // The symbol of an id (1..count), nullptr otherwise.
  TXmlRefSymbol* Symbol(std::int32_t id) const;

  // Use counters (binary form).
  void ClearFrequency();
  void IncrementFrequency(std::int32_t id);

  // Binary form: the count of symbols, then for each id from 1 the stored value,
  // the length and the bytes (numbers as 7-bit integers).
  void SaveToStream(TStream& stream, std::int32_t count);
  // Reads a table written by SaveToStream: cleared first, each symbol appended;
  // a symbol equal to one already present reports "duplicate string!" at level 3
  // and cannot be found by AddString/FindString (its id stays valid).
  // Each symbol costs BytesPerSymbol() and its length out of `budget`; a table
  // that would cost more raises EXmlError "symbol table past its limit", before
  // a symbol is read when its count alone does. Returns what the table cost.
  std::size_t LoadFromStream(TStream& stream, std::size_t budget = SIZE_MAX);

  // What one symbol takes besides its bytes: its record, its hash and view,
  // and its share of the look-up (at most half the slots are in use).
  static constexpr std::size_t BytesPerSymbol() {
    return sizeof(TXmlRefSymbol) + sizeof(std::uint32_t) + sizeof(std::string_view) + 2 * sizeof(Slot);
  }
  // While a budget is set, every new symbol is charged what it takes
  // (SymbolFootprint) before it is made, and one past the budget raises
  // EXmlBudget; nullptr ends the charging.
  void SetBudget(TXmlBudget* budget) { budget_ = budget; }

  // Sorts by use counter, most used first (stable), renumbers the ids in the new
  // order, fills oldToNew (index = old id, entry 0 for id 0) and returns the
  // number of symbols used more than once.
  std::int32_t SortByFrequency(std::vector<std::int32_t>& oldToNew);

 private:
  // Open-addressing lookup by content: each slot keeps the text's hash beside
  // the id, so probing compares bytes only when the hashes agree.
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t id = 0;  // 0: empty slot
    // The symbol's bytes (they stay in place), so that a probe needs no
    // look into the symbol list.
    const char* data = nullptr;
    std::size_t size = 0;
  };
  const std::string& GetStringSlow(std::int32_t id);
  std::int32_t Lookup(std::string_view text, std::uint32_t hash) const;
  void Insert(std::uint32_t hash, std::int32_t id);
  Slot SlotOf(std::uint32_t hash, std::int32_t id) const;
  void Rehash(std::size_t slotCount);
  void RebuildLookup();

  // A deque keeps symbols in place as the table grows (Symbol() pointers stay
  // valid) and allocates them in blocks rather than one by one.
  std::deque<TXmlRefSymbol> symbols_;
  std::vector<std::uint32_t> hashes_;  // hash of each symbol, by id - 1
  std::vector<std::string_view> views_;  // bytes of each symbol, by id - 1
  std::vector<Slot> slots_;            // size is zero or a power of two
  std::size_t used_ = 0;
  TXmlBudget* budget_ = nullptr;
};
