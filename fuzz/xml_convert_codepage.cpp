// UTF-8 <-> code page 1251 and UTF-16 conversions on untrusted bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xml/XmlConvert.h"

namespace {

// What a 1251 text must look like after the trip through UTF-8: line ends as LF,
// the one byte that 1251 leaves undefined (0x98) as "?".
std::string Expected1251(std::string_view bytes) {
  std::string out;
  bool lastWasCr = false;
  for (char c : bytes) {
    if (c == '\r') {
      out.push_back('\n');
      lastWasCr = true;
      continue;
    }
    bool drop = c == '\n' && lastWasCr;
    lastWasCr = false;
    if (drop) continue;
    out.push_back(static_cast<unsigned char>(c) == 0x98 ? '?' : c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // As 1251 text: through UTF-8 and back.
  std::string utf8 = AnsiToUtf8(bytes, 1251);
  bool defaultUsed = false;
  std::string back = Utf8ToAnsi(utf8, 1251, &defaultUsed);
  if (back != Expected1251(bytes)) std::abort();
  if (defaultUsed != (bytes.find('\x98') != std::string_view::npos)) std::abort();

  // As UTF-8 text (possibly broken): every conversion stays in bounds, and what
  // UTF-8 decoding produced survives another round.
  for (std::size_t i = 0; i < size; ++i) {
    int length = Utf8SequenceLength(bytes, i);
    if (length < 1 || length > 4 || i + static_cast<std::size_t>(length) > size) std::abort();
  }
  std::u16string wide = Utf8ToWide(bytes);
  std::u16string withoutCr;
  for (char16_t u : wide) {
    if (u != u'\r') withoutCr.push_back(u);
  }
  if (Utf8ToWide(WideToUtf8(withoutCr)) != withoutCr) std::abort();
  Utf8ToAnsi(bytes, 1251, &defaultUsed);
  Utf8ToAnsi(bytes, 866, &defaultUsed);
  return 0;
}
