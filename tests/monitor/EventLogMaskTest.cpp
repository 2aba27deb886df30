// The event-recorder description: reading its document, writing it back,
// and finding its file.
#include <gtest/gtest.h>

#include <filesystem>

#include "monitor/EventLogMask.h"
#include "platform/AtomicFile.h"
#include "tests/app/AppTestSupport.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

// Command block of function 16 at base 8208: two time1 units at offsets 0 and 4 and the enum16
// command at 8. V holds the codes and L the words they pair with.
const char* const kCommands =
    "<MBCOMMANDS mbfunc=\"16\" base=\"8208\">"
    "<UNIT name=\"time_from\" type=\"time1\" offset=\"0\"/><UNIT name=\"time_to\" type=\"time1\" offset=\"4\"/>"
    "<UNIT name=\"command\" type=\"enum16\" offset=\"8\"><V>1;2;3;</V><L>ReadEvent;DeleteDate;DeleteAll;</L></UNIT>"
    "</MBCOMMANDS>";
// The act V list lacks its closing ';' and the lvl V list is shorter than its L list. The first
// test relies on both.
const char* const kData =
    "<MBEVENTDATA mbfunc=\"4\" base=\"8464\">"
    "<UNIT name=\"events_count\" type=\"uint16\" offset=\"0\"/><UNIT name=\"event_time\" type=\"time1\" offset=\"0\"/>"
    "<UNIT name=\"act\" type=\"enum16\" offset=\"4\"><V>1;2</V><L>Пуск;Возврат;</L></UNIT>"
    "<UNIT name=\"lvl\" type=\"enum16\" offset=\"5\"><V>5</V><L>Авария;Информация;</L></UNIT>"
    "<UNIT name=\"name\" type=\"string\" length=\"32\" offset=\"6\"/>"
    "<UNIT name=\"prm1\" type=\"string\" length=\"12\" offset=\"22\"/>"
    "<UNIT name=\"prm2\" type=\"string\" length=\"10\" offset=\"28\"/>"
    "</MBEVENTDATA>";

// Replaces only the first occurrence, and fails the current test when the fragment is missing, so
// a case built on a mistyped fragment cannot pass unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Wraps the body in an XML declaration and an EVENTLOG root, so each case gives only its blocks.
bool Parse(const std::string& body, TLogMask& mask) {
  auto doc = TXmlDocument::Create();
  doc->ParseText("<?xml version=\"1.0\" encoding=\"UTF-8\"?><EVENTLOG>" + body + "</EVENTLOG>");
  return ParseEventLogConfig(*doc, mask);
}

