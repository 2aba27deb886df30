// Reading one settings item element into the item record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "settings/XmlData.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

// Parses a small document whose root is the item element and reads it.
void ReadItem(const std::string& xml) {
  // ReadItemElement fills the shared record XmlItem, which each test reads afterwards. A failed
  // ASSERT here leaves only this helper, and the caller goes on.
  TXmlDocument document;
  document.ParseText(xml);
  TXmlNode* root = document.RootElement();
  ASSERT_NE(root, nullptr) << xml;
  ReadItemElement(*root);
}

// Leading spaces and a sign are accepted; a trailing space, a decimal point or a doubled sign
// gives 0. The prefixes "$", "x", "X" and "0x" mean hexadecimal. Values from -2147483648 up to
// 4294967295 are kept, and anything beyond gives 0; for example, "4294967296" reads as 0.
TEST(ItemNumbers, IntegerText) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"42", 42},          {"  42", 42},       {"+7", 7},           {"-3", -3},
      {"$1F", 31},         {"x1f", 31},        {"X10", 16},         {"0x10", 16},
      {"0XfF", 255},       {"-$10", -16},      {"", 0},             {"abc", 0},
      {"12 ", 0},          {"1.5", 0},         {"0x", 0},           {"--1", 0},
      {"4294967295", 4294967295}, {"4294967296", 0}, {"-2147483648", -2147483648LL},
      {"99999999999999999999999", 0},
  };
  // The text is printed in quotes so that leading and trailing spaces show in a failure.
  for (const Case& c : cases) EXPECT_EQ(ItemTextToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(ItemNumbers, DecimalText) {
  EXPECT_EQ(ItemTextToFloat("12.75"), 12.75);
  EXPECT_EQ(ItemTextToFloat("-0.5"), -0.5);
  EXPECT_EQ(ItemTextToFloat("1,5"), 0);  // a comma is no decimal separator here
  EXPECT_EQ(ItemTextToFloat(""), 0);
  EXPECT_EQ(ItemTextToFloat("abc"), 0);
}

// Only one trailing ";" is dropped. Empty middle entries and spaces are kept, ";" gives one empty
// entry, and an empty text gives none.
TEST(ItemLists, SplitAtSemicolons) {
  using L = std::vector<Utf8String>;
  EXPECT_EQ(SplitItemList("a;b"), L({"a", "b"}));
  EXPECT_EQ(SplitItemList("a;b;"), L({"a", "b"}));
  EXPECT_EQ(SplitItemList("a;;b"), L({"a", "", "b"}));
  EXPECT_EQ(SplitItemList(" a ; b"), L({" a ", " b"}));
  EXPECT_EQ(SplitItemList(";"), L({""}));
  EXPECT_EQ(SplitItemList(""), L{});
}

// The name is trimmed but V is not. "-1" in the 16-bit mbaddr reads as 0xFFFF, "$FFFFFFFF" fills
// the 32-bit id, and the unknown child element is ignored.
TEST(ItemReader, AttributesAndChildElementsReadAlike) {
  ReadItem(
      "<S name='  Уставка тока  ' id='0x00020003' type='float' V=' 2.25'>"
      "<mbaddr>-1</mbaddr><linkedMenuIdx>4</linkedMenuIdx><ro>1</ro>"
      "<D>1.5</D><pr>2</pr><min>0.05</min><max>20</max>"
      "<nomCoefIStngID>70000</nomCoefIStngID><nomCoefUStngID>$FFFFFFFF</nomCoefUStngID>"
      "<unknown>5</unknown></S>");
  EXPECT_EQ(XmlItem.name, "Уставка тока");
  EXPECT_EQ(XmlItem.id, 0x00020003u);
  EXPECT_EQ(XmlItem.type, "float");
  EXPECT_EQ(XmlItem.mbaddr, 0xFFFF);  // "-1" stored in 16 bits
  EXPECT_EQ(XmlItem.linkedMenuIdx, 4);
  EXPECT_EQ(XmlItem.ro, 1);
  EXPECT_EQ(XmlItem.D, "1.5");
  EXPECT_EQ(XmlItem.V, " 2.25");  // kept as it stands
  EXPECT_EQ(XmlItem.pr, 2);
  EXPECT_EQ(XmlItem.min, 0.05);
  EXPECT_EQ(XmlItem.max, 20);
  EXPECT_EQ(XmlItem.nomCoefIStngID, 70000u);
  EXPECT_EQ(XmlItem.nomCoefUStngID, 0xFFFFFFFFu);
}

// maxItemIdxStngID, paseSelStngID, listOfValProvStngIDs and msrValListProvStngID all append to one
// StngIDs list, in document order. Entries that are not numbers, like "x" or an empty entry,
// become 0. A pr of 70000 is cut to 16 bits, giving 4464.
TEST(ItemReader, TableOfSmallItems) {
  struct Case {
    const char* xml;
    std::function<void()> check;
  } cases[] = {
      {"<S><L>a;b</L></S>", [] { EXPECT_EQ(XmlItem.L, std::vector<Utf8String>({"a", "b"})); }},
      {"<S><L>a;b;</L></S>", [] { EXPECT_EQ(XmlItem.L, std::vector<Utf8String>({"a", "b"})); }},
      {"<S><L>a;;b</L></S>",
       [] { EXPECT_EQ(XmlItem.L, std::vector<Utf8String>({"a", "", "b"})); }},
      {"<S L='x;y'><L>z;</L></S>",  // a second L appends
       [] { EXPECT_EQ(XmlItem.L, std::vector<Utf8String>({"x", "y", "z"})); }},
      {"<S><L></L></S>", [] { EXPECT_TRUE(XmlItem.L.empty()); }},
      {"<S><maxItemIdxStngID>0</maxItemIdxStngID></S>", [] { EXPECT_TRUE(XmlItem.StngIDs.empty()); }},
      {"<S><maxItemIdxStngID>0;5</maxItemIdxStngID></S>",
       [] { EXPECT_EQ(XmlItem.StngIDs, std::vector<uint32_t>({0, 5})); }},
      {"<S><paseSelStngID>3</paseSelStngID><listOfValProvStngIDs>7;8</listOfValProvStngIDs>"
       "<msrValListProvStngID>9;</msrValListProvStngID></S>",
       [] { EXPECT_EQ(XmlItem.StngIDs, std::vector<uint32_t>({3, 7, 8, 9})); }},
      {"<S><PLI>1;2;x;</PLI><PLS>4</PLS><excludeListStngIDs>10;;0x20</excludeListStngIDs></S>",
       [] {
         EXPECT_EQ(XmlItem.PLI, std::vector<uint16_t>({1, 2, 0}));
         EXPECT_EQ(XmlItem.PLS, std::vector<uint16_t>({4}));
         EXPECT_EQ(XmlItem.excludeListStngIDs, std::vector<uint32_t>({10, 0, 32}));
       }},
      {"<S><min>1,5</min><max>bad</max><id>-</id><pr>70000</pr></S>",
       [] {
         EXPECT_EQ(XmlItem.min, 0);
         EXPECT_EQ(XmlItem.max, 0);
         EXPECT_EQ(XmlItem.id, 0u);
         EXPECT_EQ(XmlItem.pr, static_cast<uint16_t>(70000));
       }},
      {"<S type='bitfield' bits='4' LSBFirst='1' V='0x0A'/>",
       [] {
         EXPECT_EQ(XmlItem.bits, 4);
         EXPECT_EQ(XmlItem.LSBFirst, 1);
         EXPECT_EQ(XmlItem.V, "0x0A");
       }},
      {"<S><PC>3</PC><PV>2</PV><phasesType>1</phasesType></S>",
       [] {
         EXPECT_EQ(XmlItem.PC, 3);
         EXPECT_EQ(XmlItem.PV, 2);
         EXPECT_EQ(XmlItem.phasesType, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    ReadItem(c.xml);
    c.check();
  }
}

// The second read must start from an empty record; otherwise the first item's name, id and lists
// would still be there.
TEST(ItemReader, EachItemStartsFromAnEmptyRecord) {
  ReadItem("<S name='a' id='5'><L>x;y</L><PLI>1</PLI><list><enumList><name>n</name></enumList></list></S>");
  ReadItem("<S type='sel'/>");
  EXPECT_TRUE(XmlItem.name.empty());
  EXPECT_EQ(XmlItem.id, 0u);
  EXPECT_TRUE(XmlItem.L.empty());
  EXPECT_TRUE(XmlItem.PLI.empty());
  EXPECT_TRUE(XmlItem.Lists.empty());
  EXPECT_EQ(XmlItem.type, "sel");
}

// An item is kept only after its enumList has a name, given as a child or an attribute. Idx and
// label may be attributes or children, in either order, and elements other than enumList are
// skipped.
TEST(ItemReader, ValueLists) {
  ReadItem(
      "<S type='listSel'><list>"
      "<enumList><item><idx>9</idx><label>без списка</label></item>"  // no list yet: skipped
      "<name>Токи</name><item idx='1' label='Ia'/><item><label>Ib</label><idx>-2</idx></item></enumList>"
      "<enumList name='Напряжения'><item idx='3' label='Ua'/></enumList>"
      "<other><name>не список</name></other>"
      "</list></S>");
  ASSERT_EQ(XmlItem.Lists.size(), 2u);
  EXPECT_EQ(XmlItem.Lists[0].name, "Токи");
  ASSERT_EQ(XmlItem.Lists[0].items.size(), 2u);
  EXPECT_EQ(XmlItem.Lists[0].items[0].label, "Ia");
  EXPECT_EQ(XmlItem.Lists[0].items[0].idx, 1);
  EXPECT_EQ(XmlItem.Lists[0].items[1].label, "Ib");
  EXPECT_EQ(XmlItem.Lists[0].items[1].idx, -2);
  EXPECT_EQ(XmlItem.Lists[1].name, "Напряжения");
  ASSERT_EQ(XmlItem.Lists[1].items.size(), 1u);
  EXPECT_EQ(XmlItem.Lists[1].items[0].idx, 3);
}

// A letter is kept only after its cell has a position and only if it has a character. A pair is
// kept only after its letter has a character. A longer chr keeps its first character.
TEST(ItemReader, OrderCodeCells) {
  ReadItem(
      "<S type='orderCode'><Config>"
      "<Cell><Letter chr='Q'/><pos>2</pos>"  // a letter before any position: skipped
      "<Letter><StngVal stngID='1' val='1'/><chr>Ж</chr>"  // a pair before any character: skipped
      "<StngVal stngID='0x00010002' val='3'/><StngVal><stngID>7</stngID><val>1</val></StngVal></Letter>"
      "<Letter chr='AB'/><Letter chr=''><StngVal stngID='5' val='5'/></Letter></Cell>"
      "<Cell pos='5'><Letter chr='1'/></Cell>"
      "</Config></S>");
  ASSERT_EQ(XmlItem.Cells.size(), 2u);
  const TCell& first = XmlItem.Cells[0];
  EXPECT_EQ(first.pos, 2);
  ASSERT_EQ(first.letters.size(), 2u);  // the letter without a character is left out
  EXPECT_EQ(first.letters[0].chr, '\xC6');  // "Ж" in code page 1251
  ASSERT_EQ(first.letters[0].vals.size(), 2u);
  EXPECT_EQ(first.letters[0].vals[0].stngID, 0x00010002u);
  EXPECT_EQ(first.letters[0].vals[0].val, 3);
  EXPECT_EQ(first.letters[0].vals[1].stngID, 7u);
  EXPECT_EQ(first.letters[1].chr, 'A');  // the first character only
  EXPECT_TRUE(first.letters[1].vals.empty());
  EXPECT_EQ(XmlItem.Cells[1].pos, 5);
  ASSERT_EQ(XmlItem.Cells[1].letters.size(), 1u);
  EXPECT_EQ(XmlItem.Cells[1].letters[0].chr, '1');
}

// Each call appends to StngIDs. A list that is just "0", or empty, adds nothing, but inside a
// longer list a 0 is kept: "0;3;" adds 0 and 3.
TEST(ItemReader, ParseIdListAppends) {
  ClearItemRecord();
  ParseIdList("1;2");
  ParseIdList("0");
  ParseIdList("");
  ParseIdList("0;3;");
  EXPECT_EQ(XmlItem.StngIDs, std::vector<uint32_t>({1, 2, 0, 3}));
}

}  // namespace
