#include "xml/XmlWriter.h"

#include "platform/CodePage.h"
#include "xml/XmlCodePages.h"
#include "xml/XmlConvert.h"

namespace {

// One UTF-8 sequence of `len` bytes decoded to a 16-bit unit (longer
// sequences are cut to 16 bits; the code page has no place for them anyway).
char16_t DecodeUnit(const unsigned char* p, int len) {
  if (len == 2) return static_cast<char16_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
  if (len == 3) return static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
  if (len == 4) return 0xFFFF;  // outside the 16-bit range: never in a single-byte page
  return p[0];
}

}  // namespace

bool TXmlWriter::SetEncoding(int encoding, int codePage) {
  encoding_ = encoding;
  codePage_ = codePage;
  table_ = nullptr;
  usable_ = true;
  if (encoding == seAnsi) {
    const int page = codePage == 0 ? platform::kSystemAnsiCodePage : codePage;
    table_ = platform::SingleByteTableFor(page);
    if (table_ == nullptr && !platform::IsCodePageSupported(page)) usable_ = false;
  } else if (encoding != seUTF8 && encoding != seUTF16BE && encoding != seUTF16LE) {
    usable_ = false;
  }
  direct_ = usable_ && (encoding == seUTF8 || encoding == seAnsi);
  asciiOnly_ = encoding == seAnsi;
  splittable_ = encoding != seAnsi || table_ != nullptr;
  if (!usable_) {
    const std::string_view name = encoding == seAnsi ? CodePageName(codePage) : EncodingName(encoding);
    DoDebugOut(this, dlError,
               "unsupported encoding (" + (name.empty() ? std::to_string(encoding == seAnsi ? codePage : encoding)
                                                        : std::string(name)) +
                   ")");
  }
  return usable_;
}

void TXmlWriter::WriteRaw(std::string_view bytes) {
  if (!bytes.empty()) TXmlBufferWriter::Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

namespace {

// Control characters that XML 1.0 does not allow anywhere, not even as a
// character reference: everything below 0x20 but TAB, LF and CR.
bool IsForbiddenControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

bool HasForbiddenControl(std::string_view text) {
  bool any = false;
  for (char c : text) any |= IsForbiddenControl(static_cast<unsigned char>(c));
  return any;
}

}  // namespace

void TXmlWriter::WriteTextSlow(std::string_view utf8) {
  if (utf8.empty()) return;
  if (usable_ && (encoding_ == seUTF16BE || encoding_ == seUTF16LE) && utf8.size() < Room() / 2 &&
      PlainBytes(utf8.data(), utf8.size(), true)) {
    // Plain ASCII (markup, names, most values): each byte widened in place.
    char* out = Cursor();
    const bool bigEndian = encoding_ == seUTF16BE;
    for (char c : utf8) {
      *out++ = bigEndian ? '\0' : c;
      *out++ = bigEndian ? c : '\0';
    }
    Advance(utf8.size() * 2);
    return;
  }
  if (usable_ && encoding_ == seAnsi && table_ != nullptr && utf8.size() < Room()) {
    // The common code page case in one pass, straight into the chunk; the
    // reports come as they would from the steps one after the other.
    std::size_t written = 0;
    bool controlSeen = false;
    const bool defaultUsed = ConvertThroughTable(utf8, Cursor(), written, &controlSeen);
    if (controlSeen) {
      controlReplacedAny_ = true;
      DoDebugOut(this, dlWarning, "control character not allowed in XML written as \"?\"");
    }
    Advance(written);
    if (defaultUsed) {
      defaultUsedAny_ = true;
      DoDebugOut(this, dlWarning, "default char used for codepage substitution");
    }
    return;
  }
  if (HasForbiddenControl(utf8)) {
    // Written raw they would make a text no reader accepts: each becomes "?".
    clean_.assign(utf8.data(), utf8.size());
    for (char& c : clean_) {
      if (IsForbiddenControl(static_cast<unsigned char>(c))) c = '?';
    }
    controlReplacedAny_ = true;
    DoDebugOut(this, dlWarning, "control character not allowed in XML written as \"?\"");
    utf8 = clean_;
  }
  switch (encoding_) {
    case seUTF8:
      WriteRaw(utf8);
      return;
    case seUTF16BE:
    case seUTF16LE:
      WriteRaw(Utf8ToUtf16Bytes(utf8, encoding_ == seUTF16BE));
      return;
    case seAnsi:
      if (usable_) {
        WriteSingleByte(utf8);
        return;
      }
      [[fallthrough]];
    default:
      DoDebugOut(this, dlError, "unsupported encoding (" + std::string(EncodingName(encoding_)) + ")");
      return;
  }
}

bool TXmlWriter::ConvertThroughTable(std::string_view utf8, char* out, std::size_t& written, bool* controlSeen) const {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  const auto& fromWide = table_->fromWide;
  bool defaultUsed = false;
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      if (controlSeen != nullptr && IsForbiddenControl(lead)) {
        // Never a part of a longer sequence: replacing it first or here is the same.
        out[o++] = '?';
        *controlSeen = true;
      } else {
        out[o++] = static_cast<char>(lead);
      }
      ++i;
      continue;
    }
    char16_t unit;
    if ((lead & 0xE0) == 0xC0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      // The common case in a code page text (Cyrillic, Latin letters with marks).
      unit = static_cast<char16_t>(((lead & 0x1F) << 6) | (p[i + 1] & 0x3F));
      i += 2;
    } else {
      const int len = Utf8SequenceLength(utf8, i);
      unit = DecodeUnit(p + i, len);
      i += static_cast<std::size_t>(len);
    }
    const std::uint8_t byte = fromWide[unit];
    if (byte == 0 && unit != 0) {
      out[o++] = '?';
      defaultUsed = true;
    } else {
      out[o++] = static_cast<char>(byte);
    }
  }
  written = o;
  return defaultUsed;
}

void TXmlWriter::WriteSingleByte(std::string_view utf8) {
  // Pure ASCII pieces (names, most markup) go out as they are.
  std::size_t firstHigh = 0;
  while (firstHigh < utf8.size() && static_cast<unsigned char>(utf8[firstHigh]) < 0x80) ++firstHigh;
  if (firstHigh == utf8.size()) {
    WriteRaw(utf8);
    return;
  }
  bool defaultUsed = false;
  if (table_ == nullptr) {
    // A page of more than one byte per character: the platform converts it.
    const int page = codePage_ == 0 ? platform::kSystemAnsiCodePage : codePage_;
    std::u16string wide = Utf8ToWide(utf8);
    buffer_.clear();
    platform::WideToMultiByte(page, wide, buffer_, &defaultUsed);
    WriteRaw(buffer_);
  } else if (utf8.size() < Room()) {
    // Never more bytes out than in: straight into the chunk.
    std::size_t written = 0;
    defaultUsed = ConvertThroughTable(utf8, Cursor(), written);
    Advance(written);
  } else {
    buffer_.resize(utf8.size());
    std::size_t written = 0;
    defaultUsed = ConvertThroughTable(utf8, buffer_.data(), written);
    WriteRaw(std::string_view(buffer_.data(), written));
  }
  if (defaultUsed) {
    defaultUsedAny_ = true;
    DoDebugOut(this, dlWarning, "default char used for codepage substitution");
  }
}
