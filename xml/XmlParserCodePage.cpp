/*
 * Maps code-page numbers to the UTF-16 units of their bytes 0x80..0xFF, and encoding numbers to
 * their names.
 */
#include "xml/XmlParserCodePage.h"

#include "platform/CodePage.h"

namespace xmltext {

bool HighHalfOfCodePage(int codePage, TextDecoder::HighTable& table) {
  const platform::SingleByteTable* page = platform::SingleByteTableFor(codePage);
  if (page == nullptr) return false;
  // Slot i of the table receives byte 0x80 + i, so table[0] is byte 0x80 and table[127] is byte
  // 0xFF.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = page->toWide[i + 0x80];
  return true;
}

const char* EncodingName(int encoding) {
  static const char* const kNames[] = {"ansi", "utf-8", "unicodeFFFE", "utf-16", "utf-32BE",
                                       "utf-32", "ucs4_2143", "ucs4_3412", "ebcdic"};
  return encoding >= 0 && encoding < 9 ? kNames[encoding] : "";
}

}  // namespace xmltext
