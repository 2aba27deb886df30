// The text a second start of the program hands over to the running one comes
// from any process of the user: every reading of it names, at most, a file
// whose name is part of the text.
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
    if (!handOver.FileName.empty() && text.find(handOver.FileName) == std::string_view::npos) std::abort();
  }
  return 0;
}
