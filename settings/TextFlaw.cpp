/*
 * Finds the first flaw in a text's bytes under a given encoding and says where it starts. A flaw
 * is one of three things: bytes the encoding does not allow, a control character other than tab,
 * line feed or carriage return, or, in the UTF-8 check with copiedPage set, any byte from 0x80 up.
 * Each checker walks the bytes once and feeds every character to a TPlaceCounter, so the flaw
 * carries the line and column reached so far. FirstTextFlaw picks the checker from the encoding
 * number.
 */
#include "settings/TextFlaw.h"

#include <cstdint>

#include "platform/CodePage.h"

namespace {

bool IsForbiddenControl(char32_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at text[at], 0 when there is none
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 needs a second byte of A0 or more, which excludes overlong forms. ED caps it at 9F, which
    // excludes surrogates. F0 and F4 do the same for overlong forms and values above U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The bounds test comes first, so byte(1) is never read past the end. For example, a lone
  // "\xE2\x82" at the end gives 0.
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!IsContinuation(byte(k))) return 0;
  return length;
}

// Counts lines and characters as the text is walked.
class TPlaceCounter {
 public:
  // One character; CR LF counts as one line end.
  void Step(char32_t c) {
    // The CR of a CR LF pair has already moved to the next line. For "a\r\nb", the LF changes
    // nothing and b lands in column 2.
    if (c == '\n' && lastWasCr_) {
      lastWasCr_ = false;
      return;
    }
    lastWasCr_ = c == '\r';
    if (c == '\n' || c == '\r') {
      ++place_.Line;
      place_.Column = 1;
    } else {
      ++place_.Column;
    }
  }
  const TTextPlace& Place() const { return place_; }

 private:
  TTextPlace place_;
  bool lastWasCr_ = false;
};

std::optional<TTextFlaw> Flaw(TTextFlawKind kind, const TPlaceCounter& counter) {
  return TTextFlaw{kind, counter.Place()};
}

std::optional<TTextFlaw> SingleByteFlaw(std::string_view bytes, const platform::SingleByteTable& page) {
  TPlaceCounter counter;
  for (const char b : bytes) {
    const char16_t c = page.toWide[static_cast<unsigned char>(b)];
    // The table gives the replacement character for bytes the code page does not define.
    if (c == platform::kReplacementChar) return Flaw(TTextFlawKind::NotInEncoding, counter);
    if (IsForbiddenControl(c)) return Flaw(TTextFlawKind::ControlChar, counter);
    counter.Step(c);
  }
  return std::nullopt;
}

std::optional<TTextFlaw> Utf8Flaw(std::string_view bytes, bool copiedPage) {
  TPlaceCounter counter;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead >= 0x80 && copiedPage) return Flaw(TTextFlawKind::EncodingNotRead, counter);
    const std::size_t length = Utf8Length(bytes, at);
    if (length == 0) return Flaw(TTextFlawKind::NotInEncoding, counter);
    // Only the lead is tested, since every control character is a single byte.
    if (IsForbiddenControl(lead)) return Flaw(TTextFlawKind::ControlChar, counter);
    // A multi-byte character steps as 0x80. That is no line end, so it only advances the column by
    // one.
    counter.Step(length == 1 ? lead : char32_t{0x80});
    at += length;
  }
  return std::nullopt;
}

std::optional<TTextFlaw> Utf16Flaw(std::string_view bytes, bool bigEndian) {
  TPlaceCounter counter;
  const auto unitAt = [&](std::size_t at) {
    const auto a = static_cast<unsigned char>(bytes[at]);
    const auto b = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  std::size_t at = 0;
  // An odd trailing byte ends the loop with at one short of the size, which the check after the
  // loop reports.
  for (; at + 1 < bytes.size(); at += 2) {
    const char16_t unit = unitAt(at);
    if (unit >= 0xDC00 && unit <= 0xDFFF) return Flaw(TTextFlawKind::NotInEncoding, counter);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high half needs its low half next.
      if (at + 3 >= bytes.size()) return Flaw(TTextFlawKind::NotInEncoding, counter);
      const char16_t next = unitAt(at + 2);
      if (next < 0xDC00 || next > 0xDFFF) return Flaw(TTextFlawKind::NotInEncoding, counter);
      // The high and low halves together step the counter once.
      at += 2;
    }
    if (IsForbiddenControl(unit)) return Flaw(TTextFlawKind::ControlChar, counter);
    counter.Step(unit);
  }
  if (at < bytes.size()) return Flaw(TTextFlawKind::NotInEncoding, counter);  // half a unit at the end
  return std::nullopt;
}

}  // namespace

std::optional<TTextFlaw> FirstTextFlaw(std::string_view bytes, int encoding, int codePage) {
  switch (encoding) {
    case 0:
      // Encoding 0 without a known table is checked as UTF-8, with every byte from 0x80 up
      // refused.
      if (const platform::SingleByteTable* page = platform::SingleByteTableFor(codePage)) return SingleByteFlaw(bytes, *page);
      return Utf8Flaw(bytes, true);
    case 2:
    case 3:
      return Utf16Flaw(bytes, encoding == 2);
    default:
      // Code page 0 or 65001 leaves bytes from 0x80 up to ordinary UTF-8 decoding.
      return Utf8Flaw(bytes, codePage != 0 && codePage != 65001);
  }
}
