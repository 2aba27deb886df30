#include "xml/XmlParserDecoder.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xmltext {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Non-zero when one of the eight bytes of w equals b (exact for bytes below 0x80).
constexpr std::uint64_t HasByte(std::uint64_t w, unsigned char b) {
  const std::uint64_t x = w ^ (b * kOnes);
  return (x - kOnes) & ~x & kHighBits;
}

char* PutUtf8(char16_t unit, char* dst) {
  if (unit < 0x80) {
    *dst++ = static_cast<char>(unit);
  } else if (unit < 0x800) {
    *dst++ = static_cast<char>(0xC0 | (unit >> 6));
    *dst++ = static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    *dst++ = static_cast<char>(0xE0 | (unit >> 12));
    *dst++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    *dst++ = static_cast<char>(0x80 | (unit & 0x3F));
  }
  return dst;
}

}  // namespace

void TextDecoder::SetEncoding(int encoding, const HighTable* table) {
  encoding_ = encoding;
  pendingByte_ = -1;
  pendingHigh_ = 0;
  hasTable_ = encoding == kEncodingAnsi && table != nullptr;
  if (hasTable_) {
    for (std::size_t i = 0; i < 128; ++i) {
      auto& slot = highUtf8_[i];
      slot.fill(0);
      char* end = PutUtf8((*table)[i], slot.data());
      slot[3] = static_cast<char>(end - slot.data());
    }
  }
}

char* TextDecoder::Feed(const unsigned char* data, std::size_t n, char* dst) {
  if (n == 0) return dst;
  switch (encoding_) {
    case kEncodingUtf16BE:
    case kEncodingUtf16LE:
      return FeedUtf16(data, n, dst);
    case kEncodingAnsi:
      if (hasTable_) return FeedTable(data, n, dst);
      [[fallthrough]];
    default:
      return FeedCopy(data, n, dst);
  }
}

void TextDecoder::Feed(const unsigned char* data, std::size_t n, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + MaxOutput(n));
  char* end = Feed(data, n, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// Copies bytes, folding CR LF and lone CR into LF.
char* TextDecoder::FeedCopy(const unsigned char* data, std::size_t n, char* dst) {
  std::size_t i = 0;
  if (lastWasCr_ && data[0] == '\n') i = 1;
  lastWasCr_ = false;
  while (i < n) {
    const void* hit = std::memchr(data + i, '\r', n - i);
    if (hit == nullptr) {
      std::memcpy(dst, data + i, n - i);
      return dst + (n - i);
    }
    const std::size_t cr = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
    std::memcpy(dst, data + i, cr - i);
    dst += cr - i;
    *dst++ = '\n';
    i = cr + 1;
    if (i == n) {
      lastWasCr_ = true;
    } else if (data[i] == '\n') {
      ++i;
    }
  }
  return dst;
}

// Single-byte page: runs of ASCII without CR go sixteen or eight bytes at a time; a high
// byte is one store of its pre-encoded UTF-8 (the slack byte is overwritten by
// what follows).
char* TextDecoder::FeedTable(const unsigned char* data, std::size_t n, char* dst) {
  const unsigned char* p = data;
  const unsigned char* const end = data + n;
  if (lastWasCr_ && *p == '\n') ++p;
  lastWasCr_ = false;
  while (p < end) {
#if defined(__SSE2__)
    // Sixteen at a time first, the same way.
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
      const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(bytes)) |
                             static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
      if (stops != 0) {
        const int plain = __builtin_ctz(stops);
        p += plain;
        dst += plain;
        break;
      }
      p += 16;
      dst += 16;
    }
#endif
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const std::uint64_t stops = (w & kHighBits) | HasByte(w, '\r');
      std::memcpy(dst, &w, 8);
      if (stops != 0) {
        // The plain bytes before the first high byte or CR went with the
        // word (the lowest flag is exact; what the store wrote past them is
        // overwritten next, within the room of 3 bytes per byte).
        if constexpr (std::endian::native == std::endian::little) {
          const int plain = __builtin_ctzll(stops) / 8;
          p += plain;
          dst += plain;
        }
        break;
      }
      p += 8;
      dst += 8;
    }
    if (p == end) break;
    unsigned char b = *p++;
    if (b >= 0x80) {
      // A word of the page's own letters: stay with high bytes while they last.
      for (;;) {
        const auto& slot = highUtf8_[b - 0x80];
        std::memcpy(dst, slot.data(), 4);
        dst += slot[3];
        if (p == end || *p < 0x80) break;
        b = *p++;
      }
    } else if (b == '\r') {
      *dst++ = '\n';
      if (p == end) {
        lastWasCr_ = true;
      } else if (*p == '\n') {
        ++p;
      }
    } else {
      *dst++ = static_cast<char>(b);
    }
  }
  return dst;
}

char* TextDecoder::FeedUtf16(const unsigned char* data, std::size_t n, char* dst) {
  std::size_t i = 0;
  const bool bigEndian = encoding_ == kEncodingUtf16BE;
  if (pendingByte_ >= 0) {
    const unsigned first = static_cast<unsigned>(pendingByte_);
    pendingByte_ = -1;
    const unsigned second = data[0];
    i = 1;
    dst = PutWideUnit(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first), dst);
  }
  for (; i + 1 < n; i += 2) {
    const unsigned a = data[i];
    const unsigned b = data[i + 1];
    const auto unit = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    // ASCII with no line end to fold and no surrogate waiting: one byte out.
    if (unit < 0x80 && unit != u'\r' && unit != u'\n' && pendingHigh_ == 0) {
      *dst++ = static_cast<char>(unit);
      lastWasCr_ = false;
      continue;
    }
    dst = PutWideUnit(unit, dst);
  }
  if (i < n) pendingByte_ = data[i];
  return dst;
}

// A surrogate pair becomes one four-byte UTF-8 sequence, so that the text
// stays valid UTF-8; a lone half is passed on as it is.
char* TextDecoder::PutWideUnit(char16_t unit, char* dst) {
  if (pendingHigh_ != 0) {
    const char16_t high = pendingHigh_;
    pendingHigh_ = 0;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
      *dst++ = static_cast<char>(0xF0 | (cp >> 18));
      *dst++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
      lastWasCr_ = false;
      return dst;
    }
    dst = PutUnit(high, dst);
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    pendingHigh_ = unit;
    return dst;
  }
  return PutUnit(unit, dst);
}

char* TextDecoder::Finish(char* dst) {
  if (pendingHigh_ != 0) {
    dst = PutUnit(pendingHigh_, dst);
    pendingHigh_ = 0;
  }
  return dst;
}

void TextDecoder::Finish(std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + MaxOutput(0));
  char* end = Finish(out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

char* TextDecoder::PutUnit(char16_t unit, char* dst) {
  if (unit == u'\r') {
    *dst++ = '\n';
    lastWasCr_ = true;
    return dst;
  }
  if (unit == u'\n' && lastWasCr_) {
    lastWasCr_ = false;
    return dst;
  }
  lastWasCr_ = false;
  return PutUtf8(unit, dst);
}

}  // namespace xmltext
