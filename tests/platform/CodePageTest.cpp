#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <memory>
#include <string>

namespace {

// What iconv itself makes of one byte: the UTF-16 unit, or kReplacementChar
// when it refuses the byte.
char16_t IconvDecodeByte(const char* name, unsigned char byte) {
  iconv_t cd = ::iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in = static_cast<char>(byte);
  char out[8];
  char* inp = &in;
  char* outp = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  std::size_t r = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
  ::iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || sizeof out - outLeft != 2) return platform::kReplacementChar;
  return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}

TEST(CodePage, SingleByteTablesAgreeWithIconvForEveryByte) {
  struct Page {
    int codePage;
    const char* iconvName;
  } pages[] = {{1251, "CP1251"}, {866, "CP866"}, {20866, "KOI8-R"}, {28595, "ISO-8859-5"}, {0, "CP1251"}};
  for (const auto& page : pages) {
    const platform::SingleByteTable* table = platform::SingleByteTableFor(page.codePage);
    ASSERT_NE(table, nullptr) << page.codePage;
    for (int b = 0; b < 256; ++b) {
      char16_t expected = IconvDecodeByte(page.iconvName, static_cast<unsigned char>(b));
      ASSERT_EQ(table->toWide[b], expected) << page.codePage << " byte " << b;
      std::u16string wide;
      ASSERT_TRUE(platform::MultiByteToWide(page.codePage, std::string(1, static_cast<char>(b)), wide));
      EXPECT_EQ(wide, std::u16string(1, expected));
      if (expected != platform::kReplacementChar) {  // and back to the same byte
        std::string bytes;
        bool defaultUsed = false;
        ASSERT_TRUE(platform::WideToMultiByte(page.codePage, wide, bytes, &defaultUsed));
        EXPECT_EQ(bytes, std::string(1, static_cast<char>(b))) << page.codePage << " byte " << b;
        EXPECT_FALSE(defaultUsed);
      }
    }
  }
}

TEST(CodePage, WindowsCyrillicSpecificBytes) {
  const platform::SingleByteTable* table = platform::SingleByteTableFor(1251);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->toWide[0xC0], u'А');
  EXPECT_EQ(table->toWide[0xFF], u'я');
  EXPECT_EQ(table->toWide[0xA8], u'Ё');
  EXPECT_EQ(table->toWide[0xB9], u'№');
  EXPECT_EQ(table->toWide[0x88], u'€');
  EXPECT_EQ(table->toWide[0x98], platform::kReplacementChar);
}

TEST(CodePage, MultiByteAndStatefulPagesUseTheGenericPath) {
  EXPECT_EQ(platform::SingleByteTableFor(932), nullptr);
  EXPECT_EQ(platform::SingleByteTableFor(65001), nullptr);
  std::u16string wide;
  ASSERT_TRUE(platform::MultiByteToWide(932, "\x82\xA0", wide));  // Shift-JIS hiragana A
  EXPECT_EQ(wide, u"\u3042");
  wide.clear();
  ASSERT_TRUE(platform::MultiByteToWide(932, "a\x82", wide));  // cut in the middle
  EXPECT_EQ(wide, u"a\uFFFD");
  std::string bytes;
  bool defaultUsed = false;
  ASSERT_TRUE(platform::WideToMultiByte(932, u"\u3042\u0414\U0001F600", bytes, &defaultUsed));
  EXPECT_EQ(bytes.substr(0, 2), "\x82\xA0");
  EXPECT_TRUE(defaultUsed);  // the emoji has no place in Shift-JIS
  bytes.clear();
  ASSERT_TRUE(platform::WideToMultiByte(65001, u"Дa", bytes));
  EXPECT_EQ(bytes, "\xD0\x94" "a");
}

TEST(CodePage, UnknownPagesAreReportedNotFatal) {
  EXPECT_FALSE(platform::IsCodePageSupported(12345));
  EXPECT_EQ(platform::IconvNameOfCodePage(12345), nullptr);
  EXPECT_EQ(platform::SingleByteTableFor(12345), nullptr);
  std::u16string wide = u"keep";
  EXPECT_FALSE(platform::MultiByteToWide(12345, "abc", wide));
  EXPECT_EQ(wide, u"keep");
  std::string bytes = "keep";
  EXPECT_FALSE(platform::WideToMultiByte(12345, u"abc", bytes));
  EXPECT_EQ(bytes, "keep");
  // In the list but without a converter here (DOS-720): unsupported as well.
  EXPECT_FALSE(platform::IsCodePageSupported(720));
}

TEST(CodePage, SystemPageIsWindowsCyrillic) {
  EXPECT_STREQ(platform::IconvNameOfCodePage(0), "CP1251");
  EXPECT_EQ(platform::SingleByteTableFor(0), platform::SingleByteTableFor(1251));
}

}  // namespace

// Where two bytes of a page decode to the same character, that character
// encodes to the lower of them, as the platform's own tables do. The pages
// iconv serves here map one to one, so the rule is shown on a made-up page.
TEST(CodePage, SharedCharacterEncodesToTheLowerByte) {
  auto table = std::make_unique<platform::SingleByteTable>();
  for (int b = 0; b < 256; ++b) table->toWide[b] = static_cast<char16_t>(b);
  table->toWide[0xA0] = u'\u00A0';
  table->toWide[0xFF] = u'\u00A0';  // also a no-break space
  table->toWide[0x80] = u'Ж';
  table->toWide[0xC6] = u'Ж';
  table->toWide[0x98] = platform::kReplacementChar;
  platform::FillEncodingTable(*table);
  EXPECT_EQ(table->fromWide[0x00A0], 0xA0);
  EXPECT_EQ(table->fromWide[u'Ж'], 0x80);
  EXPECT_EQ(table->fromWide[0x0098], 0);
  EXPECT_TRUE(table->hasZero);
}
