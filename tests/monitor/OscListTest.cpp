// The record list without a window: rows from the device, the disk scan, and
// the merge of the two; record files written into the device archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/ExchangeState.h"
#include "monitor/ComtradeText.h"
#include "monitor/OscList.h"
#include "platform/AtomicFile.h"
#include "settings/DialogSeam.h"
#include "settings/UnitData.h"
#include "tests/monitor/ComtradeReader.h"
#include "xml/XmlConvert.h"

namespace {

namespace fs = std::filesystem;

class OscListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ravik-osc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = std::string(pattern) + "/";
    ResetOscUnit();
    ArchiveDir = home;
    SiteNames = {"", "ЦЭС Запад", "---", "Ввод 1", "10М-004217"};
    DeviceName = QString::fromUtf8("ПРК-10М");
  }
  void TearDown() override {
    ResetOscUnit();
    ArchiveDir.clear();
    SiteNames = {"", "---", "---", "---", "---"};
    DeviceName.clear();
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  fs::path RecordFolder() const { return fs::path(home) / "Проекты" / "ЦЭС Запад" / "Ввод 1" / "ПРК-10М-4217" / "Осциллограммы"; }
  void Put(const std::string& name, const std::string& utf8) {
    fs::create_directories(RecordFolder());
    ASSERT_TRUE(platform::WriteFileAtomically(RecordFolder() / name, Utf8ToAnsi(utf8, 1251)));
  }
  std::vector<std::string> Column(int col) const {
    std::vector<std::string> out;
    for (const auto& row : OscCells) out.push_back(row[col]);
    return out;
  }

  std::string home;
  ScriptedDialogs dialogs;
};

const char* const kOurForm =
    "Ввод 1,ПРК-10М\r\n2,1A,1D\r\n1,Ia,,,A,0.01,0,0,-100,100\r\n1,Пуск,0\r\n50\r\n1\r\n1000,1\r\n"
    "03/07/24,14:05:09.000000\r\n03/07/24,14:05:09.042000\r\nASCII\r\n";
// The shape older files have: a zero count left out, empty b and skew.
const char* const kOlderForm =
    "Ввод 1,ПРК-10М\r\n1,1A\r\n1,Ia,,,A,0.01,,,-100,100\r\n50\r\n1\r\n1000,1\r\n"
    "12/31/23,23:59:59.000000\r\n12/31/23,23:59:59.999000\r\nASCII\r\n";

TEST_F(OscListTest, DiskScanListsRecordsWithTheirDataOnce) {
  Put("07032024_140509042.CFG", kOurForm);
  Put("07032024_140509042.DAT", "1,0,5,1\r\n");
  Put("07032024_140509042.INF", "[Public Record_Information]\r\nSource=ПРК-10М\r\nRecord_Information=Unknown,,Пуск МТЗ\r\n");
  Put("31122023_235959999.CFG", kOlderForm);
  Put("31122023_235959999.DAT", "1,0,5\r\n");
  Put("copy.CFG", kOurForm);  // the same key again
  Put("copy.DAT", "");
  Put("nodata.CFG", kOlderForm);  // no .DAT beside it
  Put("broken.CFG", "x\r\n03/07/24 14:05\r\nASCII\r\n");
  Put("broken.DAT", "");
  OscLoadDiskList();
  EXPECT_EQ(OscRowCount, 2);
  EXPECT_EQ(Column(OscColTime), (std::vector<std::string>{"07.03.2024  14:05:09.042", "31.12.2023  23:59:59.999"}));
  EXPECT_EQ(Column(OscColNumber), (std::vector<std::string>{"   1", "   2"}));
  EXPECT_EQ(Column(OscColStatus), (std::vector<std::string>{"На диске", "На диске"}));
  EXPECT_EQ(Column(OscColFile), (std::vector<std::string>{"07032024_140509042.CFG", "31122023_235959999.CFG"}));
  EXPECT_EQ(Column(OscColReason), (std::vector<std::string>{"Пуск МТЗ", ""}));
  EXPECT_EQ(OscCells[0][OscColConnection], "Ввод 1");
  EXPECT_EQ(OscRecords[0].T, "");

  // The device reports the first: it was read before; the second is new.
  OscAddListRow("1709820309", "42", "Пуск МТЗ");
  OscAddListRow("1709820309", "43", "Пуск ЗМН");
  EXPECT_EQ(Column(OscColStatus), (std::vector<std::string>{"Считана", "На диске", "Новая"}));
  EXPECT_EQ(OscRecords[0].T, "1709820309");
  EXPECT_EQ(OscRecords[0].M, "042");
  EXPECT_EQ(OscCells[2][OscColNumber], "   3");
}

TEST_F(OscListTest, AnEmptyFolderOrNoneListsNothing) {
  OscAddListRow("0", "0", "x");
  OscLoadDiskList();
  EXPECT_EQ(OscRowCount, 0);
  EXPECT_TRUE(OscCells.empty());
}

