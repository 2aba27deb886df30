#pragma once
#include <filesystem>

namespace platform {

// The program folder: the executable's folder, or RAVIK_HOME when that is set
// (tests point it at a temporary folder).
std::filesystem::path ProgramDir();

}  // namespace platform