TEST(EventLogMaskTest, ADescriptionFillsEveryFieldAndItsTablesByPosition) {
  TLogMask m;
  ASSERT_TRUE(Parse(std::string(kCommands) + kData, m));
  EXPECT_EQ(m.CmdFunc, 16);
  EXPECT_EQ(m.CmdBase, 8208);
  EXPECT_EQ(m.TimeToOffset, 4);
  EXPECT_EQ(m.CommandOffset, 8);
  // The command codes follow the L words by position: ReadEvent, DeleteDate and DeleteAll get 1, 2
  // and 3.
  EXPECT_EQ(std::vector<int>({m.ReadEventCode, m.DeleteDateCode, m.DeleteAllCode}), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(m.DataBase, 8464);
  EXPECT_EQ(m.NameLength, 32);
  EXPECT_EQ(m.Prm2Offset, 28);
  // A V list without its closing ";" gives the same codes; a V list that runs
  // out early gives code 0 to the words left.
  EXPECT_EQ(m.ActTable, (std::vector<TWordStr>{{1, "Пуск"}, {2, "Возврат"}}));
  EXPECT_EQ(m.LvlTable, (std::vector<TWordStr>{{5, "Авария"}, {0, "Информация"}}));
}

TEST(EventLogMaskTest, ValuesMayStandAsChildElements) {
  TLogMask fromAttributes, fromElements;
  ASSERT_TRUE(Parse(std::string(kCommands) + kData, fromAttributes));
  const std::string commands = Replace(kCommands, "<MBCOMMANDS mbfunc=\"16\" base=\"8208\">",
                                       "<MBCOMMANDS><mbfunc>16</mbfunc><base>8208</base>");
  const std::string data = Replace(kData, "<UNIT name=\"name\" type=\"string\" length=\"32\" offset=\"6\"/>",
                                   "<UNIT><name>name</name><type>string</type><length>32</length><offset>6</offset></UNIT>");
  ASSERT_TRUE(Parse(commands + data, fromElements));
  // Child-element values must give a mask equal in every field to the attribute form.
  EXPECT_EQ(fromElements, fromAttributes);
}

TEST(EventLogMaskTest, BrokenDescriptionsAreRefusedAtLoad) {
  const std::string c = kCommands, d = kData;
  struct Case {
    const char* what;
    std::string body;
  };
  // Each case breaks one rule: a missing DeleteAll or one with code 0, an unknown child where none
  // is allowed, a unit reaching past its block, or no content.
  const std::vector<Case> cases = {
      {"no DeleteAll", Replace(c, "ReadEvent;DeleteDate;DeleteAll;", "ReadEvent;DeleteDate;") + d},
      {"DeleteAll with code 0", Replace(c, "<V>1;2;3;</V>", "<V>1;2;0;</V>") + d},
      {"unknown child of MBCOMMANDS", Replace(c, "</MBCOMMANDS>", "<X/></MBCOMMANDS>") + d},
      {"unknown last child of MBEVENTDATA", c + Replace(d, "</MBEVENTDATA>", "<X/></MBEVENTDATA>")},
      {"unknown top-level child", c + d + "<X/>"},
      {"name past the record", c + Replace(d, "length=\"32\" offset=\"6\"", "length=\"32\" offset=\"18\"")},
      {"prm2 past the record", c + Replace(d, "length=\"10\" offset=\"28\"", "length=\"12\" offset=\"28\"")},
      {"time past the record", c + Replace(d, "\"event_time\" type=\"time1\" offset=\"0\"", "\"event_time\" type=\"time1\" offset=\"30\"")},
      {"time_to past the command", Replace(c, "\"time_to\" type=\"time1\" offset=\"4\"", "\"time_to\" type=\"time1\" offset=\"6\"") + d},
      {"empty", ""},
  };
  for (const Case& k : cases) {
    TLogMask m;
    EXPECT_FALSE(Parse(k.body, m)) << k.what;
  }
  // An unknown child that is not the last of MBEVENTDATA is skipped.
  TLogMask m;
  EXPECT_TRUE(Parse(c + Replace(d, "<UNIT name=\"events_count\"", "<X/><UNIT name=\"events_count\""), m));
}

// The command block is written in one request of at most 123 registers and
// ends with the command register.
TEST(EventLogMaskTest, TheCommandBlockHoldsAtMost123Registers) {
  const struct {
    const char* commandOffset;
    bool accepted;
  } cases[] = {{"121", true}, {"122", true}, {"123", false}, {"200", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandOffset);
    const std::string commands = Replace(kCommands, "type=\"enum16\" offset=\"8\"",
                                         std::string("type=\"enum16\" offset=\"") + c.commandOffset + "\"");
    TLogMask m;
    EXPECT_EQ(Parse(commands + kData, m), c.accepted);
  }
}

TEST(EventLogMaskTest, WrittenDescriptionReadsBackTheSame) {
  TLogMask m;
  ASSERT_TRUE(Parse(std::string(kCommands) + kData, m));
  // The mask is written to a document and its text parsed again. An equal mask shows the writer
  // and reader agree on every field.
  auto doc = BuildEventLogDocument(m);
  auto again = TXmlDocument::Create();
  again->ParseText(doc->AsText());
  TLogMask back;
  ASSERT_TRUE(ParseEventLogConfig(*again, back));
  EXPECT_EQ(back, m);
  // An empty table leaves its unit without V and L.
  m.ActTable.clear();
  const std::string text = BuildEventLogDocument(m)->AsText();
  EXPECT_NE(text.find("<UNIT name=\"act\" type=\"enum16\" offset=\"4\"/>"), std::string::npos) << "[" << text << "]";
}

TEST(EventLogMaskTest, TheBase64FileIsPreferredAndTheReadableOneOnlyInServiceMode) {
  TempFolder folder;
  TLogMask m;
  ASSERT_TRUE(Parse(std::string(kCommands) + kData, m));
  // Saved in readable form, the description loads only with service mode on.
  ASSERT_TRUE(SaveEventLogConfig(folder.Path(), true, m));
  TLogMask loaded;
  EXPECT_FALSE(LoadEventLogConfig(folder.Path(), false, loaded));
  ASSERT_TRUE(LoadEventLogConfig(folder.Path(), true, loaded));
  EXPECT_TRUE(loaded.Loaded);
  // The Base64 file wins when both are there.
  TLogMask other = m;
  other.CmdBase = 100;
  // Saved again in Base64 form with another CmdBase. Both files now exist, and the loaded CmdBase
  // shows which one was read.
  ASSERT_TRUE(SaveEventLogConfig(folder.Path(), false, other));
  ASSERT_TRUE(LoadEventLogConfig(folder.Path(), true, loaded));
  EXPECT_EQ(loaded.CmdBase, 100);
  // A file that is not Base64 of a description is no description.
  ASSERT_TRUE(platform::WriteFileAtomically(folder.Path() + "PRK10M.sme", "not a description"));
  EXPECT_FALSE(LoadEventLogConfig(folder.Path(), true, loaded));
}

}  // namespace
