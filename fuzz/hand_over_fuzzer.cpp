// The text a second start of the program hands over to the running one comes
// from any process of the user: every reading of it names, at most, one file
// no longer than the text, one that a first start would take for a file of
// the kind of what is done with it.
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
    std::uint16_t kind = kNoStartFile;
    switch (handOver.Action) {
      case THandOverAction::OpenSettingsFile: kind = kSettingsStartFile; break;
      case THandOverAction::OpenEventFile: kind = kEventStartFile; break;
      case THandOverAction::RefuseSmr: kind = kMsrConfigStartFile; break;
      case THandOverAction::RefuseSme: kind = kEventDescStartFile; break;
      default: break;
    }
    if (kind == kNoStartFile) {
      if (!name.empty()) std::abort();
      continue;
    }
    if (name.size() > text.size() || StartFileKindOf(name) != kind) std::abort();
  }
  return 0;
}
