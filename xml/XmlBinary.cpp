// Writer and reader of the binary form, and the document's entry points for it.
#include "xml/XmlBinary.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlBudget.h"
#include "xml/XmlCodePages.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"
#include "xml/XmlNode.h"
#include "xml/XmlNodeSlab.h"
#include "xml/XmlParser.h"
#include "xml/XmlParserCodePage.h"
#include "xml/XmlStreams.h"

namespace {

constexpr std::string_view kMagic = "$BXM";
constexpr std::string_view kUncoded = "none";
constexpr std::uint32_t kVersion = 1;
constexpr char kFlags = 10;
constexpr std::uint32_t kEndOfList = xeEndTag;
// What a binary form may grow to (TXmlBinary::Budget), as for text files:
// the stream read, the plain size a coder announces, and all that reading
// holds at once: the stream and its decoded bytes, and the document made of
// them, its symbols (each its bytes and what a symbol takes besides them),
// its nodes (each what its memory really takes) and its texts (a table text
// used by many nodes is copied, and counts, each time).
// The fewest bytes of stream a node is written in: its kind and a symbol.
constexpr std::size_t kLeastNodeBytes = 2;
// A root-level node's place in the document's list, which grows by doubling:
// while it grows it holds its old places and twice as many new ones.
constexpr std::size_t kRootPlaceBytes = 3 * sizeof(TXmlNode*);

bool IsElementKind(int kind) {
  return kind == xeElement || kind == xeDocType || (kind >= xeDtdElement && kind <= xeDtdNotation);
}

bool IsTextKind(int kind) {
  switch (kind) {
    case xeCharData:
    case xeComment:
    case xeCData:
    case xeConditionalSection:
    case xeStylesheet:
    case xeInstruction:
    case xeWhiteSpace:
      return true;
    default:
      return false;
  }
}

void PutCardinal(std::string& out, std::uint32_t value) {
  do {
    auto group = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
    if (value != 0) group |= 0x80;
    out.push_back(static_cast<char>(group));
  } while (value != 0);
}

// ---------------------------------------------------------------------------
// Writing

class BinaryWriter {
 public:
  explicit BinaryWriter(TXmlDocument& doc) : doc_(doc), symbols_(doc.Symbols()) {}

