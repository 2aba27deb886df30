#pragma once
// The bytes of a document's values (character data, attribute values, quoted
// texts). Names repeat and live in the symbol table; values are mostly unique,
// so looking each one up there only cost time and memory. They are copied one
// after another into large blocks instead, and a node keeps where its bytes
// are. Blocks never move, so a stored text stays where it is until the arena
// is cleared; the whole arena goes in one release with its document.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "xml/XmlBudget.h"

class TXmlTextArena {
 public:
  TXmlTextArena() = default;
  TXmlTextArena(const TXmlTextArena&) = delete;
  TXmlTextArena& operator=(const TXmlTextArena&) = delete;

  // A stored copy of the text (valid until Clear); the empty text stores nothing.
  std::string_view Store(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<std::size_t>(end_ - next_)) return StoreSlow(text);
    char* at = next_;
    CopyBytes(at, text.data(), text.size());
    next_ += text.size();
    return {at, text.size()};
  }

  // While a budget is set, every block is charged its size before it is
  // taken, and one past the budget raises EXmlBudget; nullptr ends the
  // charging. (The budget stays with the arena when contents are swapped.)
  void SetBudget(TXmlBudget* budget) { budget_ = budget; }

  // Bytes of the blocks held.
  std::size_t BlockBytes() const { return blockBytes_; }

  void Clear();
  void Swap(TXmlTextArena& other) noexcept;

 private:
  std::string_view StoreSlow(std::string_view text);

  // Most values are a few bytes long: those are copied in place with two
  // loads and two stores that may overlap, without a call.
  static void CopyBytes(char* to, const char* from, std::size_t n) {
    if (n > 16) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t nextBlockSize_ = kFirstBlock;
  std::size_t blockBytes_ = 0;
  TXmlBudget* budget_ = nullptr;

  static constexpr std::size_t kFirstBlock = 1024;
  static constexpr std::size_t kLargestBlock = 64 * 1024;
};
