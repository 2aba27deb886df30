#include "platform/IniFile.h"

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("inifile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(IniFileTest, ReadsSectionsKeysAndEmptyValuesLoosely) {
  platform::IniFile ini;
  ini.SetText(
      "; comment\r\n"
      "orphan=before any section\r\n"
      "[Connect]\r\n"
      "  Mode =  MODBUS  \r\n"
      "Empty=\r\n"
      "no equals sign here\n"
      "[usb]\n"
      "PortName=COM3\n"
      "PortName=COM9\n"     // the first of two equal keys wins
      "Url=a=b\n");          // only the first '=' separates
  EXPECT_EQ(ini.ReadString("Connect", "Mode", "x"), "MODBUS");
  EXPECT_EQ(ini.ReadString("connect", "MODE", "x"), "MODBUS");
  EXPECT_TRUE(ini.HasKey("Connect", "Empty"));
  EXPECT_EQ(ini.ReadString("Connect", "Empty", "dflt"), "");
  EXPECT_EQ(ini.ReadString("Connect", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Nowhere", "orphan", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("USB", "PortName", ""), "COM3");
  EXPECT_EQ(ini.ReadString("USB", "Url", ""), "a=b");
}

// Names compare without regard to case however they came in: a key written
// as "PortName" is found as "PORTNAME", and writing it again in another case
// replaces it rather than adding a second one.
TEST_F(IniFileTest, AKeyWrittenInOneCaseIsFoundAndReplacedInAnother) {
  platform::IniFile ini;
  ini.WriteString("Connect", "PortName", "COM1");
  const struct {
    const char* section;
    const char* key;
  } spellings[] = {{"Connect", "PortName"}, {"connect", "portname"}, {"CONNECT", "PORTNAME"}, {"cOnNeCt", "pORTnAME"}};
  for (const auto& s : spellings) {
    SCOPED_TRACE(std::string(s.section) + "/" + s.key);
    EXPECT_TRUE(ini.HasKey(s.section, s.key));
    EXPECT_EQ(ini.ReadString(s.section, s.key, "none"), "COM1");
  }
  ini.WriteString("CONNECT", "PORTNAME", "COM2");
  EXPECT_EQ(ini.ReadString("Connect", "PortName", "none"), "COM2");
  EXPECT_EQ(ini.Text(), "[Connect]\r\nPortName=COM2\r\n\r\n");
}

// Reading a file: two sections whose names differ only in ASCII case are one
// section under the first spelling, and so are two such keys, the first value
// winning. Characters next to the letters ('@' and '`', '[' and '{') differ as
// lower and upper case letters do, and still name different things.
TEST_F(IniFileTest, NamesDifferingInCaseAreOneSectionOrKeyWhenRead) {
  const struct {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"Ab", "aB", true},       {"AZ", "az", true},      {"Connect", "CONNECT", true},
      {"ModBus", "modbus", true}, {"K@", "K`", false},   {"K[", "K{", false},
      {"Dirs", "Dirs2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    const std::string first = c.first;
    const std::string second = c.second;

    platform::IniFile sections;
    sections.SetText("[" + first + "]\r\nKey=1\r\n[" + second + "]\r\nkey=2\r\nOther=3\r\n");
    EXPECT_EQ(sections.ReadString(second, "Key", ""), c.same ? "1" : "2");
    EXPECT_EQ(sections.ReadString(first, "Other", ""), c.same ? "3" : "");
    EXPECT_EQ(sections.Text(), c.same ? "[" + first + "]\r\nKey=1\r\nOther=3\r\n\r\n"
                                      : "[" + first + "]\r\nKey=1\r\n\r\n[" + second + "]\r\nkey=2\r\nOther=3\r\n\r\n");

    platform::IniFile keys;
    keys.SetText("[S]\r\n" + first + "=1\r\n" + second + "=2\r\n");
    EXPECT_EQ(keys.ReadString("S", second, ""), c.same ? "1" : "2");
    EXPECT_EQ(keys.Text(), c.same ? "[S]\r\n" + first + "=1\r\n\r\n" : "[S]\r\n" + first + "=1\r\n" + second + "=2\r\n\r\n");
  }
}

TEST_F(IniFileTest, SavesInCodePage1251AndReadsBack) {
  platform::IniFile ini;
  ini.WriteString("ModBus", "Parity", "Нечет");
  ini.WriteString("Path", "Dir", "C:\\Архив\\");
  fs::path file = dir / "Config.ini";
  std::string error;
  ASSERT_TRUE(ini.Save(file, &error)) << error;

  std::string raw;
  ASSERT_TRUE(platform::ReadWholeFile(file, raw));
  EXPECT_EQ(raw, "[ModBus]\r\nParity=\xCD\xE5\xF7\xE5\xF2\r\n\r\n[Path]\r\nDir=C:\\\xC0\xF0\xF5\xE8\xE2\\\r\n\r\n");

  platform::IniFile back;
  ASSERT_TRUE(back.Load(file));
  EXPECT_EQ(back.ReadString("ModBus", "Parity", ""), "Нечет");
  EXPECT_EQ(back.ReadString("Path", "Dir", ""), "C:\\Архив\\");
}

TEST_F(IniFileTest, ValuesCannotAddLinesOrKeys) {
  platform::IniFile ini;
  ini.WriteString("Msr", "Name1", "Ua\r\n[Connect]\r\nMode=MODBUS");
  ini.WriteString("Msr", "Bad=Key", "1");
  platform::IniFile back;
  back.SetText(ini.Text());
  EXPECT_FALSE(back.HasKey("Connect", "Mode"));
  EXPECT_EQ(back.ReadString("Msr", "Name1", ""), "Ua  [Connect]  Mode=MODBUS");
  EXPECT_EQ(back.ReadString("Msr", "Bad_Key", ""), "1");
}

TEST_F(IniFileTest, ALoneCarriageReturnInAValueIsWrittenBackAsRead) {
  platform::IniFile ini;
  ini.SetText("[Path]\r\nDir=/data/a\rb\r\n");
  ASSERT_EQ(ini.ReadString("Path", "Dir", ""), "/data/a\rb");
  platform::IniFile written;
  written.WriteString("Path", "Dir", ini.ReadString("Path", "Dir", ""));
  platform::IniFile back;
  back.SetText(written.Text());
  EXPECT_EQ(back.ReadString("Path", "Dir", ""), "/data/a\rb");
  EXPECT_EQ(back.Text(), written.Text());
}

TEST_F(IniFileTest, CharactersOutsideCodePageBecomeQuestionMarks) {
  platform::IniFile ini;
  ini.WriteString("S", "K", "a\xE2\x82\xAC" "b\xE4\xB8\xAD" "c");  // euro sign exists in 1251, CJK does not
  fs::path file = dir / "x.ini";
  ASSERT_TRUE(ini.Save(file));
  std::string raw;
  ASSERT_TRUE(platform::ReadWholeFile(file, raw));
  EXPECT_EQ(raw, "[S]\r\nK=a\x88" "b?c\r\n\r\n");
}

TEST_F(IniFileTest, MissingFileLoadsEmptyAndFailedSaveIsReported) {
  platform::IniFile ini;
  EXPECT_FALSE(ini.Load(dir / "absent.ini"));
  EXPECT_FALSE(ini.HasKey("Connect", "Mode"));

  // A target that cannot be replaced (here a folder in the way) fails the save
  // with a reason and leaves what is there alone; no temporary file stays behind.
  fs::path blocked = dir / "Config.ini";
  fs::create_directories(blocked / "inside");
  ini.WriteString("Connect", "Mode", "MODBUS");
  std::string error;
  EXPECT_FALSE(ini.Save(blocked, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_FALSE(ini.Save(dir / "no-such-folder" / "Config.ini", &error));
}

// Hostile ini files: a FIFO or a device is refused at once (never waited on);
// a file of very many keys reads in one pass, the first of a repeated key winning.
TEST_F(IniFileTest, HostileFilesAreRefusedOrReadInOnePass) {
  platform::IniFile ini;
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  EXPECT_FALSE(ini.Load(dir / "fifo.ini"));
  EXPECT_FALSE(ini.Load("/dev/zero"));

  std::string text = "[Msr]\r\n";
  const int keys = 200000;
  for (int i = 0; i < keys; ++i) text += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  text += "k7=repeated\r\n[msr]\r\nK8=again\r\n[Other]\r\nK1=other\r\n";
  ASSERT_TRUE(platform::WriteFileAtomically(dir / "huge.ini", text));
  ASSERT_TRUE(ini.Load(dir / "huge.ini"));
  EXPECT_EQ(ini.ReadString("MSR", "k7", ""), "7");
  EXPECT_EQ(ini.ReadString("Msr", "K8", ""), "8");
  EXPECT_EQ(ini.ReadString("Msr", "K199999", ""), "199999");
  EXPECT_EQ(ini.ReadString("Other", "K1", ""), "other");
  const std::string written = ini.Text();
  EXPECT_EQ(written.find("repeated"), std::string::npos);
  EXPECT_EQ(written.find("again"), std::string::npos);
}

}  // namespace
