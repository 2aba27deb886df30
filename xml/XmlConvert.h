#pragma once
// Text rules of the XML library: conversions between UTF-16 (WideString, the
// callers' form), UTF-8 (the library's internal form) and single-byte code pages;
// escaping; small text helpers; and the text forms of typed values.
// Nothing here depends on the user's locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/XmlTypes.h"

class TStream;

// ---------------------------------------------------------------------------
// Encodings

// UTF-16 to UTF-8, one unit at a time (surrogate halves become three-byte
// sequences each). CR becomes LF and an LF right after a CR is dropped.
Utf8String WideToUtf8(std::u16string_view text);
// The same, appending to `out`; `lastWasCr` carries the CR state across calls
// (the reader converts text chunk by chunk).
void AppendWideToUtf8(std::u16string_view text, Utf8String& out, bool& lastWasCr);

// UTF-8 to UTF-16. Broken sequences are skipped; a four-byte sequence gives a
// surrogate pair.
WideString Utf8ToWide(std::string_view text);

// Length of the UTF-8 sequence that starts at text[pos], 1..4 (1 for a broken
// sequence or pos at the end).
int Utf8SequenceLength(std::string_view text, std::size_t pos);

// Single-byte text in `codePage` (0: the system ANSI page) to UTF-8, with the same
// CR / CR LF to LF rule. Bytes the page does not define become U+FFFD; an
// unsupported page leaves the bytes of 0x80 and above unconverted (copied).
Utf8String AnsiToUtf8(std::string_view text, int codePage);
void AppendAnsiToUtf8(std::string_view text, int codePage, Utf8String& out, bool& lastWasCr);

// UTF-8 to single-byte text in `codePage`. Characters the page cannot hold (and
// broken sequences) become "?" and set *defaultUsed; an unsupported page turns
// every non-ASCII character into "?" the same way.
AnsiString Utf8ToAnsi(std::string_view text, int codePage, bool* defaultUsed = nullptr);

// UTF-8 to UTF-16 code units as bytes: big-endian when bigEndian, else little-endian.
std::string Utf8ToUtf16Bytes(std::string_view text, bool bigEndian);
// UTF-16 bytes (big- or little-endian) to UTF-8 with the CR rule; an odd trailing
// byte is left in `pending` (0 or 1 byte) for the next call.
void AppendUtf16BytesToUtf8(std::string_view bytes, bool bigEndian, Utf8String& out, bool& lastWasCr,
                            std::string& pending);

// ---------------------------------------------------------------------------
// XML text

// The five characters " & ' < > as &quot; &amp; &apos; &lt; &gt;.
Utf8String XmlEscape(std::string_view text);

// An entity of the document type: its name and replacement value.
using TXmlEntity = std::pair<Utf8String, Utf8String>;

// Replaces the five standard references and references to the given entities;
// other references (character references included) stay as they are.
Utf8String XmlUnescape(std::string_view text, const std::vector<TXmlEntity>& entities = {});

// The same with a limit: the entities may add at most `limit` bytes to the
// text. False, with `out` unspecified, when they would add more; `added` gets
// the bytes the entities added (also the part before the limit was reached).
bool XmlUnescapeLimited(std::string_view text, const std::vector<TXmlEntity>& entities, std::size_t limit,
                        Utf8String& out, std::size_t& added);

// True when the text refers to an entity other than the five standard ones
// (and other than a character reference), so the document type's table is needed.
bool HasEntityReference(std::string_view text);

// Removes leading and trailing characters below 33; *removed tells whether any went.
Utf8String TrimXml(std::string_view text, bool* removed = nullptr);
// Every LF becomes CR LF.
Utf8String LfToCrLf(std::string_view text);
// Every "," becomes ".".
Utf8String CommaToPoint(std::string_view text);
// TAB, LF, CR and space removed.
Utf8String RemoveBlanks(std::string_view text);
// `lineBreak` before the first character, before every group of `length`
// characters, and once at the end; unchanged when lineBreak is empty or length < 1.
Utf8String InsertLineBreaks(std::string_view text, std::string_view lineBreak, int length);

// ---------------------------------------------------------------------------
// Typed value texts. Readers come in two forms: one returns false (or the default)
// on bad text, the "Strict" one raises EXmlError with the conversion's message.

