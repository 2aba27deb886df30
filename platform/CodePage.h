#pragma once
// Code-page conversion by Windows code-page number, over the C library's iconv.
// Code page 0 is the system ANSI page, which is 1251 on the machines the
// programs serve. Pages that iconv cannot serve are reported as unsupported.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kSystemAnsiCodePage = 1251;
// The character a code page puts in place of one it cannot hold.
inline constexpr char kDefaultChar = '?';
// What a byte that the code page does not define decodes to.
inline constexpr char16_t kReplacementChar = 0xFFFD;

// iconv's name for a code page number, or nullptr when we know none.
const char* IconvNameOfCodePage(int codePage);

// True when conversions in this code page can be done here.
bool IsCodePageSupported(int codePage);

// Decoding and encoding tables of a page in which every character is one byte.
// Built once per page and then shared read-only.
struct SingleByteTable {
  int codePage = 0;
  std::array<char16_t, 256> toWide{};      // undefined bytes: kReplacementChar
  std::array<std::uint8_t, 65536> fromWide{};  // 0: the page has no byte for it
  bool hasZero = true;                      // U+0000 <-> 0x00
};

// Builds fromWide and hasZero from toWide; where two bytes decode to the same
// character, it encodes to the lower byte.
void FillEncodingTable(SingleByteTable& table);

// The table of a single-byte page; nullptr for multi-byte, stateful or
// unsupported pages.
const SingleByteTable* SingleByteTableFor(int codePage);

// Bytes in `codePage` to UTF-16 (what Windows calls MultiByteToWideChar).
// Undefined or incomplete byte sequences give kReplacementChar. False, with
// `out` untouched, when the page is unsupported.
bool MultiByteToWide(int codePage, std::string_view bytes, std::u16string& out);

// UTF-16 to bytes in `codePage` (WideCharToMultiByte). Characters the page
// cannot hold become kDefaultChar and set *defaultUsed. False, with `out`
// untouched, when the page is unsupported.
bool WideToMultiByte(int codePage, std::u16string_view text, std::string& out, bool* defaultUsed = nullptr);

}  // namespace platform
