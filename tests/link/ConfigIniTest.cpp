/*
 * Tests for reading and writing the program's configuration. The Read helper feeds INI text to
 * ReadConfig, and the write test checks WriteConfig's exact CRLF output before reading it back.
 * The fixture tests point RAVIK_HOME at a fresh temporary folder and run LoadConfigIni and
 * SaveConfigIni against a real Config.ini there. The PortSettings, ArchiveDir and MsrSettings
 * globals are registered with Keep so that SavedGlobalsTest can put them back after each test.
 */
#include "link/ConfigIni.h"

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "tests/support/SavedGlobals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Parses the given text through an IniFile and returns ReadConfig's result. The program folder
// argument is what ReadConfig falls back to when the archive folder does not exist.
TConfigData Read(const std::string& text, const std::string& program = "/prog/") {
  platform::IniFile ini;
  ini.SetText(text);
  return ReadConfig(ini, program);
}

TEST(ConfigIniRead, LinkSettingsDefaultsAndEmptyValues) {
  struct Case {
    const char* text;
    std::uint8_t mode;
    const char* usbPort;
    const char* usbBaud;
    const char* address;
    const char* mbPort;
    const char* mbBaud;
    const char* parity;
  } cases[] = {
      // no file at all
      {"", 0, "COM1", "115200", "1", "COM1", "9600", "Нет"},
      // every key present with an empty value
      {"[Connect]\nMode=\n[USB]\nPortName=\nBaudRate=\n[ModBus]\nAddress=\nPortName=\nBaudRate=\nParity=\n",
       0, "COM1", "115200", "0", "COM1", "9600", "Нет"},
      // an empty USB speed falls back alone; the port stays as read
      {"[USB]\nPortName=COM7\nBaudRate=\n", 0, "COM7", "115200", "1", "COM1", "9600", "Нет"},
      // Mode: exactly "USB" is USB, any other text MODBUS
      {"[Connect]\nMode=modbus\n", 1, "COM1", "115200", "1", "COM1", "9600", "Нет"},
      {"[Connect]\nMode=usb\n", 1, "COM1", "115200", "1", "COM1", "9600", "Нет"},
      {"[Connect]\nMode=USB\n", 0, "COM1", "115200", "1", "COM1", "9600", "Нет"},
      {"[Connect]\nMode=MODBUS\n[ModBus]\nAddress=17\nPortName=ttyS3\nBaudRate=19200\nParity=Чет\n", 1,
       "COM1", "115200", "17", "ttyS3", "19200", "Чет"},
  };
  // Compare the first two rows: a missing Address reads as "1", but a present and empty one reads
  // as "0". The ports, speeds and parity, by contrast, fall back to their defaults when empty.
  for (const auto& c : cases) {
    TStorage p = Read(c.text).Port;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(p.ModbusMode, c.mode);
    EXPECT_EQ(p.UsbPortName, c.usbPort);
    EXPECT_EQ(p.UsbBaudRate, c.usbBaud);
    EXPECT_EQ(p.ModbusAddress, c.address);
    EXPECT_EQ(p.ModbusPortName, c.mbPort);
    EXPECT_EQ(p.ModbusBaudRate, c.mbBaud);
    EXPECT_EQ(p.ModbusParity, c.parity);
  }
}

TEST(ConfigIniRead, PathFallsBackToProgramFolderWhenFolderIsMissing) {
  fs::path existing = fs::temp_directory_path();
  EXPECT_EQ(Read("").ArchiveDir, "");
  EXPECT_EQ(Read("[Path]\nDir=\n").ArchiveDir, "");
  // Only a Dir naming a folder that does not exist is replaced by the program folder. A missing or
  // empty Dir stays empty.
  EXPECT_EQ(Read("[Path]\nDir=/no/such/folder/\n").ArchiveDir, "/prog/");
  EXPECT_EQ(Read("[Path]\nDir=" + existing.string() + "\n").ArchiveDir, existing.string());
}

