// The check of a settings file's text against the encoding it declares, over
// every encoding a document can be read in: whatever the bytes, the place it
// names lies inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/TextFlaw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the encoding and the code page; the rest is the text.
  const int encoding = data[0] & 3;
  static const int kCodePages[] = {0, 1251, 1252, 65001, 866, -1, 20127, 28591};
  const int codePage = kCodePages[(data[0] >> 2) & 7];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto flaw = FirstTextFlaw(text, encoding, codePage);
  if (flaw && (flaw->Place.Line < 1 || flaw->Place.Column < 1 || flaw->Place.Line > text.size() + 1))
    std::abort();
  return 0;
}
