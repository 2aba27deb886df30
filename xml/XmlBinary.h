#pragma once
// The compact binary form of a document: the symbol table of the texts used
// more than once, then every node in document order, each as its kind and a
// payload of numbers and symbol references. Everything after the header can be
// coded (zlib) as one block.
//
// Layout (numbers are 7-bit integers, see WriteCardinal):
//   "$BXM", version (1), coder name (4 bytes: "none" or the coder's),
//   flags (one byte, 10, not read back),
//   coded streams only: plain size, then the coded bytes of all that follows,
//   symbol table (count, then value, length, bytes of each symbol),
//   nodes (kind and payload each), kind 16 ends the list.
// A symbol reference is 1..count for a table symbol; 0 is followed by the
// symbol itself (value, length, bytes), used where a text occurs only once.
//
// Reading trusts nothing in the stream: every length and count is checked
// against what is left before anything is made of it, and a fault ends the
// reading with a report at level 3 (the document is then emptied).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "xml/XmlDebug.h"

class TStream;
class TXmlDocument;

class TXmlBinary : public TDebugComponent {
 public:
  // Codes the whole source stream into the target; sets the coder name
  // (which must be four characters long).
  using TEncodeHook =
      std::function<void(TXmlDocument& document, TStream& source, TStream& target, std::string& coderName)>;
  // Decodes the source into the target, which must then hold exactly
  // plainSize bytes; raises EXmlError when that cannot be done.
  using TDecodeHook = std::function<void(TXmlDocument& document, TStream& source, TStream& target,
                                         std::string& coderName, std::uint32_t plainSize)>;

  // The hooks are taken from the document's BinaryCoder: 0 none, 1 zlib; any
  // other value is reported at level 2 and leaves them empty.
  explicit TXmlBinary(TXmlDocument& document);

  // Writes the document at the stream's position; false when the stream did
  // not take every byte.
  bool SaveToStream(TStream& stream);
  // Clears the document (nothing is re-created) and reads it from the stream.
  // False, with the fault reported at level 3 and the document empty, when
  // the stream is not a well-formed binary form.
  bool LoadFromStream(TStream& stream);

  TXmlDocument& Document() const { return document_; }

  // What reading a binary form may take at most (see Budget).
  static constexpr std::size_t kMaxBytes = 256u * 1024u * 1024u;

  TEncodeHook OnEncode;
  TDecodeHook OnDecode;
  // LoadFromStream's limit for the stream read, the plain size a coder
  // announces, and all that reading holds at once; tests set a small one to
  // place documents a byte either side of it.
  std::size_t Budget = kMaxBytes;

 private:
  TXmlDocument& document_;
};

// The zlib coder: the best compression of the zlib format; decoding yields
// exactly plainSize bytes or raises EXmlError.
void XmlZlibEncode(TXmlDocument& document, TStream& source, TStream& target, std::string& coderName);
void XmlZlibDecode(TXmlDocument& document, TStream& source, TStream& target, std::string& coderName,
                   std::uint32_t plainSize);
