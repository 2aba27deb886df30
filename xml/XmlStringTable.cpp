/*
 * Interns non-empty byte strings as symbols numbered from 1, where id 0 stands for the empty text.
 * Symbols live in symbols_, with their hashes in the parallel hashes_ and views of their bytes in
 * views_. An open-addressing table slots_ with linear probing maps a hash plus the bytes to an id;
 * each slot points at the symbol's own string. That table has a power-of-two size, is kept at most
 * half full, and is rebuilt whenever symbols move. The stream form is a count followed, for each
 * symbol, by its value, its length and its bytes.
 */
#include "xml/XmlStringTable.h"

#include <algorithm>
#include <cstring>

#include "xml/XmlConvert.h"
#include "xml/XmlError.h"
#include "xml/XmlStreams.h"

namespace {

// A quick hash for short texts (names and values are mostly a few bytes):
// eight bytes at a time, mixed by multiplication.
std::uint32_t HashText(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    p += 8;
    n -= 8;
  }
  // The last 0..7 bytes with at most two loads (a copy byte by byte into a
  // word stalls the load that follows it).
  std::uint64_t tail = 0;
  if (n >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, 4);
    // For 4..7 remaining bytes the two 4-byte loads overlap; with 5 bytes they cover bytes 0..3
    // and 1..4.
    std::memcpy(&high, p + n - 4, 4);
    tail = (static_cast<std::uint64_t>(high) << 32) | low;
  } else if (n > 0) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // For 1..3 bytes, the first, middle and last bytes are taken; with 2 bytes these are b[0],
    // b[1] and b[1].
    tail = static_cast<std::uint64_t>(b[0]) | (static_cast<std::uint64_t>(b[n / 2]) << 8) |
           (static_cast<std::uint64_t>(b[n - 1]) << 16);
  }
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

std::int32_t TXmlSymbolTable::Lookup(std::string_view text, std::uint32_t hash) const {
  // Before the first insert, or after Clear, there is no table and nothing is found.
  if (slots_.empty()) return -1;
  std::size_t mask = slots_.size() - 1;
  // Probing always stops, because the table is at most half full and so always holds an empty slot
  // (id 0).
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.id == 0) return -1;
    // The hash and length are compared first, so the bytes are compared only for likely matches.
    if (slot.hash == hash && slot.size == text.size() && xmlsymbols::SameBytes(slot.data, text.data(), text.size())) {
      return slot.id;
    }
  }
}

TXmlSymbolTable::Slot TXmlSymbolTable::SlotOf(std::uint32_t hash, std::int32_t id) const {
  const std::string& bytes = symbols_[static_cast<std::size_t>(id - 1)].Bytes();
  return Slot{hash, id, bytes.data(), bytes.size()};
}

void TXmlSymbolTable::Insert(std::uint32_t hash, std::int32_t id) {
  // The table grows before the insert: 1024 slots hold up to 512 ids, and the 513th doubles the
  // table to 2048. Starting at 1024 and doubling keeps the size a power of two, which the mask
  // relies on.
  if ((used_ + 1) * 2 > slots_.size()) Rehash(std::max<std::size_t>(1024, slots_.size() * 2));
  std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].id != 0) i = (i + 1) & mask;
  slots_[i] = SlotOf(hash, id);
  ++used_;
}

