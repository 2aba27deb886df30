// Each node kind reads its own syntax from the reader; the document reads its
// root level here too. Bad text never raises: it is reported to the document's
// diagnostic hook and reading goes on or stops, keeping what was built.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <string_view>

#include "xml/XmlCodePages.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"
#include "xml/XmlNodeRead.h"
#include "xml/XmlParser.h"

namespace {

constexpr int kPreserveLayout = 2;

std::string Quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  out.append(s);
  out.push_back('"');
  return out;
}

std::string CharText(int c) {
  if (c == TXmlParser::kEof || c == 0) return "";
  return std::string(1, static_cast<char>(c));
}

bool IsQuote(int c) { return c == '"' || c == '\''; }

TXmlDocument& DocOf(TXmlNode& node) { return *node.Document(); }

// Leading and trailing characters below 33 cut off, without copying.
std::string_view TrimView(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) < 33) --e;
  return text.substr(b, e - b);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tag classification

TXmlNodeKind XmlClassifyTag(TXmlParser& p, bool declarationAllowed) {
  const int c = p.ReadChar();
  if (c == TXmlParser::kEof) return xeError;
  if (c == '!') {
    int d = p.ReadChar();
    if (d >= 'A' && d <= 'Z') d += 32;
    switch (d) {
      case '-':
        return p.MatchWord("-") ? xeComment : xeError;
      case '[':
        return p.MatchWord("cdata[") ? xeCData : xeError;
      case 'a':
        return p.MatchWord("ttlist") ? xeDtdAttList : xeError;
      case 'd':
        return p.MatchWord("octype") ? xeDocType : xeError;
      case 'e':
        if (p.MatchWord("lement")) return xeDtdElement;
        return p.MatchWord("ntity") ? xeDtdEntity : xeError;
      case 'n':
        return p.MatchWord("otation") ? xeDtdNotation : xeError;
      default:
        p.Report(dlError, "illegal tag (" + Quoted(CharText(d)) + ") at pos " + std::to_string(p.Position()));
        return xeError;
    }
  }
  if (c == '/') return xeEndTag;
  if (c == '?') {
    if (!p.MatchWord("xml")) return xeInstruction;
    const int next = p.PeekChar();
    if (next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      if (declarationAllowed) return xeDeclaration;
      // Kept as it stands, but such a text is not well-formed.
      p.Report(dlWarning, "misplaced declaration at pos " + std::to_string(p.Position() - 5));
    } else if (p.MatchWord("-stylesheet")) {
      const int after = p.PeekChar();
      if (after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '?') return xeStylesheet;
      p.StepBack(std::string_view("-stylesheet").size());
    }
    // The target is part of the instruction's text.
    p.StepBack(3);
    return xeInstruction;
  }
  p.StepBack();
  return xeElement;
}

// ---------------------------------------------------------------------------
// Pieces shared by several kinds