  // The symbol table and the node list, without the header.
  std::string Plain() {
    // Every text of the tree (names and values) is numbered here, in the
    // order the nodes are written; the document's own table holds only names.
    uses_.assign(1, 0);
    for (const TXmlNode* node : doc_.RootNodes()) CountUses(*node);
    const auto count = static_cast<std::size_t>(texts_.SymbolCount());
    // Texts used more than once go to the table, most used first; the others
    // are written where they occur.
    std::vector<std::int32_t> order;
    for (std::size_t id = 1; id <= count; ++id)
      if (uses_[id] > 1) order.push_back(static_cast<std::int32_t>(id));
    std::stable_sort(order.begin(), order.end(), [this](std::int32_t a, std::int32_t b) {
      return uses_[static_cast<std::size_t>(a)] > uses_[static_cast<std::size_t>(b)];
    });
    tableId_.assign(count + 1, 0);
    PutCardinal(out_, static_cast<std::uint32_t>(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
      tableId_[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(i + 1);
      PutSymbolBytes(order[i]);
    }
    nextRef_ = 0;
    for (const TXmlNode* node : doc_.RootNodes()) PutNode(*node);
    PutCardinal(out_, kEndOfList);
    return std::move(out_);
  }

  int NodeCount() const { return nodeCount_; }

 private:
  void Use(std::string_view text) {
    const std::int32_t id = texts_.AddString(text);
    if (static_cast<std::size_t>(id) >= uses_.size()) uses_.resize(static_cast<std::size_t>(id) + 1, 0);
    if (id > 0) ++uses_[static_cast<std::size_t>(id)];
    refs_.push_back(id);
  }

  // The texts in the order PutNode writes them.
  void CountUses(const TXmlNode& node) {
    const int kind = node.NodeKind();
    if (IsElementKind(kind)) {
      Use(node.NameView());
      if (kind == xeDocType) {
        const auto& docType = static_cast<const TXmlDocType&>(node);
        Use(docType.ExternalId());
        Use(docType.SystemLiteral().RawText());
        Use(docType.PublicLiteral().RawText());
      }
    } else if (kind == xeAttribute) {
      const auto& attribute = static_cast<const TXmlAttribute&>(node);
      Use(attribute.NameView());
      Use(attribute.QuotedText().RawText());
    } else if (IsTextKind(kind) || kind == xeQuotedText) {
      Use(static_cast<const TXmlCharData&>(node).RawText());
    }
    for (int i = 0; i < node.ChildCount(); ++i) CountUses(*node.ChildAt(i));
  }

  void PutSymbolBytes(std::int32_t id) {
    const TXmlRefSymbol* symbol = texts_.Symbol(id);
    const std::string_view bytes = symbol != nullptr ? std::string_view(symbol->Bytes()) : std::string_view();
    // The free value a symbol carried in a form read before goes out again.
    std::uint32_t value = 0;
    if (!bytes.empty()) {
      if (const TXmlRefSymbol* own = symbols_.Symbol(symbols_.FindString(bytes))) value = own->Value();
    }
    PutCardinal(out_, value);
    PutCardinal(out_, static_cast<std::uint32_t>(bytes.size()));
    out_.append(bytes);
  }

  // The next text, in the order CountUses met them.
  void PutRef() {
    const std::int32_t id = nextRef_ < refs_.size() ? refs_[nextRef_++] : 0;
    if (id > 0 && static_cast<std::size_t>(id) < tableId_.size() && tableId_[static_cast<std::size_t>(id)] > 0) {
      PutCardinal(out_, static_cast<std::uint32_t>(tableId_[static_cast<std::size_t>(id)]));
      return;
    }
    PutCardinal(out_, 0);
    PutSymbolBytes(id);
  }

  void PutQuoted(const TXmlQuotedText& text) {
    PutRef();
    PutCardinal(out_, static_cast<std::uint32_t>(text.QuoteIndex() == 1 ? 1 : 0));
  }

  void PutNode(const TXmlNode& node) {
    const int kind = node.NodeKind();
    if (kind >= static_cast<int>(kEndOfList)) return;  // no such node can be in a list
    ++nodeCount_;
    PutCardinal(out_, static_cast<std::uint32_t>(kind));
    const auto* container = dynamic_cast<const TXmlContainerNode*>(&node);
    if (IsElementKind(kind)) {
      const auto& element = static_cast<const TXmlElement&>(node);
      PutCardinal(out_, static_cast<std::uint32_t>(element.ChildCount()));
      PutCardinal(out_, static_cast<std::uint32_t>(element.LeadCount()));
      PutCardinal(out_, static_cast<std::uint32_t>(element.ValuePosition() + 1));
      PutRef();
      PutCardinal(out_, static_cast<std::uint32_t>(std::clamp(element.ClosingStyle(), 0, 2)));
      if (kind == xeDocType) {
        const auto& docType = static_cast<const TXmlDocType&>(node);
        PutRef();
        PutQuoted(docType.SystemLiteral());
        PutQuoted(docType.PublicLiteral());
      }
    } else if (kind == xeDeclaration) {
      PutCardinal(out_, static_cast<std::uint32_t>(container->ChildCount()));
      PutCardinal(out_, static_cast<std::uint32_t>(container->ValuePosition() + 1));
    } else if (kind == xeAttribute) {
      PutRef();
      PutQuoted(static_cast<const TXmlAttribute&>(node).QuotedText());
    } else if (kind == xeQuotedText) {
      PutQuoted(static_cast<const TXmlQuotedText&>(node));
    } else {
      PutRef();
    }
    for (int i = 0; i < node.ChildCount(); ++i) PutNode(*node.ChildAt(i));
  }

  TXmlDocument& doc_;
  TXmlSymbolTable& symbols_;
  TXmlSymbolTable texts_;
  std::vector<std::int32_t> uses_;     // by text id
  std::vector<std::int32_t> tableId_;  // by text id: number in the written table, 0 inline
  std::vector<std::int32_t> refs_;     // text ids in writing order
  std::size_t nextRef_ = 0;
  std::string out_;
  int nodeCount_ = 0;
};

// ---------------------------------------------------------------------------
// Reading

[[noreturn]] void Fail(const std::string& message) { throw EXmlError(message); }

// A cursor over bytes held in memory; every read is checked against the end.
class ByteCursor {
 public:
  ByteCursor(const char* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Position() const { return pos_; }
  std::size_t Left() const { return size_ - pos_; }

  std::uint32_t Cardinal() {
    std::uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
      if (pos_ >= size_) Fail("unexpected end of binary stream");
      const auto b = static_cast<unsigned char>(data_[pos_++]);
      value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        if (value > 0xFFFFFFFFu) Fail("invalid cardinal reader");
        return static_cast<std::uint32_t>(value);
      }
    }
    Fail("invalid cardinal reader");
  }

  std::string_view Bytes(std::uint64_t count) {
    if (count > Left()) Fail("unexpected end of binary stream");
    const std::string_view bytes(data_ + pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return bytes;
  }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A container whose list is being read.
struct OpenList {
  TXmlContainerNode* node;
  std::uint32_t left;       // nodes still to come
  std::uint32_t lead;       // leading run announced
  std::int32_t value;       // value position announced
};

class BinaryReader {
 public:
  // `spent`: what the stream held and the symbol table read before the nodes took of the budget.
  BinaryReader(TXmlDocument& doc, ByteCursor& in, std::size_t budget, std::size_t spent)
      : doc_(doc), symbols_(doc.Symbols()), in_(in), budget_(spent, budget) {}

  // Reads nodes up to the end of the list; returns how many were read.
  int Nodes() {
    std::vector<OpenList> open;
    int count = 0;
    for (;;) {
      const std::uint32_t kind = in_.Cardinal();
      if (kind == kEndOfList) {
        if (!open.empty()) Fail("node list count exceeds the nodes that follow");
        return count;
      }
      if (kind > kEndOfList) Fail("unknown element type " + std::to_string(kind));
      if (open.empty() && kind == xeAttribute) Fail("attribute outside an element in binary stream");
      // Two bytes of stream make a node: what it takes is counted before it is made.
      Expand(NodeFootprint(static_cast<TXmlNodeKind>(kind)) + (open.empty() ? kRootPlaceBytes : 0));
      std::unique_ptr<TXmlNode> node(doc_.NewNode(static_cast<TXmlNodeKind>(kind)));
      if (!node) Fail("unknown element type " + std::to_string(kind));
      OpenList list{nullptr, 0, 0, -1};
      ReadPayload(*node, static_cast<int>(kind), list);
      ++count;

      TXmlNode* placed = node.get();
      if (open.empty()) {
        doc_.RootNodes().Add(node.release());
      } else {
        // Attributes and white space form the announced leading run, and
        // nothing else does.
        const OpenList& parent = open.back();
        const bool inRun = static_cast<std::uint32_t>(parent.node->ChildCount()) < parent.lead;
        if (inRun != (kind == xeAttribute || kind == xeWhiteSpace)) Fail("invalid node list in binary stream");
        open.back().node->AddChild(node.release());
        --open.back().left;
      }
      if (list.left > 0) {
        if (open.size() >= static_cast<std::size_t>(TXmlParser::kMaxDepth))
          Fail("elements nested deeper than " + std::to_string(TXmlParser::kMaxDepth) + " levels in binary stream");
        list.node = static_cast<TXmlContainerNode*>(placed);
        ReservePlaces(*list.node, list.left);
        open.push_back(list);
      } else if (list.lead != 0 || list.value != -1) {
        Fail("invalid node list in binary stream");
      }
      while (!open.empty() && open.back().left == 0) {
        Close(open.back());
        open.pop_back();
      }
    }
  }

 private:
  // A symbol reference: a table symbol, or 0 and the symbol itself, seen
  // where it is (no copy is made before it is counted). `inTable`: whether
  // the text is a symbol of the table now.
  std::string_view Symbol(bool& inTable) {
    const std::uint32_t ref = in_.Cardinal();
    if (ref != 0) {
      if (ref > static_cast<std::uint32_t>(symbols_.SymbolCount()))
        Fail("invalid symbol reference " + std::to_string(ref));
      inTable = true;
      return symbols_.GetString(static_cast<std::int32_t>(ref));
    }
    const std::uint32_t value = in_.Cardinal();
    const std::uint32_t length = in_.Cardinal();
    const std::string_view text = in_.Bytes(length);
    inTable = false;
    // A text written in place is mostly a value, which is not kept in the
    // table; only a free value it carries needs a symbol to stay with.
    if (!text.empty() && value != 0) {
      std::int32_t id = symbols_.FindString(text);
      if (id <= 0) {
        Expand(SymbolFootprint(text));  // a new symbol, counted before it is made
        id = symbols_.AddString(text);
      }
      if (TXmlRefSymbol* symbol = symbols_.Symbol(id)) symbol->SetValue(value);
      inTable = true;
    }
    return text;
  }

  // A value: the node keeps its own copy among the document's texts.
  std::string_view Value() {
    bool inTable = false;
    const std::string_view text = Symbol(inTable);
    Expand(text.size());
    return text;
  }

  // A name: held once, as a symbol of the table, which it joins when new.
  std::string_view Name() {
    bool inTable = false;
    const std::string_view text = Symbol(inTable);
    if (!inTable && !text.empty() && symbols_.FindString(text) <= 0) Expand(SymbolFootprint(text));
    return text;
  }

  // A container's list gets its places at once, as many as it announces but
  // no more than the rest of the stream can hold: counted, and never grown.
  void ReservePlaces(TXmlContainerNode& node, std::uint32_t count) {
    const std::size_t places = std::min<std::size_t>(count, in_.Left() / kLeastNodeBytes);
    if (places <= 1) return;  // one place is in the list itself
    Expand(xmlpool::BlockFootprint(places * sizeof(TXmlNode*)));
    node.ReserveChildren(static_cast<int>(places));
  }

  // Counts what the document takes (a text, a symbol, a node, a list) before it is made.
  void Expand(std::size_t bytes) {
    if (!budget_.Take(bytes)) Fail("binary document expands past its limit");
  }

  int QuoteIndex() {
    const std::uint32_t index = in_.Cardinal();
    if (index > 1) Fail("invalid quote index " + std::to_string(index) + " in binary stream");
    return static_cast<int>(index);
  }

  void ReadQuoted(TXmlQuotedText& text) {
    text.SetRawText(Value());
    text.SetQuoteIndex(QuoteIndex());
  }

  void ReadPayload(TXmlNode& node, int kind, OpenList& list) {
    if (IsElementKind(kind)) {
      auto& element = static_cast<TXmlElement&>(node);
      list.left = in_.Cardinal();
      list.lead = in_.Cardinal();
      list.value = ValuePosition(list.left);
      element.SetNodeName(Name());
      const std::uint32_t style = in_.Cardinal();
      if (style > 2) Fail("invalid closing style " + std::to_string(style) + " in binary stream");
      element.SetClosingStyle(static_cast<int>(style));
      if (kind == xeDocType) {
        auto& docType = static_cast<TXmlDocType&>(node);
        docType.SetExternalId(Name());
        ReadQuoted(docType.SystemLiteral());
        ReadQuoted(docType.PublicLiteral());
      }
      if (list.lead > list.left) Fail("invalid node list in binary stream");
    } else if (kind == xeDeclaration) {
      list.left = in_.Cardinal();
      list.lead = list.left;
      list.value = ValuePosition(list.left);
    } else if (kind == xeAttribute) {
      auto& attribute = static_cast<TXmlAttribute&>(node);
      attribute.SetNodeName(Name());
      ReadQuoted(attribute.QuotedText());
    } else if (kind == xeQuotedText) {
      ReadQuoted(static_cast<TXmlQuotedText&>(node));
    } else {
      static_cast<TXmlCharData&>(node).SetRawText(Value());
    }
  }

  std::int32_t ValuePosition(std::uint32_t listCount) {
    const std::uint32_t stored = in_.Cardinal();
    if (stored > listCount) Fail("invalid node list in binary stream");
    return static_cast<std::int32_t>(stored) - 1;
  }

  // The list is complete: its leading run must be what was announced (adding
  // puts attributes and white space in front, so a run out of place shows here).
  static void Close(const OpenList& list) {
    if (static_cast<std::uint32_t>(list.node->LeadCount()) != list.lead) Fail("invalid node list in binary stream");
    list.node->SetValuePosition(list.value);
  }

  TXmlDocument& doc_;
  TXmlSymbolTable& symbols_;
  ByteCursor& in_;
  TXmlBudget budget_;  // bytes of all symbols, nodes and texts taken so far
};

// A stream that reads bytes held elsewhere, without a copy of them: the
// coded part and the plain part are held once while they are read.
class ViewStream : public TStream {
 public:
  explicit ViewStream(std::string_view bytes) : bytes_(bytes) {}
  std::int32_t Read(void* buffer, std::int32_t count) override {
    if (count <= 0 || position_ >= bytes_.size()) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(count), bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<std::int32_t>(n);
  }
  std::int32_t Write(const void* /*buffer*/, std::int32_t /*count*/) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                              : origin == TSeekOrigin::soCurrent ? static_cast<std::int64_t>(position_)
                                                                 : static_cast<std::int64_t>(bytes_.size());
    position_ = static_cast<std::size_t>(std::clamp<std::int64_t>(base + offset, 0, static_cast<std::int64_t>(bytes_.size())));
    return static_cast<std::int64_t>(position_);
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// Everything from the stream's position to its end (a stream past the limit
// is refused).
std::string ReadRest(TStream& stream, std::size_t limit) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const std::int32_t got = stream.Read(chunk, static_cast<std::int32_t>(sizeof chunk));
    if (got <= 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) Fail("binary stream past its limit");
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

// The encoding of the text the document came from, as its declaration names
// it and the text reader takes it: a name the table does not know (or none)
// is UTF-8, and so is a single-byte page that cannot be read, whose bytes the
// reader copies; without a declaration the text is UTF-8.
void TakeDeclaredEncoding(TXmlDocument& doc) {
  doc.TextEncoding = seUTF8;
  doc.FileCodePage = 0;
  doc.ByteOrderInfo = TXmlByteOrder{};
  const TXmlNode* first = doc.RootNodes().First();
  if (first == nullptr || first->NodeKind() != xeDeclaration) return;
  std::string name;
  if (const TXmlNode* attribute = first->FindAttribute("encoding"))
    name = static_cast<const TXmlAttribute*>(attribute)->QuotedText().RawText();
  const int codePage = CodePageByName(name, 65001);
  int encoding = EncodingByName(name);
  xmltext::TextDecoder::HighTable table;
  if (encoding == seAnsi && !xmltext::HighHalfOfCodePage(codePage, table)) encoding = seUTF8;
  doc.TextEncoding = static_cast<std::uint8_t>(encoding);
  doc.FileCodePage = codePage;
}

}  // namespace

TXmlBinary::TXmlBinary(TXmlDocument& document) : TDebugComponent(&document), document_(document) {
  switch (document.BinaryCoder) {
    case 0:
      break;
    case 1:
      OnEncode = XmlZlibEncode;
      OnDecode = XmlZlibDecode;
      break;
    default:
      DoDebugOut(this, dlWarning, "binary method not available (check compiler defines)");
      break;
  }
}

bool TXmlBinary::SaveToStream(TStream& stream) {
  BinaryWriter writer(document_);
  const std::string plain = writer.Plain();

  std::string coderName(kUncoded);
  std::string coded;
  bool isCoded = false;
  if (OnEncode) {
    TXmlStringStream source(plain);
    TXmlStringStream target;
    std::string name;
    OnEncode(document_, source, target, name);
    if (name.size() != 4) {
      DoDebugOut(this, dlError, "coder name length <> 4");
    } else {
      coderName = name;
      coded = target.DataString();
      isCoded = true;
    }
  }

  std::string head(kMagic);
  PutCardinal(head, kVersion);
  head += coderName;
  head.push_back(kFlags);
  if (isCoded) PutCardinal(head, static_cast<std::uint32_t>(plain.size()));
  const std::string& body = isCoded ? coded : plain;
  const bool written = stream.WriteString(head) == static_cast<std::int32_t>(head.size()) &&
                       stream.WriteString(body) == static_cast<std::int32_t>(body.size());
  if (isCoded) {
    DoDebugOut(this, dlInfo,
               "coder name: " + coderName + ", compressed size: " + std::to_string(coded.size()) +
                   ", plain size: " + std::to_string(plain.size()));
  }
  DoDebugOut(this, dlInfo, "total node count: " + std::to_string(writer.NodeCount()));
  return written;
}

bool TXmlBinary::LoadFromStream(TStream& stream) {
  document_.ClearContent();
  std::int64_t start = -1;
  try {
    start = stream.Position();
  } catch (const EXmlError&) {
    start = -1;
  }
  try {
    const std::string bytes = ReadRest(stream, Budget);
    ByteCursor header(bytes.data(), bytes.size());
    if (bytes.size() < kMagic.size() || header.Bytes(kMagic.size()) != kMagic) Fail("invalid binary xml stream");
    if (header.Cardinal() > kVersion) Fail("incompatible binary version");
    std::string coderName(header.Bytes(4));
    header.Bytes(1);  // flags

    std::unique_ptr<TXmlFastMemStream> decoded;
    std::string_view plain;
    if (coderName == kUncoded) {
      plain = std::string_view(bytes).substr(header.Position());
    } else {
      const std::uint32_t plainSize = header.Cardinal();
      if (!OnDecode) Fail("OnDecode event unassigned");
      if (plainSize > Budget) Fail("plain size past its limit");
      const std::size_t codedSize = header.Left();
      ViewStream source(std::string_view(bytes).substr(header.Position()));
      decoded = std::make_unique<TXmlFastMemStream>(4096);
      OnDecode(document_, source, *decoded, coderName, plainSize);
      if (decoded->Size() != static_cast<std::int64_t>(plainSize)) Fail("plain size mismatch");
      DoDebugOut(this, dlInfo,
                 "coder name: " + coderName + ", compressed size: " + std::to_string(codedSize) +
                     ", plain size: " + std::to_string(plainSize));
      plain = decoded->View();
    }

    // The symbol table is read by the table itself, over a stream of the
    // plain bytes; the nodes follow where it stopped.
    // The stream and its decoded bytes are held until the document is made:
    // the document has what is left of the budget.
    const std::size_t held = bytes.capacity() + (decoded ? static_cast<std::size_t>(decoded->Capacity()) : 0);
    if (held >= Budget) Fail("binary document expands past its limit");
    ViewStream table(plain);
    const std::size_t tableCost = document_.Symbols().LoadFromStream(table, Budget - held);
    const auto tableEnd = static_cast<std::size_t>(table.Position());
    ByteCursor nodes(plain.data() + tableEnd, plain.size() - tableEnd);
    BinaryReader reader(document_, nodes, Budget, held + tableCost);
    const int count = reader.Nodes();
    DoDebugOut(this, dlInfo, "total node count: " + std::to_string(count));
    TakeDeclaredEncoding(document_);
    // An uncoded form may be followed by other data: leave the stream just
    // after it.
    if (!decoded && start >= 0) {
      try {
        stream.SetPosition(start + static_cast<std::int64_t>(header.Position() + tableEnd + nodes.Position()));
      } catch (const EXmlError&) {
      }
    }
    return true;
  } catch (const EXmlError& e) {
    DoDebugOut(this, dlError, e.what());
  } catch (const std::bad_alloc&) {
    DoDebugOut(this, dlError, "out of memory while reading binary stream");
  }
  document_.ClearContent();
  TakeDeclaredEncoding(document_);
  return false;
}

// ---------------------------------------------------------------------------
// The document's entry points

bool TXmlDocument::SaveBinaryStream(TStream& stream) {
  TXmlBinary binary(*this);
  return binary.SaveToStream(stream);
}

bool TXmlDocument::SaveBinaryFile(const std::string& fileName) {
  TXmlFileWriteStream file;
  if (!file.Open(fileName)) {
    DoDebugOut(this, dlError, "cannot write file \"" + fileName + "\": " + file.Error());
    return false;
  }
  if (!SaveBinaryStream(file)) return false;  // the old file stays as it was
  if (!file.Commit()) {
    DoDebugOut(this, dlError, "cannot write file \"" + fileName + "\": " + file.Error());
    return false;
  }
  return true;
}

bool TXmlDocument::LoadBinaryStream(TStream& stream) {
  TXmlBinary binary(*this);
  return binary.LoadFromStream(stream);
}

bool TXmlDocument::LoadBinaryFile(const std::string& fileName) {
  TXmlFileReadStream file;
  if (!file.Open(fileName)) {
    DoDebugOut(this, dlError, "cannot open file \"" + fileName + "\": " + file.Error());
    return false;
  }
  return LoadBinaryStream(file);
}
