#include "xml/XmlNodePool.h"

#include <mutex>
#include <new>
#include <vector>

#include "xml/XmlNodeArena.h"
#include "xml/XmlNodeSlab.h"

namespace xmlpool {
namespace {

// A free list; the tail is kept so that a whole list can be handed over
// without walking it.
struct FreeList {
  FreeBlock* head = nullptr;
  FreeBlock* tail = nullptr;
};

void SetNext(FreeBlock* block, FreeBlock* next, std::size_t blockSize) {
  XMLPOOL_UNPOISON(block, sizeof(FreeBlock));
  block->next = next;
  XMLPOOL_POISON(block, blockSize);
}

void Push(FreeList& list, void* memory, std::size_t blockSize) {
  auto* block = static_cast<FreeBlock*>(memory);
  block->next = list.head;
  XMLPOOL_POISON(block, blockSize);
  if (list.head == nullptr) list.tail = block;
  list.head = block;
}

// Takes the first block; the list must not be empty.
void* Pop(FreeList& list, std::size_t blockSize) {
  FreeBlock* block = list.head;
  XMLPOOL_UNPOISON(block, blockSize);
  list.head = block->next;
  if (list.head == nullptr) {
    list.tail = nullptr;
  } else {
    // The next request of this size reads the new head's link: fetch it now,
    // while the caller fills this block, instead of waiting for memory then.
    __builtin_prefetch(list.head);
  }
  return block;
}

// Puts `from` in front of `to`; `from` is left empty.
void Splice(FreeList& from, FreeList& to, std::size_t blockSize) {
  if (from.head == nullptr) return;
  SetNext(from.tail, to.head, blockSize);
  if (to.head == nullptr) to.tail = from.tail;
  to.head = from.head;
  from = FreeList{};
}

// What all threads share: the slabs (kept for the life of the process, so a
// block stays valid whichever thread frees it) and the free blocks of threads
// that have ended.
struct Shared {
  std::mutex mutex;
  std::vector<void*> slabs;
  FreeList orphans[kClassCount];
};

// Never destroyed: threads (and static objects holding documents) may free
// blocks after static destruction has begun.
Shared& SharedState() {
  static Shared* shared = new Shared;
  return *shared;
}

// A new slab cut into blocks of one class, as a free list. Caller holds the lock.
FreeList CarveSlab(Shared& shared, std::size_t sizeClass) {
  const std::size_t blockSize = BlockSize(sizeClass);
  // The pool's slabs are never given back; the list says where they are.
  // Its room is made first, so that taking a slab cannot fail after it.
  if (shared.slabs.size() == shared.slabs.capacity()) shared.slabs.reserve(shared.slabs.size() * 2 + 16);
  auto* slab = static_cast<unsigned char*>(AllocateSlab());
  shared.slabs.push_back(slab);
  new (slab) SlabHeader{nullptr, nullptr};
  unsigned char* bytes = slab + kSlabHeaderSize;
  const std::size_t count = (kSlabSize - kSlabHeaderSize) / blockSize;
  FreeList list;
  for (std::size_t i = count; i-- > 0;) Push(list, bytes + i * blockSize, blockSize);
  return list;
}

enum class ThreadMode : unsigned char { kNew, kLive, kEnded };

// Trivially destructible, so it stays usable after the thread's other
// thread-local objects are gone (ThreadEnd below then hands its blocks over).
struct ThreadPool {
  FreeList lists[kClassCount];
  std::ptrdiff_t balance = 0;
  ThreadMode mode = ThreadMode::kNew;
};

thread_local ThreadPool tPool;

// Its destructor runs when the thread ends: the thread's free blocks go to
// the shared store for later threads.
struct ThreadEnd {
  bool armed = false;
  ~ThreadEnd() {
    if (!armed) return;
    Shared& shared = SharedState();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    for (std::size_t c = 0; c < kClassCount; ++c) Splice(tPool.lists[c], shared.orphans[c], BlockSize(c));
    tPool.mode = ThreadMode::kEnded;
  }
};

thread_local ThreadEnd tEnd;

// Fills the thread's empty list of a class from the shared store or a new slab.
void Refill(std::size_t sizeClass) {
  Shared& shared = SharedState();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  FreeList& list = tPool.lists[sizeClass];
  if (shared.orphans[sizeClass].head != nullptr) {
    Splice(shared.orphans[sizeClass], list, BlockSize(sizeClass));
  } else {
    list = CarveSlab(shared, sizeClass);
  }
}

// A thread whose pool is not live: starts it, or (after the thread's end)
// serves the block from the shared store under the lock.
void* AllocateSlow(std::size_t sizeClass) {
  if (tPool.mode == ThreadMode::kNew) {
    tEnd.armed = true;
    tPool.mode = ThreadMode::kLive;
    return Allocate(BlockSize(sizeClass));
  }
  Shared& shared = SharedState();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  FreeList& list = shared.orphans[sizeClass];
  if (list.head == nullptr) list = CarveSlab(shared, sizeClass);
  return Pop(list, BlockSize(sizeClass));
}

void ReleaseSlow(void* block, std::size_t sizeClass) {
  if (tPool.mode == ThreadMode::kNew) {
    tEnd.armed = true;
    tPool.mode = ThreadMode::kLive;
    Release(block, BlockSize(sizeClass));
    return;
  }
  Shared& shared = SharedState();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  Push(shared.orphans[sizeClass], block, BlockSize(sizeClass));
}

void* AllocateBig(std::size_t size) {
  auto* header = static_cast<BigHeader*>(::operator new(sizeof(BigHeader) + size));
  *header = BigHeader{nullptr, nullptr, nullptr, size};
  return header + 1;
}

struct KeptSlabs {
  std::mutex mutex;
  SlabHeader* first = nullptr;
  std::size_t count = 0;
  std::size_t limit = (64u << 20) / kSlabSize;
};

// Never destroyed, like the pool's shared state.
KeptSlabs& Kept() {
  static KeptSlabs* kept = new KeptSlabs;
  return *kept;
}

// Gives a chain of slabs (linked through their headers) back to the heap.
void FreeSlabs(SlabHeader* chain) noexcept {
  while (chain != nullptr) {
    SlabHeader* next = chain->next;
    XMLPOOL_UNPOISON(chain, kSlabSize);
    ::operator delete(chain, std::align_val_t{kSlabSize});
    chain = next;
  }
}

}  // namespace

void* AllocateSlab() {
  KeptSlabs& kept = Kept();
  {
    const std::lock_guard<std::mutex> lock(kept.mutex);
    if (SlabHeader* slab = kept.first; slab != nullptr) {
      kept.first = slab->next;
      --kept.count;
      XMLPOOL_UNPOISON(slab, kSlabSize);  // it was poisoned when kept
      return slab;
    }
  }
  return ::operator new(kSlabSize, std::align_val_t{kSlabSize});
}

void KeepSlabs(SlabHeader* first, SlabHeader* last, std::size_t count) noexcept {
  KeptSlabs& kept = Kept();
  SlabHeader* surplus = nullptr;
  {
    const std::lock_guard<std::mutex> lock(kept.mutex);
    // The front of the chain goes back to the heap until the rest fits.
    while (count > 0 && kept.count + count > kept.limit) {
      SlabHeader* slab = first;
      first = first->next;
      --count;
      XMLPOOL_UNPOISON(slab, sizeof(SlabHeader));
      slab->next = surplus;
      surplus = slab;
    }
    if (count > 0) {
      last->next = kept.first;
      kept.first = first;
      kept.count += count;
    }
  }
  FreeSlabs(surplus);
}

std::size_t KeptSlabBytes() noexcept {
  KeptSlabs& kept = Kept();
  const std::lock_guard<std::mutex> lock(kept.mutex);
  return kept.count * kSlabSize;
}

void SetKeptSlabLimit(std::size_t bytes) noexcept {
  KeptSlabs& kept = Kept();
  SlabHeader* surplus = nullptr;
  {
    const std::lock_guard<std::mutex> lock(kept.mutex);
    kept.limit = bytes / kSlabSize;
    // What is kept beyond a lowered limit goes back now.
    while (kept.count > kept.limit) {
      SlabHeader* slab = kept.first;
      kept.first = slab->next;
      --kept.count;
      slab->next = surplus;
      surplus = slab;
    }
  }
  FreeSlabs(surplus);
}

void* Allocate(std::size_t size) {
  if (size > kMaxPooledSize) return AllocateBig(size);
  const std::size_t sizeClass = ClassOf(size);
  ThreadPool& pool = tPool;
  if (pool.mode != ThreadMode::kLive) return AllocateSlow(sizeClass);
  FreeList& list = pool.lists[sizeClass];
  if (list.head == nullptr) Refill(sizeClass);
  ++pool.balance;
  return Pop(list, BlockSize(sizeClass));
}

void Release(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > kMaxPooledSize) {
    BigHeader* header = BigHeaderOf(block);
    if (header->arena != nullptr) {
      header->arena->ReleaseBig(header);
    } else {
      ::operator delete(header);
    }
    return;
  }
  if (NodeArena* arena = SlabOf(block)->arena; arena != nullptr) {
    arena->ReleaseSmall(block, size);
    return;
  }
  const std::size_t sizeClass = ClassOf(size);
  ThreadPool& pool = tPool;
  if (pool.mode != ThreadMode::kLive) {
    ReleaseSlow(block, sizeClass);
    return;
  }
  --pool.balance;
  Push(pool.lists[sizeClass], block, BlockSize(sizeClass));
}

std::ptrdiff_t ThreadBalance() noexcept { return tPool.balance; }

}  // namespace xmlpool
