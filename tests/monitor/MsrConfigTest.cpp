// The measurement configuration: reading its sections, the files of the
// program folder and writing it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "monitor/MsrConfig.h"
#include "platform/AtomicFile.h"
#include "settings/DialogSeam.h"
#include "settings/SettingsFiles.h"
#include "xml/XmlDocument.h"

namespace {

// RAVIK_SOURCE_DIR has to be defined by the build for fixtures to resolve.
std::string FixturePath(const std::string& name) { return std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/" + name; }

// The UTF-8 declaration is prepended so that Cyrillic names and units parse. The ParseText result
// is not checked; a malformed body shows up as a failed ParseMsrMask instead.
std::unique_ptr<TXmlDocument> Parse(const std::string& utf8Body) {
  auto doc = TXmlDocument::Create();
  doc->ParseText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8Body);
  return doc;
}

// Every test gets a fresh temporary folder and an empty global configuration. dialogs records the
// messages shown, so a test can assert that none appeared or check their text.
class MsrConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MsrConfig = TMsrConfigState{};
    char pattern[] = "/tmp/ravik-msr-XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern in place. The trailing "/" lets file names be
    // appended directly.
    dir = std::string(mkdtemp(pattern)) + "/";
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    MsrConfig = TMsrConfigState{};
  }
  void CopyFixtureAs(const std::string& name) {
    // With default options copy_file fails if the target already exists, so each name is copied
    // once per test.
    std::filesystem::copy_file(FixturePath("prk10m_msr.xml"), dir + name);
  }
  std::string dir;
  ScriptedDialogs dialogs;
};

TEST_F(MsrConfigTest, TheFixtureFillsAllFourTables) {
  CopyFixtureAs(kMsrConfigXmlFile);
  ASSERT_TRUE(LoadMsrConfigFile(dir, /*serviceMode=*/true));
  EXPECT_EQ(MsrCount, 7);
  EXPECT_EQ(CalcMsrCount, 2);
  EXPECT_EQ(ChkCount, 7);
  EXPECT_EQ(MsrStartAddr, 4096);
  EXPECT_EQ(CalcMsrStartAddr, 4160);
  EXPECT_EQ(ChkStartAddr, 4224);
  EXPECT_EQ(ChkTimeAddr, 4400);
  const TMsrMask& ua = MsrTable[3];
  EXPECT_EQ(ua.name, "Ua");
  EXPECT_EQ(ua.mfunc, 4);
  EXPECT_EQ(ua.mbaddr_kt, 4108);
  EXPECT_EQ(ua.mbaddr, 4110);
  EXPECT_EQ(ua.mbaddr_angl, 4111);
  EXPECT_EQ(ua.prec, 1);
  EXPECT_EQ(ua.unit1, "кВ");
  EXPECT_EQ(ua.unit2, "В");
  // Control values take their fields from attributes and child elements alike.
  const TCtrMask& inputs = ChkTable[2];
  EXPECT_EQ(inputs.name, "Входы ДВ");
  EXPECT_EQ(inputs.type, "bitfield");
  EXPECT_EQ(inputs.mfunc, 2);
  EXPECT_EQ(inputs.bits, 4);
  EXPECT_EQ(inputs.LSBFirst, 1);
  EXPECT_EQ(ChkTable[6].L, "TimeSec");
  EXPECT_EQ(ChkTable[5].pr, 2);
  ASSERT_EQ(SwitchTable.size(), 10u);
  EXPECT_EQ(SwitchAddrs[SwitchReadOn], 4446);
  EXPECT_EQ(SwitchAddrs[SwitchWriteOff], 49);
  ASSERT_EQ(SwitchTable[0].B.size(), 3u);
  EXPECT_EQ(SwitchTable[0].B[2].turnOn, 1);
  // "but" lands in the same field as "mbw".
  EXPECT_EQ(SwitchTable[4].mbw, 2);
  // A valid fixture shows no message.
  EXPECT_TRUE(dialogs.calls.empty());
}