namespace {

// Reads a quoted text after optional blanks. False when no quote character
// comes (it is then put back) or the input ends inside the text.
bool ReadQuotedInto(TXmlParser& p, TXmlQuotedText& target, bool& sawQuote) {
  const int c = p.SkipBlanks();
  sawQuote = IsQuote(c);
  if (!sawQuote) {
    if (c != 0) p.StepBack();
    return false;
  }
  bool found = false;
  const std::string_view text = p.ReadUpToView(static_cast<char>(c), &found, p.TextBuffer());
  target.SetQuoteIndex(c == '\'' ? 1 : 0);
  target.SetRawText(text);
  return found;
}

// An unquoted attribute value (repair mode): up to the next blank or the end
// of the tag, which is left for the element to read.
std::string ReadUnquotedValue(TXmlParser& p) {
  std::string value;
  for (;;) {
    const int c = p.ReadChar();
    if (c == TXmlParser::kEof) return value;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return value;
    if (c == '>') {
      p.StepBack();
      if (!value.empty() && value.back() == '/') {
        value.pop_back();
        p.StepBack();
      }
      return value;
    }
    value.push_back(static_cast<char>(c));
  }
}

// The name of an attribute just read; nameGuess, when given, is where the
// reader keeps its guess of the name's id (see TXmlDocument::NameGuess).
[[gnu::always_inline]] inline void SetAttributeName(TXmlAttribute& attr, std::string_view name, std::int32_t* nameGuess) {
  if (nameGuess != nullptr) {
    *nameGuess = DocOf(attr).Symbols().AddStringGuessed(name, *nameGuess);
    attr.SetNameId(*nameGuess);
  } else {
    attr.TXmlAttribute::SetNodeName(name);
  }
}

TXmlNode* ReadAttribute(TXmlAttribute& attr, TXmlParser& p, std::int32_t* nameGuess = nullptr) {
  TXmlDocument& doc = DocOf(attr);
  bool found = true;
  std::string_view name;
  if (!p.ReadPlainAttributeName(&name)) name = TrimView(p.ReadUpToView('=', &found, p.NameBuffer()));
  SetAttributeName(attr, name, nameGuess);
  if (!found) return &attr;  // the element sees the end of the input next
  bool sawQuote = false;
  if (ReadQuotedInto(p, attr.QuotedText(), sawQuote) || sawQuote) return &attr;
  p.Report(dlWarning, "quote char expected at pos " + std::to_string(p.Position()));
  if (doc.RepairStructure) {
    attr.QuotedText().SetQuoteIndex(0);
    attr.QuotedText().SetRawText(ReadUnquotedValue(p));
  }
  return &attr;
}

// Reads attributes (and, in preserve layout, the white space between them) up
// to the end of a start tag. Returns the character that ended them: one of
// "!", "/", ">", "?", or 0 at the end of the input.
int ReadAttributes(TXmlContainerNode& node, TXmlParser& p) {
  TXmlDocument& doc = DocOf(node);
  // The blanks between attributes matter only to someone listening for the
  // hint below, or to the preserving layout: otherwise they are skipped unseen.
  const bool listening = p.HasListener();
  const bool seeBlanks = listening || doc.DocLayout() == kPreserveLayout;
  const bool isElement = node.NodeKind() == xeElement;
  for (;;) {
    if (doc.StopParsing) return 0;
    std::string& blanks = p.BlankBuffer();
    blanks.clear();
    const int c = p.SkipBlanks(seeBlanks ? &blanks : nullptr);
    if (!blanks.empty() && blanks != " ") {
      if (listening) {
        p.Report(dlHint, "non-default chardata at line " + std::to_string(p.Line()) + " (pos " +
                             std::to_string(p.Position()) + ")");
      }
      if (doc.DocLayout() == kPreserveLayout) {
        node.NewChildOf<TXmlWhiteSpace>()->SetRawText(blanks);
      }
    }
    if (c == 0) return 0;
    if (c == '!' || c == '/' || c == '>' || c == '?') return c;
    if (IsQuote(c)) {
      p.Report(dlWarning, "illegal quote at pos " + std::to_string(p.Position()));
      continue;
    }
    p.StepBack();
    auto* attr = node.NewChildOf<TXmlAttribute>();
    attr->StreamPosition = p.Position();
    doc.DoNodeCreated(attr);
    std::int32_t* guess = nullptr;
    if (const int index = node.Nodes().Count() - 1; index < 7 && isElement) {
      guess = &doc.NameGuess(static_cast<TXmlElement&>(node).NameId(), index);
    }
    ReadAttribute(*attr, p, guess);
    doc.DoNodeParsed(attr);
  }
}

std::string IllegalEndTag(TXmlParser& p, const std::string& what) {
  return "illegal end tag (" + Quoted(what) + ") at line " + std::to_string(p.Line()) + " (streampos " +
         std::to_string(p.Position()) + ")";
}

std::string Premature(TXmlParser& p) { return "stream terminated prematurely at pos " + std::to_string(p.Position()); }

bool KindAllowedInElement(TXmlNodeKind kind) {
  switch (kind) {
    case xeElement:
    case xeAttribute:
    case xeCharData:
    case xeComment:
    case xeCData:
    case xeInstruction:
    case xeWhiteSpace:
    case xeQuotedText:
    case xeEndTag:
      return true;
    default:
      return false;
  }
}

bool KindAllowedInDocType(TXmlNodeKind kind) {
  switch (kind) {
    case xeCharData:
    case xeComment:
    case xeDtdElement:
    case xeDtdAttList:
    case xeDtdEntity:
    case xeDtdNotation:
    case xeInstruction:
      return true;
    default:
      return false;
  }
}

// An end tag closed `elem` under another name: with RepairStructure, find
// which open element it meant and move `elem` up to it. Returns the node the
// end tag closed.
TXmlNode* RepairMismatch(TXmlElement& elem, const std::string& endName, TXmlParser& p) {
  TXmlDocument& doc = DocOf(elem);
  const std::string name = elem.NodeName();
  int step = 0;
  for (;;) {
    TXmlNode* parent = elem.Parent();
    if (parent == nullptr) break;
    ++step;
    const std::string parentName = parent->NodeName();
    if (parentName == endName) {
      p.Report(dlHint, "parent" + std::to_string(step) + " = " + Quoted(parentName) + ", this endtag = " +
                           Quoted(endName) + ": maybe " + Quoted(name) + " should be closed");
      doc.RepairList.insert(name);
      p.RepairNodes().push_back(&elem);
      break;
    }
    TXmlNode* grand = parent->Parent();
    if (grand == nullptr) break;
    p.Report(dlInfo, "moving node " + Quoted(name) + " from parent " + Quoted(parentName) + " to grandparent " +
                         Quoted(grand->NodeName()));
    const auto& marked = p.RepairNodes();
    if (std::find(marked.begin(), marked.end(), parent) == marked.end()) {
      doc.RepairList.insert(grand->NodeName());
      p.RepairNodes().push_back(grand);
    }
    parent->ExtractChild(&elem);
    grand->AddChild(&elem);
  }
  return elem.Parent();
}

TXmlNode* ReadElement(TXmlElement& elem, TXmlParser& p);
TXmlElement* ReadElementAtHand(TXmlElement& parent, TXmlParser& p, bool listening, TXmlNode*& closed);

// Whether an element may be read in one pass over the text at hand
// (ReadElementAtHand): no hooks follow the reading node by node, and no
// layout is kept.
bool OnePassAllowed(TXmlDocument& doc) {
  return !doc.NodeCreatedHook && !doc.NodeParsedHook && !doc.ProgressHook && doc.DocLayout() != kPreserveLayout;
}

// A child's reading ended at the end tag of another node than the child.
TXmlNode* LevelMismatch(TXmlNode& child, TXmlNode* closed, TXmlParser& p) {
  p.Report(dlWarning, "level mismatch between subnode " + Quoted(child.NodeName()) + " and endnode " +
                          Quoted(closed ? closed->NodeName() : std::string("nil")) + " at line " +
                          std::to_string(p.Line()) + " (pos " + std::to_string(p.Position()) + ")");
  return closed;
}

// The content of an element (or the internal subset of a document type) up to
// its end tag. Returns the node the end tag closed, nullptr on failure.
TXmlNode* ReadContent(TXmlElement& elem, TXmlParser& p, bool docType) {
  TXmlDocument& doc = DocOf(elem);
  const std::string_view stops = docType ? std::string_view("<]") : std::string_view("<");
  p.SiblingNameId() = 0;
  const bool onePass = !docType && OnePassAllowed(doc);
  const bool listening = onePass && p.HasListener();
  while (!doc.StopParsing) {
    int stop = 0;
    std::string_view read;
    const bool preserve = doc.DocLayout() == kPreserveLayout;
    if (docType) {
      read = p.ReadUpToAnyView(stops, &stop, p.TextBuffer());
    } else if (!preserve && p.SkipBlanksThrough('<')) {
      stop = '<';  // only blanks, which the trim below would have dropped
    } else {
      bool found = false;
      read = p.ReadUpToView('<', &found, p.TextBuffer());
      stop = found ? '<' : TXmlParser::kEof;
    }
    const std::string_view text = preserve ? read : TrimView(read);
    if (!text.empty()) {
      const int index = elem.Nodes().Count();
      auto* data = elem.NewChildOf<TXmlCharData>();
      data->StreamPosition = p.Position();
      data->SetRawText(text);
      if (elem.ValuePosition() < 0) elem.SetValuePosition(index);
      doc.DoNodeCreated(data);
      doc.DoNodeParsed(data);
    }
    if (stop == TXmlParser::kEof) {
      p.Report(dlError, Premature(p));
      return nullptr;
    }
    if (stop == ']') return &elem;  // end of the internal subset

    if (onePass) {
      TXmlNode* closed = nullptr;
      if (TXmlElement* child = ReadElementAtHand(elem, p, listening, closed)) {
        if (closed != child) return LevelMismatch(*child, closed, p);
        p.SiblingNameId() = child->NameId();
        continue;
      }
    }
    const std::int64_t tagPos = p.Position();
    const TXmlNodeKind kind = XmlClassifyTag(p);
    if (docType ? !KindAllowedInDocType(kind) : !KindAllowedInElement(kind)) {
      p.Report(dlWarning, "illegal tag (" + Quoted(XmlNodeKindName(kind)) + ") at pos " + std::to_string(tagPos));
      return nullptr;
    }
    if (kind == xeEndTag) {
      const std::string_view endView = TrimView(p.ReadUpToView('>', nullptr, p.NameBuffer()));
      elem.SetClosingStyle(1);
      const std::string_view name = elem.NameView();
      if (endView.size() == name.size() && xmlsymbols::SameBytes(endView.data(), name.data(), name.size())) return &elem;
      const std::string endName(endView);
      p.Report(dlWarning, "begin and end tag mismatch: " + Quoted(elem.NodeName()) + " and " + Quoted(endName) +
                              " at line " + std::to_string(p.Line()) + " (pos " + std::to_string(p.Position()) + ")");
      if (!doc.RepairStructure) return &elem;
      return RepairMismatch(elem, endName, p);
    }
    // Content never holds attributes or white space of the leading run.
    const int index = elem.Nodes().Count();
    TXmlNode* child = elem.NewChild(kind);
    if (child == nullptr) {
      p.Report(dlError, "unsupported tag (" + Quoted(XmlNodeKindName(kind)) + ") at pos " + std::to_string(tagPos));
      return nullptr;
    }
    child->StreamPosition = tagPos;
    if (kind != xeElement) doc.DoNodeCreated(child);
    // Elements, the most of what content holds, straight to their reader.
    TXmlNode* closed = kind == xeElement ? ReadElement(static_cast<TXmlElement&>(*child), p) : child->ParseStream(p);
    if (closed != child) return LevelMismatch(*child, closed, p);
    if (kind == xeElement) p.SiblingNameId() = static_cast<TXmlElement*>(child)->NameId();
    if (kind == xeCData && elem.ValuePosition() < 0) elem.SetValuePosition(index);
    doc.DoNodeParsed(child);
  }
  return &elem;
}

struct LevelGuard {
  explicit LevelGuard(TXmlParser& parser) : p(parser), ok(parser.EnterLevel()) {}
  ~LevelGuard() { p.LeaveLevel(); }
  TXmlParser& p;
  bool ok;
};

// One attribute of a start tag, as it stands in the text at hand. (Plain
// pointers and sizes: an array of these is left uninitialised.)
struct AttributeAtHand {
  const char* name;
  const char* value;
  std::uint32_t nameSize;
  std::uint32_t valueSize;
  int quoteIndex;
};

// Attributes of one start tag read in one pass; an element with more goes the
// general way.
constexpr int kAttributesAtHand = 16;
// Longer names and values than this go the general way too.
constexpr std::ptrdiff_t kLongestAtHand = 0x7FFFFFFF;

// Reads a child element of `parent` (reading stands just after its "<") in
// one pass, when its whole start tag stands in the text at hand in the plain
// form: a name, then attributes as name="value" or name='value' after
// blanks, then ">" or "/>". An element that holds only text, with its end tag
// in the text at hand, is read whole; other content goes to ReadContent.
// Makes the very nodes the step-by-step reading makes, with the same
// positions, and leaves the reader at the same place; closed is then the node
// that the content's end tag closed. Otherwise returns nullptr, having read
// and made nothing.
// Such an element gives the step-by-step reading nothing to report but a hint
// for blanks other than one space inside the start tag: while someone
// listens, a start tag with such blanks goes the general way.
TXmlElement* ReadElementAtHand(TXmlElement& parent, TXmlParser& p, bool listening, TXmlNode*& closed) {
  const char* const start = p.Here();
  const char* const end = p.HandEnd();
  if (start == end || *start == '!' || *start == '?' || !p.LevelLeft()) return nullptr;
  // The name ends at a blank, "/" or ">"; one with bytes a trim would cut,
  // or followed by "=" or "[", goes the general way.
  const char* const nameEnd = xmlscan::PlainNameEnd(start, end);
  if (nameEnd == start || nameEnd == end || !(xmlscan::IsBlank(*nameEnd) || *nameEnd == '/' || *nameEnd == '>')) return nullptr;
  const std::string_view name(start, static_cast<std::size_t>(nameEnd - start));

  AttributeAtHand attributes[kAttributesAtHand];
  int count = 0;
  const char* at = nameEnd;
  for (;;) {
    const char* const blanks = at;
    at = xmlscan::SkipBlanks(at, end);
    if (at == end) return nullptr;
    if (listening && at != blanks && (at - blanks > 1 || *blanks != ' ')) return nullptr;
    const char c = *at;
    if (c == '>') break;
    if (c == '/') {
      if (end - at < 2 || at[1] != '>') return nullptr;
      break;
    }
    if (c == '!' || c == '?' || c == '"' || c == '\'' || count == kAttributesAtHand) return nullptr;
    const char* const nameStop = xmlscan::PlainNameEnd(at, end);
    if (nameStop == at || end - nameStop < 2 || *nameStop != '=') return nullptr;
    const char quote = nameStop[1];
    if (quote != '"' && quote != '\'') return nullptr;
    const char* const value = nameStop + 2;
    const char* const closing = xmlscan::FindByte(value, end, quote);
    if (closing == end || closing - value > kLongestAtHand || nameStop - at > kLongestAtHand) return nullptr;
    AttributeAtHand& attribute = attributes[count++];
    attribute.name = at;
    attribute.nameSize = static_cast<std::uint32_t>(nameStop - at);
    attribute.value = value;
    attribute.valueSize = static_cast<std::uint32_t>(closing - value);
    attribute.quoteIndex = quote == '\'' ? 1 : 0;
    at = closing + 1;
  }

  TXmlDocument& doc = DocOf(parent);
  auto* elem = parent.NewChildOf<TXmlElement>();
  elem->StreamPosition = p.PositionOf(start);
  std::int32_t& guess = doc.ChildNameGuess(parent.NameId(), p.SiblingNameId());
  guess = doc.Symbols().AddStringGuessed(name, guess);
  elem->SetNameId(guess);
  // The attributes and, mostly, one text when the element has content.
  if (count > 0) elem->ReserveChildren(*at == '/' ? count : count + 1);
  for (int i = 0; i < count; ++i) {
    const AttributeAtHand& attribute = attributes[i];
    auto* attr = elem->NewChildOf<TXmlAttribute>();
    attr->StreamPosition = p.PositionOf(attribute.name);
    SetAttributeName(*attr, std::string_view(attribute.name, attribute.nameSize),
                     i < 7 ? &doc.NameGuess(elem->NameId(), i) : nullptr);
    // The text before the quote: both share one bit field, and the text's
    // store of it whole goes first (a store of the quote's byte just before
    // would hold up the text's reading of the field).
    attr->QuotedText().SetFirstRawText(std::string_view(attribute.value, attribute.valueSize));
    attr->QuotedText().SetQuoteIndex(attribute.quoteIndex);
  }
  elem->SetLeadCount(count);
  closed = elem;
  if (*at == '/') {
    elem->SetClosingStyle(2);
    p.MoveTo(at + 2);
    return elem;
  }

  // Text only (or nothing), then the element's own end tag.
  const char* const content = at + 1;
  const char* const open = xmlscan::FindByte(content, end, '<');
  if (end - open >= 2 && open[1] == '/') {
    const char* const close = xmlscan::FindByte(open + 2, end, '>');
    // Mostly the end tag holds the name alone; else it is trimmed first.
    std::string_view endName(open + 2, static_cast<std::size_t>(close - (open + 2)));
    if (close == end) {
      endName = {};
    } else if (endName.size() != name.size()) {
      endName = TrimView(endName);
    }
    if (endName.size() == name.size() && xmlsymbols::SameBytes(endName.data(), name.data(), name.size())) {
      const std::string_view text = TrimView(std::string_view(content, static_cast<std::size_t>(open - content)));
      if (!text.empty()) {
        auto* data = elem->NewChildOf<TXmlCharData>();
        data->StreamPosition = p.PositionOf(open + 1);
        data->SetFirstRawText(text);
        elem->SetValuePosition(count);
      }
      elem->SetClosingStyle(1);
      p.MoveTo(close + 1);
      return elem;
    }
  }
  p.MoveTo(content);
  const LevelGuard level(p);  // there was a level left
  closed = ReadContent(*elem, p, false);
  return elem;
}

TXmlNode* ReadElement(TXmlElement& elem, TXmlParser& p) {
  TXmlDocument& doc = DocOf(elem);
  const LevelGuard level(p);
  if (!level.ok) {
    p.Report(dlError, "elements nested deeper than " + std::to_string(TXmlParser::kMaxDepth) + " levels at pos " +
                          std::to_string(p.Position()));
    return nullptr;
  }
  elem.StreamPosition = p.Position();
  const TXmlNode* parent = elem.Parent();
  std::int32_t& guess = doc.ChildNameGuess(
      parent != nullptr && parent->NodeKind() == xeElement ? static_cast<const TXmlElement*>(parent)->NameId() : 0, p.SiblingNameId());
  guess = doc.Symbols().AddStringGuessed(TrimView(p.ReadNameView(p.NameBuffer())), guess);
  elem.SetNameId(guess);
  doc.DoNodeCreated(&elem);
  const int end = ReadAttributes(elem, p);
  elem.SetLeadCount(elem.Nodes().Count());
  doc.DoProgress(p.Position());
  if (end == 0) {
    if (doc.StopParsing) return &elem;
    p.Report(dlError, Premature(p));
    return nullptr;
  }
  if (end == '/') {
    const int next = p.ReadChar();
    if (next != '>') {
      p.Report(dlWarning, IllegalEndTag(p, std::string("/").append(CharText(next))));
      if (next == TXmlParser::kEof) return nullptr;
    }
    elem.SetClosingStyle(2);
    return &elem;
  }
  if (end != '>') {
    p.Report(dlWarning, IllegalEndTag(p, CharText(end)));
    return &elem;
  }
  return ReadContent(elem, p, false);
}

TXmlNode* ReadDeclaration(TXmlDeclaration& decl, TXmlParser& p) {
  const int end = ReadAttributes(decl, p);
  decl.SetLeadCount(decl.Nodes().Count());
  if (end == 0) {
    p.Report(dlError, Premature(p));
    return nullptr;
  }
  const int next = end == '?' ? p.ReadChar() : 0;
  if (end != '?' || next != '>') {
    p.Report(dlWarning, IllegalEndTag(p, CharText(end) + CharText(next)));
    if (next == TXmlParser::kEof) return nullptr;
  }
  return &decl;
}

TXmlNode* ReadDocType(TXmlDocType& dt, TXmlParser& p) {
  const int first = p.SkipBlanks();
  if (first != 0) p.StepBack();
  dt.SetNodeName(TrimXml(p.ReadName()));
  int c = p.SkipBlanks();
  if (c != '>' && c != '[' && c != 0) {
    p.StepBack();
    bool sawQuote = false;
    bool good = false;
    if (p.MatchWord("SYSTEM")) {
      dt.SetExternalId("SYSTEM");
      good = ReadQuotedInto(p, dt.SystemLiteral(), sawQuote);
    } else if (p.MatchWord("PUBLIC")) {
      dt.SetExternalId("PUBLIC");
      good = ReadQuotedInto(p, dt.PublicLiteral(), sawQuote) && ReadQuotedInto(p, dt.SystemLiteral(), sawQuote);
    }
    if (!good) {
      p.Report(dlWarning, "illegal tag (" + Quoted(dt.NodeName()) + ") at pos " + std::to_string(p.Position()));
      return p.Eof() ? nullptr : &dt;
    }
    c = p.SkipBlanks();
  }
  if (c == '[') {
    if (ReadContent(dt, p, true) == nullptr) return nullptr;
    c = p.SkipBlanks();
  }
  if (c != '>') {
    p.Report(dlWarning, "illegal tag (" + Quoted(dt.NodeName()) + ") at pos " + std::to_string(p.Position()));
    return c == 0 ? nullptr : &dt;
  }
  return &dt;
}

// A DTD declaration: its name, then its content up to ">" kept as quoted texts
// and the plain words between them.
TXmlNode* ReadDtdDeclaration(TXmlDtdElement& decl, TXmlParser& p) {
  TXmlDocument& doc = DocOf(decl);
  const int first = p.SkipBlanks();
  if (first != 0) p.StepBack();
  decl.SetNodeName(TrimXml(p.ReadName()));
  std::string plain;
  auto flushPlain = [&] {
    const std::string text = TrimXml(plain);
    plain.clear();
    if (text.empty()) return;
    auto* data = static_cast<TXmlCharData*>(doc.NewNode(xeCharData));
    data->SetRawText(text);
    decl.AddChild(data);
  };
  for (;;) {
    const int c = p.ReadChar();
    if (c == TXmlParser::kEof) {
      p.Report(dlError, IllegalEndTag(p, ""));
      flushPlain();
      return nullptr;
    }
    if (c == '>') break;
    if (IsQuote(c)) {
      flushPlain();
      bool found = false;
      std::string text = p.ReadUpTo(static_cast<char>(c), &found);
      auto* quoted = static_cast<TXmlQuotedText*>(doc.NewNode(xeQuotedText));
      quoted->SetQuoteIndex(c == '\'' ? 1 : 0);
      quoted->SetRawText(text);
      decl.AddChild(quoted);
      continue;
    }
    if (c == '<') {
      // A declaration cannot hold markup: the ">" is missing.
      p.StepBack();
      flushPlain();
      p.Report(dlError, IllegalEndTag(p, "<"));
      return nullptr;
    }
    plain.push_back(static_cast<char>(c));
  }
  flushPlain();
  decl.SetLeadCount(0);
  return &decl;
}

}  // namespace

