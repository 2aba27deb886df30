// The text a second start of the program hands over to the running one comes
// from any process of the user: every reading of it names, at most, one file
// no longer than the text, ending in the extension of what is done with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool rirev : {false, true}) {
    const THandOver handOver = ReadHandOver(text, rirev);
    const std::string_view name = handOver.FileName;
    const char* extension = nullptr;
    switch (handOver.Action) {
      case THandOverAction::OpenSettingsFile: extension = ".rvk"; break;
      case THandOverAction::OpenEventFile: extension = ".slg"; break;
      case THandOverAction::RefuseSmr: extension = ".smr"; break;
      case THandOverAction::RefuseSme: extension = ".sme"; break;
      default: break;
    }
    if (!extension) {
      if (!name.empty()) std::abort();
      continue;
    }
    if (name.size() > text.size() || name.size() <= 4 || name.substr(name.size() - 4) != extension) std::abort();
  }
  return 0;
}
