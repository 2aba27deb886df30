#include "XmlStringTable.h"

#include <algorithm>

#include "XmlConvert.h"
#include "XmlError.h"
#include "XmlStreams.h"

std::int32_t TXmlSymbolTable::AddString(std::string_view text) {
  if (text.empty()) return 0;
  if (auto it = lookup_.find(text); it != lookup_.end()) return it->second;
  auto id = static_cast<std::int32_t>(symbols_.size() + 1);
  symbols_.push_back(std::make_unique<TXmlRefSymbol>(id, text));
  lookup_.emplace(std::string_view(symbols_.back()->Bytes()), id);
  return id;
}

std::int32_t TXmlSymbolTable::FindString(std::string_view text) const {
  if (text.empty()) return 0;
  auto it = lookup_.find(text);
  return it == lookup_.end() ? -1 : it->second;
}

const std::string& TXmlSymbolTable::GetString(std::int32_t id) {
  static const std::string empty;
  if (id <= 0) return empty;
  if (id > SymbolCount()) {
    DoDebugOut(this, dlWarning, "string ID not found");
    throw EXmlError("List index out of bounds (" + std::to_string(id - 1) + ")");
  }
  return symbols_[static_cast<std::size_t>(id - 1)]->Bytes();
}

void TXmlSymbolTable::Clear() {
  lookup_.clear();
  symbols_.clear();
}

TXmlRefSymbol* TXmlSymbolTable::Symbol(std::int32_t id) const {
  if (id <= 0 || id > SymbolCount()) return nullptr;
  return symbols_[static_cast<std::size_t>(id - 1)].get();
}

void TXmlSymbolTable::ClearFrequency() {
  for (auto& symbol : symbols_) symbol->SetFrequency(0);
}

void TXmlSymbolTable::IncrementFrequency(std::int32_t id) {
  if (TXmlRefSymbol* symbol = Symbol(id)) symbol->SetFrequency(symbol->Frequency() + 1);
}

void TXmlSymbolTable::SaveToStream(TStream& stream, std::int32_t count) {
  count = std::clamp<std::int32_t>(count, 0, SymbolCount());
  WriteCardinal(stream, static_cast<std::uint32_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const TXmlRefSymbol& symbol = *symbols_[static_cast<std::size_t>(i)];
    if (symbol.Id() <= 0) {
      DoDebugOut(this, dlError, "symbol ID <= 0");
      continue;
    }
    WriteCardinal(stream, symbol.Value());
    WriteCardinal(stream, static_cast<std::uint32_t>(symbol.Length()));
    stream.WriteString(symbol.Bytes());
  }
}

void TXmlSymbolTable::LoadFromStream(TStream& stream) {
  Clear();
  std::uint32_t count = ReadCardinal(stream);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t value = ReadCardinal(stream);
    std::uint32_t length = ReadCardinal(stream);
    // Never trust a length from the stream further than the stream can hold.
    std::int64_t left = stream.Size() - stream.Position();
    if (static_cast<std::int64_t>(length) > left) throw EXmlError("invalid cardinal reader");
    std::string bytes(length, '\0');
    if (length > 0 && stream.Read(bytes.data(), static_cast<std::int32_t>(length)) != static_cast<std::int32_t>(length)) {
      throw EXmlError("invalid cardinal reader");
    }
    auto id = static_cast<std::int32_t>(symbols_.size() + 1);
    symbols_.push_back(std::make_unique<TXmlRefSymbol>(id, bytes));
    symbols_.back()->SetValue(value);
    std::string_view stored(symbols_.back()->Bytes());
    if (lookup_.count(stored) != 0) {
      DoDebugOut(this, dlError, "duplicate string!");
      continue;
    }
    lookup_.emplace(stored, id);
  }
}

std::int32_t TXmlSymbolTable::SortByFrequency(std::vector<std::int32_t>& oldToNew) {
  std::stable_sort(symbols_.begin(), symbols_.end(),
                   [](const auto& a, const auto& b) { return a->Frequency() > b->Frequency(); });
  oldToNew.assign(symbols_.size() + 1, 0);
  std::int32_t usedMoreThanOnce = 0;
  for (std::size_t i = 0; i < symbols_.size(); ++i) {
    TXmlRefSymbol& symbol = *symbols_[i];
    auto newId = static_cast<std::int32_t>(i + 1);
    if (symbol.Id() > 0 && static_cast<std::size_t>(symbol.Id()) < oldToNew.size()) oldToNew[symbol.Id()] = newId;
    symbol.SetId(newId);
    if (symbol.Frequency() > 1) ++usedMoreThanOnce;
  }
  lookup_.clear();
  for (const auto& symbol : symbols_) lookup_.emplace(std::string_view(symbol->Bytes()), symbol->Id());
  return usedMoreThanOnce;
}
