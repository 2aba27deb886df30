/*
 * Converts text between UTF-8, UTF-16 units, UTF-16 bytes and single-byte or multi-byte code
 * pages, and turns booleans, integers, floats, dates, Base64, hexadecimal and 7-bit counted
 * integers into XML text and back. The Append... converters take a caller-held lastWasCr flag, and
 * for UTF-16 bytes a pending odd byte, so one text can be fed in chunks and a CR LF split between
 * chunks still becomes a single LF. The value parsers come in three forms: a bool-returning one
 * that writes its output only on success, a ...Def one that returns a default, and a ...Strict one
 * that throws EXmlError. Dates are TDateTime day counts from 1899-12-30, with the time of day as
 * the fraction.
 */
#include "xml/XmlConvert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/TimeZone.h"
#include "xml/XmlError.h"
#include "xml/XmlStreams.h"
#include "xml/XmlUtf8.h"

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

using xmltext::AppendUnitUtf8;

// Appends one unit with the line-end rule: CR becomes LF, an LF right after a
// CR is dropped.
void AppendUnitNormalised(char16_t unit, Utf8String& out, bool& lastWasCr) {
  // A CR becomes LF and sets the flag, so a following LF is swallowed even when it arrives in the
  // next chunk: "a\r\nb" and "a\rb" both give "a\nb".
  if (unit == u'\r') {
    out.push_back('\n');
    lastWasCr = true;
    return;
  }
  bool dropLf = unit == u'\n' && lastWasCr;
  // Any other unit clears the flag, so only an LF directly after a CR is dropped; "\r\r\n" gives
  // two LFs.
  lastWasCr = false;
  if (!dropLf) AppendUnitUtf8(unit, out);
}

// Decodes the sequence at text[i], advancing i; returns the number of units
// written to out (0 for a broken sequence, which is skipped).
int DecodeUtf8Step(std::string_view text, std::size_t& i, char16_t out[2]) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const std::size_t n = text.size();
  unsigned char lead = at(i);
  if (lead < 0x80) {
    out[0] = lead;
    ++i;
    return 1;
  }
  // A complete four-byte sequence is one character beyond the 16-bit range: it
  // becomes its surrogate pair instead of a meaningless truncated unit.
  if ((lead & 0xF8) == 0xF0 && i + 3 < n && IsContinuation(at(i + 1)) && IsContinuation(at(i + 2)) &&
      IsContinuation(at(i + 3))) {
    // Example: F0 9F 98 80 gives 0x1F600, which becomes the pair D83D DE00.
    char32_t cp = (static_cast<char32_t>(lead & 0x07) << 18) | (static_cast<char32_t>(at(i + 1) & 0x3F) << 12) |
                  (static_cast<char32_t>(at(i + 2) & 0x3F) << 6) | static_cast<char32_t>(at(i + 3) & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      i += 4;
      return 2;
    }
  }
  // A broken sequence is skipped up to the first byte that cannot continue
  // it: that byte starts the next character and is never lost with it.
  std::uint32_t value = lead & 0x3F;
  // The lead byte is always consumed, so a decoding step never stalls on the same byte.
  ++i;
  if (lead & 0x20) {  // three-byte lead: two continuation bytes follow
    if (i < n && IsContinuation(at(i))) {
      value = (value << 6) | (at(i) & 0x3F);
      ++i;
    } else {
      return 0;
    }
  }
  // Last continuation byte. Two-byte example C3 A9: value starts at 0x03 and becomes (0x03 << 6) |
  // 0x29 = 0xE9.
  if (i < n && IsContinuation(at(i))) {
    value = (value << 6) | (at(i) & 0x3F);
    ++i;
    // In the three-byte path the lead's 0x20 bit stays in value and is shifted past bit 16, so the
    // mask removes it: E2 82 AC gives 0x220AC, masked to 0x20AC.
    out[0] = static_cast<char16_t>(value & 0xFFFF);
    return 1;
  }
  // Returns no unit, with i left on the byte that could not continue the sequence, so the caller
  // resumes there.
  return 0;
}

// Only the four XML whitespace characters; RemoveBlanks uses this before Base64 decoding.
bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Strips every byte below 33, meaning all control characters and space, from both ends; bytes 0x80
// and above are kept because the comparison is unsigned.
std::string_view TrimBelow33(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) < 33) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 33) text.remove_suffix(1);
  return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case folding is ASCII only; bytes outside A..Z must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// std::from_chars accepts a leading '-' but not '+', so one '+' is removed here and "+-5" is
