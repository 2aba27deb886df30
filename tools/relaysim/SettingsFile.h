#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "tools/relaysim/SimElement.h"

namespace relaysim {

// Reads a settings file into the relay's own element tree: ".rvk" files are Base64
// of the XML text, anything else is the XML text itself. The XML library does the
// reading, in whatever code page the file declares; the tree holds UTF-8.
std::optional<SimElement> LoadSettingsFile(const std::filesystem::path& path, std::string* error);
std::optional<SimElement> ParseSettingsXml(const std::string& bytes, std::string* error);

}  // namespace relaysim
