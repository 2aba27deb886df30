#pragma once
// Binary forms made by hand, byte by byte (test support, for the binary
// form's tests and benchmarks): the numbers, the head naming the coder, and
// the zlib stream that holds a coded form's nodes.
#include <zlib.h>

#include <cstdint>
#include <string>

// A number as the form writes it: seven bits a byte, the lowest first, the
// top bit set on every byte but the last.
inline std::string Card(std::uint32_t value) {
  std::string out;
  do {
    auto group = static_cast<char>(value & 0x7F);
    value >>= 7;
    if (value != 0) group = static_cast<char>(group | 0x80);
    out += group;
  } while (value != 0);
  return out;
}

inline std::string Head(const char* coder = "none") { return std::string("$BXM") + Card(1) + coder + "\x0A"; }

inline std::string Compressed(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
            static_cast<uLong>(plain.size()), 9);
  out.resize(size);
  return out;
}

// A coded form: its nodes `plain` in a zlib stream, `announced` the size
// its head gives them.
inline std::string Zlib(const std::string& plain, std::uint32_t announced) {
  return Head("zlib") + Card(announced) + Compressed(plain);
}
