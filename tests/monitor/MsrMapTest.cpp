// The measurement memory map: the report of the fixture byte for byte, its
// folder and name, the overwrite question, the archive base, and the
// configuration fetched over USB first when there is none.
#include <QAction>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ExchangeHelpers.h"
#include "app/UnitInfo.h"
#include "monitor/MonitorRouting.h"
#include "monitor/MsrConfig.h"
#include "monitor/MsrMemoryMap.h"
#include "monitor/UnitMsr.h"
#include "settings/Interrelations.h"
#include "settings/MainWindowPortSeam.h"
#include "tests/app/AppTestSupport.h"
#include "xml/XmlDocument.h"

namespace {

// Reads the file in binary, so comparisons with the fixture see every byte, line ends included.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MsrMapTest : public MainWindowTest {
 protected:
  // The global configuration state and the routing are reset before a fresh TMsr is installed, so
  // no table survives from a prior test. The clock and the device identity are fixed so every run
  // gets the same stamps and names.
  void SetUp() override {
    MainWindowTest::SetUp();
    MsrConfig = TMsrConfigState{};
    info = std::make_unique<TInfo>();
    monitor::ClearMonitorRouting();
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    msr->LocalSeconds = [] { return std::int64_t{1772694489}; };  // 05.03.2026 07:08:09
    main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
  }
  // Teardown releases the window first, then clears the routing and the global state, so nothing
  // leaks into the next test.
  void TearDown() override {
    msr.reset();
    info.reset();
    monitor::ClearMonitorRouting();
    MsrConfig = TMsrConfigState{};
    MainWindowTest::TearDown();
  }
  // Without these steps SaveRepMClick stops at "no open configuration", as the second test shows.
  void OpenConfiguration() {
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m.xml")));
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
    DeviceName = GetDeviceName(1);
  }
  void LoadMeasurements() {
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m_msr.xml")));
    ASSERT_TRUE(ParseMsrMask(*doc));
  }
  // The save dialog is expected to open in this folder under the test home.
  std::string DeviceFolder() const {
    return home.Path() + "Проекты/ЦЭС Запад/ПС 110 Лесная/Ввод 10кВ Т1/ПРК-10М-4217/Протокол/";
  }
  ScriptedFileDialogs files;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<TMsr> msr;
};

// The chosen name has no extension, yet the request proposes the .txt name and filter, and the
// written file matches the fixture byte for byte.
TEST_F(MsrMapTest, TheReportOfTheFixtureIsWrittenByteForByte) {
  OpenConfiguration();
  LoadMeasurements();
  const std::string target = DeviceFolder() + "ПРК-10М_Msr_ModBus.txt";
  files.Choose(QString::fromStdString(DeviceFolder() + "ПРК-10М_Msr_ModBus"));
  msr->SaveRepMClick();
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_TRUE(files.requests[0].Save);
  EXPECT_EQ(files.requests[0].Folder.toStdString(), DeviceFolder());
  EXPECT_EQ(files.requests[0].FileName, "ПРК-10М_Msr_ModBus.txt");
  EXPECT_EQ(files.requests[0].Filter, "*.txt|*.txt");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Создание карты памяти|Карта памяти успешно создана"}));
  EXPECT_TRUE(ReadFile(target) == ReadFile(AppFixturePath("prk10m_msr_ModBus.txt")));
  // The tables are as they were, and the archive base is the folder above "Проекты".
  EXPECT_EQ(MsrCount, 7);
  EXPECT_EQ(main->ArchiveDir().toStdString(), home.Path());
}

TEST_F(MsrMapTest, WithoutAnOpenConfigurationNothingIsWritten) {
  LoadMeasurements();
  msr->SaveRepMClick();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Создание карты памяти|Нет открытой конфигурации"}));
  EXPECT_TRUE(files.requests.empty());
}

