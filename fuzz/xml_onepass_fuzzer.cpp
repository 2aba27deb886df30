// Reads arbitrary bytes twice into a tree: once without hooks, where the
// reader takes plain elements in one pass over the text at hand, and once
// with a hook that does nothing, which keeps the reading step by step. Both
// trees, with every position, and what both readings report to a listener
// must be the same; nothing may crash, hang or raise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/xml/TreeDump.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNodeRead.h"
#include "xml/XmlParser.h"

namespace {

std::string ReadAndDump(const std::string& text, std::size_t chunk, bool stepByStep, bool repair, bool listening) {
  TXmlDocument doc;
  doc.ClearContent();
  doc.RepairStructure = repair;
  if (stepByStep) doc.NodeParsedHook = [](TXmlDocument&, TXmlNode*) {};
  std::string messages;
  if (listening) {
    doc.SetOnDebugOut([&messages](TDebugObject*, int level, const Utf8String& message) {
      messages += std::to_string(level) + " " + message + "\n";
    });
  }
  std::size_t pos = 0;
  TXmlParser parser(
      &doc,
      [&text, &pos](void* buffer, std::size_t n) {
        const std::size_t k = std::min(n, text.size() - pos);
        std::memcpy(buffer, text.data() + pos, k);
        pos += k;
        return k;
      },
      chunk);
  if (parser.Start()) XmlReadDocument(doc, parser);
  doc.SetOnDebugOut(nullptr);
  return DumpTree(doc) + messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte: repair or not, listening or not, and a small chunk size
  // or the whole text.
  const bool repair = (data[0] & 1) != 0;
  const bool listening = (data[0] & 2) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t chunk = (data[0] & 4) != 0 ? 5 + (data[0] >> 3) % 29 : text.size() + 1;
  if (ReadAndDump(text, chunk, false, repair, listening) != ReadAndDump(text, chunk, true, repair, listening)) std::abort();
  return 0;
}
