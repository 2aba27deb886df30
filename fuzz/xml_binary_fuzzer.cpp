// Feeds arbitrary bytes to the binary-form reader, with and without the zlib
// decoder. Nothing may crash, hang or raise; a stream that reads must write
// back, coded and uncoded, into a stream that reads to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xml/XmlDocument.h"
#include "xml/XmlStreams.h"

namespace {

std::string BinaryOf(TXmlDocument& doc, std::uint8_t coder) {
  doc.BinaryCoder = coder;
  TXmlStringStream out;
  doc.SaveBinaryStream(out);
  return out.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the decoder; the rest is the stream.
  TXmlDocument doc;
  doc.BinaryCoder = data[0] & 1;
  TXmlStringStream in(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (!doc.LoadBinaryStream(in)) return 0;

  const std::string text = doc.RootTextUtf8();
  for (std::uint8_t coder : {0, 1}) {
    TXmlDocument again;
    again.BinaryCoder = coder;
    TXmlStringStream written(BinaryOf(doc, coder));
    if (!again.LoadBinaryStream(written) || again.RootTextUtf8() != text) std::abort();
  }
  return 0;
}
