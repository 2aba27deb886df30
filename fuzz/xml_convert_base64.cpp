// Base64 decoding of untrusted text: sizes stay bounded, decoding never reads or
// writes out of bounds, and what decodes re-encodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlConvert.h"
#include "xml/XmlError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // Any bytes encode and decode back unchanged.
  if (DecodeBase64(EncodeBase64(text)) != text) std::abort();

  std::size_t decodedSize = 0;
  try {
    decodedSize = DecodedBase64Size(text);
  } catch (const EXmlError&) {
    return 0;  // length not a multiple of 4 after blanks are removed
  }
  if (decodedSize > size) std::abort();
  std::string decoded = DecodeBase64(text);
  if (decoded.size() != decodedSize) std::abort();
  if (DecodeBase64(EncodeBase64(decoded)) != decoded) std::abort();

  std::vector<char> buffer(decodedSize + 1);
  DecodeBase64Into(text, buffer.data(), decodedSize);
  if (std::string_view(buffer.data(), decodedSize) != decoded) std::abort();
  try {
    DecodeBase64Into(text, buffer.data(), decodedSize + 1);
    std::abort();  // one byte more than the text holds must be refused
  } catch (const EXmlError&) {
  }
  return 0;
}