// ---------------------------------------------------------------------------
// Per-node entry

TXmlNode* TXmlNode::ParseStream(TXmlParser& p) {
  switch (NodeKind()) {
    case xeElement:
      return ReadElement(static_cast<TXmlElement&>(*this), p);
    case xeAttribute:
      return ReadAttribute(static_cast<TXmlAttribute&>(*this), p);
    case xeComment: {
      std::string text;
      p.ReadUpToWord("-->", text);
      static_cast<TXmlCharData*>(this)->SetRawText(text);
      return this;
    }
    case xeCData: {
      std::string text;
      p.ReadUpToWord("]]>", text);
      static_cast<TXmlCharData*>(this)->SetRawText(text);
      return this;
    }
    case xeInstruction:
    case xeStylesheet: {
      std::string text;
      p.ReadUpToWord("?>", text);
      static_cast<TXmlCharData*>(this)->SetRawText(text);
      return this;
    }
    case xeDeclaration:
      return ReadDeclaration(static_cast<TXmlDeclaration&>(*this), p);
    case xeDocType:
      return ReadDocType(static_cast<TXmlDocType&>(*this), p);
    case xeDtdElement:
    case xeDtdAttList:
    case xeDtdEntity:
    case xeDtdNotation:
      return ReadDtdDeclaration(static_cast<TXmlDtdElement&>(*this), p);
    default:
      return this;
  }
}

