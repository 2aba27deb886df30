#pragma once
// Code pages known to the library by number and by the encoding name used in
// XML declarations, and the list of text encodings (the document's TextEncoding).
#include <cstddef>
#include <string_view>

struct TXmlCodePage {
  const char* Name;
  int CodePage;
};

// The 143 rows in their fixed order; some numbers and names occur twice, and
// every lookup takes the first matching row.
extern const TXmlCodePage kXmlCodePages[];
extern const std::size_t kXmlCodePageCount;

// Encoding numbers (TextEncoding): only 0..3 can be read and written.
enum TXmlEncoding : int {
  seAnsi = 0,         // single-byte text in FileCodePage
  seUTF8 = 1,
  seUTF16BE = 2,      // "unicodeFFFE"
  seUTF16LE = 3,      // "utf-16"
  seUTF32BE = 4,
  seUTF32LE = 5,
  seUCS4_2143 = 6,
  seUCS4_3412 = 7,
  seEBCDIC = 8,
};

struct TXmlEncodingInfo {
  const char* Name;
  int CodePage;
};
extern const TXmlEncodingInfo kXmlEncodings[9];

// First row with this number; nullptr when the table has none.
const TXmlCodePage* CodePageRowByNumber(int codePage);
// First row whose name equals `name` ignoring ASCII case; nullptr when none.
const TXmlCodePage* CodePageRowByName(std::string_view name);
// Code page of the first row named `name` (ignoring case), else defaultCodePage.
int CodePageByName(std::string_view name, int defaultCodePage);
// Table name of a code page ("windows-1251" for 1251); empty when not in the table.
std::string_view CodePageName(int codePage);

// Encoding number of a code page: the index of the last row of the encoding list
// with that code page, 0 when none (65001 -> 1, 1201 -> 2, 1200 -> 3).
int EncodingByCodePage(int codePage);
// Encoding of a declaration's encoding name: code page by name with default 65001,
// then 1200 -> 3, 1201 -> 2, 65001 -> 1, anything else 0.
int EncodingByName(std::string_view name);
// Name of an encoding number ("ansi", "utf-8", ...); empty outside 0..8.
std::string_view EncodingName(int encoding);
