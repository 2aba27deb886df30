#pragma once
// A reader's byte source over a string (test support, for the reader's tests
// and fuzz targets): hands the text out in pieces of at most `piece` bytes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "xml/XmlParser.h"

inline TXmlParser::ByteSource SourceOf(const std::string& text, std::size_t piece = 1 << 20) {
  auto pos = std::make_shared<std::size_t>(0);
  return [text, pos, piece](void* buf, std::size_t n) {
    const std::size_t k = std::min({n, piece, text.size() - *pos});
    std::memcpy(buf, text.data() + *pos, k);
    *pos += k;
    return k;
  };
}