Utf8String BoolToXmlText(bool value);
// "true"/"false" in any case, or a number (0 is false). Blanks around are allowed.
bool XmlTextToBool(std::string_view text, bool& value);
bool XmlTextToBoolDef(std::string_view text, bool defaultValue);
bool XmlTextToBoolStrict(std::string_view text);

Utf8String IntToXmlText(std::int64_t value);
bool XmlTextToInt(std::string_view text, std::int32_t& value);
bool XmlTextToInt64(std::string_view text, std::int64_t& value);
std::int32_t XmlTextToIntDef(std::string_view text, std::int32_t defaultValue);
std::int64_t XmlTextToInt64Def(std::string_view text, std::int64_t defaultValue);
std::int32_t XmlTextToIntStrict(std::string_view text);
std::int64_t XmlTextToInt64Strict(std::string_view text);

// Float text with `digits` significant digits (1..9, else raises "significant
// digits out of range"); with allowExponent very large and very small values use
// "E" and an exponent. Infinities give "INF" / "-INF", NaN gives "NaN".
Utf8String FloatToXmlText(double value, int digits = 6, bool allowExponent = true);
// Reads a float; "," counts as ".". Accepts what FloatToXmlText writes.
bool XmlTextToFloat(std::string_view text, double& value);
double XmlTextToFloatDef(std::string_view text, double defaultValue);
double XmlTextToFloatStrict(std::string_view text);
// The plain general format with up to 15 significant digits ("1.5", "1E-5").
Utf8String FloatToPlainText(double value);

// Date and time pieces of a TDateTime.
TDateTime EncodeXmlDate(int year, int month, int day);  // raises on an invalid date
TDateTime EncodeXmlTime(int hour, int minute, int second, int millisecond);  // raises when invalid
struct TXmlDateTimeParts {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
};
TXmlDateTimeParts DecodeXmlDateTime(TDateTime value);

// "yyyy-mm-dd", "hh:nn:ss[.fff](Z|+hh:mm)" or both joined by "T". fractionDigits
// cuts the three millisecond digits (0: none); localTimeBias writes the local
// zone instead of "Z".
Utf8String DateTimeToXmlText(TDateTime value, bool withDate, bool withTime, int fractionDigits = 0,
                             bool localTimeBias = false);
Utf8String DateToXmlText(TDateTime value);
Utf8String TimeToXmlText(TDateTime value, int fractionDigits = 0, bool localTimeBias = false);
// Reads "yyyy-mm-dd[Thh:nn:ss[.fff][(+|-)hh:mm]]" by character positions.
bool XmlTextToDateTime(std::string_view text, bool localTimeBias, TDateTime& value);
TDateTime XmlTextToDateTimeDef(std::string_view text, TDateTime defaultValue, bool localTimeBias = false);
TDateTime XmlTextToDateTimeStrict(std::string_view text, bool localTimeBias = false);

// Base64 (RFC 4648 alphabet, "=" padding).
Utf8String EncodeBase64(std::string_view bytes);
// Decoded size of a Base64 text (blanks removed first); raises "error while
// calculating streamlength" when the length is not a multiple of 4.
std::size_t DecodedBase64Size(std::string_view text);
// Whole decoding (blanks removed first; characters outside the alphabet count as 0).
std::string DecodeBase64(std::string_view text);
// Decodes exactly `count` bytes into buffer; raises "missing data in binary
// stream" when the text holds fewer.
void DecodeBase64Into(std::string_view text, void* buffer, std::size_t count);

// Two upper-case hexadecimal digits per byte.
Utf8String BytesToHex(std::string_view bytes);
// false on an odd length or a character that is not a hexadecimal digit.
bool HexToBytes(std::string_view text, std::string& bytes);
// "$" and at least `digits` upper-case hexadecimal digits ("$00FF0000" for a colour).
Utf8String HexValueText(std::uint64_t value, int digits);

// 7-bit variable-length unsigned integers of the binary form, lowest group first.
void WriteCardinal(TStream& stream, std::uint32_t value);
// Raises "invalid cardinal reader" when a sixth byte would be needed, the
// number is above 32 bits or the stream ends inside the number.
std::uint32_t ReadCardinal(TStream& stream);
