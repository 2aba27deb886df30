// Each node kind writes its own syntax into the writer. Stored texts are
// already escaped, so nothing is escaped here; the layout (compact, readable,
// preserve) only decides the indents and line ends.
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"
#include "xml/XmlWriter.h"

namespace {

bool IsCharDataFamily(TXmlNodeKind kind) {
  switch (kind) {
    case xeCharData:
    case xeComment:
    case xeCData:
    case xeConditionalSection:
    case xeInstruction:
    case xeStylesheet:
    case xeWhiteSpace:
    case xeQuotedText:
      return true;
    default:
      return false;
  }
}

void WriteQuoted(TXmlWriter& w, const TXmlQuotedText& q) {
  const char quote = q.QuoteChar();
  w.WriteText(std::string_view(&quote, 1));
  w.WriteText(q.RawText());
  w.WriteText(std::string_view(&quote, 1));
}

// The leading run: attributes (each after one space, unless kept white space
// stands before it) and kept white space as it was read.
void WriteLeadingRun(TXmlContainerNode& node, TXmlWriter& w) {
  const int lead = node.LeadCount();
  for (int i = 0; i < lead; ++i) {
    TXmlNode* child = node.ChildAt(i);
    if (child == nullptr) continue;
    if (child->NodeKind() == xeAttribute) {
      TXmlNode* before = i > 0 ? node.ChildAt(i - 1) : nullptr;
      if (before == nullptr || !IsCharDataFamily(before->NodeKind())) w.WriteText(" ");
    }
    child->WriteStream(w);
  }
}

// Whether any container (an element, mostly) follows the leading run.
bool HasSubContainers(const TXmlContainerNode& node) {
  const TXmlNodeList& list = node.Nodes();
  for (int i = node.LeadCount(); i < list.Count(); ++i) {
    const TXmlNodeKind kind = list.At(i)->NodeKind();
    if (kind == xeElement || kind == xeDeclaration || (kind >= xeDocType && kind <= xeDtdNotation)) return true;
  }
  return false;
}

// After a node is written: where it ended, and the progress hook.
void Written(TXmlNode& node, TXmlWriter& w) {
  node.StreamPosition = w.StreamPos();
  if (TXmlDocument* doc = node.Document()) doc->DoProgress(node.StreamPosition);
}

// An element with everything below it. Nested elements are written by this
// loop, not by calls into themselves, so that a tree of any depth is written
// with a small, fixed call depth.
void WriteElement(TXmlElement& top, TXmlWriter& w) {
  TXmlDocument& doc = *top.Document();
  const bool readable = doc.DocLayout() == 1;
  const std::string lineEnd = top.GetLineEnd();
  struct Open {
    TXmlElement* elem;
    int next;
    bool hasSub;
    std::size_t indentLength;
  };
  std::vector<Open> stack;
  // The indent of the element being written; it grows and shrinks with the depth.
  std::string indent = readable ? top.GetIndent() : std::string();

  // Writes the start tag; an element with content stays open on the stack.
  auto start = [&](TXmlElement& elem) {
    w.WriteText(indent);
    w.WriteText("<");
    w.WriteText(elem.NameView());
    WriteLeadingRun(elem, w);
    const int lead = elem.LeadCount();
    if (elem.ChildCount() <= lead && elem.EffectiveClosingStyle() == 2) {
      w.WriteText(doc.EmptyElementText);
      w.WriteText(lineEnd);
      Written(elem, w);
      return;
    }
    w.WriteText(">");
    stack.push_back({&elem, lead, HasSubContainers(elem), indent.size()});
  };

  start(top);
  while (!stack.empty()) {
    Open& open = stack.back();
    TXmlElement& elem = *open.elem;
    indent.resize(open.indentLength);
    const int count = elem.ChildCount();
    if (open.next >= count) {
      if (open.hasSub) w.WriteText(indent);
      w.WriteText("</");
      w.WriteText(elem.NameView());
      w.WriteText(">");
      w.WriteText(lineEnd);
      stack.pop_back();
      Written(elem, w);
      continue;
    }
    const int lead = elem.LeadCount();
    const int i = open.next++;
    const bool hasSub = open.hasSub;  // `open` may move when a child is pushed
    TXmlNode* child = elem.ChildAt(i);
    if (child == nullptr) continue;
    const bool charData = IsCharDataFamily(child->NodeKind());
    if (i == lead && !charData) w.WriteText(lineEnd);
    if (readable) indent += doc.IndentText;  // the child's indent
    if (child->NodeKind() == xeElement) {
      start(static_cast<TXmlElement&>(*child));
      continue;
    }
    if (i > lead && charData && hasSub) w.WriteText(indent);
    child->WriteStream(w);
    if (charData && hasSub) w.WriteText(lineEnd);
  }
}

void WriteDeclaration(TXmlDeclaration& decl, TXmlWriter& w) {
  w.WriteText(decl.GetIndent());
  w.WriteText("<?xml");
  WriteLeadingRun(decl, w);
  w.WriteText("?>");
  w.WriteText(decl.GetLineEnd());
}

void WriteDocType(TXmlDocType& dt, TXmlWriter& w) {
  w.WriteText(dt.GetIndent());
  w.WriteText("<!DOCTYPE ");
  w.WriteText(dt.NameView());
  const std::string& id = dt.ExternalId();
  if (id == "SYSTEM") {
    w.WriteText(" SYSTEM ");
    WriteQuoted(w, dt.SystemLiteral());
  } else if (id == "PUBLIC") {
    w.WriteText(" PUBLIC ");
    WriteQuoted(w, dt.PublicLiteral());
    w.WriteText(" ");
    WriteQuoted(w, dt.SystemLiteral());
  }
  w.WriteText(" ");
  if (dt.ChildCount() > 0) {
    // The preserving layout kept the blanks after "[" as text of the subset:
    // adding one more would grow the text on every save.
    w.WriteText(dt.Document()->DocLayout() == 2 ? "[" : "[ ");
    w.WriteText(dt.GetLineEnd());
    for (int i = 0; i < dt.ChildCount(); ++i) {
      if (TXmlNode* child = dt.ChildAt(i)) child->WriteStream(w);
    }
    w.WriteText("]");
  }
  w.WriteText(">");
  w.WriteText(dt.GetLineEnd());
}

const char* DtdKeyword(TXmlNodeKind kind) {
  switch (kind) {
    case xeDtdAttList:
      return "ATTLIST";
    case xeDtdEntity:
      return "ENTITY";
    case xeDtdNotation:
      return "NOTATION";
    default:
      return "ELEMENT";
  }
}

// "<!KEYWORD name content>": the content is the quoted texts and plain words
// kept by the reader, one space apart.
void WriteDtdDeclaration(TXmlDtdElement& decl, TXmlWriter& w) {
  w.WriteText("<!");
  w.WriteText(DtdKeyword(decl.NodeKind()));
  w.WriteText(" ");
  w.WriteText(decl.NameView());
  for (int i = 0; i < decl.ChildCount(); ++i) {
    TXmlNode* child = decl.ChildAt(i);
    if (child == nullptr) continue;
    w.WriteText(" ");
    if (child->NodeKind() == xeQuotedText) {
      WriteQuoted(w, static_cast<TXmlQuotedText&>(*child));
    } else if (IsCharDataFamily(child->NodeKind())) {
      w.WriteText(static_cast<TXmlCharData&>(*child).RawText());
    } else {
      child->WriteStream(w);
    }
  }
  w.WriteText(">");
  w.WriteText(decl.GetLineEnd());
}

void WriteCharData(TXmlCharData& data, TXmlWriter& w) {
  const std::string_view text = data.RawText();
  if (data.Document()->LineEndKind == 1 && text.find('\n') != std::string::npos) {
    w.WriteText(LfToCrLf(text));
  } else {
    w.WriteText(text);
  }
}

void WriteWrapped(TXmlCharData& data, TXmlWriter& w, std::string_view open, std::string_view close) {
  w.WriteText(open);
  w.WriteText(data.RawText());
  w.WriteText(close);
}

// A comment cannot hold "--" nor end with "-": a blank goes between such
// hyphens (reported), so that the output stays well-formed.
void WriteComment(TXmlCharData& data, TXmlWriter& w) {
  const std::string_view text = data.RawText();
  if (text.find("--") == std::string::npos && (text.empty() || text.back() != '-')) {
    WriteWrapped(data, w, "<!--", "-->");
    return;
  }
  std::string safe;
  safe.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '-' && !safe.empty() && safe.back() == '-') safe.push_back(' ');
    safe.push_back(c);
  }
  if (safe.back() == '-') safe.push_back(' ');
  data.DoDebugOut(&data, dlWarning, "comment holds \"--\" or ends with \"-\": written with blanks between");
  w.WriteText("<!--");
  w.WriteText(safe);
  w.WriteText("-->");
}

