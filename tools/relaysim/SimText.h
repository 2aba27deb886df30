#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace relaysim {

// The wire and the settings files carry code page 1251; the relay's model keeps UTF-8.
// A character that 1251 cannot hold becomes "?".
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp1251);

// Base64 as used by ".rvk" files; line breaks and blanks between the groups are skipped.
// Empty result when the text holds anything that is not Base64.
std::optional<std::string> DecodeBase64(std::string_view text);

// Printable form of a request or reply for the exchange log: text bytes as they are,
// control bytes as \xNN.
std::string EscapeForLog(std::string_view bytes);
std::string HexForLog(std::string_view bytes);

// The words of a command line: runs of characters between blanks.
std::vector<std::string_view> Words(std::string_view text);

}  // namespace relaysim