// Answering No to the overwrite question reopens the file dialog; cancelling there leaves "old".
// The second pass answers Yes and replaces it.
TEST_F(MsrMapTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  OpenConfiguration();
  LoadMeasurements();
  std::filesystem::create_directories(DeviceFolder());
  const std::string target = DeviceFolder() + "map.txt";
  std::ofstream(target) << "old";
  // "Нет" asks again where the user was; cancelling there keeps the old file.
  files.Choose(QString::fromStdString(target)).Cancel();
  dialogs.Then(DialogAnswer::PressNo);
  msr->SaveRepMClick();
  ASSERT_EQ(files.requests.size(), 2u);
  EXPECT_EQ(files.requests[1].FileName, "map.txt");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Ошибка сохранения файла|Файл: " + target + " уже существует.\nПерезаписать?"}));
  EXPECT_EQ(ReadFile(target), "old");
  dialogs.calls.clear();
  files.Choose(QString::fromStdString(target));
  dialogs.Then(DialogAnswer::PressYes);
  msr->SaveRepMClick();
  EXPECT_TRUE(ReadFile(target) == ReadFile(AppFixturePath("prk10m_msr_ModBus.txt")));
}

// A folder whose name only ends in "Проекты" does not move the archive base, which stays at the
// home folder.
TEST_F(MsrMapTest, OnlyAFolderNamedProjectsMovesTheArchiveBase) {
  OpenConfiguration();
  LoadMeasurements();
  const std::string elsewhere = home.Path() + "Старые Проекты/";
  std::filesystem::create_directories(elsewhere);
  files.Choose(QString::fromStdString(elsewhere + "map.txt"));
  msr->SaveRepMClick();
  EXPECT_TRUE(std::filesystem::exists(elsewhere + "map.txt"));
  EXPECT_EQ(main->ArchiveDir().toStdString(), home.Path());
}

// With no panel entries, the control section is left out and the relay section follows the F4 line
// at 0x108B directly.
TEST_F(MsrMapTest, WithoutPanelEntriesTheRelaysFollowTheControlValues) {
  LoadMeasurements();
  SwitchTable.clear();
  const std::string text = BuildMsrModbusMap({}, "stamp");
  EXPECT_EQ(text.find("Управление и контроль"), std::string::npos);
  EXPECT_NE(text.find("0x108B   F4\r\n\r\nУправление выходными реле RL\r\n"), std::string::npos);
}

// With the check table empty, no dialog opens; the message names the measurement configuration
// file and points to USB.
TEST_F(MsrMapTest, HalfLoadedTablesAreNotReported) {
  OpenConfiguration();
  LoadMeasurements();
  ChkCount = 0;  // a fetch that broke off after the measurements
  ChkTable.clear();
  PortSettings.ModbusMode = 1;
  msr->SaveRepMClick();
  EXPECT_TRUE(files.requests.empty());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Сохранение карты памяти|Не найден файл конфигурации измерения: "
                                               "PRK10M.smr\nФайл можно считать с устройства по USB"}));
}

TEST_F(MsrMapTest, WithoutAConfigurationFileItIsFetchedOverUsbFirst) {
  OpenConfiguration();
  files.Choose(QString::fromStdString(DeviceFolder() + "map.txt"));
  msr->SaveRepMClick();
  // With no measurement tables loaded, saving first requests them over USB, and controls stay
  // disabled during the exchange.
  ASSERT_EQ(sent, (std::vector<SentCommand>{{"GETALLMSR", 23}}));
  EXPECT_FALSE(ControlsEnabled());
  main->Host().ProcessTextReply("<MSR maddr=\"1\"><S name=\"Ia\" mbaddr_kt=\"16\"/></MSR><calcMSR><S name=\"P\"/></calcMSR>");
  // The measurement reply triggers the second request, for the check table.
  ASSERT_EQ(sent.back(), (SentCommand{"GETALLCHECK", 24}));
  main->Host().ProcessTextReply("<CHK timeaddr=\"4400\"><S name=\"X\" type=\"sel\" L=\"a;b\"/></CHK>");
  // After the check reply the exchange is over: the map is written, the configuration file is kept
  // at home, and the controls come back.
  EXPECT_EQ(ReplyId, 0);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Создание карты памяти|Карта памяти успешно создана"}));
  const std::string text = ReadFile(DeviceFolder() + "map.txt");
  // mbaddr_kt 16 shows as address 0x0010, and the sel items are listed as index-text pairs.
  EXPECT_NE(text.find("1.  Ia         0x0010  F1"), std::string::npos);
  EXPECT_NE(text.find("0-a;1-b;"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(home.Path() + kMsrConfigFile));
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(MsrConfigPurpose, 0);
}

}  // namespace
