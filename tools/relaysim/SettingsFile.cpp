/*
 * Loads relay settings from XML text, or from Base64 of XML for ".rvk" files, into the SimElement
 * tree. LoadSettingsFile reads and decodes the bytes, and ParseSettingsXml parses them, turning
 * any std::exception into an error text. Copy then walks the XML library's nodes into SimElement.
 */
#include "tools/relaysim/SettingsFile.h"

#include <exception>

#include "platform/AtomicFile.h"
#include "tools/relaysim/SimText.h"
#include "xml/XmlDocument.h"

namespace relaysim {
namespace {

constexpr int kMaxDepth = 64;  // settings documents are a few levels deep

// Attributes become name-value pairs, and child elements are copied only up to kMaxDepth levels,
// deeper ones being dropped without error. Character data and CDATA pieces are joined into the
// text; when there are none, the node's own value is used.
SimElement Copy(const TXmlNode& node, int depth) {
  SimElement e;
  e.name = node.NodeName();
  std::string text;
  for (int i = 0; i < node.ChildCount(); ++i) {
    const TXmlNode* child = node.ChildAt(i);
    if (!child) continue;
    switch (child->NodeKind()) {
      case xeAttribute:
        e.attributes.emplace_back(child->NodeName(), child->ValueUtf8());
        break;
      case xeElement:
        if (depth < kMaxDepth) e.children.push_back(Copy(*child, depth + 1));
        break;
      case xeCharData:
      case xeCData:
        text += child->ValueUtf8();
        break;
      default:
        break;
    }
  }
  e.text = text.empty() ? node.ValueUtf8() : text;
  return e;
}

}  // namespace

std::optional<SimElement> ParseSettingsXml(const std::string& bytes, std::string* error) {
  try {
    TXmlDocument document;
    document.ParseText(bytes);
    const TXmlNode* root = document.RootElement();
    if (!root || root->NodeName().empty()) {
      if (error) *error = "no XML root element";
      return std::nullopt;
    }
    return Copy(*root, 0);
  } catch (const std::exception& e) {
    if (error) *error = std::string("XML cannot be read: ") + e.what();
    return std::nullopt;
  }
}

std::optional<SimElement> LoadSettingsFile(const std::filesystem::path& path, std::string* error) {
  std::string bytes;
  std::string readError;
  if (!platform::ReadWholeFile(path, bytes, &readError)) {
    if (error) *error = "cannot read " + path.string() + ": " + readError;
    return std::nullopt;
  }
  std::string ext = path.extension().string();
  // Lower-casing is ASCII only, so ".RVK" is also decoded.
  for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == ".rvk") {
    auto decoded = DecodeBase64(bytes);
    if (!decoded) {
      if (error) *error = path.string() + " is not Base64 text";
      return std::nullopt;
    }
    bytes = std::move(*decoded);
  }
  auto root = ParseSettingsXml(bytes, error);
  // Parse errors get the path in front.
  if (!root && error) *error = path.string() + ": " + *error;
  return root;
}

}  // namespace relaysim
