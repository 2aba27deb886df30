/*
 * Implements the rest of the reference-counted node arena. Create and the destructor keep a
 * process-wide count of live arenas, and the last Unref deletes the arena. NextSlab starts a new
 * slab for one run, and ReleaseSmall puts blocks back on a per-class free list. Large blocks get
 * their own headers in a ring that starts at the sentinel big_. At the end, the destructor frees
 * that ring, poisons every slab and passes the slab chain to KeepSlabs.
 */
#include "xml/XmlNodeArena.h"

#include <new>

namespace xmlpool {
namespace {

// Relaxed order is enough: the value is only a count, and no other data is published through it.
std::atomic<std::ptrdiff_t> gLiveArenas{0};

}  // namespace

NodeArena* NodeArena::Create() {
  auto* arena = new NodeArena;
  gLiveArenas.fetch_add(1, std::memory_order_relaxed);
  return arena;
}

std::ptrdiff_t NodeArena::LiveCount() noexcept { return gLiveArenas.load(std::memory_order_relaxed); }

void NodeArena::Unref() noexcept {
  // acq_rel makes the writes of every earlier releaser visible to the thread that ends up deleting
  // the arena.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

NodeArena::~NodeArena() {
  // The ring starts and ends at the sentinel big_, which is not heap memory, so the walk stops
  // when it gets back to it.
  for (BigHeader* header = big_.next; header != &big_;) {
    BigHeader* next = header->next;
    ::operator delete(header);
    header = next;
  }
  if (slabs_ != nullptr) {
    SlabHeader* last = slabs_;
    std::size_t count = 1;
    // This walk finds the oldest slab, the tail of the newest-first chain, and counts the slabs so
    // the whole chain can be passed on in one call.
    for (;;) {
      // Whatever still points here is caught as a use after free.
      XMLPOOL_POISON(reinterpret_cast<unsigned char*>(last) + kSlabHeaderSize, kSlabSize - kSlabHeaderSize);
      if (last->next == nullptr) break;
      last = last->next;
      ++count;
    }
    KeepSlabs(slabs_, last, count);
  }
  gLiveArenas.fetch_sub(1, std::memory_order_relaxed);
}

void NodeArena::NextSlab(Run run) {
  auto* slab = static_cast<unsigned char*>(AllocateSlab());
  // The header takes the first kSlabHeaderSize bytes and is linked in front as the newest slab.
  // The run only cuts blocks from the bytes after it.
  slabs_ = new (slab) SlabHeader{this, slabs_};
  next_[run] = slab + kSlabHeaderSize;
  end_[run] = slab + kSlabSize;
  XMLPOOL_POISON(next_[run], kSlabSize - kSlabHeaderSize);
}

void NodeArena::ReleaseSmall(void* block, std::size_t size) noexcept {
  const std::size_t sizeClass = ClassOf(size);
  // While the arena is shared, the block goes on no free list and stays unused until the arena
  // ends. It is poisoned in both cases.
  if (!Shared()) {
    auto* free = static_cast<FreeBlock*>(block);
    free->next = free_[sizeClass];
    free_[sizeClass] = free;
  }
  XMLPOOL_POISON(block, BlockSize(sizeClass));
}

void* NodeArena::AllocateBig(std::size_t size) {
  auto* header = static_cast<BigHeader*>(::operator new(sizeof(BigHeader) + size));
  *header = BigHeader{this, &big_, big_.next, size};
  big_.next->prev = header;
  big_.next = header;
  return header + 1;
}

void NodeArena::ReleaseBig(BigHeader* header) noexcept {
  // When this returns early, the block stays in the ring and the destructor frees it.
  if (Shared()) return;  // another thread may be linking its own large blocks
  header->prev->next = header->next;
  header->next->prev = header->prev;
  ::operator delete(header);
}

}  // namespace xmlpool
