#pragma once
// Where the text of a Base64 file stops being Base64, so that a file that
// begins well and turns into something else is named as such instead of
// being decoded into garbage or taken for a file cut short.
#include <cstddef>
#include <optional>
#include <string_view>

// A place in the file text, line and character counted from 1.
struct TTextPlace {
  std::size_t Line = 1;
  std::size_t Column = 1;
};

// The first character that is neither of the Base64 alphabet, nor a line
// break or blank, nor the padding that closes the text ("=" at most twice,
// followed only by blanks); nothing when every character is allowed.
std::optional<TTextPlace> FirstNonBase64Place(std::string_view text);
