#pragma once
// Memory for nodes and their child lists. A parsed document consists of
// hundreds of thousands of small objects that are made in one go and freed in
// one go; one heap allocation each made both reading and freeing slow (and the
// general heap's tidying after a big free slowed the next document down too).
//
// Blocks are served by size (8-byte steps up to kMaxPooledSize) from large
// slabs; a freed block goes onto a free list of its size and is handed out
// again. Free lists are per thread, so no locking is needed on the way; a
// block may be freed on another thread than the one that made it (it then
// serves that thread). Slabs stay with the process: what a thread has freed
// when it ends is passed on to the threads that come after it. Larger
// requests go to the general heap.
#include <cstddef>

namespace xmlpool {

// Requests above this size are not pooled.
inline constexpr std::size_t kMaxPooledSize = 256;

// Never nullptr (throws std::bad_alloc like operator new). size 0 is served as 1.
void* Allocate(std::size_t size);
// size must be the size given to Allocate; nullptr is ignored.
void Release(void* block, std::size_t size) noexcept;

// Pooled blocks handed out on the calling thread minus those released on it
// (tests use it to see that a document gives back everything it took).
std::ptrdiff_t ThreadBalance() noexcept;

}  // namespace xmlpool
