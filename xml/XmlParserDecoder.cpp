#include "xml/XmlParserDecoder.h"

#include <cstring>

namespace xmltext {

void TextDecoder::SetEncoding(int encoding, const HighTable* table) {
  encoding_ = encoding;
  pendingByte_ = -1;
  pendingHigh_ = 0;
  hasTable_ = encoding == kEncodingAnsi && table != nullptr;
  if (hasTable_) {
    for (std::size_t i = 0; i < 128; ++i) {
      std::string s;
      AppendUnitUtf8((*table)[i], s);
      auto& slot = highUtf8_[i];
      slot.fill(0);
      std::memcpy(slot.data(), s.data(), s.size());
      slot[3] = static_cast<char>(s.size());
    }
  }
}

void TextDecoder::Feed(const unsigned char* data, std::size_t n, std::string& out) {
  if (n == 0) return;
  switch (encoding_) {
    case kEncodingUtf16BE:
    case kEncodingUtf16LE:
      FeedUtf16(data, n, out);
      break;
    case kEncodingAnsi:
      if (hasTable_) {
        FeedTable(data, n, out);
        break;
      }
      [[fallthrough]];
    default:
      FeedCopy(data, n, out);
      break;
  }
}

// Copies bytes, folding CR LF and lone CR into LF.
void TextDecoder::FeedCopy(const unsigned char* data, std::size_t n, std::string& out) {
  std::size_t i = 0;
  if (lastWasCr_ && data[0] == '\n') i = 1;
  lastWasCr_ = false;
  while (i < n) {
    const void* hit = std::memchr(data + i, '\r', n - i);
    if (hit == nullptr) {
      out.append(reinterpret_cast<const char*>(data + i), n - i);
      return;
    }
    const std::size_t cr = static_cast<const unsigned char*>(hit) - data;
    out.append(reinterpret_cast<const char*>(data + i), cr - i);
    out.push_back('\n');
    i = cr + 1;
    if (i == n) {
      lastWasCr_ = true;
    } else if (data[i] == '\n') {
      ++i;
    }
  }
}

void TextDecoder::FeedTable(const unsigned char* data, std::size_t n, std::string& out) {
  // Worst case three bytes per byte; written through a pointer, then cut.
  const std::size_t start = out.size();
  out.resize(start + 3 * n);
  char* dst = out.data() + start;
  std::size_t i = 0;
  if (lastWasCr_ && data[0] == '\n') i = 1;
  lastWasCr_ = false;
  for (; i < n; ++i) {
    const unsigned char b = data[i];
    if (b >= 0x80) {
      const auto& slot = highUtf8_[b - 0x80];
      std::memcpy(dst, slot.data(), 3);
      dst += slot[3];
    } else if (b == '\r') {
      *dst++ = '\n';
      if (i + 1 == n) {
        lastWasCr_ = true;
      } else if (data[i + 1] == '\n') {
        ++i;
      }
    } else {
      *dst++ = static_cast<char>(b);
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

void TextDecoder::FeedUtf16(const unsigned char* data, std::size_t n, std::string& out) {
  std::size_t i = 0;
  if (pendingByte_ >= 0) {
    const unsigned first = static_cast<unsigned>(pendingByte_);
    pendingByte_ = -1;
    const unsigned second = data[0];
    i = 1;
    PutWideUnit(static_cast<char16_t>(encoding_ == kEncodingUtf16BE ? (first << 8) | second
                                                                     : (second << 8) | first),
                out);
  }
  for (; i + 1 < n; i += 2) {
    const unsigned a = data[i];
    const unsigned b = data[i + 1];
    PutWideUnit(static_cast<char16_t>(encoding_ == kEncodingUtf16BE ? (a << 8) | b : (b << 8) | a), out);
  }
  if (i < n) pendingByte_ = data[i];
}

// A surrogate pair becomes one four-byte UTF-8 sequence, so that the text
// stays valid UTF-8; a lone half is passed on as it is.
void TextDecoder::PutWideUnit(char16_t unit, std::string& out) {
  if (pendingHigh_ != 0) {
    const char16_t high = pendingHigh_;
    pendingHigh_ = 0;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      lastWasCr_ = false;
      return;
    }
    PutUnit(high, out);
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    pendingHigh_ = unit;
    return;
  }
  PutUnit(unit, out);
}

void TextDecoder::Finish(std::string& out) {
  if (pendingHigh_ != 0) {
    PutUnit(pendingHigh_, out);
    pendingHigh_ = 0;
  }
}

void TextDecoder::PutUnit(char16_t unit, std::string& out) {
  if (unit == u'\r') {
    out.push_back('\n');
    lastWasCr_ = true;
    return;
  }
  if (unit == u'\n' && lastWasCr_) {
    lastWasCr_ = false;
    return;
  }
  lastWasCr_ = false;
  AppendUnitUtf8(unit, out);
}

}  // namespace xmltext
