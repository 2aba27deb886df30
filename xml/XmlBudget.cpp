#include "xml/XmlBudget.h"

#include <type_traits>

#include "xml/XmlNode.h"
#include "xml/XmlNodeSlab.h"
#include "xml/XmlStringTable.h"

std::size_t NodeFootprint(int kind) {
  const auto nodeKind = static_cast<TXmlNodeKind>(kind);
  const std::size_t own = ForNodeClass(
      nodeKind, []<class T>(std::type_identity<T>) { return xmlpool::BlockFootprint(sizeof(T)); }, std::size_t{0});
  // A doctype is made with its two literals; an attribute holds its text inside.
  return nodeKind == xeDocType ? own + 2 * NodeFootprint(xeQuotedText) : own;
}

std::size_t SymbolFootprint(std::string_view text) { return TXmlSymbolTable::BytesPerSymbol() + text.size(); }
