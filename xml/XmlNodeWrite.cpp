// Each node kind writes its own syntax into the writer. Stored texts are
// already escaped, so nothing is escaped here; the layout (compact, readable,
// preserve) only decides the indents and line ends.
#include <algorithm>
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
  const std::string_view text = q.RawText();
  w.WriteMarkup(quote);
  w.WriteText(text);
  w.WriteMarkup(quote);
}

// After a node is written: where it ended, and the progress hook.
void Written(TXmlNode& node, TXmlWriter& w) {
  node.StreamPosition = w.StreamPos();
  if (TXmlDocument* doc = node.Document()) doc->DoProgress(node.StreamPosition);
}

void WriteAttribute(TXmlAttribute& attr, TXmlWriter& w) {
  const std::string_view name = attr.NameView();
  w.WriteText(name);
  w.WriteMarkup('=');
  WriteQuoted(w, attr.QuotedText());
}

// The leading run: attributes (each after one space, unless kept white space
// stands before it) and kept white space as it was read.
void WriteLeadingRun(TXmlContainerNode& node, TXmlWriter& w) {
  const TXmlNodeList& list = node.Nodes();
  const int lead = std::min(node.LeadCount(), list.Count());
  bool afterCharData = false;  // the node before is of the character data family
  for (int i = 0; i < lead; ++i) {
    TXmlNode* child = list.begin()[i];
    if (child == nullptr) {
      afterCharData = false;
      continue;
    }
    const TXmlNodeKind kind = child->NodeKind();
    if (kind == xeAttribute) {
      if (!afterCharData) w.WriteMarkup(' ');
      WriteAttribute(static_cast<TXmlAttribute&>(*child), w);
      Written(*child, w);
    } else {
      child->WriteStream(w);
    }
    afterCharData = IsCharDataFamily(kind);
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

void WriteCharData(TXmlCharData& data, TXmlWriter& w);

// An element with everything below it. Nested elements are written by this
// loop, not by calls into themselves, so that a tree of any depth is written
// with a small, fixed call depth.
void WriteElement(TXmlElement& top, TXmlWriter& w) {
  TXmlDocument& doc = *top.Document();
  const bool readable = doc.DocLayout() == 1;
  // Line ends and indents are written in the readable layout only.
  const std::string lineEnd = top.GetLineEnd();
  struct Open {
    TXmlElement* elem;
    std::string_view name;  // read once, for the start and the end tag
    int next;
    bool hasSub;
    std::size_t indentLength;
  };
  std::vector<Open> stack;
  // The indent of the element being written; it grows and shrinks with the depth.
  std::string indent = readable ? top.GetIndent() : std::string();

  // Writes the start tag; an element with content stays open on the stack.
  auto start = [&](TXmlElement& elem) {
    if (readable) w.WriteText(indent);
    w.WriteMarkup('<');
    const std::string_view name = elem.NameView();
    w.WriteText(name);
    WriteLeadingRun(elem, w);
    const int lead = elem.LeadCount();
    if (elem.ChildCount() <= lead && elem.EffectiveClosingStyle() == 2) {
      w.WriteText(doc.EmptyElementText);
      if (readable) w.WriteMarkup(lineEnd);
      Written(elem, w);
      return;
    }
    w.WriteMarkup('>');
    stack.push_back({&elem, name, lead, readable && HasSubContainers(elem), indent.size()});
  };

  start(top);
  while (!stack.empty()) {
    Open& open = stack.back();
    TXmlElement& elem = *open.elem;
    if (readable) indent.resize(open.indentLength);
    const TXmlNodeList& list = elem.Nodes();
    const int count = list.Count();
    if (open.next >= count) {
      if (open.hasSub) w.WriteText(indent);  // set in the readable layout only
      w.WriteMarkup("</");
      w.WriteText(open.name);
      w.WriteMarkup('>');
      if (readable) w.WriteMarkup(lineEnd);
      stack.pop_back();
      Written(elem, w);
      continue;
    }
    const int lead = elem.LeadCount();
    const int i = open.next++;
    const bool hasSub = open.hasSub;  // `open` may move when a child is pushed
    TXmlNode* child = list.begin()[i];
    if (child == nullptr) continue;
    const TXmlNodeKind kind = child->NodeKind();
    if (kind == xeElement) {
      if (readable) {
        if (i == lead) w.WriteMarkup(lineEnd);
        indent += doc.IndentText;  // the child's indent
      }
      start(static_cast<TXmlElement&>(*child));
      continue;
    }
    const bool charData = IsCharDataFamily(kind);
    if (readable) {
      if (i == lead && !charData) w.WriteMarkup(lineEnd);
      indent += doc.IndentText;
      if (i > lead && charData && hasSub) w.WriteText(indent);
    }
    if (kind == xeCharData) {
      // An element's value, by far the most common child after elements.
      WriteCharData(static_cast<TXmlCharData&>(*child), w);
      Written(*child, w);
    } else {
      child->WriteStream(w);
    }
    if (readable && charData && hasSub) w.WriteMarkup(lineEnd);
  }
}

void WriteDeclaration(TXmlDeclaration& decl, TXmlWriter& w) {
  w.WriteText(decl.GetIndent());
  w.WriteMarkup("<?xml");
  WriteLeadingRun(decl, w);
  w.WriteMarkup("?>");
  w.WriteText(decl.GetLineEnd());
}

void WriteDocType(TXmlDocType& dt, TXmlWriter& w) {
  w.WriteText(dt.GetIndent());
  w.WriteMarkup("<!DOCTYPE ");
  w.WriteText(dt.NameView());
  const std::string_view id = dt.ExternalId();
  if (id == "SYSTEM") {
    w.WriteMarkup(" SYSTEM ");
    WriteQuoted(w, dt.SystemLiteral());
  } else if (id == "PUBLIC") {
    w.WriteMarkup(" PUBLIC ");
    WriteQuoted(w, dt.PublicLiteral());
    w.WriteMarkup(" ");
    WriteQuoted(w, dt.SystemLiteral());
  }
  w.WriteMarkup(" ");
  if (dt.ChildCount() > 0) {
    // The preserving layout kept the blanks after "[" as text of the subset:
    // adding one more would grow the text on every save.
    w.WriteText(dt.Document()->DocLayout() == 2 ? "[" : "[ ");
    w.WriteText(dt.GetLineEnd());
    for (int i = 0; i < dt.ChildCount(); ++i) {
      if (TXmlNode* child = dt.ChildAt(i)) child->WriteStream(w);
    }
    w.WriteMarkup("]");
  }
  w.WriteMarkup(">");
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
  w.WriteMarkup("<!");
  w.WriteText(DtdKeyword(decl.NodeKind()));
  w.WriteMarkup(" ");
  w.WriteText(decl.NameView());
  for (int i = 0; i < decl.ChildCount(); ++i) {
    TXmlNode* child = decl.ChildAt(i);
    if (child == nullptr) continue;
    w.WriteMarkup(" ");
    if (child->NodeKind() == xeQuotedText) {
      WriteQuoted(w, static_cast<TXmlQuotedText&>(*child));
    } else if (IsCharDataFamily(child->NodeKind())) {
      const std::string_view text = static_cast<TXmlCharData&>(*child).RawText();
      w.WriteText(text);
    } else {
      child->WriteStream(w);
    }
  }
  w.WriteMarkup(">");
  w.WriteText(decl.GetLineEnd());
}

void WriteCharData(TXmlCharData& data, TXmlWriter& w) {
  const std::string_view text = data.RawText();
  if (data.Document()->LineEndKind == 1 && text.find('\n') != std::string_view::npos) {
    w.WriteText(LfToCrLf(text));
  } else {
    w.WriteText(text);
  }
}

void WriteWrapped(TXmlCharData& data, TXmlWriter& w, std::string_view open, std::string_view close) {
  const std::string_view text = data.RawText();
  w.WriteMarkup(open);
  w.WriteText(text);
  w.WriteMarkup(close);
}

// A comment cannot hold "--" nor end with "-": a blank goes between such
// hyphens (reported), so that the output stays well-formed.
void WriteComment(TXmlCharData& data, TXmlWriter& w) {
  const std::string_view text = data.RawText();
  if (text.find("--") == std::string_view::npos && (text.empty() || text.back() != '-')) {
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
  w.WriteMarkup("<!--");
  w.WriteText(safe);
  w.WriteMarkup("-->");
}

// A CDATA section ends at the first "]]>": a text holding one is written as
// two sections split inside it, which read back as the same characters.
void WriteCData(TXmlCharData& data, TXmlWriter& w) {
  std::string_view text = data.RawText();
  w.WriteMarkup("<![CDATA[");
  for (std::size_t at; (at = text.find("]]>")) != std::string_view::npos;) {
    w.WriteText(text.substr(0, at + 2));
    w.WriteMarkup("]]><![CDATA[");
    text.remove_prefix(at + 2);
  }
  w.WriteText(text);
  w.WriteMarkup("]]>");
}

}  // namespace

void TXmlNode::WriteStream(TXmlWriter& w) {
  switch (NodeKind()) {
    case xeElement:
      WriteElement(static_cast<TXmlElement&>(*this), w);
      return;  // every element has been given its position
    case xeAttribute: {
      WriteAttribute(static_cast<TXmlAttribute&>(*this), w);
      break;
    }
    case xeCharData:
      WriteCharData(static_cast<TXmlCharData&>(*this), w);
      break;
    case xeWhiteSpace:
    case xeQuotedText: {
      const std::string_view text = static_cast<TXmlCharData&>(*this).RawText();
      w.WriteText(text);
      break;
    }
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