void TXmlSymbolTable::Rehash(std::size_t slotCount) {
  std::vector<Slot> old;
  // The old slots are placed again by their stored hash, and their byte pointers stay as they
  // were.
  old.swap(slots_);
  slots_.assign(slotCount, Slot{});
  std::size_t mask = slotCount - 1;
  for (const Slot& slot : old) {
    if (slot.id == 0) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].id != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void TXmlSymbolTable::RebuildLookup() {
  slots_.clear();
  used_ = 0;
  views_.clear();
  for (const TXmlRefSymbol& symbol : symbols_) views_.emplace_back(symbol.Bytes());
  for (std::size_t i = 0; i < symbols_.size(); ++i) {
    // Only the first of equal texts is entered, so a lookup answers the lowest id holding those
    // bytes.
    if (Lookup(symbols_[i].Bytes(), hashes_[i]) < 0) Insert(hashes_[i], static_cast<std::int32_t>(i + 1));
  }
}

std::int32_t TXmlSymbolTable::AddString(std::string_view text) {
  // The empty text is id 0 and is never stored.
  if (text.empty()) return 0;
  std::uint32_t hash = HashText(text);
  if (std::int32_t id = Lookup(text, hash); id > 0) return id;
  // The budget is charged only for a new text, before anything in the table changes.
  if (budget_ != nullptr) budget_->Charge(SymbolFootprint(text));
  auto id = static_cast<std::int32_t>(symbols_.size() + 1);
  symbols_.emplace_back(id, text);
  hashes_.push_back(hash);
  views_.emplace_back(symbols_.back().Bytes());
  Insert(hash, id);
  return id;
}

std::int32_t TXmlSymbolTable::FindString(std::string_view text) const {
  if (text.empty()) return 0;
  return Lookup(text, HashText(text));
}

const std::string& TXmlSymbolTable::GetStringSlow(std::int32_t id) {
  static const std::string empty;
  if (id <= 0) return empty;
  // An id of 0 or below gives the empty string; an id above the count raises.
  if (id > SymbolCount()) {
    DoDebugOut(this, dlWarning, "string ID not found");
    throw EXmlError("List index out of bounds (" + std::to_string(id - 1) + ")");
  }
  return symbols_[static_cast<std::size_t>(id - 1)].Bytes();
}

void TXmlSymbolTable::Clear() {
  symbols_.clear();
  hashes_.clear();
  views_.clear();
  slots_.clear();
  used_ = 0;
}

TXmlRefSymbol* TXmlSymbolTable::Symbol(std::int32_t id) const {
  if (id <= 0 || id > SymbolCount()) return nullptr;
  return const_cast<TXmlRefSymbol*>(&symbols_[static_cast<std::size_t>(id - 1)]);
}

void TXmlSymbolTable::ClearFrequency() {
  for (auto& symbol : symbols_) symbol.SetFrequency(0);
}

void TXmlSymbolTable::IncrementFrequency(std::int32_t id) {
  if (TXmlRefSymbol* symbol = Symbol(id)) symbol->SetFrequency(symbol->Frequency() + 1);
}

void TXmlSymbolTable::SaveToStream(TStream& stream, std::int32_t count) {
  // The count is clamped to the number stored, so only the first count symbols are written.
  count = std::clamp<std::int32_t>(count, 0, SymbolCount());
  WriteCardinal(stream, static_cast<std::uint32_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const TXmlRefSymbol& symbol = symbols_[static_cast<std::size_t>(i)];
    if (symbol.Id() <= 0) {
      DoDebugOut(this, dlError, "symbol ID <= 0");
      continue;
    }
    WriteCardinal(stream, symbol.Value());
    WriteCardinal(stream, static_cast<std::uint32_t>(symbol.Length()));
    stream.WriteString(symbol.Bytes());
  }
}

std::size_t TXmlSymbolTable::LoadFromStream(TStream& stream, std::size_t budget) {
  Clear();
  std::uint32_t count = ReadCardinal(stream);
  // A few bytes of stream make a symbol: its count is checked before any is made.
  if (count > budget / BytesPerSymbol()) throw EXmlError("symbol table past its limit");
  std::size_t cost = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t value = ReadCardinal(stream);
    std::uint32_t length = ReadCardinal(stream);
    // Never trust a length from the stream further than the stream can hold.
    std::int64_t left = stream.Size() - stream.Position();
    // The length is checked against the bytes left in the stream before the string is allocated.
    if (static_cast<std::int64_t>(length) > left) throw EXmlError("invalid cardinal reader");
    // cost never exceeds budget, so budget - cost cannot wrap around.
    if (budget - cost < BytesPerSymbol() + length) throw EXmlError("symbol table past its limit");
    cost += BytesPerSymbol() + length;
    std::string bytes(length, '\0');
    if (length > 0 && stream.Read(bytes.data(), static_cast<std::int32_t>(length)) != static_cast<std::int32_t>(length)) {
      throw EXmlError("invalid cardinal reader");
    }
    auto id = static_cast<std::int32_t>(symbols_.size() + 1);
    std::uint32_t hash = HashText(bytes);
    // A duplicate is still stored, so ids keep matching their order in the stream, but it is not
    // entered in the lookup, which keeps answering the first one.
    bool duplicate = Lookup(bytes, hash) > 0;
    symbols_.emplace_back(id, bytes);
    symbols_.back().SetValue(value);
    hashes_.push_back(hash);
    views_.emplace_back(symbols_.back().Bytes());
    if (duplicate) {
      DoDebugOut(this, dlError, "duplicate string!");
      continue;
    }
    Insert(hash, id);
  }
  return cost;
}

std::int32_t TXmlSymbolTable::SortByFrequency(std::vector<std::int32_t>& oldToNew) {
  std::vector<std::size_t> order(symbols_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort is by descending frequency; stable_sort keeps equal frequencies in their old id
  // order.
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return symbols_[a].Frequency() > symbols_[b].Frequency();
  });
  std::deque<TXmlRefSymbol> sorted;
  std::vector<std::uint32_t> sortedHashes;
  sortedHashes.reserve(order.size());
  // oldToNew is indexed by old id, so slot 0 stays 0.
  oldToNew.assign(symbols_.size() + 1, 0);
  std::int32_t usedMoreThanOnce = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    TXmlRefSymbol& symbol = symbols_[order[i]];
    auto newId = static_cast<std::int32_t>(i + 1);
    // The new id is the symbol's place in the sorted order, counted from 1.
    if (symbol.Id() > 0 && static_cast<std::size_t>(symbol.Id()) < oldToNew.size()) oldToNew[symbol.Id()] = newId;
    symbol.SetId(newId);
    if (symbol.Frequency() > 1) ++usedMoreThanOnce;
    sorted.push_back(std::move(symbol));
    sortedHashes.push_back(hashes_[order[i]]);
  }
  symbols_.swap(sorted);
  hashes_.swap(sortedHashes);
  // Moving the symbols can move their strings' bytes, so the lookup and views are rebuilt rather
  // than kept.
  RebuildLookup();
  return usedMoreThanOnce;
}
