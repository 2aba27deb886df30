// Typed values of nodes: the node's own value, attributes and child elements
// read and written as bool, numbers, dates, strings and Base64 binary data.
#include <charconv>
#include <string>

#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

// "$" and hexadecimal digits (as colour values are written), or decimal text.
bool ColorFromText(std::string_view text, std::uint32_t& value) {
  // A leading "$" switches to base 16 and is dropped before parsing, so "$FF00" yields 0xFF00
  // while "255" yields 255; nothing else selects hexadecimal, and "0x10" stops at the "x" and
  // fails.
  const bool hex = !text.empty() && text.front() == '$';
  if (hex) text.remove_prefix(1);
  // Empty text, or a lone "$" with no digits after it, is refused here.
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // Parsing into an unsigned 32-bit value means a minus sign is not accepted and a value past 32
  // bits reports an error. For example, "$FFFFFFFFF" is 36 bits and is rejected.
  const auto result = std::from_chars(text.data(), end, value, hex ? 16 : 10);
  // Both checks are needed: "12ab" in decimal parses "12" without error but stops at "a", so the
  // end test rejects it.
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

// ---------------------------------------------------------------------------
// The node's own value

bool TXmlNode::GetValueAsBoolDef(bool defaultValue) const { return XmlTextToBoolDef(ValueUtf8(), defaultValue); }

// The node's UTF-8 value goes to the converter with defaultValue as its fallback. The Read* child
// readers below use these same methods, so both paths share one conversion.
double TXmlNode::GetValueAsFloatDef(double defaultValue) const {
  return XmlTextToFloatDef(ValueUtf8(), defaultValue);
}

// The document's LocalTimeBias takes part in the conversion, so the same text can give different
// results in documents with different bias. Document() is dereferenced without a check, so the
// node must belong to a document.
TDateTime TXmlNode::GetValueAsDateTimeDef(TDateTime defaultValue) const {
  return XmlTextToDateTimeDef(ValueUtf8(), defaultValue, Document()->LocalTimeBias);
}

std::int32_t TXmlNode::GetValueAsIntegerDef(std::int32_t defaultValue) const {
  return XmlTextToIntDef(ValueUtf8(), defaultValue);
}

std::int64_t TXmlNode::GetValueAsInt64Def(std::int64_t defaultValue) const {
  return XmlTextToInt64Def(ValueUtf8(), defaultValue);
}

bool TXmlNode::GetValueAsBool() const { return XmlTextToBoolStrict(ValueUtf8()); }

double TXmlNode::GetValueAsFloat() const { return XmlTextToFloatStrict(ValueUtf8()); }

TDateTime TXmlNode::GetValueAsDateTime() const {
  return XmlTextToDateTimeStrict(ValueUtf8(), Document()->LocalTimeBias);
}

std::int32_t TXmlNode::GetValueAsInteger() const { return XmlTextToIntStrict(ValueUtf8()); }

std::int64_t TXmlNode::GetValueAsInt64() const { return XmlTextToInt64Strict(ValueUtf8()); }

void TXmlNode::SetValueAsBool(bool value) { SetValueUtf8(BoolToXmlText(value)); }

// The digit count and exponent permission come from the document, so every float written through
// one document is formatted alike.
void TXmlNode::SetValueAsFloat(double value) {
  const TXmlDocument* doc = Document();
  SetValueUtf8(FloatToXmlText(value, doc->FloatDigits, doc->FloatExponentAllowed));
}

void TXmlNode::SetValueAsDate(TDateTime value) { SetValueUtf8(DateToXmlText(value)); }

// A time uses the document's FractionDigits and LocalTimeBias, while SetValueAsDate above uses
// neither.
void TXmlNode::SetValueAsTime(TDateTime value) {
  const TXmlDocument* doc = Document();
  SetValueUtf8(TimeToXmlText(value, doc->FractionDigits, doc->LocalTimeBias));
}

// This is the same call WriteAttributeDateTime makes, so a date-time written as a value and one
// written as an attribute come out in the same form.
void TXmlNode::SetValueAsDateTime(TDateTime value) {
  const TXmlDocument* doc = Document();
  SetValueUtf8(DateTimeToXmlText(value, true, true, doc->FractionDigits, doc->LocalTimeBias));
}

void TXmlNode::SetValueAsInteger(std::int32_t value) { SetValueUtf8(IntToXmlText(value)); }

void TXmlNode::SetValueAsInt64(std::int64_t value) { SetValueUtf8(IntToXmlText(value)); }

// ---------------------------------------------------------------------------
// Attribute readers

bool TXmlNode::ReadAttributeBool(std::string_view name, bool defaultValue) const {
  // A missing attribute and text that does not convert both give defaultValue.
  const TXmlNode* attribute = FindAttribute(name);
  return attribute != nullptr ? XmlTextToBoolDef(attribute->ValueUtf8(), defaultValue) : defaultValue;
}

std::int32_t TXmlNode::ReadAttributeInteger(std::string_view name, std::int32_t defaultValue) const {
  const TXmlNode* attribute = FindAttribute(name);
  return attribute != nullptr ? XmlTextToIntDef(attribute->ValueUtf8(), defaultValue) : defaultValue;
}

std::int64_t TXmlNode::ReadAttributeInt64(std::string_view name, std::int64_t defaultValue) const {
  const TXmlNode* attribute = FindAttribute(name);
  return attribute != nullptr ? XmlTextToInt64Def(attribute->ValueUtf8(), defaultValue) : defaultValue;
}

double TXmlNode::ReadAttributeFloat(std::string_view name, double defaultValue) const {
  const TXmlNode* attribute = FindAttribute(name);
  return attribute != nullptr ? XmlTextToFloatDef(attribute->ValueUtf8(), defaultValue) : defaultValue;
}

// Unlike the child reader ReadString, an attribute that is present but empty (x="") counts as
// missing and yields defaultValue.
Utf8String TXmlNode::ReadAttributeString(std::string_view name, std::string_view defaultValue) const {
  Utf8String value = AttributeValueUtf8(name);
  return value.empty() ? Utf8String(defaultValue) : value;
}

// The same empty-means-default rule applies here, and conversion to wide text happens only when
// there is a value.
WideString TXmlNode::ReadAttributeText(std::string_view name, const WideString& defaultValue) const {
  const Utf8String value = AttributeValueUtf8(name);
  return value.empty() ? defaultValue : Utf8ToWide(value);
}

AnsiString TXmlNode::ReadAttributeAnsiString(std::string_view name, const AnsiString& defaultValue) const {
  const Utf8String value = AttributeValueUtf8(name);
  return value.empty() ? defaultValue : Utf8ToAnsi(value, 0);
}

// Returning early when the attribute is absent means Document() is consulted only when there is
// text to convert.
TDateTime TXmlNode::ReadAttributeDateTime(std::string_view name, TDateTime defaultValue) const {
  const TXmlNode* attribute = FindAttribute(name);
  if (attribute == nullptr) return defaultValue;
  return XmlTextToDateTimeDef(attribute->ValueUtf8(), defaultValue, Document()->LocalTimeBias);
}

// ---------------------------------------------------------------------------
// Child element readers

bool TXmlNode::ReadBool(std::string_view name, bool defaultValue) const {
  // The found child converts its own value through GetValueAsBoolDef, so a missing child and
  // unconvertible text both end in defaultValue.
  const TXmlNode* child = FindChild(name);
  return child != nullptr ? child->GetValueAsBoolDef(defaultValue) : defaultValue;
}

// This reader goes through ColorFromText, not the document converters. A missing child, text with
// stray characters, or a value that overflows 32 bits all return defaultValue, and the 0 start
// value is never returned on failure.
std::uint32_t TXmlNode::ReadColor(std::string_view name, std::uint32_t defaultValue) const {
  const TXmlNode* child = FindChild(name);
  std::uint32_t value = 0;
  if (child == nullptr || !ColorFromText(child->ValueUtf8(), value)) return defaultValue;
  return value;
}

TDateTime TXmlNode::ReadDateTime(std::string_view name, TDateTime defaultValue) const {
  const TXmlNode* child = FindChild(name);
  return child != nullptr ? child->GetValueAsDateTimeDef(defaultValue) : defaultValue;
}

double TXmlNode::ReadFloat(std::string_view name, double defaultValue) const {
  const TXmlNode* child = FindChild(name);
  return child != nullptr ? child->GetValueAsFloatDef(defaultValue) : defaultValue;
}

std::int32_t TXmlNode::ReadInteger(std::string_view name, std::int32_t defaultValue) const {
  const TXmlNode* child = FindChild(name);
  return child != nullptr ? child->GetValueAsIntegerDef(defaultValue) : defaultValue;
}

std::int64_t TXmlNode::ReadInt64(std::string_view name, std::int64_t defaultValue) const {
  const TXmlNode* child = FindChild(name);
  return child != nullptr ? child->GetValueAsInt64Def(defaultValue) : defaultValue;
}

// A present child is returned even when its value is empty; only a missing child gives
// defaultValue.
Utf8String TXmlNode::ReadString(std::string_view name, std::string_view defaultValue) const {
  const TXmlNode* child = FindChild(name);
  return child != nullptr ? child->ValueUtf8() : Utf8String(defaultValue);
}

WideString TXmlNode::ReadText(std::string_view name, const WideString& defaultValue) const {
  const TXmlNode* child = FindChild(name);
  return child != nullptr ? child->ValueText() : defaultValue;
}

AnsiString TXmlNode::ReadAnsiString(std::string_view name, const AnsiString& defaultValue) const {
  const TXmlNode* child = FindChild(name);
  return child != nullptr ? Utf8ToAnsi(child->ValueUtf8(), 0) : defaultValue;
}

// ---------------------------------------------------------------------------
// Attribute writers

namespace {

// An existing attribute is updated in place, so repeated writes of one name never add a second
// attribute with that name.
void SetAttribute(TXmlNode& node, std::string_view name, std::string_view valueUtf8) {
  if (TXmlNode* attribute = node.FindAttribute(name)) {
    attribute->SetValueUtf8(valueUtf8);
  } else {
    node.AddAttribute(name, valueUtf8);
  }
}

}  // namespace

// When AlwaysWrite() is off and the value equals the default, nothing happens at all. An attribute
// already present keeps its old value and is not removed.
void TXmlNode::WriteAttributeInteger(std::string_view name, std::int32_t value, std::int32_t defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  SetAttribute(*this, name, IntToXmlText(value));
}

void TXmlNode::WriteAttributeInt64(std::string_view name, std::int64_t value, std::int64_t defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  SetAttribute(*this, name, IntToXmlText(value));
}

// The negated inequality decides the float cases: NaN compares unequal even to NaN, so a NaN is
// always written, while 0.0 against a default of -0.0 compares equal and is skipped.
void TXmlNode::WriteAttributeFloat(std::string_view name, double value, double defaultValue) {
  if (!AlwaysWrite() && !(value != defaultValue)) return;
  const TXmlDocument* doc = Document();
  SetAttribute(*this, name, FloatToXmlText(value, doc->FloatDigits, doc->FloatExponentAllowed));
}

void TXmlNode::WriteAttributeString(std::string_view name, std::string_view value, std::string_view defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  SetAttribute(*this, name, value);
}

// The wide strings are compared before conversion, so a skipped write costs no UTF-8 conversion.
void TXmlNode::PutAttributeText(std::string_view name, const WideString& value, const WideString& defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  SetAttribute(*this, name, WideToUtf8(value));
}

void TXmlNode::WriteAttributeAnsiString(std::string_view name, const AnsiString& value,
                                        const AnsiString& defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  SetAttribute(*this, name, AnsiToUtf8(value, 0));
}

void TXmlNode::WriteAttributeDateTime(std::string_view name, TDateTime value, TDateTime defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  const TXmlDocument* doc = Document();
  SetAttribute(*this, name, DateTimeToXmlText(value, true, true, doc->FractionDigits, doc->LocalTimeBias));
}

void TXmlNode::WriteAttributeBool(std::string_view name, bool value, bool defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  SetAttribute(*this, name, BoolToXmlText(value));
}

// ---------------------------------------------------------------------------
// Child element writers

void TXmlNode::WriteBool(std::string_view name, bool value, bool defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  // ChildOrNew is called only after the default check, so a skipped value never adds a child.
  ChildOrNew(name)->SetValueAsBool(value);
}

void TXmlNode::WriteColor(std::string_view name, std::uint32_t value, std::uint32_t defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  ChildOrNew(name)->SetValueUtf8(HexValueText(value, 8));
}

void TXmlNode::WriteFloat(std::string_view name, double value, double defaultValue) {
  if (!AlwaysWrite() && !(value != defaultValue)) return;
  const TXmlDocument* doc = Document();
  // The text first: a bad digit count raises before any child is made.
  const Utf8String text = FloatToXmlText(value, doc->FloatDigits, doc->FloatExponentAllowed);
  ChildOrNew(name)->SetValueUtf8(text);
}

// Unlike WriteFloat, the document's FloatDigits and FloatExponentAllowed settings play no part
// here.
void TXmlNode::WriteFloatPlain(std::string_view name, double value, double defaultValue) {
  if (!AlwaysWrite() && !(value != defaultValue)) return;
  ChildOrNew(name)->SetValueUtf8(FloatToPlainText(value));
}

void TXmlNode::WriteHex(std::string_view name, std::uint32_t value, int digits, std::uint32_t defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  ChildOrNew(name)->SetValueUtf8(HexValueText(value, digits));
}

void TXmlNode::WriteInteger(std::string_view name, std::int32_t value, std::int32_t defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  ChildOrNew(name)->SetValueAsInteger(value);
}

void TXmlNode::WriteInt64(std::string_view name, std::int64_t value, std::int64_t defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  ChildOrNew(name)->SetValueAsInt64(value);
}

void TXmlNode::PutChildValue(std::string_view name, std::string_view value, std::string_view defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  ChildOrNew(name)->SetValueUtf8(value);
}

// Both texts are converted before comparing, so the default check and the AlwaysWrite rule are the
// ones in PutChildValue.
void TXmlNode::PutChildText(std::string_view name, const WideString& value, const WideString& defaultValue) {
  PutChildValue(name, WideToUtf8(value), WideToUtf8(defaultValue));
}

void TXmlNode::WriteAnsiString(std::string_view name, const AnsiString& value, const AnsiString& defaultValue) {
  if (!AlwaysWrite() && value == defaultValue) return;
  ChildOrNew(name)->SetValueUtf8(AnsiToUtf8(value, 0));
}

// ---------------------------------------------------------------------------
// Binary data

std::int32_t TXmlNode::BufferLength() const {
  // The decoded size comes from the stored Base64 text, so a caller can size a buffer before
  // calling BufferRead.
  return static_cast<std::int32_t>(DecodedBase64Size(ValueUtf8()));
}

void TXmlNode::BufferRead(void* buffer, std::int32_t count) const {
  // A zero or negative count leaves buffer untouched; otherwise count is passed on as the room
  // available in buffer.
  if (count <= 0) return;
  DecodeBase64Into(ValueUtf8(), buffer, static_cast<std::size_t>(count));
}

void TXmlNode::BufferWrite(const void* buffer, std::int32_t count) {
  // A null buffer or a count of zero or less clears the value instead of writing anything.
  if (count <= 0 || buffer == nullptr) {
    SetValueUtf8({});
    return;
  }
  const Utf8String text = EncodeBase64(std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(count)));
  // The Base64 text is broken at a width of 76, with the node's line end and indent passed as the
  // break text so the data lines up in the output. For example, 114 bytes encode to 152
  // characters, which makes two lines of 76.
  SetValueUtf8(InsertLineBreaks(text, GetLineEnd() + GetIndent(), 76));
}
