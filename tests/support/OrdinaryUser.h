#pragma once
// Runs a stretch of a test as an ordinary user, so that the kernel refuses
// what folder and file permissions forbid, as it does for the programs' users.
// Root writes anywhere, and the tests run as root in CI: while a guard lives,
// the calling thread reaches files as the user "nobody" (65534) without
// supplementary groups, and root's file capabilities are off. The folder
// given is handed to that user first, as a user's own files would be his.
// Run by an ordinary user already, the guard changes nothing.
//
// Only file access changes (the file-system ids of this thread), so the test
// goes on in its own process, with its windows and scripted dialogs.
#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class AsOrdinaryUser {
 public:
  static constexpr unsigned kUser = 65534;

  explicit AsOrdinaryUser(const std::filesystem::path& ownFolder) {
    if (::geteuid() != 0) {
      active_ = true;
      return;
    }
    if (!HandOver(ownFolder)) return;
    groups_.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (::getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0 || ::setgroups(0, nullptr) != 0) {
      error_ = "the supplementary groups cannot be dropped";
      return;
    }
    dropped_ = true;
    ::setfsgid(kUser);
    ::setfsuid(kUser);
    // An id that cannot be set leaves the old one; -1 only reads it back.
    active_ = ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(kUser) &&
              ::setfsgid(static_cast<gid_t>(-1)) == static_cast<int>(kUser);
    if (!active_) error_ = "the file-system user cannot be changed (no CAP_SETUID?)";
  }
  ~AsOrdinaryUser() { Leave(); }
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

  // Files are reached as the ordinary user; otherwise Error() says why not.
  bool Active() const { return active_; }
  const std::string& Error() const { return error_; }

  // Back to the test's own user (done at the end of the guard's life too).
  void Leave() {
    if (!dropped_) return;
    ::setfsuid(0);
    ::setfsgid(0);
    ::setgroups(groups_.size(), groups_.data());
    dropped_ = false;
    active_ = false;
  }

 private:
  // The folder and everything in it (links as links) become the user's.
  bool HandOver(const std::filesystem::path& folder) {
    std::error_code ec;
    bool ok = ::lchown(folder.c_str(), kUser, kUser) == 0;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; ok && !ec && it != end; it.increment(ec))
      ok = ::lchown(it->path().c_str(), kUser, kUser) == 0;
    if (!ok || ec) error_ = "the test folder " + folder.string() + " cannot be handed to the ordinary user";
    return ok && !ec;
  }

  bool active_ = false;
  bool dropped_ = false;
  std::vector<gid_t> groups_;
  std::string error_;
};
