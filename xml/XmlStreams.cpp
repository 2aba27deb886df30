/*
 * Implements the byte streams the XML code reads from and writes to. TStream builds Size and
 * WriteString on the Read, Write and Seek of each subclass. TXmlFastMemStream keeps a malloc'd
 * buffer with 32-bit position, size and capacity. TXmlStringStream fills that buffer from a string
 * and rewinds it. TXmlBufferWriter uses the same buffer only as one fixed chunk and hands each
 * full chunk to a target stream. The file streams wrap a POSIX descriptor for reading and a
 * platform::AtomicFileWriter for writing, which only Commit makes visible.
 */
#include "xml/XmlStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/AtomicFile.h"
#include "xml/XmlError.h"

// ---------------------------------------------------------------------------
// TStream

std::int64_t TStream::Size() {
  // The position is saved, the end is sought to learn the size, and then the position is restored;
  // a stream whose Seek raises therefore raises here.
  std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
  std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

std::int32_t TStream::WriteString(std::string_view bytes) {
  std::int32_t total = 0;
  while (!bytes.empty()) {
    // Write takes an int32 count, so a longer view goes out in pieces of at most INT32_MAX; a
    // short write ends the loop, and the total counts only what was taken.
    auto piece = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    std::int32_t done = Write(bytes.data(), piece);
    total += done;
    if (done != piece) break;
    bytes.remove_prefix(static_cast<std::size_t>(piece));
  }
  return total;
}

// ---------------------------------------------------------------------------
// TXmlFastMemStream

TXmlFastMemStream::TXmlFastMemStream(std::int32_t initialCapacity) {
  // With initialCapacity 10, the capacity is 10 and the step is 5; with 0 or a negative value,
  // both are 4.
  std::int32_t capacity = std::max<std::int32_t>(initialCapacity, 4);
  growth_ = std::max<std::int32_t>(capacity / 2, 4);
  memory_ = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity)));
  if (memory_ == nullptr) throw std::bad_alloc();
  capacity_ = capacity;
}

TXmlFastMemStream::~TXmlFastMemStream() { std::free(memory_); }

bool TXmlFastMemStream::EnsureCapacity(std::int64_t needed) {
  if (needed <= capacity_) return true;
  // The capacity is an int32, so a larger need fails without touching the buffer.
  if (needed > INT32_MAX) return false;
  std::int64_t capacity = capacity_;
  std::int64_t growth = growth_;
  // For capacity 10, step 5 and needed 30: 10 becomes 15 (step 10), then 25 (step 15), then 40
  // (step 25).
  while (capacity < needed) {
    std::int64_t next = capacity + growth;
    growth = capacity;
    capacity = next;
  }
  // The last step can overshoot INT32_MAX; since needed is at most INT32_MAX, the clamped capacity
  // still holds it.
  capacity = std::min<std::int64_t>(capacity, INT32_MAX);
  growth = std::min<std::int64_t>(growth, INT32_MAX);
  void* grown = std::realloc(memory_, static_cast<std::size_t>(capacity));
  // On failure the old buffer, capacity and step are all left as they were.
  if (grown == nullptr) return false;
  memory_ = static_cast<char*>(grown);
  capacity_ = static_cast<std::int32_t>(capacity);
  growth_ = static_cast<std::int32_t>(growth);
  return true;
}

std::int32_t TXmlFastMemStream::Read(void* buffer, std::int32_t count) {
  // A position at or past the end, for example after seeking beyond it, reads nothing.
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  std::int32_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, memory_ + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int32_t TXmlFastMemStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0 || position_ < 0) return 0;
  // The end is summed in 64 bits, so position + count cannot wrap before EnsureCapacity rejects
  // it.
  std::int64_t end = static_cast<std::int64_t>(position_) + count;
  if (!EnsureCapacity(end)) return 0;
  if (position_ > size_) {  // a gap left by seeking beyond the end reads as zeros
    std::memset(memory_ + size_, 0, static_cast<std::size_t>(position_ - size_));
  }
  std::memcpy(memory_ + position_, buffer, static_cast<std::size_t>(count));
  position_ = static_cast<std::int32_t>(end);
  size_ = std::max(size_, position_);
  return count;
}

std::int64_t TXmlFastMemStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning:
      base = 0;
      break;
    case TSeekOrigin::soCurrent:
      base = position_;
      break;
    case TSeekOrigin::soEnd:
      base = size_;
      break;
  }
  std::int64_t target = base + offset;
  // The target is clamped to the int32 range; a negative position is kept, and Read and Write then
  // return 0.
  position_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(target, INT32_MIN, INT32_MAX));
  return position_;
}

void TXmlFastMemStream::SetSize(std::int32_t newSize) {
  if (newSize < 0) return;
  if (!EnsureCapacity(newSize)) throw std::bad_alloc();
  // Bytes added by growing the size are zeroed, so they read as 0 just like a gap left by Write.
  if (newSize > size_) std::memset(memory_ + size_, 0, static_cast<std::size_t>(newSize - size_));
  size_ = newSize;
  if (position_ > size_) position_ = size_;
}

void TXmlFastMemStream::Clear() {
  size_ = 0;
  position_ = 0;
}

// ---------------------------------------------------------------------------
// TXmlStringStream

