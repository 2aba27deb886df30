#pragma once
// Everything the reader puts into a tree, as one text: in document order, each
// node's kind, name, stored text, stream position, and for containers the
// leading run, value position and closing style, for attributes the quote.
// Two readings of a text built the same tree when their dumps are equal.
// (Test support, for the reader's tests and fuzz targets.)
#include <string>
#include <utility>
#include <vector>

#include "tests/xml/StringSource.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"
#include "xml/XmlNodeRead.h"
#include "xml/XmlParser.h"

inline std::string DumpTree(const TXmlDocument& doc) {
  std::string out;
  std::vector<std::pair<const TXmlNode*, int>> pending;  // node and depth, last one next
  const TXmlNodeList& roots = doc.RootNodes();
  for (int i = roots.Count() - 1; i >= 0; --i) pending.emplace_back(roots.At(i), 0);
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    out.append(static_cast<std::size_t>(depth), ' ');
    out += std::to_string(static_cast<int>(node->NodeKind())) + " [" + node->NodeName() + "] @" +
           std::to_string(node->StreamPosition);
    if (const auto* text = dynamic_cast<const TXmlCharData*>(node)) out += " text[" + std::string(text->RawText()) + "]";
    if (const auto* attr = dynamic_cast<const TXmlAttribute*>(node)) {
      out += " quote " + std::to_string(attr->QuotedText().QuoteIndex()) + " value[" +
             std::string(attr->QuotedText().RawText()) + "]";
    }
    if (const auto* element = dynamic_cast<const TXmlElement*>(node)) out += " closing " + std::to_string(element->ClosingStyle());
    if (const auto* container = dynamic_cast<const TXmlContainerNode*>(node)) {
      out += " lead " + std::to_string(container->LeadCount()) + " value@" + std::to_string(container->ValuePosition());
      const TXmlNodeList& children = container->Nodes();
      for (int i = children.Count() - 1; i >= 0; --i) pending.emplace_back(children.At(i), depth + 1);
    }
    out += '\n';
  }
  return out;
}

// The tree read from text in chunks of the given size, and what was reported
// while it was read when someone listens. A hook that does nothing makes the
// reading followed node by node, which keeps it step by step; without hooks
// the reader takes plain elements in one pass.
inline std::string ReadAndDumpTree(const std::string& text, std::size_t chunk, bool stepByStep, bool repair,
                                   bool listening) {
  TXmlDocument doc;
  doc.ClearContent();
  doc.RepairStructure = repair;
  if (stepByStep) doc.NodeParsedHook = [](TXmlDocument&, TXmlNode*) {};
  std::string messages;
  if (listening) {
    doc.SetOnDebugOut([&messages](TDebugObject*, int level, const Utf8String& message) {
      messages += std::to_string(level) + " " + message + "\n";
    });
  }
  TXmlParser parser(&doc, SourceOf(text), chunk);
  if (parser.Start()) XmlReadDocument(doc, parser);
  doc.SetOnDebugOut(nullptr);
  return DumpTree(doc) + messages;
}