// A CDATA section ends at the first "]]>": a text holding one is written as
// two sections split inside it, which read back as the same characters.
void WriteCData(TXmlCharData& data, TXmlWriter& w) {
  std::string_view text = data.RawText();
  w.WriteText("<![CDATA[");
  for (std::size_t at; (at = text.find("]]>")) != std::string_view::npos;) {
    w.WriteText(text.substr(0, at + 2));
    w.WriteText("]]><![CDATA[");
    text.remove_prefix(at + 2);
  }
  w.WriteText(text);
  w.WriteText("]]>");
}

}  // namespace

void TXmlNode::WriteStream(TXmlWriter& w) {
  switch (NodeKind()) {
    case xeElement:
      WriteElement(static_cast<TXmlElement&>(*this), w);
      return;  // every element has been given its position
    case xeAttribute: {
      auto& attr = static_cast<TXmlAttribute&>(*this);
      w.WriteText(attr.NameView());
      w.WriteText("=");
      WriteQuoted(w, attr.QuotedText());
      break;
    }
    case xeCharData:
      WriteCharData(static_cast<TXmlCharData&>(*this), w);
      break;
    case xeWhiteSpace:
    case xeQuotedText:
      w.WriteText(static_cast<TXmlCharData&>(*this).RawText());
      break;
    case xeComment:
      WriteComment(static_cast<TXmlCharData&>(*this), w);
      break;
    case xeCData:
      WriteCData(static_cast<TXmlCharData&>(*this), w);
      break;
    case xeConditionalSection:
      WriteWrapped(static_cast<TXmlCharData&>(*this), w, "<![", "]]>");
      break;
    case xeInstruction:
      w.WriteText(GetIndent());
      WriteWrapped(static_cast<TXmlCharData&>(*this), w, "<?", "?>");
      w.WriteText(GetLineEnd());
      break;
    case xeStylesheet:
      w.WriteText(GetIndent());
      WriteWrapped(static_cast<TXmlCharData&>(*this), w, "<?xml-stylesheet", "?>");
      w.WriteText(GetLineEnd());
      break;
    case xeDeclaration:
      WriteDeclaration(static_cast<TXmlDeclaration&>(*this), w);
      break;
    case xeDocType:
      WriteDocType(static_cast<TXmlDocType&>(*this), w);
      break;
    case xeDtdElement:
    case xeDtdAttList:
    case xeDtdEntity:
    case xeDtdNotation:
      WriteDtdDeclaration(static_cast<TXmlDtdElement&>(*this), w);
      break;
    default:
      break;
  }
  Written(*this, w);
}
