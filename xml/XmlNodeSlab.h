#pragma once
// Inside the node memory (the shared pool and the documents' node arenas):
// how a block finds out where it came from. Small blocks live in 32 KiB slabs
// aligned to their size, so the slab's first bytes, found by masking the
// block's address, say whose they are; larger blocks carry a header of their
// own in front. No block needs a field for it: a document holds very many
// nodes.
#include <cstddef>
#include <cstdint>

#include "xml/XmlNodePool.h"

// With AddressSanitizer, free blocks are poisoned, so that a node used after
// it was freed is caught as it would be on the general heap.
#if defined(__SANITIZE_ADDRESS__)
#define XMLPOOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XMLPOOL_ASAN 1
#endif
#endif

#ifdef XMLPOOL_ASAN
#include <sanitizer/asan_interface.h>
#define XMLPOOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define XMLPOOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define XMLPOOL_POISON(p, n) ((void)(p), (void)(n))
#define XMLPOOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace xmlpool {

class NodeArena;

inline constexpr std::size_t kGranule = 8;
inline constexpr std::size_t kClassCount = kMaxPooledSize / kGranule;
// Small enough that the heap serves an aligned slab from its own free
// memory (a larger alignment would make it map fresh pages for each one).
inline constexpr std::size_t kSlabSize = 32 * 1024;

constexpr std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }
constexpr std::size_t BlockSize(std::size_t sizeClass) { return (sizeClass + 1) * kGranule; }

// The first bytes of every slab.
struct SlabHeader {
  NodeArena* arena;  // nullptr: the shared pool
  SlabHeader* next;  // an arena's slabs, newest first
};
inline constexpr std::size_t kSlabHeaderSize = sizeof(SlabHeader);

inline SlabHeader* SlabOf(const void* block) {
  return reinterpret_cast<SlabHeader*>(reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t{kSlabSize - 1});
}

// In front of every block above kMaxPooledSize.
struct BigHeader {
  NodeArena* arena;  // nullptr: taken from the general heap for the pool
  BigHeader* prev;
  BigHeader* next;
  std::size_t size;
};
static_assert(sizeof(BigHeader) % 16 == 0);

// What a block of `size` bytes takes of the process, for budgets that must
// hold what reading really costs. A small block is its share of a slab: the
// slab's header and the heap's own marks on the pieces it cuts off either
// side of an aligned slab (a page each) are shared by the blocks that fit.
// A larger block is itself, its header and the heap's header.
inline constexpr std::size_t kHeapPage = 4096;
inline constexpr std::size_t kSlabFootprint = kSlabSize + 2 * kHeapPage;
constexpr std::size_t BlockFootprint(std::size_t size) {
  if (size > kMaxPooledSize) return sizeof(BigHeader) + size + 2 * sizeof(std::size_t);
  const std::size_t perSlab = (kSlabSize - kSlabHeaderSize) / BlockSize(ClassOf(size));
  return (kSlabFootprint + perSlab - 1) / perSlab;
}

inline BigHeader* BigHeaderOf(void* block) { return reinterpret_cast<BigHeader*>(static_cast<unsigned char*>(block) - sizeof(BigHeader)); }

// An aligned slab of kSlabSize bytes. Slabs given back (a chain of count
// slabs linked through their headers) are kept for the process, like the
// pool's own: the next document takes them again instead of the heap handing
// out (and the system clearing) fresh pages for every document read. Only up
// to a limit, though: after one very large document the rest goes back to
// the heap.
void* AllocateSlab();
void KeepSlabs(SlabHeader* first, SlabHeader* last, std::size_t count) noexcept;
// Bytes of the slabs kept, and the most that are kept (64 MiB unless set; a
// lower limit gives back at once what is kept above it).
std::size_t KeptSlabBytes() noexcept;
void SetKeptSlabLimit(std::size_t bytes) noexcept;

struct FreeBlock {
  FreeBlock* next;
};

}  // namespace xmlpool
