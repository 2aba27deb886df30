// The signal recorder against the simulated relay over the USB text protocol
// and over MODBUS: the list, the download of two records checked by the
// strict COMTRADE reader against the relay's own samples, delete all, start,
// and spoiled sample blocks.
#include <charconv>
#include <fstream>
#include <iterator>

#include "tests/monitor/ComtradeReader.h"
#include "tests/monitor/OscTestSupport.h"

namespace {

const char* const kListQuestion = "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать список осциллограмм?";
const char* const kReadQuestion = "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать осциллограммы?";

class OscRelayTest : public OscWindowTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Modbus() const { return GetParam(); }

  // The reader's view of a saved record equals the relay's record.
  void ExpectSameAsRelay(const std::string& base, const relaysim::RecRecord& record) {
    SCOPED_TRACE(base);
    const std::filesystem::path cfg = RecordFolder() / (base + ".CFG");
    ASSERT_TRUE(std::filesystem::exists(RecordFolder() / (base + ".DAT")));
    ASSERT_TRUE(std::filesystem::exists(RecordFolder() / (base + ".INF")));
    REQUIRE_INDEPENDENT_PEER(ComtradeReaderPresent(), "the COMTRADE reader " + ComtradeReaderPath());
    const ComtradeReading reading = ReadComtrade(cfg.string());
    ASSERT_TRUE(reading.ran);
    ASSERT_EQ(reading.exitCode, 0) << reading.errors;
    const QJsonObject& r = reading.record;
    EXPECT_EQ(r["station"].toString().toStdString(), "Ввод 10кВ Т1");
    EXPECT_EQ(r["device"].toString().toStdString(), "ПРК-10М");
    const QJsonArray analog = r["analog"].toArray();
    const QJsonArray status = r["status"].toArray();
    ASSERT_EQ(analog.size(), record.AnalogCount());
    std::vector<const relaysim::RecChannel*> analogs, discretes, protects;
    for (const auto& c : record.channels) (c.type == 1 ? analogs : c.type == 2 ? discretes : protects).push_back(&c);
    for (int i = 0; i < analog.size(); ++i) {
      EXPECT_EQ(analog[i].toObject()["id"].toString().toStdString(), analogs[i]->desc);
      EXPECT_EQ(analog[i].toObject()["unit"].toString().toStdString(), analogs[i]->unit);
      EXPECT_FLOAT_EQ(static_cast<float>(analog[i].toObject()["a"].toDouble()), analogs[i]->mull);
    }
    // Each factor in the very text the relay gives it over its text protocol,
    // whichever link brought it.
    std::ifstream file(cfg, std::ios::binary);
    std::string line;
    std::getline(file, line);
    std::getline(file, line);
    for (const relaysim::RecChannel* channel : analogs) {
      ASSERT_TRUE(std::getline(file, line));
      const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(','));
      ASSERT_GT(fields.size(), 5) << line;
      char relayText[32];
      const auto end = std::to_chars(relayText, relayText + sizeof relayText, channel->mull).ptr;
      EXPECT_EQ(fields[5].toStdString(), std::string(relayText, end)) << line;
    }
    // Status channels: the bits of the masks, discrete ones first.
    std::vector<std::pair<bool, int>> bits;
    for (int b = 0; b < 16; ++b)
      if (!discretes.empty() && (record.discreteMask >> b & 1)) bits.push_back({false, b});
    for (int b = 0; b < 16; ++b)
      if (!protects.empty() && (record.protectMask >> b & 1)) bits.push_back({true, b});
    ASSERT_EQ(status.size(), static_cast<int>(bits.size()));
    EXPECT_EQ(r["rates"].toArray()[0].toObject()["samp"].toDouble(), record.sampleFreq);
    EXPECT_EQ(r["rates"].toArray()[0].toObject()["endsamp"].toInt(), static_cast<int>(record.samples));
    const QJsonObject trigger = r["trigger"].toObject();
    EXPECT_EQ(trigger["time"].toString().toStdString(), "14:05:09.0" + std::to_string(record.ms) + "000");
    const QJsonArray samples = r["samples"].toArray();
    ASSERT_EQ(samples.size(), static_cast<int>(record.samples));
    int mismatches = 0;
    for (std::uint32_t i = 0; i < record.samples && mismatches < 5; ++i) {
      const relaysim::RecSample expected = record.Sample(i);
      const QJsonObject s = samples[static_cast<int>(i)].toObject();
      QJsonArray raw, states;
      for (std::int16_t v : expected.analog) raw.append(v);
      for (const auto& [protect, b] : bits) states.append(((protect ? expected.protect : expected.discrete) >> b) & 1);
      if (s["raw"].toArray() != raw || s["status"].toArray() != states || s["n"].toInt() != static_cast<int>(i + 1)) {
        ++mismatches;
        ADD_FAILURE() << "sample " << i;
      }
    }
  }
};