TEST_F(OscListTest, ASavedRecordIsReadByTheStrictReaderWithItsValues) {
  REQUIRE_INDEPENDENT_PEER(ComtradeReaderPresent(), "the COMTRADE reader " + ComtradeReaderPath());
  TOscCfg cfg;
  cfg.ChannelCount = 3;
  cfg.Channels = {{1, "Ia", "A", "0.010000", "-32768", "32767"}, {1, "Uab, лин", "кВ", "0.1", "-3000", "3000"},
                  {2, "РПВ", "", "0", "", ""}};
  cfg.AnalogCount = 2;
  cfg.DiscreteCount = 1;
  cfg.DiscreteMask = 1;
  cfg.LineFreq = 50;
  cfg.SampleFreq = 2000;
  cfg.SampleCount = 2;
  cfg.TriggerTime = 1709820309;
  cfg.TriggerTimeMs = 42;
  const std::int16_t first[] = {-32768, 2999};
  const std::int16_t second[] = {32767, -3000};
  std::string dat;
  AppendDataLine(dat, 1, cfg, first, 1, 0);
  AppendDataLine(dat, 2, cfg, second, 0, 0);
  const std::string base = RecordFileBase(cfg.TriggerTime, "042");
  ASSERT_FALSE(OscSaveRecordSet(
      {{base + ".DAT", dat}, {base + ".CFG", BuildCfgText(cfg, SiteNames[SiteConnection], DeviceName.toStdString())}}));
  EXPECT_EQ(OscDeviceDir, (fs::path(home) / "Проекты" / "ЦЭС Запад" / "Ввод 1" / "ПРК-10М-4217").string() + "/");

  const ComtradeReading reading = ReadComtrade((RecordFolder() / (base + ".CFG")).string());
  ASSERT_TRUE(reading.ran);
  ASSERT_EQ(reading.exitCode, 0) << reading.errors;
  EXPECT_EQ(reading.record["station"].toString().toStdString(), "Ввод 1");
  EXPECT_EQ(reading.record["analog"].toArray()[1].toObject()["id"].toString().toStdString(), "Uab  лин");
  EXPECT_EQ(reading.record["analog"].toArray()[1].toObject()["unit"].toString().toStdString(), "кВ");
  const QJsonArray samples = reading.record["samples"].toArray();
  ASSERT_EQ(samples.size(), 2);
  EXPECT_EQ(samples[1].toObject()["t"].toInt(), 500);
  EXPECT_EQ(samples[0].toObject()["raw"].toArray(), (QJsonArray{-32768, 2999}));
  EXPECT_EQ(samples[1].toObject()["raw"].toArray(), (QJsonArray{32767, -3000}));
  EXPECT_EQ(samples[0].toObject()["status"].toArray(), (QJsonArray{1}));

  // The older shape is refused by the strict reader, but our scan lists it.
  Put("31122023_235959999.CFG", kOlderForm);
  Put("31122023_235959999.DAT", "1,0,5\r\n");
  EXPECT_EQ(ReadComtrade((RecordFolder() / "31122023_235959999.CFG").string()).exitCode, 1);
  OscLoadDiskList();
  EXPECT_EQ(OscRowCount, 2);
}

// A record file is named by the record's time, never by a path: a name that
// is not a file name of the record folder is refused before anything is
// written, and an optional file of such a name is left out of the set.
TEST_F(OscListTest, RecordFileNamesThatAreNotPlainNamesAreNeverWritten) {
  const struct {
    const char* name;
    std::vector<TOscRecordFile> files;
    const char* refused;          // the failing file; nullptr: the set is saved
    std::vector<std::string> saved;  // the files of the record folder afterwards
  } cases[] = {
      {"a .CFG in the folder above", {{"a.DAT", "1"}, {"../x.CFG", "2"}}, "../x.CFG", {}},
      {"a .DAT in a folder below", {{"sub/a.DAT", "1"}, {"a.CFG", "2"}}, "sub/a.DAT", {}},
      {"a .CFG named only by dots", {{"a.DAT", "1"}, {"..", "2"}}, "..", {}},
      {"an optional .INF in the folder above", {{"a.DAT", "1"}, {"a.CFG", "2"}, {"../x.INF", "3", true}}, nullptr,
       {"a.CFG", "a.DAT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fs::path(home) / "Проекты");
    const TOscSetFailure failure = OscSaveRecordSet(c.files);
    EXPECT_EQ(failure.file, c.refused ? c.refused : "");
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(home))
      if (!entry.is_directory()) written.push_back(entry.path().lexically_relative(RecordFolder()).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.saved);
    if (!c.refused) {
      ASSERT_EQ(failure.skipped.size(), 1u);
      EXPECT_EQ(failure.skipped[0].name, "../x.INF");
    }
  }
}

TEST_F(OscListTest, AFolderThatCannotBeMadeIsReported) {
  // A file where the projects folder should be.
  ASSERT_TRUE(platform::WriteFileAtomically(fs::path(home) / "Проекты", "x"));
  EXPECT_EQ(OscSaveRecordSet({{"a.DAT", "1"}}).file, "a.DAT");
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].text, "Ошибка!\nВозможно диск защищен от записи");
}

}  // namespace
