/*
 * Maps encoding names to code page numbers and back, using a fixed table searched from its top, so
 * the first matching row always decides. Name lookups ignore the case of ASCII letters only. A
 * second, smaller table is indexed by encoding number and pairs each encoding with a name and a
 * code page, where 0 marks encodings that have no code page. EncodingByName goes through the code
 * page of a name and reduces it to one of four encodings.
 */
#include "xml/XmlCodePages.h"

#include <iterator>

// The rows are kept exactly as listed, duplicates included ("ASMO-449+" and
// "BCON V4" share 709; "iso-2022-jp" names both 50220 and 50222; EUC-JP appears
// as 20932 and 51932): lookups take the first match either way.
const TXmlCodePage kXmlCodePages[] = {
    {"IBM037", 37},
    {"IBM437", 437},
    {"IBM500", 500},
    {"ASMO-708", 708},
    {"ASMO-449+", 709},
    {"BCON V4", 709},
    {"Arabic", 710},
    {"DOS-720", 720},
    {"ibm737", 737},
    {"ibm775", 775},
    {"ibm850", 850},
    {"ibm852", 852},
    {"IBM855", 855},
    {"ibm857", 857},
    {"IBM00858", 858},
    {"IBM860", 860},
    {"ibm861", 861},
    {"DOS-862", 862},
    {"IBM863", 863},
    {"IBM864", 864},
    {"IBM865", 865},
    {"cp866", 866},
    {"ibm869", 869},
    {"IBM870", 870},
    {"windows-874", 874},
    {"cp875", 875},
    {"shift_jis", 932},
    {"gb2312", 936},
    {"ks_c_5601-1987", 949},
    {"big5", 950},
    {"IBM1026", 1026},
    {"IBM01047", 1047},
    {"IBM01140", 1140},
    {"IBM01141", 1141},
    {"IBM01142", 1142},
    {"IBM01143", 1143},
    {"IBM01144", 1144},
    {"IBM01145", 1145},
    {"IBM01146", 1146},
    {"IBM01147", 1147},
    {"IBM01148", 1148},
    {"IBM01149", 1149},
    {"utf-16", 1200},
    {"unicodeFFFE", 1201},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"Johab", 1361},
    {"macintosh", 10000},
    {"x-mac-japanese", 10001},
    {"x-mac-chinesetrad", 10002},
    {"x-mac-korean", 10003},
    {"x-mac-arabic", 10004},
    {"x-mac-hebrew", 10005},
    {"x-mac-greek", 10006},
    {"x-mac-cyrillic", 10007},
    {"x-mac-chinesesimp", 10008},
    {"x-mac-romanian", 10010},
    {"x-mac-ukrainian", 10017},
    {"x-mac-thai", 10021},
    {"x-mac-ce", 10029},
    {"x-mac-icelandic", 10079},
    {"x-mac-turkish", 10081},
    {"x-mac-croatian", 10082},
    {"x-Chinese_CNS", 20000},
    {"x-cp20001", 20001},
    {"x_Chinese-Eten", 20002},
    {"x-cp20003", 20003},
    {"x-cp20004", 20004},
    {"x-cp20005", 20005},
    {"x-IA5", 20105},
    {"x-IA5-German", 20106},
    {"x-IA5-Swedish", 20107},
    {"x-IA5-Norwegian", 20108},
    {"us-ascii", 20127},
    {"x-cp20261", 20261},
    {"x-cp20269", 20269},
    {"IBM273", 20273},
    {"IBM277", 20277},
    {"IBM278", 20278},
    {"IBM280", 20280},
    {"IBM284", 20284},
    {"IBM285", 20285},
    {"IBM290", 20290},
    {"IBM297", 20297},
    {"IBM420", 20420},
    {"IBM423", 20423},
    {"IBM424", 20424},
    {"x-EBCDIC-KoreanExtended", 20833},
    {"IBM-Thai", 20838},
    {"koi8-r", 20866},
    {"IBM871", 20871},
    {"IBM880", 20880},
    {"IBM905", 20905},
    {"IBM00924", 20924},
    {"EUC-JP", 20932},
    {"x-cp20936", 20936},
    {"x-cp20949", 20949},
    {"cp1025", 21025},
    {"koi8-u", 21866},
    {"iso-8859-1", 28591},
    {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},
    {"iso-8859-9", 28599},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"x-Europa", 29001},
    {"iso-8859-8-i", 38598},
    {"iso-2022-jp", 50220},
    {"csISO2022JP", 50221},
    {"iso-2022-jp", 50222},
    {"iso-2022-kr", 50225},
    {"x-cp50227", 50227},
    {"euc-jp", 51932},
    {"EUC-CN", 51936},
    {"euc-kr", 51949},
    {"hz-gb-2312", 52936},
    {"GB18030", 54936},
    {"x-iscii-de", 57002},
    {"x-iscii-be", 57003},
    {"x-iscii-ta", 57004},
    {"x-iscii-te", 57005},
    {"x-iscii-as", 57006},
    {"x-iscii-or", 57007},
    {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009},
    {"x-iscii-gu", 57010},
    {"x-iscii-pa", 57011},
    {"utf-7", 65000},
    {"utf-8", 65001},
};
// The row count, for callers that walk the table themselves.
const std::size_t kXmlCodePageCount = std::size(kXmlCodePages);