TEST_P(OscRelayTest, ListDownloadDeleteAndStart) {
  ASSERT_TRUE(StartRelay(Modbus()));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(3)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kListQuestion, "Регистратор сигналов|Список сигналов оновлен"}));
  EXPECT_EQ(Column(OscColTime), (std::vector<std::string>{"07.03.2024  14:05:09.042", "07.03.2024  14:05:09.043"}));
  EXPECT_EQ(Column(OscColReason), (std::vector<std::string>{"Пуск МТЗ", "Пуск ЗМН"}));
  EXPECT_EQ(Column(OscColStatus), (std::vector<std::string>{"Новая", "Новая"}));
  EXPECT_NE(osc->windowTitle().toStdString().find("ЦЭС Запад / ПС 110 Лесная / Ввод 10кВ Т1 / ПРК-10М"),
            std::string::npos);

  // Both records, "Все".
  dialogs.calls.clear();
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  ASSERT_TRUE(Run(4, 60000)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kReadQuestion, "Регистратор сигналов|Все осциллограммы считаны и сохранены"}));
  EXPECT_EQ(Column(OscColStatus), (std::vector<std::string>{"Считана", "Считана"}));
  EXPECT_EQ(Column(OscColFile), (std::vector<std::string>{"07032024_140509042.CFG", "07032024_140509043.CFG"}));
  EXPECT_TRUE(ControlsEnabled());
  const auto records = relaysim::DefaultRecords();
  ExpectSameAsRelay("07032024_140509042", records[0]);
  ExpectSameAsRelay("07032024_140509043", records[1]);

  // Delete all: the rows stay, marked.
  dialogs.calls.clear();
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(5));
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Поиск устройства|Подключено устройство: ПРК-10М\nУдалить осциллограммы из устройства?",
                         "Регистратор сигналов|Сигналы удалены"}));
  EXPECT_EQ(Column(OscColStatus), (std::vector<std::string>{"Удалена из ПРК", "Удалена из ПРК"}));

  // Start a recording: the next list has it, and the saved ones from the disk.
  dialogs.calls.clear();
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(6));
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Поиск устройства|Подключено устройство: ПРК-10М\nВыполнить пуск регистратора?",
                         "Регистратор сигналов|Регистрацию сигналов запущено"}));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(3));
  EXPECT_EQ(Column(OscColStatus), (std::vector<std::string>{"На диске", "На диске", "Новая"}));
  EXPECT_EQ(Column(OscColReason), (std::vector<std::string>{"Пуск МТЗ", "Пуск ЗМН", "Пуск по команде"}));
}

INSTANTIATE_TEST_SUITE_P(Links, OscRelayTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Modbus" : "Usb"; });

class OscUsbRelayTest : public OscWindowTest {};

// The same record saved over the text protocol and over MODBUS: one
// configuration text, to the byte, its factors included.
TEST_F(OscWindowTest, ARecordSavedOverEitherLinkHasTheSameConfigurationText) {
  std::string texts[2];
  for (const bool modbus : {false, true}) {
    SCOPED_TRACE(modbus ? "MODBUS" : "USB");
    ResetOscUnit();
    std::filesystem::remove_all(RecordFolder());  // else the second link finds it read
    ASSERT_TRUE(StartRelay(modbus));
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(3)) << "awaiting reply " << ReplyId;
    osc->SelectRow(2);  // the shorter record
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(4)) << "awaiting reply " << ReplyId;
    std::ifstream file(RecordFolder() / "07032024_140509043.CFG", std::ios::binary);
    ASSERT_TRUE(file);
    texts[modbus] = std::string(std::istreambuf_iterator<char>(file), {});
  }
  EXPECT_EQ(texts[1], texts[0]);
  EXPECT_NE(texts[0].find(",0.00125,"), std::string::npos) << texts[0];
}

