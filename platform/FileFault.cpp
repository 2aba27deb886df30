/*
 * Keeps one process-wide fault in a function-local static; SetFileFault swaps it and returns the
 * old one, and FileFault calls it, or gives 0 when empty.
 */
#include "platform/FileFault.h"

#include <utility>

namespace platform {

namespace {
TFileFault& Installed() {
  static TFileFault fault;
  return fault;
}
}  // namespace

TFileFault SetFileFault(TFileFault fault) {
  TFileFault previous = std::move(Installed());
  Installed() = std::move(fault);
  return previous;
}

int FileFault(TFileStep step, const std::filesystem::path& target) {
  const TFileFault& fault = Installed();
  return fault ? fault(step, target) : 0;
}

}  // namespace platform