TEST(ConfigIniRead, MsrEntriesStopAtFirstEmptyNameAndTolerateBadNumbers) {
  // Count says 3, but Name2 is empty, so reading stops there and the Ub entry under Name3 is never
  // taken.
  TConfigData d = Read(
      "[Msr]\nCount=3\n"
      "Name1=Ua\nDimension1=кВ\nVisible1=0\nErrUp1=12.5\nWarUp1=abc\nWarDown1=-1e-3\nErrDown1=\n"
      "sErrUp1=A\nsWarUp1=B\nsWarDown1=C\nsErrDown1=D\nMask1=70000\nColor1=-16777216\nCheck1=0\n"
      "Name2=\nName3=Ub\n");
  ASSERT_EQ(d.Msr.size(), 1u);
  const TColorCheck& e = d.Msr[0];
  EXPECT_EQ(e.Name, "Ua");
  EXPECT_EQ(e.Dimension, "кВ");
  EXPECT_FALSE(e.Visible);
  EXPECT_EQ(e.ErrUp, 12.5);
  EXPECT_EQ(e.WarUp, 2.0);  // not a number: the default
  EXPECT_EQ(e.WarDown, -1e-3);
  EXPECT_EQ(e.ErrDown, 0.0);
  EXPECT_EQ(e.sErrUp, "A");
  EXPECT_EQ(e.sErrDown, "D");
  // Mask keeps only its low 16 bits, so 70000 is stored as 70000 - 65536 = 4464.
  EXPECT_EQ(e.Mask, 70000 & 0xFFFF);
  EXPECT_EQ(e.Color, -16777216);
  EXPECT_FALSE(e.Check);

  // Missing per-entry keys take the defaults; a Count that is no integer is 0.
  TConfigData two = Read("[Msr]\nCount=2\nName1=Ia\nName2=Ib\nVisible2=yes\n");
  ASSERT_EQ(two.Msr.size(), 2u);
  EXPECT_TRUE(two.Msr[1].Visible);
  EXPECT_EQ(two.Msr[1].sErrUp, "SystemHand");
  EXPECT_EQ(two.Msr[1].sWarUp, ".Default");
  EXPECT_EQ(two.Msr[1].sErrDown, "WindowsUAC");
  EXPECT_EQ(two.Msr[1].ErrUp, 3.0);
  EXPECT_TRUE(two.Msr[1].Check);
  EXPECT_TRUE(Read("[Msr]\nCount=x\nName1=Ia\n").Msr.empty());
  // Even the largest int as Count gives one entry, because the missing Name2 ends the loop after
  // Ia.
  EXPECT_EQ(Read("[Msr]\nCount=2147483647\nName1=Ia\n").Msr.size(), 1u);
}

TEST(ConfigIniWrite, CanonicalOrderAndRoundTrip) {
  TConfigData d;
  d.Port.ModbusMode = 1;
  d.Port.UsbPortName = "ttyUSB0";
  d.Port.ModbusAddress = "12";
  d.Port.ModbusParity = "Нечет";
  d.ArchiveDir = "/arch/";
  TColorCheck e;
  e.Name = "Uab";
  e.Dimension = "В";
  e.ErrUp = 0.1;
  e.WarDown = -250.75;
  e.Mask = 31;
  e.Color = 255;
  e.Visible = false;
  d.Msr = {e};

  platform::IniFile ini;
  ini.SetText("[Other]\nKeep=me\n[Connect]\nMode=USB\nStale=1\n");
  WriteConfig(d, ini);
  // WriteConfig replaces the whole text: the [Other] section and the Stale key are gone. Sections
  // come in a fixed order, each followed by a blank line. Fields left unset are written with
  // TConfigData's defaults, such as the 115200 and 9600 speeds.
  EXPECT_EQ(ini.Text(),
            "[Connect]\r\nMode=MODBUS\r\n\r\n"
            "[USB]\r\nPortName=ttyUSB0\r\nBaudRate=115200\r\n\r\n"
            "[ModBus]\r\nAddress=12\r\nPortName=COM1\r\nBaudRate=9600\r\nParity=Нечет\r\n\r\n"
            "[Path]\r\nDir=/arch/\r\n\r\n"
            "[Msr]\r\nCount=1\r\nName1=Uab\r\nDimension1=В\r\nVisible1=0\r\nErrUp1=0.1\r\nWarUp1=2\r\n"
            "WarDown1=-250.75\r\nErrDown1=0\r\nsErrUp1=SystemHand\r\nsWarUp1=.Default\r\nsWarDown1=.Default\r\n"
            "sErrDown1=WindowsUAC\r\nMask1=31\r\nColor1=255\r\nCheck1=1\r\n\r\n");

  platform::IniFile back;
  back.SetText(ini.Text());
  // Reading the written text back must give the same values, including fractional and negative
  // limits.
  TConfigData r = ReadConfig(back, "/prog/");
  EXPECT_EQ(r.Port.ModbusMode, 1);
  EXPECT_EQ(r.Port.UsbPortName, "ttyUSB0");
  EXPECT_EQ(r.Port.ModbusAddress, "12");
  EXPECT_EQ(r.Port.ModbusParity, "Нечет");
  ASSERT_EQ(r.Msr.size(), 1u);
  EXPECT_EQ(r.Msr[0].ErrUp, 0.1);
  EXPECT_EQ(r.Msr[0].WarDown, -250.75);
  EXPECT_EQ(r.Msr[0].Mask, 31);
  EXPECT_FALSE(r.Msr[0].Visible);
}

