#pragma once
// Where the text of an XML file stops being text of the encoding it is read
// in, or holds a control character XML does not allow. The reader takes a
// byte its code page does not define as a replacement character and copies
// broken UTF-8 as it stands: such a file would show other characters than
// it holds, and the next save would write "?" for each of them.
#include <optional>
#include <string_view>

#include "settings/Base64Flaw.h"

enum class TTextFlawKind {
  NotInEncoding,    // a byte (sequence) the encoding does not define
  ControlChar,      // a control character other than TAB, LF and CR
  EncodingNotRead,  // a byte beyond ASCII in a declared encoding read as bytes
};

struct TTextFlaw {
  TTextFlawKind Kind = TTextFlawKind::NotInEncoding;
  TTextPlace Place;  // line and character, counted from 1
};

// The first flaw of text read with encoding (0 single-byte in codePage,
// 1 UTF-8, 2 UTF-16 big-endian, 3 UTF-16 little-endian, as a document's
// TextEncoding). UTF-8 with a codePage other than 0 and 65001 is a declared
// multi-byte page the reader could only copy. Lines end at LF, CR LF or a
// lone CR, as the reader counts them.
std::optional<TTextFlaw> FirstTextFlaw(std::string_view bytes, int encoding, int codePage);
