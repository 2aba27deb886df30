#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes a file so that a failure never leaves a half-written target: the bytes
// go to a temporary file in the target's folder, which is flushed to disk and
// then renamed over the target. Until Commit() succeeds the old file is untouched.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // an uncommitted temporary file is removed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file; false (with Error()) when the folder is not writable.
  bool Open(const std::filesystem::path& target);
  // Appends bytes; false once any write has failed.
  bool Write(const void* data, std::size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // Flushes, closes and renames over the target; false (with Error()) on any failure,
  // in which case the target keeps its old content.
  bool Commit();
  // Drops the temporary file; the target is left as it was.
  void Abort();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  void Fail(const char* what);

  int fd_ = -1;
  bool failed_ = false;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::string error_;
};

// Whole-file convenience: true when the file now holds exactly these bytes.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error = nullptr);

// Reads a whole file; false (with error) when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error = nullptr);

}  // namespace platform
