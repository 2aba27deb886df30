#pragma once
// Walking the named nodes of an element: its attributes and child elements
// alike, in document order. The device's configuration and reply documents
// put a value either way, so readers treat the two the same.
#include <string_view>

#include "xml/XmlNode.h"

template <class Visit>
void ForEachNamed(const TXmlNode& node, Visit&& visit) {
  const int count = node.ChildCount();
  for (int i = 0; i < count; ++i) {
    const TXmlNode* child = node.ChildAt(i);
    if (!child) continue;
    const TXmlNodeKind kind = child->NodeKind();
    if (kind == xeElement || kind == xeAttribute) visit(*child, child->NameView());
  }
}

// How many named nodes (attributes and elements) an element has.
inline int NamedCount(const TXmlNode& node) {
  int count = 0;
  ForEachNamed(node, [&count](const TXmlNode&, std::string_view) { ++count; });
  return count;
}
