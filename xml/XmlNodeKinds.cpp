// The node classes: element, character data and its relatives, attribute,
// quoted text, document type and the DTD declarations.
#include <cstring>
#include <string>

#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

// The id of the same text in the document's current table.
std::int32_t Rebind(TXmlSymbolTable& from, TXmlSymbolTable& to, std::int32_t id) {
  // An id of zero or below has no text, so it maps to 0 in any table.
  if (id <= 0) return 0;
  return to.AddString(from.GetString(id));
}

}  // namespace

// ---------------------------------------------------------------------------
// TXmlElement

TXmlElement::TXmlElement(TXmlDocument* document, std::string_view name) : TXmlContainerNode(document) {
  nameId_ = SymbolOf(name);
}

TXmlElement::TXmlElement(TXmlDocument* document, std::string_view name, std::string_view valueUtf8)
    : TXmlContainerNode(document) {
  nameId_ = SymbolOf(name);
  // The qualified call runs this class's setter and not that of a subclass.
  TXmlElement::SetValueUtf8(valueUtf8);
}

std::string_view TXmlElement::NameView() const { return SymbolView(nameId_); }

void TXmlElement::SetNodeName(std::string_view name) { nameId_ = SymbolOf(name); }

Utf8String TXmlElement::ValueUtf8() const {
  const TXmlNode* value = ChildAt(ValuePosition());
  // With no value child, the value is an empty string.
  return value != nullptr ? value->ValueUtf8() : Utf8String();
}

void TXmlElement::SetValueUtf8(std::string_view value) {
  // An empty value does not keep an empty text node: the value child is deleted, if there is one.
  if (value.empty()) {
    if (ValuePosition() >= 0) DeleteChild(ValuePosition());
    return;
  }
  // An existing value child is rewritten in place, so its position among the children stays the
  // same.
  if (TXmlNode* node = ChildAt(ValuePosition())) {
    node->SetValueUtf8(value);
    return;
  }
  auto* node = new (Document()) TXmlCharData(Document(), value);
  // A new value node goes right after the leading children, and its position is recorded so that
  // later calls find it.
  const int position = LeadCount();
  InsertChild(position, node);
  SetValuePosition(position);
}

int TXmlElement::EffectiveClosingStyle() const {
  const int documentStyle = Document()->EmptyElementStyle;
  // A nonzero document-wide style overrides the style the element was read with.
  return documentStyle != 0 ? documentStyle : closingStyle_;
}

void TXmlElement::CopyContent(const TXmlNode& source) {
  TXmlContainerNode::CopyContent(source);
  if (const auto* from = dynamic_cast<const TXmlElement*>(&source)) {
    // The name is looked up again by its text, because the source may use another document's
    // symbol table.
    nameId_ = SymbolOf(from->NameView());
    closingStyle_ = from->closingStyle_;
  }
}

void TXmlElement::Reintern(TXmlSymbolTable& from, TXmlDocument* to) {
  nameId_ = Rebind(from, to->Symbols(), nameId_);
  TXmlContainerNode::Reintern(from, to);
}

// ---------------------------------------------------------------------------
// TXmlCharData and relatives

TXmlCharData::TXmlCharData(TXmlDocument* document, std::string_view valueUtf8) : TXmlNode(document) {
  TXmlCharData::SetValueUtf8(valueUtf8);
}

std::string_view TXmlCharData::NameView() const { return XmlNodeKindName(NodeKind()); }

void TXmlCharData::SetNodeName(std::string_view name) {
  // The name of character data comes from its kind. An empty name is accepted silently, and any
  // other name only gives a hint.
  if (!name.empty()) Report(dlHint, "cannot set name on this type of element");
}

Utf8String TXmlCharData::ValueUtf8() const { return StoredToValue(RawText()); }

// The text is stored escaped; ValueUtf8 turns the stored form back into the value.
void TXmlCharData::SetValueUtf8(std::string_view value) { SetRawText(XmlEscape(value)); }

void TXmlCharData::SetRawText(std::string_view text) {
  // The length must fit the 32-bit size_.
  if (text.size() > 0xFFFFFFFFu) throw EXmlError("text too long");
  // Example: storing 10 bytes sets room_ to 10. Setting 6 bytes later reuses the buffer with size_
  // 6, and 12 bytes then need a new Store.
  if (text.size() <= room_) {
    // The new text fits where an earlier one was (which only this node uses):
    // a value set again and again does not make the arena grow.
    if (!text.empty()) std::memmove(text_, text.data(), text.size());
    size_ = static_cast<std::uint32_t>(text.size());
    return;
  }
  const std::string_view stored = Document()->Texts().Store(text);
  text_ = const_cast<char*>(stored.data());
  size_ = static_cast<std::uint32_t>(stored.size());
  // room_ is kept only for sizes below 2^31. A larger text gets room 0, so it is never overwritten
  // in place.
  room_ = size_ < (1u << 31) ? size_ : 0u;
}