// unit1 is the text before the first ";", or the whole list when it has none. unit2 is only the
// text between the first and second ";". So "А;В" gives "А" and "" and ";В;" gives "" and "В".
TEST_F(MsrConfigTest, UnitsAreCutAtTheirSemicolons) {
  const struct {
    const char* list;
    const char* unit1;
    const char* unit2;
  } cases[] = {
      {"А;В;", "А", "В"},
      {"А;В", "А", ""},  // the second unit needs its ";"
      {"АВ", "АВ", ""},
      {"", "", ""},
      {";В;", "", "В"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    // Each case parses into emptied tables.
    ResetMsrConfig();
    auto doc = Parse(std::string("<MSRMASK><MSR maddr=\"1\"><S name=\"Ia\" L=\"") + c.list + "\"/></MSR></MSRMASK>");
    ASSERT_TRUE(ParseMsrMask(*doc));
    ASSERT_EQ(MsrTable.size(), 1u);
    EXPECT_EQ(MsrTable[0].unit1, c.unit1);
    EXPECT_EQ(MsrTable[0].unit2, c.unit2);
  }
}

TEST_F(MsrConfigTest, SectionsFollowTheSuccessRules) {
  const struct {
    const char* body;
    bool ok;
    int msrCount;
  } cases[] = {
      {"<MSRMASK/>", false, 0},
      {"<MSRMASK><MSR/></MSRMASK>", false, 0},
      // Another section after MSR: what was read stays, the result is false.
      {"<MSRMASK><MSR><S name=\"Ia\"/></MSR><OTHER/></MSRMASK>", false, 1},
      {"<MSRMASK><MSR><S mfunc=\"4\"/></MSR></MSRMASK>", false, 0},
      {"<MSRMASK><MSR><X name=\"Ia\"/></MSR></MSRMASK>", false, 0},
      // A value before the section's first name belongs to no entry.
      {"<MSRMASK><MSR><S prec=\"3\" name=\"Ia\"/><S prec=\"2\" name=\"Ib\"/></MSR></MSRMASK>", true, 2},
      {"<MSRMASK><MSR maddr=\"x\"><S name=\"Ia\" mfunc=\"four\"/></MSR></MSRMASK>", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ResetMsrConfig();
    // Both the result and the number of entries read are checked, since a false result can still
    // leave entries behind.
    EXPECT_EQ(ParseMsrMask(*Parse(c.body)), c.ok);
    EXPECT_EQ(MsrCount, c.msrCount);
  }
  // The value before Ia's name went nowhere; Ib's landed in the entry appended last (Ia).
  EXPECT_EQ(MsrTable[0].mfunc, 0);
  ResetMsrConfig();
  // That case is parsed again to look at where each prec value went.
  ASSERT_TRUE(ParseMsrMask(*Parse("<MSRMASK><MSR><S prec=\"3\" name=\"Ia\"/><S prec=\"2\" name=\"Ib\"/></MSR></MSRMASK>")));
  EXPECT_EQ(MsrTable[0].prec, 2);
  EXPECT_EQ(MsrTable[1].prec, 0);
}

// With the four address attributes, 122 items count as 126 nodes, one over the limit of 125, while
// 125 items without attributes pass.
TEST_F(MsrConfigTest, ASwitchSectionOfMoreThan125NodesIsRefused) {
  const auto section = [](int items, bool addresses) {
    std::string body = "<MSRMASK><SWITCH";
    if (addresses) body += " mrOn=\"1\" mrOff=\"2\" mwOn=\"3\" mwOff=\"4\"";
    body += ">";
    for (int i = 0; i < items; ++i) body += "<S type=\"str\" name=\"x\"/>";
    return body + "</SWITCH></MSRMASK>";
  };
  EXPECT_TRUE(ParseMsrMask(*Parse(section(125, false))));
  EXPECT_EQ(SwitchTable.size(), 125u);
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_FALSE(ParseMsrMask(*Parse(section(122, true))));
  // A refused section leaves no switch entries behind and shows exactly one message.
  EXPECT_TRUE(SwitchTable.empty());
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].caption, "Управление");
  EXPECT_EQ(dialogs.calls[0].text, "Длина данных больше максимально допустимой: 125");
  EXPECT_EQ(dialogs.calls[0].kind, 4);
}

TEST_F(MsrConfigTest, TheFileNeedsAllThreeValueSections) {
  // Only the MSR and calcMSR sections are written; without the third value section the load fails.
  std::ofstream(dir + kMsrConfigXmlFile)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MSRMASK><MSR><S name=\"Ia\"/></MSR>"
         "<calcMSR><S name=\"P\"/></calcMSR></MSRMASK>";
  EXPECT_FALSE(LoadMsrConfigFile(dir, true));
  // Outside service mode the readable file is not looked at.
  std::filesystem::remove(dir + kMsrConfigXmlFile);
  CopyFixtureAs(kMsrConfigXmlFile);
  // In normal mode only kMsrConfigFile is looked for, and dir has none, so this is false even
  // though the readable file is valid.
  EXPECT_FALSE(LoadMsrConfigFile(dir, false));
  EXPECT_TRUE(LoadMsrConfigFile(dir, true));
}