TEST_F(OscUsbRelayTest, SpoiledBlocksAreAskedAgainThenEndTheDownload) {
  struct Case {
    const char* fault;
    std::size_t firstBlockRequests;
    const char* end;
    const char* status;
  } cases[] = {
      {"garble:GETSMPLS:1", 2, "Регистратор сигналов|Текущая осциллограмма считана и сохранена", "Считана"},
      {"garble:GETSMPLS:3", 4, "Регистратор сигналов|Текущая осциллограмма считана и сохранена", "Считана"},
      {"garble:GETSMPLS:4", 4, "Регистратор сигналов|Ошибка считывание даных", "Новая"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ResetOscUnit();
    std::filesystem::remove_all(RecordFolder());
    dialogs.calls.clear();
    sent.clear();
    ASSERT_TRUE(StartRelay(false, {"--fault", c.fault}));
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(3));
    osc->SelectRow(1);
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(4)) << "awaiting reply " << ReplyId;
    EXPECT_EQ(Shown().back(), c.end);
    EXPECT_EQ(CountSent("GETSMPLS 0 25"), c.firstBlockRequests);
    EXPECT_EQ(OscCells[0][OscColStatus], c.status);
    EXPECT_EQ(std::filesystem::exists(RecordFolder() / "07032024_140509042.DAT"), std::string(c.status) == "Считана");
    EXPECT_TRUE(ControlsEnabled());
  }
}

// The relay's third record has 20,000 samples of 16 bytes: blocks of 19
// samples, the last one of 12. The test never fires the reply timer, so the
// download can only end if every block, the short last one included, is
// taken when its last byte arrives.
TEST_F(OscUsbRelayTest, AShortLastBlockIsTakenWhenItsLastByteArrives) {
  ASSERT_TRUE(StartRelay(false, {"--records", "3"}));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(3));
  ASSERT_EQ(OscCells.size(), 3u);
  osc->SelectRow(3);
  dialogs.calls.clear();
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(4, 30000)) << "awaiting reply " << ReplyId << " after " << sent.back().command;
  EXPECT_EQ(Shown().back(), "Регистратор сигналов|Текущая осциллограмма считана и сохранена");
  EXPECT_EQ(sent.back().command, "GETSMPLS 19988 12");
  EXPECT_EQ(CountSent("GETSMPLS "), 1053u) << "no block was asked twice";
  EXPECT_EQ(OscCells[2][OscColStatus], "Считана");
  EXPECT_EQ(OscCells[2][OscColFile], "08032024_140509500.CFG");
}

TEST_F(OscUsbRelayTest, AnErrorAnswerToTheListIsAFailure) {
  ASSERT_TRUE(StartRelay(false, {"--fault", "error:GETRECLIST"}));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(3));
  EXPECT_EQ(Shown(), (std::vector<std::string>{kListQuestion, "Регистратор сигналов|Ошибка считывания списка осциллограмм"}));
  EXPECT_TRUE(ControlsEnabled());
}

// The list read again after the relay's records changed, its oldest record
// gone and a new one taken: every record once, with its own status and file.
TEST_F(OscUsbRelayTest, AListReadAgainAfterTheRelaysRecordsChangedHoldsEachRecordOnce) {
  ASSERT_TRUE(StartRelay(false, {"--record-memory", "2"}));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(3));
  osc->SelectRow(2);
  dialogs.Then(DialogAnswer::PressYes);  // the current record only
  ASSERT_TRUE(Run(4));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(6));  // the new recording takes the oldest one's place
  dialogs.calls.clear();
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(3));
  EXPECT_EQ(Shown(), (std::vector<std::string>{kListQuestion, "Регистратор сигналов|Список сигналов оновлен"}));
  EXPECT_EQ(Column(OscColTime), (std::vector<std::string>{"07.03.2024  14:05:09.043", "07.03.2024  15:05:09.000"}));
  EXPECT_EQ(Column(OscColNumber), (std::vector<std::string>{"   1", "   2"}));
  EXPECT_EQ(Column(OscColStatus), (std::vector<std::string>{"Считана", "Новая"}));
  EXPECT_EQ(Column(OscColFile), (std::vector<std::string>{"07032024_140509043.CFG", ""}));
  EXPECT_EQ(Column(OscColReason), (std::vector<std::string>{"Пуск ЗМН", "Пуск по команде"}));
}

}  // namespace