// The index of each row is its encoding number: EncodingName reads the row at the index, and
// EncodingByCodePage returns an index.
const TXmlEncodingInfo kXmlEncodings[9] = {
    {"ansi", 0},     {"utf-8", 65001},    {"unicodeFFFE", 1201},
    {"utf-16", 1200}, {"utf-32BE", 12001}, {"utf-32", 12000},
    {"ucs4_2143", 0}, {"ucs4_3412", 0},    {"ebcdic", 0},
};

namespace {

// Only A to Z are lowered; every other byte, including bytes above 127, must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // Different lengths never match, so the loop can index both views by the same position.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

// For 709 this yields the "ASMO-449+" row, because it comes before "BCON V4".
const TXmlCodePage* CodePageRowByNumber(int codePage) {
  for (const auto& row : kXmlCodePages) {
    if (row.CodePage == codePage) return &row;
  }
  return nullptr;
}

// "ISO-2022-JP" finds the 50220 row; the 50222 row is never returned by name.
const TXmlCodePage* CodePageRowByName(std::string_view name) {
  for (const auto& row : kXmlCodePages) {
    if (EqualIgnoringCase(row.Name, name)) return &row;
  }
  return nullptr;
}

// A name with no row gives the default unchanged.
int CodePageByName(std::string_view name, int defaultCodePage) {
  const TXmlCodePage* row = CodePageRowByName(name);
  return row ? row->CodePage : defaultCodePage;
}

// The view points into the static table, so it stays valid; an unknown number gives an empty view.
std::string_view CodePageName(int codePage) {
  const TXmlCodePage* row = CodePageRowByNumber(codePage);
  return row ? std::string_view(row->Name) : std::string_view();
}

// The scan does not stop at a match, so the last matching row wins: code page 0 gives 8, the last
// of the four rows with 0. Any code page not in the table gives 0, the same as "ansi".
int EncodingByCodePage(int codePage) {
  int encoding = 0;
  for (int i = 0; i < static_cast<int>(std::size(kXmlEncodings)); ++i) {
    if (kXmlEncodings[i].CodePage == codePage) encoding = i;
  }
  return encoding;
}

int EncodingByName(std::string_view name) {
  // A name with no row is taken as 65001 and so gives seUTF8; "utf-32" is not in the code page
  // table and also gives seUTF8, while "windows-1252" gives seAnsi.
  switch (CodePageByName(name, 65001)) {
    case 1200:
      return seUTF16LE;
    case 1201:
      return seUTF16BE;
    case 65001:
      return seUTF8;
    default:
      return seAnsi;
  }
}

std::string_view EncodingName(int encoding) {
  // A negative or too large number gives an empty view.
  if (encoding < 0 || encoding >= static_cast<int>(std::size(kXmlEncodings))) return {};
  return kXmlEncodings[encoding].Name;
}