TEST_F(MsrConfigTest, SavedTablesReadBackWithTheirSwitchSection) {
  CopyFixtureAs(kMsrConfigXmlFile);
  ASSERT_TRUE(LoadMsrConfigFile(dir, true));
  // A copy is kept so that the second half can restore the loaded tables and compare against them.
  const TMsrConfigState loaded = MsrConfig;
  // A panel the device described is saved as it is.
  SwitchTable.resize(2);
  SwitchTable[1].name = "Свой";
  SwitchAddrs[SwitchWriteOn] = 7;
  ASSERT_TRUE(SaveMsrConfigFiles(dir, /*serviceMode=*/false));
  MsrConfig = TMsrConfigState{};
  ASSERT_TRUE(LoadMsrConfigFile(dir, false));
  ASSERT_EQ(SwitchTable.size(), 2u);
  EXPECT_EQ(SwitchTable[1].name, "Свой");
  ASSERT_EQ(SwitchTable[0].B.size(), 3u);
  EXPECT_EQ(SwitchTable[0].B[2].turnOn, 1);
  EXPECT_EQ(SwitchTable[0].mbw, 3211);
  EXPECT_EQ(SwitchAddrs[SwitchWriteOn], 7);
  // Without one, the standard panel is written.
  MsrConfig = loaded;
  SwitchTable.clear();
  ASSERT_TRUE(SaveMsrConfigFiles(dir, /*serviceMode=*/false));
  ASSERT_TRUE(std::filesystem::exists(dir + kMsrConfigFile));
  MsrConfig = TMsrConfigState{};
  ASSERT_TRUE(LoadMsrConfigFile(dir, false));  // reads the Base64 file
  ASSERT_EQ(MsrTable.size(), loaded.MsrTable.size());
  for (std::size_t i = 0; i < MsrTable.size(); ++i) {
    EXPECT_EQ(MsrTable[i].name, loaded.MsrTable[i].name);
    EXPECT_EQ(MsrTable[i].mbaddr_kt, loaded.MsrTable[i].mbaddr_kt);
    EXPECT_EQ(MsrTable[i].unit2, loaded.MsrTable[i].unit2);
  }
  ASSERT_EQ(ChkTable.size(), loaded.ChkTable.size());
  for (std::size_t i = 0; i < ChkTable.size(); ++i) {
    EXPECT_EQ(ChkTable[i].type, loaded.ChkTable[i].type);
    EXPECT_EQ(ChkTable[i].L, loaded.ChkTable[i].L);
    EXPECT_EQ(ChkTable[i].bits, loaded.ChkTable[i].bits);
    EXPECT_EQ(ChkTable[i].pr, loaded.ChkTable[i].pr);
  }
  EXPECT_EQ(ChkTimeAddr, 4400);
  ASSERT_EQ(SwitchTable.size(), 10u);
  EXPECT_EQ(SwitchTable[0].name, "Диспечерское управление");
  EXPECT_EQ(SwitchAddrs[SwitchReadOff], 4447);
}

TEST_F(MsrConfigTest, AFetchForValuesInServiceModeWritesOnlyTheReadableFile) {
  // The fixture goes under another name, so kMsrConfigXmlFile can only exist if the save creates
  // it.
  CopyFixtureAs("source.xml");
  auto doc = TXmlDocument::Create();
  ASSERT_TRUE(doc->LoadDocumentFile(dir + "source.xml"));
  ASSERT_TRUE(ParseMsrMask(*doc));
  // Purpose 1 with service mode makes the save write the readable file only.
  MsrConfigPurpose = 1;
  ASSERT_TRUE(SaveMsrConfigFiles(dir, true));
  EXPECT_TRUE(std::filesystem::exists(dir + kMsrConfigXmlFile));
  EXPECT_FALSE(std::filesystem::exists(dir + kMsrConfigFile));
  EXPECT_TRUE(LoadMsrConfigFile(dir, true));
}

TEST_F(MsrConfigTest, AFolderThatCannotBeWrittenGivesFalse) {
  CopyFixtureAs(kMsrConfigXmlFile);
  ASSERT_TRUE(LoadMsrConfigFile(dir, true));
  // The folder does not exist, so the save returns false instead of creating it.
  EXPECT_FALSE(SaveMsrConfigFiles(dir + "missing/", false));
}

}  // namespace
