// Any document text: the order code and its cells are read, the identity is
// rewritten and the document written again, without a crash or a read
// outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "projects/SettingsIdentity.h"
#include "xml/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = TXmlDocument::Create();
  doc->ParseText(std::string(reinterpret_cast<const char*>(data), size));
  const tabrin::TOrderData order = tabrin::OrderCodeInfoOf(*doc);
  tabrin::TIdentity identity{{"Объект", "---", "Ввод", "РЗ-1-0042"}, order.OrderCode};
  if (tabrin::UpdateIdentity(*doc, identity) == tabrin::TUpdateResult::Saved) {
    doc->SetLayout(0);
    (void)doc->AsText();
  }
  return 0;
}
