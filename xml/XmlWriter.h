#pragma once
// The stream that the node writers write into: it takes UTF-8 text piece by
// piece, converts it into the document's encoding (a single-byte code page,
// UTF-8, or UTF-16 in either byte order) and passes it on in chunks.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "xml/XmlDebug.h"
#include "xml/XmlStreams.h"
#include "xml/XmlTypes.h"

namespace platform {
struct SingleByteTable;
}

class TXmlWriter : public TXmlBufferWriter, public TDebugPersistent {
 public:
  template <class Doc>
  TXmlWriter(Doc* document, TStream* target, std::int32_t chunkSize = 256)
      : TXmlBufferWriter(target, chunkSize), TDebugPersistent(document) {}
  TXmlWriter(std::nullptr_t, TStream* target, std::int32_t chunkSize = 256)
      : TXmlBufferWriter(target, chunkSize), TDebugPersistent(nullptr) {}

  // Chooses what the text pieces are converted to. False (and reported) when
  // that encoding or code page cannot be written; pieces are then dropped.
  bool SetEncoding(int encoding, int codePage);
  int Encoding() const { return encoding_; }
  int CodePage() const { return codePage_; }
  bool CanWrite() const { return usable_; }

  // Bytes as they stand (the byte-order mark).
  void WriteRaw(std::string_view bytes);
  // One piece of UTF-8 text, converted.
  void WriteText(std::string_view utf8) {
    // UTF-8 goes out as it is, and so does ASCII in a single-byte page: the
    // piece is copied straight into the chunk for as long as it is plain.
    if (direct_ && utf8.size() < Room()) {
      const std::size_t plain = CopyPlain(utf8.data(), utf8.size(), Cursor(), asciiOnly_);
      if (plain == utf8.size()) {
        Advance(plain);
        return;
      }
      // The rest is checked and converted on its own; a page converted by the
      // platform takes the piece whole.
      if (splittable_) {
        Advance(plain);
        utf8.remove_prefix(plain);
      }
    }
    WriteTextSlow(utf8);
  }
  // The writer's own markup: ASCII without control characters, so nothing to
  // check or (but for UTF-16) to convert.
  void WriteMarkup(std::string_view ascii) {
    if (direct_ && ascii.size() < Room()) {
      std::memcpy(Cursor(), ascii.data(), ascii.size());
      Advance(ascii.size());
      return;
    }
    WriteTextSlow(ascii);
  }
  void WriteMarkup(char c) {
    if (direct_ && Room() > 1) {
      *Cursor() = c;
      Advance(1);
      return;
    }
    WriteTextSlow(std::string_view(&c, 1));
  }
  // True once a piece needed the default character.
  bool DefaultCharUsed() const { return defaultUsedAny_; }
  // True once a character was written as "?": one the code page cannot hold,
  // or a control character XML does not allow.
  bool CharsReplaced() const { return defaultUsedAny_ || controlReplacedAny_; }

  std::int64_t StreamPos() const { return WrittenPosition(); }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  static constexpr std::uint64_t kHigh = 0x8080808080808080ull;

  // Copies the leading bytes of text that need nothing done to them (no
  // control character but TAB, LF and CR; only ASCII when asciiOnly) to out
  // and returns their number. Eight bytes are looked at a time; out must
  // have room for n bytes.
  static std::size_t CopyPlain(const char* p, std::size_t n, char* out, bool asciiOnly) {
    std::size_t i = 0;
    if (n >= 8) {
      for (; i + 8 <= n; i += 8) {
        if (!PlainWord(p + i, asciiOnly)) return i + PlainLength(p + i, n - i, out + i, asciiOnly);
        std::memcpy(out + i, p + i, 8);
      }
      if (i == n) return n;
      // The last bytes as one word that overlaps the ones already copied.
      if (!PlainWord(p + n - 8, asciiOnly)) return i + PlainLength(p + i, n - i, out + i, asciiOnly);
      std::memcpy(out + n - 8, p + n - 8, 8);
      return n;
    }
    if (n >= 4) {
      // Two half words, overlapping when n is below 8.
      std::uint32_t a;
      std::uint32_t b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      const std::uint64_t both = (std::uint64_t{a} << 32) | b;
      if (!PlainWordValue(both, asciiOnly)) return PlainLength(p, n, out, asciiOnly);
      std::memcpy(out, &a, 4);
      std::memcpy(out + n - 4, &b, 4);
      return n;
    }
    return PlainLength(p, n, out, asciiOnly);
  }
  static bool PlainWord(const char* p, bool asciiOnly) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return PlainWordValue(w, asciiOnly) || PlainBytes(p, 8, asciiOnly);
  }
  // True when no byte of w needs a closer look: the high bit is set in every
  // byte below 0x20 (and maybe in bytes after one), and in every byte from
  // 0x80 when only ASCII is plain.
  static bool PlainWordValue(std::uint64_t w, bool asciiOnly) {
    const std::uint64_t highMask = asciiOnly ? ~std::uint64_t{0} : 0;
    return ((((w - 0x20 * kOnes) & ~w) | (w & highMask)) & kHigh) == 0;
  }
  // Byte by byte: copies the plain start of p and returns its length.
  static std::size_t PlainLength(const char* p, std::size_t n, char* out, bool asciiOnly) {
    std::size_t i = 0;
    for (; i < n && PlainByte(static_cast<unsigned char>(p[i]), asciiOnly); ++i) out[i] = p[i];
    return i;
  }
  static bool PlainByte(unsigned char c, bool asciiOnly) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return !asciiOnly || c < 0x80;
  }
  static bool PlainBytes(const char* p, std::size_t n, bool asciiOnly) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!PlainByte(static_cast<unsigned char>(p[i]), asciiOnly)) return false;
    }
    return true;
  }
  void WriteTextSlow(std::string_view utf8);
  void WriteSingleByte(std::string_view utf8);
  // Code page bytes of utf8 through the table, at most one per input byte;
  // true when a character had no byte and became the default one. With
  // controlSeen, control characters that XML does not allow become "?" too.
  bool ConvertThroughTable(std::string_view utf8, char* out, std::size_t& written,
                           bool* controlSeen = nullptr) const;

  int encoding_ = 1;
  int codePage_ = 0;
  bool usable_ = true;
  // Plain pieces go out as they are (UTF-8, or ASCII in a single-byte page).
  bool direct_ = true;
  bool asciiOnly_ = false;  // only ASCII is plain (a code page)
  // A piece may be cut where its plain start ends (not for a page that the
  // platform converts: it sees every piece whole, as it always has).
  bool splittable_ = true;
  bool defaultUsedAny_ = false;
  bool controlReplacedAny_ = false;
  const platform::SingleByteTable* table_ = nullptr;
  std::string buffer_;  // conversion buffer, reused; it only grows
  std::string clean_;   // a piece with forbidden characters replaced
};
