#include "platform/AtomicFile.h"

#include "platform/FileFault.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The process umask as the kernel reports it; reading it through umask() would
// change it for a moment, which other threads creating files could see.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    mode_t mask = 0;
    for (char c : line.substr(6)) {
      if (c >= '0' && c <= '7') mask = static_cast<mode_t>(mask * 8 + (c - '0'));
    }
    return mask & 0777;
  }
  return 022;
}

// The file a target names: a symbolic link is followed to the file it points to.
bool ResolveTarget(const std::filesystem::path& target, std::filesystem::path& resolved, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(target, ec)) {
    resolved = target;
    return true;
  }
  resolved = std::filesystem::weakly_canonical(target, ec);
  if (ec || !std::filesystem::exists(resolved, ec)) {
    error = "the link " + target.string() + " points to no file";
    return false;
  }
  return true;
}

void SyncFolder(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

void AtomicFileWriter::Fail(const char* what) {
  if (!failed_) error_ = std::string(what) + ": " + std::strerror(errno);
  failed_ = true;
}

bool AtomicFileWriter::Open(const std::filesystem::path& target, std::optional<unsigned> permissions) {
  Abort();
  failed_ = false;
  error_.clear();
  if (!ResolveTarget(target, target_, error_)) {
    failed_ = true;
    return false;
  }
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  // A short name of its own, so a target whose name is near the length limit still saves.
  std::string pattern = (folder / ".rvk-XXXXXX").string();
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) {
    Fail("cannot create temporary file");
    return false;
  }
  temp_ = pattern;
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Owner first: changing it may clear set-id bits that the mode then restores.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd_, old.st_mode & 07777);
  } else {
    // mkstemp creates 0600; a new document is as readable as any other new file.
    ::fchmod(fd_, 0666 & ~CurrentUmask());
  }
  if (permissions) ::fchmod(fd_, *permissions & 07777);
  return true;
}

bool AtomicFileWriter::Write(const void* data, std::size_t size) {
  if (fd_ < 0 || failed_) return false;
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write failed");
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFileWriter::Commit() {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "file not open";
    return false;
  }
  if (!failed_ && ::fsync(fd_) != 0) Fail("flush failed");
  if (::close(fd_) != 0 && !failed_) Fail("close failed");
  fd_ = -1;
  if (!failed_) {
    const int fault = FileFault(TFileStep::Commit, target_);
    if (fault != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
      if (fault != 0) errno = fault;
      Fail("rename failed");
    }
  }
  if (failed_) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  SyncFolder(target_);
  return true;
}

void AtomicFileWriter::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
  AtomicFileWriter writer;
  bool ok = writer.Open(target) && writer.Write(bytes) && writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

bool RemoveFile(const std::filesystem::path& path, std::string* error) {
  int code = FileFault(TFileStep::Remove, path);
  if (code == 0 && ::unlink(path.c_str()) != 0) code = errno;
  if (code == 0 || code == ENOENT) return true;
  if (error) *error = std::string("cannot remove file: ") + std::strerror(code);
  return false;
}

int OpenFileForReading(const std::filesystem::path& path, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  // Non-blocking, so opening a FIFO returns at once instead of waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return refuse("file not found");
    return refuse(std::string("cannot open file: ") + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse("not a regular file");
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxReadFileSize) {
    ::close(fd);
    return refuse("file too large");
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error) {
  bytes.clear();
  int fd = OpenFileForReading(path, error);
  if (fd < 0) return false;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    bytes.clear();
    ::close(fd);
    return false;
  };
  char buffer[65536];
  try {
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(std::string("read failed: ") + std::strerror(errno));
      }
      if (n == 0) break;
      // The size was checked at opening; a file that grows while read is cut off there.
      if (bytes.size() + static_cast<std::size_t>(n) > kMaxReadFileSize) return fail("file too large");
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  ::close(fd);
  return true;
}

}  // namespace platform
