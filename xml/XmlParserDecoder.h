#pragma once
// Turns raw bytes of an XML text (single-byte code page, UTF-8 or UTF-16 in
// either byte order) into UTF-8, one piece at a time. CR LF and a lone CR
// become LF; the "last character was CR" state and a half-read UTF-16 unit
// are carried from one piece to the next, so chunk borders never matter.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "xml/XmlUtf8.h"

namespace xmltext {

// Encoding numbers shared by reader and writer.
enum : int {
  kEncodingAnsi = 0,
  kEncodingUtf8 = 1,
  kEncodingUtf16BE = 2,
  kEncodingUtf16LE = 3,
};

class TextDecoder {
 public:
  // High half (0x80..0xFF) of a single-byte code page, as UTF-16 units.
  using HighTable = std::array<char16_t, 128>;

  TextDecoder() = default;

  // Encoding 0 with a table converts bytes of 0x80 and above through it;
  // encoding 0 without a table and encoding 1 copy bytes.
  void SetEncoding(int encoding, const HighTable* table);
  int Encoding() const { return encoding_; }

  // Room the output of n raw bytes may need at most (three bytes per byte of
  // a single-byte page, a character left over from the previous piece, and a
  // few bytes of slack for whole-word stores).
  static constexpr std::size_t MaxOutput(std::size_t n) { return 3 * n + 8; }

  // Converts n raw bytes into UTF-8 at dst, which has room for MaxOutput(n)
  // bytes; returns the end of what was written.
  char* Feed(const unsigned char* data, std::size_t n, char* dst);
  // The same, appended to out.
  void Feed(const unsigned char* data, std::size_t n, std::string& out);
  // At the end of the input: passes on a high surrogate still waiting for its
  // pair (at most three bytes; dst needs room for MaxOutput(0)).
  char* Finish(char* dst);
  void Finish(std::string& out);

 private:
  char* FeedCopy(const unsigned char* data, std::size_t n, char* dst);
  char* FeedTable(const unsigned char* data, std::size_t n, char* dst);
  char* FeedUtf16(const unsigned char* data, std::size_t n, char* dst);
  char* PutUnit(char16_t unit, char* dst);
  char* PutWideUnit(char16_t unit, char* dst);

  int encoding_ = kEncodingUtf8;
  // Pre-encoded UTF-8 of every high byte: up to 3 bytes and their count.
  std::array<std::array<char, 4>, 128> highUtf8_{};
  bool hasTable_ = false;
  bool lastWasCr_ = false;
  int pendingByte_ = -1;  // first byte of a UTF-16 unit split by a chunk border
  char16_t pendingHigh_ = 0;  // high surrogate waiting for its low half
};

}  // namespace xmltext
