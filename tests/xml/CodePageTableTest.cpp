/*
 * Checks the code page table kept by the XML layer and the lookups over it: number to row and
 * name, name to number, and name or number to the small encoding numbers. The last test runs every
 * row of the table through AnsiToUtf8 and Utf8ToAnsi. It uses platform::IsCodePageSupported and
 * platform::SingleByteTableFor to decide what each page must give back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "xml/XmlCodePages.h"
#include "xml/XmlConvert.h"

namespace {

// Lookups take the first matching row, so a lookup can give a different answer each way. For
// example, iso-2022-jp is the name found for 50222, yet looking up that name gives 50220. Name
// lookup ignores case and returns its second argument when no row matches.
TEST(CodePageTable, RowsAsListedWithFirstMatchLookups) {
  ASSERT_EQ(kXmlCodePageCount, 141u);
  EXPECT_STREQ(kXmlCodePages[0].Name, "IBM037");
  EXPECT_EQ(kXmlCodePages[kXmlCodePageCount - 1].CodePage, 65001);
  struct ByNumber {
    int codePage;
    const char* name;
  } byNumber[] = {{1251, "windows-1251"}, {866, "cp866"},         {20866, "koi8-r"},
                  {709, "ASMO-449+"},     {50222, "iso-2022-jp"}, {65001, "utf-8"},
                  {1200, "utf-16"},       {1201, "unicodeFFFE"}};
  for (const auto& c : byNumber) EXPECT_EQ(CodePageName(c.codePage), c.name) << c.codePage;
  // Number 0 has no row. An unknown number gives a null row and an empty name.
  EXPECT_EQ(CodePageRowByNumber(12345), nullptr);
  EXPECT_EQ(CodePageRowByNumber(0), nullptr);
  EXPECT_EQ(CodePageName(12345), "");

  struct ByName {
    const char* name;
    int codePage;
  } byName[] = {{"windows-1251", 1251}, {"Windows-1251", 1251}, {"WINDOWS-1251", 1251}, {"iso-2022-jp", 50220},
                {"EUC-JP", 20932},      {"euc-jp", 20932},      {"BCON V4", 709},       {"utf-8", 65001}};
  for (const auto& c : byName) EXPECT_EQ(CodePageByName(c.name, -1), c.codePage) << c.name;
  // A name that only begins like a listed one does not match, and the fallback comes back, as it
  // does for an empty name.
  EXPECT_EQ(CodePageByName("windows-1251x", 65001), 65001);
  EXPECT_EQ(CodePageByName("", 65001), 65001);
}

// EncodingByName gives 1, the value for utf-8, for unknown and empty names. EncodingName gives an
// empty string for 9 and for -1.
TEST(CodePageTable, EncodingNumbers) {
  struct Case {
    const char* name;
    int encoding;
  } cases[] = {{"utf-8", 1}, {"UTF-16", 3}, {"unicodeFFFE", 2}, {"windows-1251", 0}, {"no-such", 1}, {"", 1},
               {"cp866", 0}};
  for (const auto& c : cases) EXPECT_EQ(EncodingByName(c.name), c.encoding) << c.name;
  EXPECT_EQ(EncodingByCodePage(65001), 1);
  EXPECT_EQ(EncodingByCodePage(1201), 2);
  EXPECT_EQ(EncodingByCodePage(1200), 3);
  EXPECT_EQ(EncodingByCodePage(1251), 0);
  EXPECT_EQ(EncodingName(0), "ansi");
  EXPECT_EQ(EncodingName(8), "ebcdic");
  EXPECT_EQ(EncodingName(9), "");
  EXPECT_EQ(EncodingName(-1), "");
}

// Every page of the table either converts or is reported unsupported, and none
// crashes; on single-byte pages every high byte that decodes to a non-ASCII
// character survives the trip through UTF-8.
TEST(CodePageTable, EveryListedPageConvertsOrIsRefusedCleanly) {
  // All 128 high bytes, 0x80 to 0xFF, go in one string; ASCII is left out because it passes
  // through unchanged.
  std::string highBytes;
  for (int b = 0x80; b < 0x100; ++b) highBytes.push_back(static_cast<char>(b));
  for (std::size_t i = 0; i < kXmlCodePageCount; ++i) {
    int cp = kXmlCodePages[i].CodePage;
    std::string utf8 = AnsiToUtf8(highBytes, cp);
    bool defaultUsed = false;
    // The result is not checked. The call runs on every page, supported or not, so a crash in
    // writing would still fail the test.
    Utf8ToAnsi(utf8, cp, &defaultUsed);
    // On a page the platform cannot convert, reading hands the bytes back unchanged.
    if (!platform::IsCodePageSupported(cp)) {
      EXPECT_EQ(utf8, highBytes) << cp;
      continue;
    }
    const platform::SingleByteTable* table = platform::SingleByteTableFor(cp);
    // Pages with no single-byte table are only run for crashes, not compared.
    if (table == nullptr) continue;
    std::string defined;
    for (char c : highBytes) {
      // ASCII passes through unconverted, so bytes that an EBCDIC page decodes
      // to ASCII letters cannot come back; all others must.
      char16_t unit = table->toWide[static_cast<unsigned char>(c)];
      // Bytes the table marks undefined decode to the replacement character, so they are left out
      // as well.
      if (unit != platform::kReplacementChar && unit >= 0x80) defined.push_back(c);
    }
    // Reset, because the first write on this page may have set it.
    defaultUsed = false;
    // For example, on 1251 the byte 0xC4 reads as Д and writes back as 0xC4 without the default
    // character.
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(defined, cp), cp, &defaultUsed), defined) << cp;
    EXPECT_FALSE(defaultUsed) << cp;
  }
}

}  // namespace
