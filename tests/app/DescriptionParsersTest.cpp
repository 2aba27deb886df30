// The parsers of the device's description replies.
#include <gtest/gtest.h>

#include <memory>

#include "app/DescriptionParsers.h"
#include "app/ExchangeState.h"
#include "settings/UnitData.h"
#include "xml/XmlDocument.h"

namespace {

// The parsers write into shared globals, so each test starts with empty menu stages, selection
// list and staging lists, and leaves them empty; otherwise one test's entries would show up in the
// next.
class DescriptionParsersTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    MenuStages.clear();
    MenuCount = 0;
    DiscSels.clear();
    IoDiscretes.clear();
    IoProtects.clear();
  }
  // Prepends a UTF-8 declaration so the Cyrillic literals in the tests are read as written, then
  // reports whether ParseIoConfig accepted the description.
  static bool Io(const std::string& utf8Xml) {
    auto doc = TXmlDocument::Create();
    doc->ParseText("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + utf8Xml);
    return ParseIoConfig(*doc);
  }
  // Takes only the first MenuCount entries, so the comparison sees what the counter says was
  // parsed.
  static std::vector<std::pair<int, int>> Menus() {
    std::vector<std::pair<int, int>> out;
    for (std::size_t k = 0; k < MenuCount; ++k) out.emplace_back(MenuStages[k].index, MenuStages[k].stage);
    return out;
  }
  static std::vector<std::string> SelNames() {
    std::vector<std::string> out;
    for (const auto& s : DiscSels) out.push_back(s.L.toStdString());
    return out;
  }
};

TEST_F(DescriptionParsersTest, MenuList) {
  using Pairs = std::vector<std::pair<int, int>>;
  struct Case {
    std::string reply;
    bool ok;
    Pairs menus;
  } cases[] = {
      {"<MENU>3 0;3 1;7 0;</MENU>", true, {{3, 0}, {3, 1}, {7, 0}}},
      // The loop runs once before it looks for the end.
      {"<MENU></MENU>", true, {{0, 0}}},
      {"<MENU>x 1;2 y;</MENU>", true, {{0, 1}, {2, 0}}},
      {"MENU>1 0;</MENU>", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // The parser adds to the globals, so each reply is checked from empty; the third case shows a
    // field that is not a number landing as 0.
    Reset();
    EXPECT_EQ(ParseMenuList(c.reply), c.ok);
    EXPECT_EQ(Menus(), c.menus);
  }
}

// 254 entries followed by the end marker succeed; a 255th entry makes the parse fail, yet the
// counter and the vector still hold all 255 entries.
TEST_F(DescriptionParsersTest, MenuListWithoutEndRunsDownTheAllowance) {
  std::string list = "<MENU>";
  for (int i = 1; i <= 254; ++i) list += std::to_string(i) + " 0;";
  EXPECT_TRUE(ParseMenuList(list + "</MENU>"));
  EXPECT_EQ(MenuCount, 254);

  Reset();
  EXPECT_FALSE(ParseMenuList(list + "255 0;</MENU>"));
  EXPECT_EQ(MenuCount, 255);
  EXPECT_EQ(MenuStages.size(), 255u);

  // A malformed entry removes nothing and never reaches the end.
  Reset();
  EXPECT_FALSE(ParseMenuList("<MENU>1 0</MENU>"));
}

// Menu 3 has two stages, so its protection entry appears twice: the question mark becomes 1 and
// then 2, and mbus goes from 80 to 80 + 256 = 336. Menu 7 has one stage, so its entry appears
// once.
TEST_F(DescriptionParsersTest, ProtectionSignalsFollowTheMenusOfTheirFunction) {
  ASSERT_TRUE(ParseMenuList("<MENU>3 0;3 1;7 0;</MENU>"));
  ASSERT_TRUE(Io("<DESCSEL><PROTECT><P><M>3</M><L>Пуск МТЗ-?</L><mbus>80</mbus></P>"
                 "<P><M>7</M><L>Сраб. ЗМН</L><mbus>96</mbus></P></PROTECT>"
                 "<IO><SLOT><index>2</index><INPUT><index>4</index><name>X</name></INPUT>"
                 "<OUTPUT><index>1</index><name>Y</name></OUTPUT></SLOT>"
                 "<SLOT><index>0</index><INPUT><index>5</index><name>X</name></INPUT></SLOT></IO></DESCSEL>"));
  BuildDiscSelList();
  // Card 2 appends its index to the input and output names ("X2", "Y2"), while card 0 leaves "X"
  // as it is; the list starts with "Нет".
  EXPECT_EQ(SelNames(), (std::vector<std::string>{"Нет", "Пуск МТЗ-1", "Пуск МТЗ-2", "Сраб. ЗМН", "X2", "Y2", "X"}));
  struct Fields {
    int M, S, mbus, Tab;
  } expected[] = {{0, 0, 0, 4}, {1, 0, 80, 1}, {1, 1, 336, 2}, {2, 0, 96, 3},
                  {4, 1, 0, 2}, {1, 2, 0, 2},  {5, 1, 0, 0}};
  ASSERT_EQ(DiscSels.size(), std::size(expected));
  for (std::size_t i = 0; i < DiscSels.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DiscSels[i].M, expected[i].M);
    EXPECT_EQ(DiscSels[i].S, expected[i].S);
    EXPECT_EQ(DiscSels[i].mbus, expected[i].mbus);
    EXPECT_EQ(DiscSels[i].Tab, expected[i].Tab);
  }
  // Building the list empties both staging lists.
  EXPECT_TRUE(IoDiscretes.empty());
  EXPECT_TRUE(IoProtects.empty());
}

// Each text lacks a part or holds an unknown element; a refused description must leave the staging
// lists empty, so nothing of it reaches a later BuildDiscSelList.
TEST_F(DescriptionParsersTest, BrokenIoDescriptionsLeaveNothingBehind) {
  const char* broken[] = {
      "<DESCSEL/>",
      "<DESCSEL><IO><SLOT><index>0</index></SLOT></IO><OTHER/></DESCSEL>",
      "<DESCSEL><PROTECT><P><M>3</M></P><Q><M>1</M></Q></PROTECT></DESCSEL>",
      "<DESCSEL><PROTECT><P/></PROTECT></DESCSEL>",
      "<DESCSEL><IO/></DESCSEL>",
      "<DESCSEL><IO><SLOT><index>0</index><LAMP/></SLOT></IO></DESCSEL>",
      // Inputs before the card's index have no card to go to.
      "<DESCSEL><IO><SLOT><INPUT><index>1</index><name>A</name></INPUT><index>0</index></SLOT></IO></DESCSEL>",
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Io(text));
    EXPECT_TRUE(IoDiscretes.empty());
    EXPECT_TRUE(IoProtects.empty());
  }
  // An empty PROTECT beside a card is a whole description.
  EXPECT_TRUE(Io("<DESCSEL><IO><SLOT><index>0</index></SLOT></IO><PROTECT/></DESCSEL>"));
}

// The second read replaces the staged entries instead of adding to them, so input A appears once
// after "Нет".
TEST_F(DescriptionParsersTest, AnEarlierUnusedDescriptionDoesNotAddUp) {
  const std::string io = "<DESCSEL><IO><SLOT><index>0</index><INPUT><index>1</index><name>A</name></INPUT>"
                         "</SLOT></IO></DESCSEL>";
  ASSERT_TRUE(Io(io));
  ASSERT_TRUE(Io(io));  // the first read broke off before the list was built
  BuildDiscSelList();
  EXPECT_EQ(SelNames(), (std::vector<std::string>{"Нет", "A"}));
}

}  // namespace
