// The device description parsers on arbitrary replies: the menu list, the
// IO and PROTECT description with the DESCSEL list built from both, the
// value-provider names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/DescriptionParsers.h"
#include "app/ExchangeState.h"
#include "settings/UnitData.h"
#include "settings/XmlData.h"
#include "xml/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  MenuStages.clear();
  MenuCount = 0;
  DiscSels.clear();
  AnalogSelNames.clear();
  AnalogSelCount = 0;
  (void)ParseMenuList(text);
  TXmlDocument doc;
  doc.ParseText(std::string(kReplyDeclaration) + text);
  if (ParseIoConfig(doc)) BuildDiscSelList();
  (void)ParseAnalogSel(QString::fromUtf8(text.data(), qsizetype(text.size())));
  MenuStages.clear();
  MenuCount = 0;
  DiscSels.clear();
  AnalogSelNames.clear();
  return 0;
}