TXmlStringStream::TXmlStringStream(std::string_view data)
    : TXmlFastMemStream(static_cast<std::int32_t>(std::clamp<std::size_t>(data.size(), 4096, INT32_MAX))) {
  // The capacity passed to the base is clamped, so a longer string is rejected here rather than
  // cut short.
  if (data.size() > INT32_MAX) throw std::bad_alloc();
  WriteString(data);
  // WriteString leaves the position at the end; rewinding makes the content readable from its
  // first byte.
  SetPosition(0);
}

// ---------------------------------------------------------------------------
// TXmlBufferWriter

TXmlBufferWriter::TXmlBufferWriter(TStream* target, std::int32_t chunkSize)
    : TXmlFastMemStream(std::max<std::int32_t>(chunkSize, 1)),
      target_(target),
      chunkSize_(std::max<std::int32_t>(chunkSize, 1)) {
  // start_ records where the target stood, so WrittenPosition counts from there; with a null
  // target it stays 0.
  if (target_ != nullptr) start_ = target_->Position();
  // The chunk's bytes become part of the memory stream's size; the writer then fills them through
  // Memory() at buffered_, not through the base position.
  SetSize(chunkSize_);
}

TXmlBufferWriter::~TXmlBufferWriter() {
  try {
    Flush();
  } catch (...) {
    // A destructor must not throw; the failure stays visible through Failed()
    // for anyone who flushed explicitly.
  }
}

std::int32_t TXmlBufferWriter::Read(void*, std::int32_t) { throw EXmlError("not implemented"); }

std::int32_t TXmlBufferWriter::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  auto* bytes = static_cast<const char*>(buffer);
  std::int32_t left = count;
  while (left > 0) {
    // room is never 0, because a chunk is flushed as soon as it fills. With chunk 4, buffered 3
    // and count 6: 1 byte is copied and flushed, 4 are copied and flushed, and 1 is left buffered.
    std::int32_t room = chunkSize_ - buffered_;
    std::int32_t n = std::min(room, left);
    std::memcpy(Memory() + buffered_, bytes, static_cast<std::size_t>(n));
    buffered_ += n;
    bytes += n;
    left -= n;
    if (buffered_ == chunkSize_) Flush();
  }
  // The full count is reported even when a flush failed; that failure shows only through Flush's
  // result and Failed().
  return count;
}

bool TXmlBufferWriter::Flush() {
  if (buffered_ > 0) {
    std::int32_t n = buffered_;
    // The chunk is emptied and counted before the target write, so a refused write still advances
    // WrittenPosition and drops those bytes, and failed_ stays set from then on.
    buffered_ = 0;
    flushed_ += n;
    if (target_ == nullptr || target_->Write(Memory(), n) != n) failed_ = true;
  }
  return !failed_;
}

std::int64_t TXmlBufferWriter::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == TSeekOrigin::soCurrent) return WrittenPosition();
  throw EXmlError("not implemented");
}

// ---------------------------------------------------------------------------
// TXmlFileReadStream

TXmlFileReadStream::~TXmlFileReadStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool TXmlFileReadStream::Open(const std::filesystem::path& path) {
  // Reopening closes the earlier descriptor first.
  if (fd_ >= 0) ::close(fd_);
  error_.clear();
  // Never waits on a FIFO or reads a device without end: regular files only.
  fd_ = platform::OpenFileForReading(path, &error_);
  return fd_ >= 0;
}

std::int32_t TXmlFileReadStream::Read(void* buffer, std::int32_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
    if (n >= 0) return static_cast<std::int32_t>(n);
    // EINTR is retried; any other error stores its text in error_ and returns 0, the same as end
    // of file.
    if (errno != EINTR) {
      error_ = std::string("read failed: ") + std::strerror(errno);
      return 0;
    }
  }
}

std::int32_t TXmlFileReadStream::Write(const void*, std::int32_t) { return 0; }

std::int64_t TXmlFileReadStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (fd_ < 0) return 0;
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  // A refused seek leaves the offset unchanged, so the current position is returned instead.
  if (r < 0) r = ::lseek(fd_, 0, SEEK_CUR);
  return r < 0 ? 0 : static_cast<std::int64_t>(r);
}

std::int64_t TXmlFileReadStream::Size() {
  struct stat st {};
  // The size comes from fstat; with no open file, or if fstat fails, it is 0.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

// ---------------------------------------------------------------------------
// TXmlFileWriteStream

TXmlFileWriteStream::TXmlFileWriteStream() : writer_(std::make_unique<platform::AtomicFileWriter>()) {}

TXmlFileWriteStream::~TXmlFileWriteStream() = default;

bool TXmlFileWriteStream::Open(const std::filesystem::path& target) {
  // The byte count starts again for each file opened.
  written_ = 0;
  return writer_->Open(target);
}

bool TXmlFileWriteStream::Commit() { return writer_->Commit(); }

const std::string& TXmlFileWriteStream::Error() const { return writer_->Error(); }

std::int32_t TXmlFileWriteStream::Read(void*, std::int32_t) { return 0; }

std::int32_t TXmlFileWriteStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  // A refused write returns 0 and is not counted in written_.
  if (!writer_->Write(buffer, static_cast<std::size_t>(count))) return 0;
  written_ += count;
  return count;
}

std::int64_t TXmlFileWriteStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Offset 0 from the current position or from the end both answer the number of bytes written so
  // far.
  if (offset == 0 && origin != TSeekOrigin::soBeginning) return written_;
  throw EXmlError("not implemented");
}