// ---------------------------------------------------------------------------
// Root level

namespace {

// Moves everything after the leading run of every node named in the repair
// list out of it, into its parent right after it.
void RepairPass(TXmlDocument& doc, TXmlParser& p) {
  std::vector<TXmlNode*> order;
  for (TXmlNode* n = doc.RootNodes().First(); n != nullptr; n = doc.RootNodes().NextInDocumentOrder(n)) {
    order.push_back(n);
  }
  const std::unordered_set<TXmlNode*> marked(p.RepairNodes().begin(), p.RepairNodes().end());
  for (TXmlNode* node : order) {
    TXmlNode* parent = node->Parent();
    if (parent == nullptr || marked.count(node) == 0) continue;
    bool moved = false;
    while (node->ChildCount() > node->LeadCount()) {
      TXmlNode* last = node->ChildAt(node->ChildCount() - 1);
      node->ExtractChild(last);
      parent->InsertChild(parent->IndexOfChild(node) + 1, last);
      moved = true;
    }
    if (moved) {
      p.Report(dlInfo, "correctly closed node " + Quoted(node->NodeName()) + " at pos " +
                           std::to_string(node->StreamPosition));
    }
  }
}

// The declaration names the encoding of the rest of the text.
void ApplyDeclaration(TXmlDeclaration& decl, TXmlParser& p) {
  std::string name;
  if (TXmlNode* attr = decl.FindAttribute("encoding")) {
    name = static_cast<TXmlAttribute*>(attr)->QuotedText().RawText();
  }
  const int codePage = CodePageByName(name, 65001);
  const int encoding = EncodingByName(name);
  p.SwitchEncoding(encoding, codePage);
  p.Report(dlInfo, "declaration with encoding " + Quoted(name) + " and codepage " + std::to_string(codePage));
}

}  // namespace