// refused. A trailing character, an empty text or a value outside Int fails, and value is written
// only on success: "  +42 " gives 42, while "42x" fails and so does "99999999999" for int32.
template <class Int>
bool ParseDecimal(std::string_view text, Int& value) {
  text = TrimBelow33(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  Int parsed{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Zero-pads the digits, not the sign, to width: 7 at width 2 gives "07", -5 at width 4 gives
// "-0005", and wider values are kept whole.
void AppendPadded(Utf8String& out, long long value, int width) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
  (void)ec;
  auto length = static_cast<int>(end - buffer);
  if (value < 0) out.push_back('-');
  for (int i = length; i < width; ++i) out.push_back('0');
  out.append(buffer, end);
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kBase64Alphabet. Because '=' reads as 0, DecodeClean decodes a padded final group
// like any other, and the size count cuts off the surplus bytes.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;  // "=" padding and characters outside the alphabet count as zero
}

}  // namespace

// ---------------------------------------------------------------------------
// Encodings

void AppendWideToUtf8(std::u16string_view text, Utf8String& out, bool& lastWasCr) {
  // Reserves one byte per unit as a lower bound; non-ASCII units need more, and the string grows
  // as usual.
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // A surrogate pair is one character: one four-byte sequence, as every
    // other reader of UTF-8 expects. A lone half stays a unit of its own.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives cp 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98
      // 80.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      // A pair is never a CR, so it ends any pending CR and an LF after it is kept.
      lastWasCr = false;
      ++i;
      continue;
    }
    // Lone surrogate halves and all other units go through the line-end rule and are encoded one
    // unit at a time.
    AppendUnitNormalised(unit, out, lastWasCr);
  }
}

Utf8String WideToUtf8(std::u16string_view text) {
  Utf8String out;
  bool lastWasCr = false;
  AppendWideToUtf8(text, out, lastWasCr);
  return out;
}

// A broken sequence contributes no unit and a four-byte sequence contributes two; the line-end
// rule is not applied in this direction.
WideString Utf8ToWide(std::string_view text) {
  WideString out;
  out.reserve(text.size());
  std::size_t i = 0;
  char16_t units[2];
  while (i < text.size()) {
    int count = DecodeUtf8Step(text, i, units);
    out.append(units, static_cast<std::size_t>(count));
  }
  return out;
}

// Length of the sequence at pos is 2, 3 or 4 only when the lead has that form and all its
// continuation bytes are present. ASCII, stray continuation bytes, invalid leads, cut-off
// sequences and pos past the end all give 1.
int Utf8SequenceLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 1;
  auto lead = static_cast<unsigned char>(text[pos]);
  auto continuationsFollow = [&](std::size_t count) {
    // pos + count must be a valid index, so a sequence cut off by the end of the text counts as
    // length 1.
    if (pos + count >= text.size()) return false;
    for (std::size_t k = 1; k <= count; ++k) {
      if (!IsContinuation(static_cast<unsigned char>(text[pos + k]))) return false;
    }
    return true;
  };
  if (lead < 0xC0) return 1;
  if ((lead & 0xE0) == 0xC0) return continuationsFollow(1) ? 2 : 1;
  if ((lead & 0xF0) == 0xE0) return continuationsFollow(2) ? 3 : 1;
  if ((lead & 0xF8) == 0xF0) return continuationsFollow(3) ? 4 : 1;
  return 1;
}

// ASCII bytes follow the line-end rule. When the platform has a byte table for the page, that
// table maps each high byte on its own.
void AppendAnsiToUtf8(std::string_view text, int codePage, Utf8String& out, bool& lastWasCr) {
  out.reserve(out.size() + text.size());
  const platform::SingleByteTable* table = platform::SingleByteTableFor(codePage);
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      AppendUnitNormalised(b, out, lastWasCr);
      ++i;
      continue;
    }
    // A high byte is never CR or LF, so an LF after it must be kept.
    lastWasCr = false;
    if (table != nullptr) {
      AppendUnitUtf8(table->toWide[b], out);
      ++i;
      continue;
    }
    // Pages without a byte table: convert the run of high bytes together.
    std::size_t end = i;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
    std::u16string units;
    // Multi-byte pages convert a lead byte together with its trail bytes, so the whole run up to
    // the next ASCII byte goes to the platform at once.
    if (platform::MultiByteToWide(codePage, text.substr(i, end - i), units)) {
      for (char16_t unit : units) AppendUnitUtf8(unit, out);
    } else {
      out.append(text.substr(i, end - i));  // unknown page: keep the bytes as they are
    }
    i = end;
  }
}

Utf8String AnsiToUtf8(std::string_view text, int codePage) {
  Utf8String out;
  bool lastWasCr = false;
  AppendAnsiToUtf8(text, codePage, out, lastWasCr);
  return out;
}

