// Reads every element of an arbitrary document as a settings item, and the
// texts of the item reader's number and list readings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/XmlData.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {
void ReadAll(const TXmlNode& node, int depth) {
  if (depth > 64) return;
  if (node.NodeKind() == xeElement) ReadItemElement(node);
  for (int i = 0; i < node.ChildCount(); ++i)
    if (const TXmlNode* child = node.ChildAt(i)) ReadAll(*child, depth + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)ItemTextToInt(text);
  (void)ItemTextToFloat(text);
  (void)SplitItemList(text);
  TXmlDocument doc;
  doc.ParseText(text);
  if (const TXmlNode* root = doc.RootElement()) ReadAll(*root, 0);
  ClearItemRecord();
  return 0;
}
