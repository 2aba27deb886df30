#pragma once
// Memory for the nodes and child lists of one document. A parsed document is
// made in one go and, almost always, freed in one go: the arena then gives
// its slabs back at once instead of taking every node apart.
//
// Nodes keep who they are when they move to another document, and may still
// sit in the arena they were made in; so an arena is shared: the document it
// was made for and every document that took nodes from it hold a reference,
// and it is freed when the last of them lets go. A block freed while the
// arena is held by one document serves that document again; freed while the
// arena is shared, it waits for the arena's end (so documents on different
// threads never touch one free list).
#include <atomic>
#include <cstddef>

#include "xml/XmlNodeSlab.h"

namespace xmlpool {

class NodeArena {
 public:
  // A new arena with one reference.
  static NodeArena* Create();
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  void AddRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one frees every block of the arena.
  void Unref() noexcept;
  bool Shared() const noexcept { return refs_.load(std::memory_order_acquire) > 1; }

  // New blocks are cut from one of two runs of slabs: nodes in the order they
  // are made, and child lists apart, where the lists of neighbouring elements
  // lie together (a walk through the tree reads them one after another).
  enum Run : unsigned { kNodes = 0, kLists = 1 };

  // Never nullptr (throws std::bad_alloc); size 0 is served as 1.
  void* Allocate(std::size_t size, Run run = kNodes) {
    if (size > kMaxPooledSize) return AllocateBig(size);
    const std::size_t sizeClass = ClassOf(size);
    if (FreeBlock* block = free_[sizeClass]; block != nullptr) {
      XMLPOOL_UNPOISON(block, BlockSize(sizeClass));
      free_[sizeClass] = block->next;
      return block;
    }
    const std::size_t blockSize = BlockSize(sizeClass);
    if (static_cast<std::size_t>(end_[run] - next_[run]) < blockSize) NextSlab(run);
    unsigned char* block = next_[run];
    next_[run] += blockSize;
    XMLPOOL_UNPOISON(block, blockSize);
    return block;
  }

  // For xmlpool::Release, which finds the arena from the block.
  void ReleaseSmall(void* block, std::size_t size) noexcept;
  void ReleaseBig(BigHeader* header) noexcept;

  // Arenas alive in the process (tests see that documents let theirs go).
  static std::ptrdiff_t LiveCount() noexcept;

 private:
  NodeArena() = default;
  ~NodeArena();
  void NextSlab(Run run);
  void* AllocateBig(std::size_t size);

  std::atomic<int> refs_{1};
  unsigned char* next_[2] = {};  // free bytes of the present slab of each run
  unsigned char* end_[2] = {};
  SlabHeader* slabs_ = nullptr;  // newest first
  BigHeader big_{this, &big_, &big_, 0};  // ring of the large blocks
  FreeBlock* free_[kClassCount] = {};
};

}  // namespace xmlpool