class ConfigIniFileTest : public SavedGlobalsTest {
 protected:
  void SetUp() override {
    // The folder name carries the process id, so test processes running side by side do not share
    // a folder.
    dir = fs::temp_directory_path() / ("configini-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    SetEnv("RAVIK_HOME", dir.c_str());
    Keep(PortSettings);
    Keep(ArchiveDir);
    Keep(MsrSettings);
  }
  void TearDown() override {
    // The base TearDown puts back what Keep saved before the folder itself is removed.
    SavedGlobalsTest::TearDown();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(ConfigIniFileTest, LoadsDefaultsWithoutFileAndSavesBackIn1251) {
  LoadConfigIni();
  // With no Config.ini, the archive folder becomes the RAVIK_HOME folder with a trailing slash.
  EXPECT_EQ(ArchiveDir, dir.string() + "/");
  EXPECT_TRUE(PortSettings.AutoSearch);
  EXPECT_EQ(PortSettings.ModbusParity, "Нет");

  PortSettings.ModbusParity = "Чет";
  PortSettings.AutoSearch = false;
  std::string error;
  ASSERT_TRUE(SaveConfigIni(&error)) << error;
  std::string raw;
  ASSERT_TRUE(platform::ReadWholeFile(dir / "Config.ini", raw));
  // The parity text is stored in the single-byte encoding the test name refers to, not as UTF-8.
  // Loading it at the end turns it back into "Чет".
  EXPECT_NE(raw.find("Parity=\xD7\xE5\xF2\r\n"), std::string::npos);
  // AutoSearch is never written to the file, and after every load it is on again, whatever it was
  // before.
  EXPECT_EQ(raw.find("AutoSearch"), std::string::npos);

  PortSettings = TStorage{};
  PortSettings.AutoSearch = false;
  LoadConfigIni();
  EXPECT_EQ(PortSettings.ModbusParity, "Чет");
  EXPECT_TRUE(PortSettings.AutoSearch);  // on at every start
}

TEST_F(ConfigIniFileTest, ArchiveFolderWithoutFinalSeparatorIsReplaced) {
  fs::create_directories(dir / "arch");
  ASSERT_TRUE(platform::WriteFileAtomically(dir / "Config.ini", "[Path]\r\nDir=" + (dir / "arch").string() + "\r\n"));
  LoadConfigIni();
  // A Dir without a final separator is not accepted, even though the folder exists, and the
  // RAVIK_HOME folder is used instead.
  EXPECT_EQ(ArchiveDir, dir.string() + "/");
  ASSERT_TRUE(platform::WriteFileAtomically(dir / "Config.ini", "[Path]\r\nDir=" + (dir / "arch").string() + "/\r\n"));
  LoadConfigIni();
  EXPECT_EQ(ArchiveDir, (dir / "arch").string() + "/");
}

TEST_F(ConfigIniFileTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  ASSERT_TRUE(platform::WriteFileAtomically(dir / "Config.ini", "[Connect]\r\nMode=MODBUS\r\n"));
  // Point the program folder at a place where nothing can be created.
  setenv("RAVIK_HOME", (dir / "missing").c_str(), 1);
  std::string error;
  // Saving into a folder that cannot be created reports failure with a message, and the earlier
  // Config.ini is left byte for byte as it was.
  EXPECT_FALSE(SaveConfigIni(&error));
  EXPECT_FALSE(error.empty());
  std::string raw;
  ASSERT_TRUE(platform::ReadWholeFile(dir / "Config.ini", raw));
  EXPECT_EQ(raw, "[Connect]\r\nMode=MODBUS\r\n");
}

}  // namespace
