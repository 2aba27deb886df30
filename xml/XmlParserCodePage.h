#pragma once
// What the reader and writer need of the code pages: the high half of a
// single-byte page as UTF-16 units, the reverse map for writing, and the names
// of the encoding numbers.
#include "xml/XmlParserDecoder.h"

namespace xmltext {

// Fills table with the characters of bytes 0x80..0xFF of the code page; false
// when the page cannot be served (then table is untouched).
bool HighHalfOfCodePage(int codePage, TextDecoder::HighTable& table);

// Name of an encoding number 0..8 ("ansi", "utf-8", ...); "" outside.
const char* EncodingName(int encoding);

}  // namespace xmltext
