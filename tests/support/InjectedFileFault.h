#pragma once
// While one lives, the given file steps (putting a written file in place,
// removing a file) on files of one name fail with the given error, as a disk
// refusing them would, also for root; every other step goes on.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileFault.h"

class InjectedFileFault {
 public:
  InjectedFileFault(std::vector<platform::TFileStep> steps, std::string fileName, int error = EIO) {
    previous_ = platform::SetFileFault([this, steps = std::move(steps), name = std::move(fileName), error](
                                           platform::TFileStep step, const std::filesystem::path& target) {
      if (target.filename() != name || std::find(steps.begin(), steps.end(), step) == steps.end()) return 0;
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
