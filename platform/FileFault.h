#pragma once
// A disk that refuses one step, for tests where permissions cannot refuse it
// (the tests run as root in CI, which the kernel lets do anything): the step
// that puts a written file in place (AtomicFileWriter::Commit) and the
// removal of a file (RemoveFile) ask the fault installed here first, and fail
// with the error it gives without doing anything. The programs install none.
#include <filesystem>
#include <functional>

namespace platform {

enum class TFileStep { Commit, Remove };

// The errno a step on this target fails with; 0 lets the step go on.
using TFileFault = std::function<int(TFileStep step, const std::filesystem::path& target)>;

// Installs a fault (an empty one: none) and returns the previous one. Tests
// install it while no other thread writes files.
TFileFault SetFileFault(TFileFault fault);

// The error the installed fault gives this step: 0 when there is none.
int FileFault(TFileStep step, const std::filesystem::path& target);

}  // namespace platform
