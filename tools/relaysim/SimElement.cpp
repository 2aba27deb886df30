/*
 * Treats a field of an element as either an attribute or a child element with that name. The
 * lookups search attributes first, then children, and ToXml writes the tree back as XML text.
 */
#include "tools/relaysim/SimElement.h"

namespace relaysim {

// An attribute hides a child of the same name, and the first match wins.
const std::string* SimElement::Field(std::string_view field) const {
  for (const auto& [key, value] : attributes)
    if (key == field) return &value;
  for (const auto& child : children)
    if (child.name == field) return &child.text;
  return nullptr;
}

std::vector<std::string> SimElement::AllFields(std::string_view field) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : attributes)
    if (key == field) values.push_back(value);
  for (const auto& child : children)
    if (child.name == field) values.push_back(child.text);
  return values;
}

void SimElement::SetField(std::string_view field, std::string value) {
  for (auto& [key, old] : attributes)
    if (key == field) {
      old = std::move(value);
      return;
    }
  for (auto& child : children)
    if (child.name == field) {
      // The child's children are dropped because AppendXml writes text only for an element without
      // children.
      child.children.clear();
      child.text = std::move(value);
      return;
    }
  // An unknown field becomes a new child element, not an attribute.
  SimElement child;
  child.name = std::string(field);
  child.text = std::move(value);
  children.push_back(std::move(child));
}

const SimElement* SimElement::Child(std::string_view childName) const {
  for (const auto& child : children)
    if (child.name == childName) return &child;
  return nullptr;
}

// Double quotes are escaped only in attribute values. Line feed, carriage return and tab become
// character references, so XML readers keep them in attributes rather than normalising them to
// spaces.
std::string EscapeXml(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) out += "&quot;";
        else out.push_back(c);
        break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

void AppendXml(const SimElement& element, std::string& out) {
  out += '<';
  out += element.name;
  for (const auto& [key, value] : element.attributes) {
    out += ' ';
    out += key;
    out += "=\"";
    out += EscapeXml(value, true);
    out += '"';
  }
  // Empty elements are written with an end tag: the simplest form for any reader.
  out += '>';
  // An element with children writes no text of its own.
  if (element.children.empty()) {
    out += EscapeXml(element.text, false);
  } else {
    for (const auto& child : element.children) AppendXml(child, out);
  }
  out += "</";
  out += element.name;
  out += '>';
}

std::string ToXml(const SimElement& element) {
  std::string out;
  AppendXml(element, out);
  return out;
}

}  // namespace relaysim
