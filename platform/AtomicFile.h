#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes a file so that a failure never leaves a half-written target: the bytes
// go to a temporary file in the target's folder, which is flushed to disk and
// then renamed over the target. Until Commit() succeeds the old file is untouched.
//
// The new file keeps the old one's permissions (and its owner and group where
// this user may set them), so a private file stays private; a new file gets
// the usual 0666 less the process umask, which is read, never changed. A target
// that is a symbolic link is written through: the file it points to is
// replaced and the link stays as it was (a link that points nowhere is refused).
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // an uncommitted temporary file is removed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file; false (with Error()) when the folder is not writable.
  // Given permission bits (07777) are the new file's in place of the old one's
  // or the default: a file put back after it was removed gets its own again.
  bool Open(const std::filesystem::path& target, std::optional<unsigned> permissions = std::nullopt);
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

// Removes a file, or a link as a link (never what it points to); false (with
// error) when it cannot be removed. A file that is not there is removed.
bool RemoveFile(const std::filesystem::path& path, std::string* error = nullptr);

// Files the programs read are far smaller; anything larger is refused unread.
inline constexpr std::size_t kMaxReadFileSize = 256u * 1024u * 1024u;

// Opens a file for reading without ever waiting on it: only a regular file (or
// a link to one) of at most kMaxReadFileSize bytes is opened; a FIFO, a device,
// a socket or a folder is refused with a message. The descriptor returned is
// blocking again and closes on exec; -1 (with error) on refusal.
int OpenFileForReading(const std::filesystem::path& path, std::string* error = nullptr);

// Reads a whole file; false (with error) when it cannot be read, is not a
// regular file, is too large or memory runs out.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error = nullptr);

}  // namespace platform
