#pragma once
// Byte streams of the XML library: an abstract stream, a growing memory stream,
// a string stream, a chunked write-only buffer over another stream, and file
// streams for loading (read-only) and saving (temporary file + rename).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "xml/XmlTypes.h"

namespace platform {
class AtomicFileWriter;
}

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Abstract byte stream. Read and Write return the number of bytes moved
// (0 at end of stream, on a negative count, or on failure).
class TStream {
 public:
  virtual ~TStream() = default;

  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  // New position; streams that cannot seek raise EXmlError("not implemented").
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  virtual std::int64_t Size();
  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Convenience for whole strings; returns the bytes written.
  std::int32_t WriteString(std::string_view bytes);
};

// Memory stream with a Fibonacci-like growth: created with capacity C and
// growth step C / 2 (both at least 4); growing adds the step to the capacity and
// makes the old capacity the next step, until the needed size fits.
class TXmlFastMemStream : public TStream {
 public:
  explicit TXmlFastMemStream(std::int32_t initialCapacity = 1024);
  ~TXmlFastMemStream() override;
  TXmlFastMemStream(const TXmlFastMemStream&) = delete;
  TXmlFastMemStream& operator=(const TXmlFastMemStream&) = delete;

  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return size_; }

  // Sets the size (growing the capacity as needed); a position beyond the new
  // end moves to the end. A negative size is ignored.
  virtual void SetSize(std::int32_t newSize);
  void Clear();  // size and position 0, capacity kept

  const char* Memory() const { return memory_; }
  char* Memory() { return memory_; }
  std::int32_t Capacity() const { return capacity_; }
  std::int32_t GrowthStep() const { return growth_; }
  std::string_view View() const { return {memory_ ? memory_ : "", static_cast<std::size_t>(size_)}; }

 protected:
  // Makes room for at least `needed` bytes; false when that is impossible.
  bool EnsureCapacity(std::int64_t needed);

 private:
  char* memory_ = nullptr;
  std::int32_t position_ = 0;
  std::int32_t growth_ = 4;
  std::int32_t capacity_ = 0;
  std::int32_t size_ = 0;
};

// Memory stream over an 8-bit string: created with the string's bytes
// (capacity 4096 at least) and the position at 0.
class TXmlStringStream : public TXmlFastMemStream {
 public:
  explicit TXmlStringStream(std::string_view data = {});
  // The whole content, whatever the position.
  std::string DataString() const { return std::string(View()); }
};

// Write-only stream that collects bytes in a chunk buffer and passes every full
// chunk to the target stream; the last partial chunk goes out on Flush() or on
// destruction (which never throws). Read raises "not implemented".
class TXmlBufferWriter : public TXmlFastMemStream {
 public:
  TXmlBufferWriter(TStream* target, std::int32_t chunkSize);
  ~TXmlBufferWriter() override;

  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // Only the current position can be asked for (offset 0 from current): the
  // number of bytes written through this writer so far plus the target's
  // position at creation. Anything else raises "not implemented".
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return Seek(0, TSeekOrigin::soCurrent); }

  // Passes the buffered bytes to the target now; false when the target took
  // fewer bytes than offered at any time (see Failed()).
  bool Flush();
  bool Failed() const { return failed_; }
  TStream* Target() const { return target_; }
  // Write without the virtual call, for the many small pieces of a document.
  void Append(const char* bytes, std::size_t n) {
    if (n < Room()) {
      std::memcpy(Cursor(), bytes, n);
      buffered_ += static_cast<std::int32_t>(n);
      return;
    }
    TXmlBufferWriter::Write(bytes, static_cast<std::int32_t>(n));
  }
  std::int32_t ChunkSize() const { return chunkSize_; }
  // Where the next byte goes in the whole output: what Seek(0, soCurrent)
  // answers, without the virtual call.
  std::int64_t WrittenPosition() const { return start_ + flushed_ + buffered_; }

 protected:
  // Direct writing into the chunk: fewer than Room() bytes may be put at
  // Cursor() (the chunk never fills up without being passed on), then
  // Advance() by the number kept.
  char* Cursor() { return Memory() + buffered_; }
  std::size_t Room() const { return static_cast<std::size_t>(chunkSize_ - buffered_); }
  void Advance(std::size_t n) { buffered_ += static_cast<std::int32_t>(n); }

 private:
  TStream* target_;
  std::int32_t chunkSize_;
  std::int32_t buffered_ = 0;
  std::int64_t start_ = 0;
  std::int64_t flushed_ = 0;  // bytes handed on from the chunk (taken or not)
  bool failed_ = false;
};

// Read-only file stream for loading documents. Open() reports failure with a
// readable error text instead of raising.
class TXmlFileReadStream : public TStream {
 public:
  TXmlFileReadStream() = default;
  explicit TXmlFileReadStream(const std::filesystem::path& path) { Open(path); }
  ~TXmlFileReadStream() override;
  TXmlFileReadStream(const TXmlFileReadStream&) = delete;
  TXmlFileReadStream& operator=(const TXmlFileReadStream&) = delete;

  bool Open(const std::filesystem::path& path);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;  // always 0
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;

 private:
  int fd_ = -1;
  std::string error_;
};

// Write-only file stream for saving: bytes go to a temporary file beside the
// target, and only Commit() replaces the target. Destroying it uncommitted
// leaves the old file as it was.
class TXmlFileWriteStream : public TStream {
 public:
  TXmlFileWriteStream();
  ~TXmlFileWriteStream() override;
  TXmlFileWriteStream(const TXmlFileWriteStream&) = delete;
  TXmlFileWriteStream& operator=(const TXmlFileWriteStream&) = delete;

  bool Open(const std::filesystem::path& target);
  bool Commit();  // false when anything failed; the old file is then intact
  const std::string& Error() const;

  std::int32_t Read(void* buffer, std::int32_t count) override;  // always 0
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;  // position only
  std::int64_t Size() override { return written_; }

 private:
  std::unique_ptr<platform::AtomicFileWriter> writer_;
  std::int64_t written_ = 0;
};
