// Feeds arbitrary bytes to the XML reader under every option that changes its
// path (repair, preserve layout, dropped comments), then writes the document
// back in the layout and encoding it was read with and reads that again.
// Nothing may crash, hang or raise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "xml/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options; the rest is the text.
  const std::uint8_t options = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  TXmlDocument doc;
  doc.RepairStructure = (options & 1) != 0;
  doc.SetLayout((options >> 1) % 3);
  doc.DropCommentsOnParse = (options & 8) != 0;
  doc.LineEndKind = (options & 16) ? 1 : 0;
  doc.ParseText(text);

  const std::string written = doc.AsText();
  TXmlDocument again;
  again.SetLayout(doc.DocLayout());
  again.ParseText(written);
  (void)again.AsText();
  (void)doc.RootTextUtf8();
  return 0;
}
