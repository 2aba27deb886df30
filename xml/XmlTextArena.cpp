/*
 * Holds the slow path and lifetime calls of the arena: StoreSlow runs when the current block lacks
 * room, either giving a large text a block of its own or opening a new current block, with block
 * sizes doubling up to 64 KiB. Clear releases every block at once. Swap exchanges blocks and
 * cursors but leaves each arena its own budget.
 */
#include "xml/XmlTextArena.h"

#include <algorithm>
#include <utility>

std::string_view TXmlTextArena::StoreSlow(std::string_view text) {
  // A text larger than a quarter of a block gets a block of its own, and the
  // current block goes on being filled.
  if (text.size() > kLargestBlock / 4) {
    if (budget_ != nullptr) budget_->Charge(text.size());
    auto block = std::make_unique_for_overwrite<char[]>(text.size());
    char* at = block.get();
    std::memcpy(at, text.data(), text.size());
    blocks_.push_back(std::move(block));
    blockBytes_ += text.size();
    return {at, text.size()};
  }
  // For example, on the first call a 5000-byte text gets a 5000-byte block and the next block asks
  // for 2048 bytes.
  const std::size_t size = std::max(nextBlockSize_, text.size());
  if (budget_ != nullptr) budget_->Charge(size);
  auto block = std::make_unique_for_overwrite<char[]>(size);
  next_ = block.get();
  end_ = next_ + size;
  blocks_.push_back(std::move(block));
  blockBytes_ += size;
  nextBlockSize_ = std::min(nextBlockSize_ * 2, kLargestBlock);
  // The new block is at least as large as the text, so Store now takes its fast path.
  return Store(text);
}

void TXmlTextArena::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  next_ = end_ = nullptr;
  nextBlockSize_ = kFirstBlock;
  blockBytes_ = 0;
}

void TXmlTextArena::Swap(TXmlTextArena& other) noexcept {
  std::swap(blocks_, other.blocks_);
  std::swap(next_, other.next_);
  std::swap(end_, other.end_);
  std::swap(nextBlockSize_, other.nextBlockSize_);
  std::swap(blockBytes_, other.blockBytes_);
}