// Converts one character at a time. Any character that cannot be written becomes
// platform::kDefaultChar and sets *defaultUsed when that pointer is given. This function only ever
// sets the flag, so the caller starts it false.
AnsiString Utf8ToAnsi(std::string_view text, int codePage, bool* defaultUsed) {
  AnsiString out;
  out.reserve(text.size());
  const platform::SingleByteTable* table = platform::SingleByteTableFor(codePage);
  // On an unsupported page every non-ASCII character becomes the default character, while ASCII
  // still passes through.
  bool supported = table != nullptr || platform::IsCodePageSupported(codePage);
  auto useDefault = [&] {
    out.push_back(platform::kDefaultChar);
    if (defaultUsed) *defaultUsed = true;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // One sequence is cut out before it is decoded, so a broken byte costs exactly one default
    // character and decoding resumes right after it.
    int length = Utf8SequenceLength(text, i);
    std::string_view sequence = text.substr(i, static_cast<std::size_t>(length));
    i += static_cast<std::size_t>(length);
    std::size_t k = 0;
    char16_t units[2];
    int count = DecodeUtf8Step(sequence, k, units);
    // Characters beyond the 16-bit range, which decode to two units, and broken sequences have no
    // single-unit mapping and take the default character.
    if (count != 1 || !supported) {
      useDefault();
      continue;
    }
    if (table != nullptr) {
      std::uint8_t mapped = table->fromWide[units[0]];
      // A 0 in fromWide means no mapping, except for unit 0 itself on tables where byte 0 is a
      // real entry.
      if (mapped != 0 || (units[0] == 0 && table->hasZero)) {
        out.push_back(static_cast<char>(mapped));
      } else {
        useDefault();
      }
    } else {
      platform::WideToMultiByte(codePage, std::u16string_view(units, 1), out, defaultUsed);
    }
  }
  return out;
}

