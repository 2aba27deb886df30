/*
 * Converts text between UTF-8 and code page 1251 through iconv, decodes Base64, makes printable
 * log forms of raw bytes, and splits command lines into words. Both conversions share one routine
 * that converts in 512-byte rounds and puts "?" in place of input it cannot convert. Words returns
 * views into the caller's text, so they are valid only while that text is.
 */
#include "tools/relaysim/SimText.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace relaysim {
namespace {

// One conversion with glibc iconv; unconvertible input becomes "?" and the
// conversion goes on with the next character.
std::string Convert(std::string_view in, const char* from, const char* to, std::size_t skipUnit) {
  // When iconv cannot open this pair of encodings, the input comes back unchanged instead of
  // failing.
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::array<char, 512> buf;
  while (srcLeft > 0) {
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    // iconv moves src and dst forward by what it converted, so the append below takes exactly the
    // bytes written in this round.
    std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), buf.size() - dstLeft);
    if (rc == static_cast<std::size_t>(-1)) {
      // E2BIG only means the 512-byte buffer is full; it has just been flushed, so another round
      // goes on from where iconv stopped.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one character of input and mark it.
      out.push_back('?');
      // skipUnit is 1 for CP1251, whose characters are one byte each. It is 0 for UTF-8, where the
      // lead byte gives the length: 0xD0 gives 2. A stray continuation byte (below 0xC0) gives 1.
      // In D0 41 the 41 is no continuation byte, so only D0 is skipped and 'A' is converted next.
      std::size_t skip = skipUnit;
      if (skipUnit == 0) {  // UTF-8: skip the whole sequence of the bad lead byte
        auto lead = static_cast<unsigned char>(*src);
        skip = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // An incomplete sequence at the end (EINVAL) is clamped to the bytes that are left, so src
        // never passes the end.
        if (skip > srcLeft) skip = srcLeft;
        for (std::size_t i = 1; i < skip; ++i)
          if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) { skip = i; break; }
      }
      src += skip;
      srcLeft -= skip;
    }
  }
  ::iconv_close(cd);
  return out;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) { return Convert(utf8, "UTF-8", "CP1251", 0); }

std::string Cp1251ToUtf8(std::string_view cp1251) { return Convert(cp1251, "CP1251", "UTF-8", 1); }

// Every Base64 character adds 6 bits, and a byte is sent out whenever 8 are held. In "TQ==", T
// (19) and Q (16) give 12 bits, which is one byte 0x4D, and the 4 bits left over are dropped. A
// Base64 character after any "=" gives nullopt, while white space after it is still skipped.
std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    int v = Base64Value(c);
    if (v < 0 || padding) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// Backslash is escaped too, so a literal "\x" in the data cannot pass for an escape. LF becomes
// \x0A, and bytes from 0x80 up pass unchanged, so CP1251 letters stay as they are.
std::string EscapeForLog(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '\\') {
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

// Two uppercase hex digits per byte, separated by single blanks, so "AB" becomes "41 42"; empty
// input gives an empty string.
std::string HexForLog(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (!out.empty()) out.push_back(' ');
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

// Only the space character separates words, so a tab stays inside a word. Leading, trailing and
// repeated blanks never make empty words.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace relaysim
