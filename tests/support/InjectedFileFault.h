#pragma once
// While one lives, a file step (putting a written file in place, removing a
// file) on files of one name fails with the given error, as a disk refusing
// it would, also for root; every other step goes on.
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/FileFault.h"

class InjectedFileFault {
 public:
  InjectedFileFault(platform::TFileStep step, std::string fileName, int error = EIO) {
    previous_ = platform::SetFileFault(
        [this, step, name = std::move(fileName), error](platform::TFileStep now, const std::filesystem::path& target) {
          if (now != step || target.filename() != name) return 0;
          ++hits;
          return error;
        });
  }
  ~InjectedFileFault() { platform::SetFileFault(std::move(previous_)); }
  InjectedFileFault(const InjectedFileFault&) = delete;
  InjectedFileFault& operator=(const InjectedFileFault&) = delete;

  int hits = 0;  // the steps refused

 private:
  platform::TFileFault previous_;
};