void TXmlCharData::CopyContent(const TXmlNode& source) {
  if (const auto* from = dynamic_cast<const TXmlCharData*>(&source)) {
    // Stored anew: the source may be of another document, or be deleted later.
    text_ = nullptr;
    size_ = 0;
    room_ = 0;
    SetRawText(from->RawText());
  }
}

void TXmlCharData::Reintern(TXmlSymbolTable& from, TXmlDocument* to) {
  TXmlNode::Reintern(from, to);
  // The bytes still lie in the arena of the document the node comes from.
  const std::string_view text = RawText();
  text_ = nullptr;
  size_ = 0;
  room_ = 0;
  SetRawText(text);
}

void TXmlQuotedText::CopyContent(const TXmlNode& source) {
  TXmlCharData::CopyContent(source);
  // The quoted-text kind is copied only when the source is quoted text too. Otherwise the plain
  // character data part is all that is taken.
  if (const auto* from = dynamic_cast<const TXmlQuotedText*>(&source)) kindBit_ = from->kindBit_;
}

// ---------------------------------------------------------------------------
// TXmlAttribute

TXmlAttribute::TXmlAttribute(TXmlDocument* document, std::string_view name, std::string_view valueUtf8)
    : TXmlAttribute(document) {
  nameId_ = SymbolOf(name);
  value_.SetValueUtf8(valueUtf8);
}

TXmlAttribute::~TXmlAttribute() = default;

std::string_view TXmlAttribute::NameView() const { return SymbolView(nameId_); }

void TXmlAttribute::SetNodeName(std::string_view name) { nameId_ = SymbolOf(name); }

Utf8String TXmlAttribute::ValueUtf8() const { return value_.ValueUtf8(); }

void TXmlAttribute::SetValueUtf8(std::string_view value) { value_.SetValueUtf8(value); }

void TXmlAttribute::Clear() { value_.Clear(); }

void TXmlAttribute::CopyContent(const TXmlNode& source) {
  if (const auto* from = dynamic_cast<const TXmlAttribute*>(&source)) {
    nameId_ = SymbolOf(from->NameView());
    // The embedded value node is copied through its TXmlNode interface, which stores the text anew
    // for this attribute.
    static_cast<TXmlNode&>(value_).CopyContent(from->value_);
  }
}

void TXmlAttribute::Reintern(TXmlSymbolTable& from, TXmlDocument* to) {
  TXmlNode::Reintern(from, to);
  nameId_ = Rebind(from, to->Symbols(), nameId_);
  // The embedded value node's text is moved to the new document along with the name.
  static_cast<TXmlNode&>(value_).Reintern(from, to);
}

// ---------------------------------------------------------------------------
// TXmlDocType and the DTD declarations

TXmlDocType::TXmlDocType(TXmlDocument* document)
    : TXmlElement(document), systemLiteral_(new (document) TXmlQuotedText(document)), publicLiteral_(new (document) TXmlQuotedText(document)) {
  // Both literals are created in the document's memory before the body runs, and they are tied to
  // this node.
  Own(this, systemLiteral_);
  Own(this, publicLiteral_);
}

TXmlDocType::TXmlDocType(TXmlDocument* document, std::string_view name) : TXmlDocType(document) {
  SetNodeName(name);
}

TXmlDocType::~TXmlDocType() {
  // The literals belong to the document type and are deleted with it.
  delete systemLiteral_;
  delete publicLiteral_;
}

void TXmlDocType::CopyContent(const TXmlNode& source) {
  TXmlElement::CopyContent(source);
  if (const auto* from = dynamic_cast<const TXmlDocType*>(&source)) {
    // Like the name, the external id is looked up again by its text in this document's table.
    externalId_ = SymbolOf(from->ExternalId());
    static_cast<TXmlNode*>(systemLiteral_)->CopyContent(*from->systemLiteral_);
    static_cast<TXmlNode*>(publicLiteral_)->CopyContent(*from->publicLiteral_);
  }
}

void TXmlDocType::Reintern(TXmlSymbolTable& from, TXmlDocument* to) {
  TXmlElement::Reintern(from, to);
  externalId_ = Rebind(from, to->Symbols(), externalId_);
  static_cast<TXmlNode*>(systemLiteral_)->Reintern(from, to);
  static_cast<TXmlNode*>(publicLiteral_)->Reintern(from, to);
}

std::string TXmlDtdEntity::EntityValue() const {
  const TXmlNode* text = FirstChildOfKind(xeQuotedText);
  // The stored, escaped text is returned as it is, without turning it back into a value. When
  // there is no quoted-text child, the result is empty.
  return text != nullptr ? std::string(static_cast<const TXmlQuotedText*>(text)->RawText()) : std::string();
}