void XmlReadDocument(TXmlDocument& doc, TXmlParser& p) {
  doc.StopParsing = false;
  if (doc.RepairStructure) doc.RepairList.clear();
  const bool preserve = doc.DocLayout() == kPreserveLayout;
  bool atStart = true;
  while (!doc.StopParsing) {
    const std::int64_t textPos = p.Position();
    bool found = false;
    const std::string_view buffer = p.ReadUpToView('<', &found, p.TextBuffer());
    const std::string_view text = preserve ? buffer : TrimView(buffer);
    if (!text.empty()) {
      auto* data = static_cast<TXmlCharData*>(doc.NewNode(xeCharData));
      data->StreamPosition = textPos;
      data->SetRawText(text);
      doc.RootNodes().Add(data);
      doc.DoNodeCreated(data);
      doc.DoNodeParsed(data);
    }
    if (!found) break;
    const std::int64_t tagPos = p.Position();
    const TXmlNodeKind kind = XmlClassifyTag(p, atStart && TrimView(buffer).empty());
    atStart = false;
    if (kind == xeError) {
      p.Report(dlWarning, "illegal tag (" + Quoted(XmlNodeKindName(kind)) + ") at pos " + std::to_string(tagPos));
      break;
    }
    TXmlNode* node = doc.NewNode(kind);
    if (node == nullptr) {
      p.Report(dlWarning, "unsupported tag (" + Quoted(XmlNodeKindName(kind)) + ") at pos " + std::to_string(tagPos));
      break;
    }
    node->StreamPosition = tagPos;
    doc.RootNodes().Add(node);
    if (kind != xeElement) doc.DoNodeCreated(node);
    TXmlNode* closed = node->ParseStream(p);
    doc.DoNodeParsed(node);
    if (kind == xeDeclaration) ApplyDeclaration(static_cast<TXmlDeclaration&>(*node), p);
    if (kind == xeComment && doc.DropCommentsOnParse) {
      p.Report(dlInfo, "option DropCommentsOnParse is true, deleting comment");
      node->Delete();
    }
    if (closed == nullptr) break;  // the failure was reported where it happened
    if (p.Eof()) break;
  }
  if (doc.RepairStructure) {
    RepairPass(doc, p);
    doc.RepairList.clear();
    p.RepairNodes().clear();
  }
}
