#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace relaysim {

// The relay's own copy of an XML element, UTF-8 throughout: what it read from the
// settings file and what it writes back into its replies.
struct SimElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<SimElement> children;
  std::string text;  // character data of an element without child elements

  // The value of a field given either as attribute or as child element (the first one
  // in document order; attributes come first); nullptr when absent.
  const std::string* Field(std::string_view field) const;
  // Every value of a field, attributes first, then child elements in order.
  std::vector<std::string> AllFields(std::string_view field) const;
  // Sets a field where it already lives (attribute or child element); adds a child
  // element when it is absent.
  void SetField(std::string_view field, std::string value);

  const SimElement* Child(std::string_view childName) const;
};

// Compact XML text of an element. Line breaks and tabs in values become character
// references, so a reply always stays on one line.
std::string ToXml(const SimElement& element);
void AppendXml(const SimElement& element, std::string& out);
std::string EscapeXml(std::string_view text, bool attribute);

}  // namespace relaysim
