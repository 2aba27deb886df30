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
    // UTF-8 goes out as it is; so does pure ASCII in a single-byte page.
    if (usable_ && (encoding_ == 1 ? IsPlain(utf8) : encoding_ == 0 && IsPlainAscii(utf8))) {
      Append(utf8.data(), utf8.size());
      return;
    }
    WriteTextSlow(utf8);
  }
  // True once a piece needed the default character.
  bool DefaultCharUsed() const { return defaultUsedAny_; }

  std::int64_t StreamPos() { return Seek(0, TSeekOrigin::soCurrent); }

 private:
  // No byte below 0x20 but TAB, LF and CR: nothing to check or replace.
  static bool IsPlain(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    while (n >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // Some byte below 0x20: look closer (TAB, LF and CR are fine).
      if (((w - 0x20 * kOnes) & ~w & kHigh) != 0 && !PlainBytes(p, 8)) return false;
      p += 8;
      n -= 8;
    }
    return PlainBytes(p, n);
  }
  static bool IsPlainAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      high |= w;
    }
    for (std::size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    return (high & kHigh) == 0 && IsPlain(text);
  }
  static bool PlainBytes(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
  }
  void WriteTextSlow(std::string_view utf8);
  void WriteSingleByte(std::string_view utf8);

  int encoding_ = 1;
  int codePage_ = 0;
  bool usable_ = true;
  bool defaultUsedAny_ = false;
  const platform::SingleByteTable* table_ = nullptr;
  std::string buffer_;  // conversion buffer, reused; it only grows
  std::string clean_;   // a piece with forbidden characters replaced
};
