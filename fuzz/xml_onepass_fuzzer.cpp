// Reads arbitrary bytes twice into a tree: once without hooks, where the
// reader takes plain elements in one pass over the text at hand, and once
// with a hook that does nothing, which keeps the reading step by step. Both
// trees, with every position, and what both readings report to a listener
// must be the same; nothing may crash, hang or raise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/xml/TreeDump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte: repair or not, listening or not, and a small chunk size
  // or the whole text.
  const bool repair = (data[0] & 1) != 0;
  const bool listening = (data[0] & 2) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t chunk = (data[0] & 4) != 0 ? 5 + (data[0] >> 3) % 29 : text.size() + 1;
  const std::string onePass = ReadAndDumpTree(text, chunk, false, repair, listening);
  if (onePass != ReadAndDumpTree(text, chunk, true, repair, listening)) std::abort();
  return 0;
}