// Goes through Utf8ToWide, so pairs stay pairs and broken sequences vanish. Each unit becomes two
// bytes: 0x20AC gives 20 AC big-endian and AC 20 little-endian. No byte-order mark is written.
std::string Utf8ToUtf16Bytes(std::string_view text, bool bigEndian) {
  WideString units = Utf8ToWide(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t unit : units) {
    char hi = static_cast<char>(unit >> 8);
    char lo = static_cast<char>(unit & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

void AppendUtf16BytesToUtf8(std::string_view bytes, bool bigEndian, Utf8String& out, bool& lastWasCr,
                            std::string& pending) {
  auto unitOf = [bigEndian](unsigned char first, unsigned char second) {
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  std::size_t i = 0;
  // The pending byte is paired with the first byte of this chunk. Example: chunk one ends in 41
  // and chunk two starts with 00, which read little-endian gives 0x0041.
  if (!pending.empty() && !bytes.empty()) {
    AppendUnitNormalised(unitOf(static_cast<unsigned char>(pending[0]), static_cast<unsigned char>(bytes[0])), out,
                         lastWasCr);
    pending.clear();
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) {
    // Each unit, a surrogate half included, passes through the line-end rule on its own.
    AppendUnitNormalised(unitOf(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1])), out,
                         lastWasCr);
  }
  // At most one byte is left over. An empty chunk leaves pending as it was.
  if (i < bytes.size()) pending.assign(1, bytes[i]);
}

// ---------------------------------------------------------------------------
// XML text

Utf8String XmlEscape(std::string_view text) {
  // Text without any of the five special characters is copied unchanged.
  if (text.find_first_of("\"&'<>") == std::string_view::npos) return Utf8String(text);
  Utf8String out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

namespace {

// The five predefined entities, matched whole including the ';' and with case significant.
constexpr std::pair<std::string_view, char> kStandardEntities[] = {
    {"&quot;", '"'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};

}  // namespace

// Returns false once the values of declared entities would add more than limit bytes; added is the
// running total of those bytes. The five standard entities do not count toward the limit. On
// false, out holds the text expanded up to that point.
bool XmlUnescapeLimited(std::string_view text, const std::vector<TXmlEntity>& entities, std::size_t limit,
                        Utf8String& out, std::size_t& added) {
  added = 0;
  out.clear();
  if (text.find('&') == std::string_view::npos) {
    out.assign(text);
    return true;
  }
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    // A reference runs from '&' to the first ';' with no '&' in between: in "a & b &lt;" the first
    // '&' is copied as it is and the scan restarts at the next one.
    std::size_t end = text.find_first_of("&;", i + 1);
    if (end == std::string_view::npos || text[end] != ';') {  // no ";" before the next "&"
      out.push_back(text[i++]);
      continue;
    }
    std::string_view reference = text.substr(i, end - i + 1);
    // Expanded values are appended and not rescanned, so any references inside a value stay as
    // written.
    i = end + 1;
    bool replaced = false;
    for (const auto& [word, character] : kStandardEntities) {
      if (reference == word) {
        out.push_back(character);
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      // The name without '&' and ';'. A numeric reference such as "&#65;" matches no standard
      // entity and, unless a declared entity has that name, is copied unchanged.
      std::string_view name = reference.substr(1, reference.size() - 2);
      // When names repeat, the first matching entity wins.
      for (const auto& [entityName, value] : entities) {
        if (entityName == name) {
          // An entity referred to many times cannot multiply the text past the limit.
          if (value.size() > limit - std::min(limit, added)) return false;
          added += value.size();
          out += value;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += reference;
  }
  return true;
}

Utf8String XmlUnescape(std::string_view text, const std::vector<TXmlEntity>& entities) {
  Utf8String out;
  std::size_t added = 0;
  // Uses the largest size_t as the limit, and the bool result is not used.
  XmlUnescapeLimited(text, entities, static_cast<std::size_t>(-1), out, added);
  return out;
}

// True when text holds a '&...;' reference that is neither numeric ('&#' followed by something)
// nor one of the five standard entities, so that expanding it needs declared entities.
bool HasEntityReference(std::string_view text) {
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    const std::size_t end = text.find_first_of("&;", at + 1);
    if (end == std::string_view::npos || text[end] != ';') continue;
    const std::string_view reference = text.substr(at, end - at + 1);
    if (reference.size() > 2 && reference[1] == '#') continue;
    bool standard = false;
    for (const auto& entry : kStandardEntities) standard = standard || reference == entry.first;
    if (!standard) return true;
  }
  return false;
}

Utf8String TrimXml(std::string_view text, bool* removed) {
  std::string_view trimmed = TrimBelow33(text);
  // removed reports whether the below-33 trim cut anything.
  if (removed) *removed = trimmed.size() != text.size();
  return Utf8String(trimmed);
}

// Puts a CR before every LF, including one that already follows a CR: "\r\n" becomes "\r\r\n".
Utf8String LfToCrLf(std::string_view text) {
  Utf8String out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Every comma becomes a point wherever it stands: "1,234.5" gives "1.234.5", which XmlTextToFloat
// then refuses.
Utf8String CommaToPoint(std::string_view text) {
  Utf8String out(text);
  std::replace(out.begin(), out.end(), ',', '.');
  return out;
}

Utf8String RemoveBlanks(std::string_view text) {
  Utf8String out;
  out.reserve(text.size());
  for (char c : text) {
    if (!IsBlank(c)) out.push_back(c);
  }
  return out;
}

// Writes lineBreak before each group of length bytes and once more at the end: "abcdef" with "\n"
// and 4 gives "\nabcd\nef\n", and an empty text gives just the line break.
Utf8String InsertLineBreaks(std::string_view text, std::string_view lineBreak, int length) {
  if (lineBreak.empty() || length <= 0) return Utf8String(text);
  auto group = static_cast<std::size_t>(length);
  Utf8String out;
  out.reserve(text.size() + (text.size() / group + 2) * lineBreak.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % group == 0) out += lineBreak;
    out.push_back(text[i]);
  }
  out += lineBreak;
  return out;
}

// ---------------------------------------------------------------------------
// Bool and integer texts

Utf8String BoolToXmlText(bool value) { return value ? "true" : "false"; }

// Accepts true or false in any case and otherwise any number that XmlTextToFloat reads, commas as
// decimal points included: "0" is false, "2,5" and "-1" are true, and "NaN" fails.
bool XmlTextToBool(std::string_view text, bool& value) {
  std::string_view trimmed = TrimBelow33(text);
  if (EqualsIgnoringCase(trimmed, "true")) {
    value = true;
    return true;
  }
  if (EqualsIgnoringCase(trimmed, "false")) {
    value = false;
    return true;
  }
  double number = 0;
  // NaN has no truth value and is refused; infinities count as true.
  if (!XmlTextToFloat(trimmed, number) || std::isnan(number)) return false;
  value = number != 0;
  return true;
}

bool XmlTextToBoolDef(std::string_view text, bool defaultValue) {
  bool value = defaultValue;
  return XmlTextToBool(text, value) ? value : defaultValue;
}

bool XmlTextToBoolStrict(std::string_view text) {
  bool value = false;
  // The message quotes the text as given, before trimming.
  if (!XmlTextToBool(text, value)) throw EXmlError(Quoted(text) + " is not a valid boolean value");
  return value;
}

Utf8String IntToXmlText(std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return Utf8String(buffer, end);
}

// Both widths share one parser, so out-of-range input fails instead of wrapping.
bool XmlTextToInt(std::string_view text, std::int32_t& value) { return ParseDecimal(text, value); }
bool XmlTextToInt64(std::string_view text, std::int64_t& value) { return ParseDecimal(text, value); }

std::int32_t XmlTextToIntDef(std::string_view text, std::int32_t defaultValue) {
  std::int32_t value = defaultValue;
  return ParseDecimal(text, value) ? value : defaultValue;
}

std::int64_t XmlTextToInt64Def(std::string_view text, std::int64_t defaultValue) {
  std::int64_t value = defaultValue;
  return ParseDecimal(text, value) ? value : defaultValue;
}

std::int32_t XmlTextToIntStrict(std::string_view text) {
  std::int32_t value = 0;
  if (!ParseDecimal(text, value)) throw EXmlError(Quoted(text) + " is not a valid integer value");
  return value;
}

std::int64_t XmlTextToInt64Strict(std::string_view text) {
  std::int64_t value = 0;
  if (!ParseDecimal(text, value)) throw EXmlError(Quoted(text) + " is not a valid integer value");
  return value;
}

// ---------------------------------------------------------------------------
// Float texts

Utf8String FloatToXmlText(double value, int digits, bool allowExponent) {
  // digits counts significant digits. With at most 9, p is at most 10^9 and n stays below it.
  if (digits < 1 || digits > 9) throw EXmlError("significant digits out of range");
  // The scaling loops below would never end on these.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  Utf8String sign;
  long double x = value;
  if (x < 0) {
    sign = "-";
    x = -x;
  }
  int d = digits;
  long double p = 1;
  for (int k = 0; k < d; ++k) p *= 10;
  int k = d;
  // Scaling brings x into [p/10, p), so its integer part has exactly d digits; k is the position
  // of the decimal point relative to those digits and goes negative for leading zeros. Example:
  // 0.05 with 3 digits makes x 500 and k -1.
  while (p / 10 > x) {
    x *= 10;
    --k;
  }
  while (x >= p) {
    x /= 10;
    ++k;
  }
  auto n = static_cast<std::int64_t>(std::llround(x));
  // Rounding can carry into an extra digit: 9.9996 with 4 digits scales to 9999.6 and rounds to
  // 10000 = p, so k goes from 1 to 2 and n becomes 1000.
  if (n == static_cast<std::int64_t>(p)) {
    ++k;
    n /= 10;
  }
  // Only zeros after the decimal point are dropped: for 0.05, n 500 with d 3 becomes 5 with d 1,
  // while 9.9996's n of 1000 stops at 10 once d reaches k = 2.
  while (n % 10 == 0 && k < d) {
    n /= 10;
    --d;
  }
  bool withExponent = false;
  int exponent = 0;
  // Exponent form is used when more than one zero would lead the digits or more than two would
  // trail them. 1e-5 with 3 digits gives n 1 and k -4 and prints "1E-5". The exponent is k - 1
  // because one digit is kept before the point.
  if (allowExponent && (k < -1 || k > d + 2)) {
    withExponent = true;
    exponent = k - 1;
    k = 1;
  }
  Utf8String text = IntToXmlText(n);
  // Restores whole-number places beyond the kept digits: 1200 with 2 digits gives n 12 and k 4,
  // and the text becomes "1200".
  while (d < k) {
    text.push_back('0');
    ++d;
  }
  // Leading zeros after the point: the 0.05 case turns "5" into "05" with k 0.
  while (k < 0) {
    text.insert(text.begin(), '0');
    ++k;
  }
  // No zero is written before the point, so 0.05 prints as ".05".
  if (k == 0) {
    text.insert(text.begin(), '.');
  } else if (k < d) {
    // The point falls inside the digits: 1234.5 with 5 digits has n 12345 and k 4, giving
    // "1234.5".
    text.insert(static_cast<std::size_t>(k), 1, '.');
  }
  Utf8String result = sign + text;
  if (withExponent) result += "E" + IntToXmlText(exponent);
  return result;
}

// The sign is taken here because from_chars refuses '+', and a second sign, as in "+-1" or "--1",
// fails. Any trailing character fails. In general format, std::from_chars also reads the "inf" and
// "nan" forms.
bool XmlTextToFloat(std::string_view text, double& value) {
  Utf8String prepared = CommaToPoint(TrimBelow33(text));
  std::string_view s = prepared;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-') return false;
  double parsed = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed, std::chars_format::general);
  if (end != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Keep the platform's answer to overflow and underflow: infinity or zero.
    parsed = std::fabs(parsed) >= 1 ? HUGE_VAL : 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  value = negative ? -parsed : parsed;
  return true;
}

double XmlTextToFloatDef(std::string_view text, double defaultValue) {
  double value = defaultValue;
  return XmlTextToFloat(text, value) ? value : defaultValue;
}

double XmlTextToFloatStrict(std::string_view text) {
  double value = 0;
  if (!XmlTextToFloat(text, value)) throw EXmlError(Quoted(text) + " is not a valid floating point value");
  return value;
}

// Up to 15 significant digits, written plainly from 1e-5 up to below 1e15 and in E notation
// outside that range: 1234.5 gives "1234.5", 0.001 gives "0.001" and 1e20 gives "1E20".
Utf8String FloatToPlainText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buffer[64];
  // Scientific format with 14 decimals gives 15 rounded significant digits; the mantissa digits
  // and the exponent are then taken apart and laid out again.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  (void)ec;
  std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e = sci.find('e');
  int exponent = 0;
  std::string_view expText = sci.substr(e + 1);
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  Utf8String out = negative ? "-" : "";
  if (exponent < -5 || exponent >= 15) {
    out.push_back(digits[0]);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + IntToXmlText(exponent);
  } else if (exponent < 0) {
    // With a negative exponent, zeros fill the gap between "0." and the digits: exponent -3
    // inserts two.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    auto intDigits = static_cast<std::size_t>(exponent + 1);
    // For whole numbers, trailing zeros are restored up to the units place: digits "15" with
    // intDigits 4 give "1500".
    if (digits.size() <= intDigits) {
      out += digits + std::string(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Date and time

namespace {

// Milliseconds in a day; TDateTime fractions are scaled by it.
constexpr std::int64_t kMsPerDay = 86400000;
// Days from 0001-01-01 (proleptic Gregorian) to 1899-12-30, the zero of TDateTime.
constexpr std::int64_t kDelphiEpochDays = 693593;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month is 1..12 for every caller here, because ValidDate tests the month before the day.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool ValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool ValidTime(int hour, int minute, int second, int ms) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && ms >= 0 && ms < 1000;
}

// Counts the days before January 1 of year using the Gregorian leap rule, then adds the months and
// days: 1900-01-01 gives 693595, two days after the TDateTime zero.
std::int64_t DaysSinceYearOne(int year, int month, int day) {
  std::int64_t y = year - 1;
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

// Date and time combined the way TDateTime does it: before the zero day the
// fraction still counts forward within the day.
TDateTime Combine(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// Digits of text[first..first+count) (0-based) as a number; false when any is missing or not a digit.
bool Digits(std::string_view text, std::size_t first, std::size_t count, int& value) {
  // Returns false, without touching value, when the field runs past the end of the text.
  if (first + count > text.size()) return false;
  int v = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

}  // namespace

// Example: 1900-01-01 gives 2 and 1899-12-29 gives -1.
TDateTime EncodeXmlDate(int year, int month, int day) {
  if (!ValidDate(year, month, day)) throw EXmlError("Invalid argument to date encode");
  return static_cast<TDateTime>(DaysSinceYearOne(year, month, day) - kDelphiEpochDays);
}

TDateTime EncodeXmlTime(int hour, int minute, int second, int millisecond) {
  if (!ValidTime(hour, minute, second, millisecond)) throw EXmlError("Invalid argument to time encode");
  // Milliseconds since midnight divided by milliseconds per day: 12:00:00.000 gives 0.5.
  return static_cast<TDateTime>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
}

// Non-finite values read as the zero day, and values are clamped to years 1..9999. The time comes
// from the magnitude of the fraction, matching Combine: -1.25 gives 1899-12-29 06:00.
TXmlDateTimeParts DecodeXmlDateTime(TDateTime value) {
  TXmlDateTimeParts parts{};
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, -693593.0, 2958465.99999999);  // 0001-01-01 .. 9999-12-31
  double whole = std::trunc(value);
  auto days = static_cast<std::int64_t>(whole);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMsPerDay));
  // A fraction that rounds up to a full day is held at 23:59:59.999 instead of moving the date.
  if (ms >= kMsPerDay) ms = kMsPerDay - 1;
  // Civil date of a day count since 0001-01-01.
  std::int64_t n = days + kDelphiEpochDays;
  int year = 1;
  // Peels off 400-, 100-, 4- and 1-year cycles. The caps at 3 keep the leap day that ends a 400-
  // or 4-year cycle in the final year instead of starting a new one. Example: n = 693592 gives 4,
  // 2, 24 and 2 cycles with 362 days left, so the year is 1899.
  std::int64_t y400 = n / 146097;
  n %= 146097;
  std::int64_t y100 = std::min<std::int64_t>(n / 36524, 3);
  n -= y100 * 36524;
  std::int64_t y4 = n / 1461;
  n %= 1461;
  std::int64_t y1 = std::min<std::int64_t>(n / 365, 3);
  n -= y1 * 365;
  year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  int month = 1;
  // In the example, 362 days into 1899 leave 28 after November, so the day is December 29.
  while (n >= DaysInMonth(year, month)) {
    n -= DaysInMonth(year, month);
    ++month;
  }
  parts.Year = year;
  parts.Month = month;
  parts.Day = static_cast<int>(n) + 1;
  parts.Hour = static_cast<int>(ms / 3600000);
  parts.Minute = static_cast<int>(ms / 60000 % 60);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Millisecond = static_cast<int>(ms % 1000);
  return parts;
}

// The date is written as YYYY-MM-DD and the time as hh:mm:ss with up to three fraction digits,
// joined by 'T'. Every time gets a zone: the local bias when localTimeBias is set, otherwise 'Z'.
// A date on its own gets no zone.
Utf8String DateTimeToXmlText(TDateTime value, bool withDate, bool withTime, int fractionDigits, bool localTimeBias) {
  TXmlDateTimeParts p = DecodeXmlDateTime(value);
  Utf8String out;
  if (withDate) {
    AppendPadded(out, p.Year, 4);
    out.push_back('-');
    AppendPadded(out, p.Month, 2);
    out.push_back('-');
    AppendPadded(out, p.Day, 2);
    if (withTime) out.push_back('T');
  }
  if (withTime) {
    AppendPadded(out, p.Hour, 2);
    out.push_back(':');
    AppendPadded(out, p.Minute, 2);
    out.push_back(':');
    AppendPadded(out, p.Second, 2);
    if (fractionDigits > 0) {
      Utf8String ms;
      AppendPadded(ms, p.Millisecond, 3);
      out.push_back('.');
      // Fraction digits are cut from the three-digit milliseconds, not rounded: 45 ms with 2
      // digits gives ".04". More than 3 digits counts as 3.
      out += ms.substr(0, static_cast<std::size_t>(std::min(fractionDigits, 3)));
    }
    if (localTimeBias) {
      int bias = platform::LocalTimeBiasMinutes();
      // A positive bias is written with '-': a bias of 60 gives "-01:00" and -120 gives "+02:00".
      out.push_back(bias > 0 ? '-' : '+');
      int absolute = bias < 0 ? -bias : bias;
      AppendPadded(out, absolute / 60, 2);
      out.push_back(':');
      AppendPadded(out, absolute % 60, 2);
    } else {
      out.push_back('Z');
    }
  }
  return out;
}

Utf8String DateToXmlText(TDateTime value) { return DateTimeToXmlText(value, true, false); }

Utf8String TimeToXmlText(TDateTime value, int fractionDigits, bool localTimeBias) {
  return DateTimeToXmlText(value, false, true, fractionDigits, localTimeBias);
}

// Reads fixed positions: year 0..3, month 5..6, day 8..9, hour 11..12, minute 14..15 and seconds
// 17..18, without checking the separators between them. A time is read only when the text is
// longer than 16 characters, and missing or non-digit seconds count as 0.
bool XmlTextToDateTime(std::string_view text, bool localTimeBias, TDateTime& value) {
  int year = 0, month = 0, day = 0;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day)) return false;
  if (!ValidDate(year, month, day)) return false;
  TDateTime date = EncodeXmlDate(year, month, day);
  TDateTime time = 0;
  double zoneMinutes = 0;
  if (text.size() > 16) {
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute)) return false;
    if (!Digits(text, 17, 2, second)) second = 0;
    // Fraction of a second: as many digits as were written (up to three count),
    // so texts written with fewer than three fraction digits read back too.
    std::size_t pos = 19;
    // Fraction digits weigh 100, 10 and 1 ms, and later digits are skipped: ".5" gives 500 and
    // ".123456" gives 123.
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      int scale = 100;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (scale > 0) ms += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
    }
    if (!ValidTime(hour, minute, second, ms)) return false;
    time = EncodeXmlTime(hour, minute, second, ms);
    // The zone follows the seconds and their fraction.
    if (localTimeBias && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      int zoneHours = 0, zoneMins = 0;
      // The zone is a sign, two hour digits, any one character and two minute digits. "+02:00"
      // gives zoneMinutes -120, which has the same sign as the platform bias.
      if (!Digits(text, pos + 1, 2, zoneHours) || !Digits(text, pos + 4, 2, zoneMins)) return false;
      double zone = zoneHours * 60.0 + zoneMins;
      zoneMinutes = text[pos] == '+' ? -zone : zone;
    }
  }
  TDateTime result = Combine(date, time);
  // Shifts the value by the text's zone minus the local bias. Where the bias is -120, "+02:00"
  // leaves the value unchanged, while 'Z' or no zone adds two hours. Without localTimeBias, any
  // zone is ignored.
  if (localTimeBias) result += (zoneMinutes - platform::LocalTimeBiasMinutes()) / 1440.0;
  value = result;
  return true;
}

TDateTime XmlTextToDateTimeDef(std::string_view text, TDateTime defaultValue, bool localTimeBias) {
  TDateTime value = defaultValue;
  return XmlTextToDateTime(text, localTimeBias, value) ? value : defaultValue;
}

TDateTime XmlTextToDateTimeStrict(std::string_view text, bool localTimeBias) {
  TDateTime value = 0;
  if (!XmlTextToDateTime(text, localTimeBias, value)) throw EXmlError(Quoted(text) + " is not a valid date and time");
  return value;
}

// ---------------------------------------------------------------------------
// Base64 and hexadecimal

Utf8String EncodeBase64(std::string_view bytes) {
  // Standard Base64 with '=' padding and no line breaks: "M" gives "TQ==" and "Ma" gives "TWE=".
  Utf8String out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(kBase64Alphabet[(group >> 18) & 63]);
    out.push_back(kBase64Alphabet[(group >> 12) & 63]);
    out.push_back(kBase64Alphabet[(group >> 6) & 63]);
    out.push_back(kBase64Alphabet[group & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = at(i) << 16;
    if (rest == 2) group |= at(i + 1) << 8;
    out.push_back(kBase64Alphabet[(group >> 18) & 63]);
    out.push_back(kBase64Alphabet[(group >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

namespace {

// Size of a blank-free Base64 text; at most two trailing "=" count, so the size
// never goes negative whatever the text holds.
std::size_t Base64SizeOfClean(std::string_view clean) {
  // Blank-free Base64 must come in whole four-character groups; any other length throws EXmlError.
  if (clean.size() % 4 != 0) throw EXmlError("error while calculating streamlength");
  std::size_t size = clean.size() / 4 * 3;
  std::size_t padding = 0;
  while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
  // Example: "QQ==" gives 3 - 2 = 1 byte.
  return size - padding;
}

// Decodes groups of four and stops after count bytes; '=' and characters outside the alphabet read
// as zero.
void DecodeClean(std::string_view clean, unsigned char* out, std::size_t count) {
  std::size_t written = 0;
  for (std::size_t i = 0; i + 3 < clean.size() && written < count; i += 4) {
    std::uint32_t group = (static_cast<std::uint32_t>(Base64Value(clean[i])) << 18) |
                          (static_cast<std::uint32_t>(Base64Value(clean[i + 1])) << 12) |
                          (static_cast<std::uint32_t>(Base64Value(clean[i + 2])) << 6) |
                          static_cast<std::uint32_t>(Base64Value(clean[i + 3]));
    unsigned char bytes[3] = {static_cast<unsigned char>(group >> 16), static_cast<unsigned char>(group >> 8),
                              static_cast<unsigned char>(group)};
    for (unsigned char b : bytes) {
      if (written == count) break;
      out[written++] = b;
    }
  }
}

}  // namespace

// Size of the decoded bytes once tabs, CRs, LFs and spaces are removed; a bad length throws, as in
// DecodeBase64.
std::size_t DecodedBase64Size(std::string_view text) { return Base64SizeOfClean(RemoveBlanks(text)); }

std::string DecodeBase64(std::string_view text) {
  Utf8String clean = RemoveBlanks(text);
  std::string out(Base64SizeOfClean(clean), '\0');
  DecodeClean(clean, reinterpret_cast<unsigned char*>(out.data()), out.size());
  return out;
}

void DecodeBase64Into(std::string_view text, void* buffer, std::size_t count) {
  Utf8String clean = RemoveBlanks(text);
  // Fills exactly count bytes and throws when the text holds fewer; further decoded bytes are
  // dropped.
  if (count > Base64SizeOfClean(clean)) throw EXmlError("missing data in binary stream");
  DecodeClean(clean, static_cast<unsigned char*>(buffer), count);
}

// Two upper-case hex digits per byte: bytes 0F A0 give "0FA0".
Utf8String BytesToHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Utf8String out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// Reads digit pairs in either case. An odd length or any non-hex character fails and leaves bytes
// as it was.
bool HexToBytes(std::string_view text, std::string& bytes) {
  if (text.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]);
    int lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  bytes = std::move(out);
  return true;
}

// Upper-case hex after a '$', zero-padded to at least digits: 255 with 4 gives "$00FF", and longer
// values are not cut.
Utf8String HexValueText(std::uint64_t value, int digits) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  (void)ec;
  Utf8String hex(buffer, end);
  for (char& c : hex) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  if (static_cast<int>(hex.size()) < digits) hex.insert(0, static_cast<std::size_t>(digits) - hex.size(), '0');
  return "$" + hex;
}

// ---------------------------------------------------------------------------
// 7-bit integers

void WriteCardinal(TStream& stream, std::uint32_t value) {
  unsigned char bytes[5];
  int count = 0;
  do {
    unsigned char group = value & 0x7F;
    value >>= 7;
    if (value != 0) group |= 0x80;
    bytes[count++] = group;
  } while (value != 0);
  stream.Write(bytes, count);
}

// Reads what WriteCardinal writes. A short read, a fifth byte that still has its high bit set, or
// a value above 32 bits throws EXmlError.
std::uint32_t ReadCardinal(TStream& stream) {
  std::uint64_t value = 0;
  for (int i = 0; i < 5; ++i) {
    unsigned char b = 0;
    if (stream.Read(&b, 1) != 1) throw EXmlError("invalid cardinal reader");
    // Group i supplies bits 7*i to 7*i+6, and the 64-bit accumulator keeps all 35 bits so the
    // range check can see them.
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) {
      // Five groups hold 35 bits: what no 32-bit number was written as is refused, never cut.
      if (value > 0xFFFFFFFFu) throw EXmlError("invalid cardinal reader");
      return static_cast<std::uint32_t>(value);
    }
  }
  throw EXmlError("invalid cardinal reader");
}
