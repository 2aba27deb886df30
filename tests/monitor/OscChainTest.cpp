// The download chain of the text protocol fed with replies a device may give
// (recorded requests, replies through the main window's dispatchers): busy
// devices, empty records and broken sample blocks end with a message.
#include "link/Crc16.h"
#include "monitor/ComtradeText.h"
#include "platform/AtomicFile.h"
#include "tests/monitor/OscTestSupport.h"
#include "tests/support/InjectedFileFault.h"

#include <map>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kConfig =
    "<C><channelsQTY>1</channelsQTY><lineFreq>50</lineFreq><smplFreq>1000</smplFreq><smplQTY>{n}</smplQTY>"
    "<firstSmplTime>1709820309</firstSmplTime><firstSmplTimeMs>0</firstSmplTimeMs><issueTime>1709820309</issueTime>"
    "<issueTimeMs>42</issueTimeMs><discBitmask>0</discBitmask><protectBitmask>0</protectBitmask></C>";
const std::string kAnalog =
    "<C><Type>1</Type><Desc>Ia</Desc><ValueDesc>A</ValueDesc><Mull>0.01</Mull><Min>-10</Min><Max>10</Max></C>";

std::string Config(int samples) {
  std::string text = kConfig;
  return text.replace(text.find("{n}"), 3, std::to_string(samples));
}

Bytes Block(Bytes samples) {
  const std::uint16_t crc = BlockCrc16(samples.data(), samples.size());
  samples.push_back(std::uint8_t(crc & 0xFF));
  samples.push_back(std::uint8_t(crc >> 8));
  samples.push_back('\n');
  return samples;
}

class OscChainTest : public OscWindowTest {
 protected:
  void SetUp() override {
    OscWindowTest::SetUp();
    main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
    OscBlockSender = [this](const std::string& command, std::uint16_t replyId, std::uint16_t length) {
      sent.push_back({command, replyId});
      lengths.push_back(length);
      ReplyId = replyId;
    };
    OscAddListRow("1709820309", "42", "Пуск");
    osc->SelectRow(1);
  }
  // The download of row 1 up to its first request.
  void StartDownload() {
    dialogs.Then(DialogAnswer::PressYes);
    main->Host().StartOperation(4);
    ASSERT_EQ(sent.back(), (SentCommand{"GETRECCFG 1709820309 042", 17}));
  }
  void Reply(const std::string& line) { main->Host().ProcessTextReply(line); }
  void ReplyBlock(const Bytes& block) { main->Host().ProcessByteReply(block, block.size() - 1); }
  std::string LastShown() const { return Shown().empty() ? std::string() : Shown().back(); }

  std::vector<std::uint16_t> lengths;
};

TEST_F(OscChainTest, ABusyDeviceIsAskedAgainUntilPatienceRunsOut) {
  StartDownload();
  Reply("Busy");
  Reply("Busy");
  EXPECT_EQ(CountSent("GETRECCFG"), 3u);
  EXPECT_EQ(ReplyId, 17);
  OscBusyPatience = std::chrono::milliseconds(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Reply("Busy");
  EXPECT_EQ(ReplyId, 0);
  EXPECT_EQ(LastShown(), "Регистратор сигналов|Подождите, устройство занято");
  EXPECT_TRUE(ControlsEnabled());
}

TEST_F(OscChainTest, RecordsThatCannotBeReadEndWithTheirMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    const char* shown;
    const char* status;
  } cases[] = {
      {"no channels", {Config(5).replace(Config(5).find(">1<"), 3, ">0<")}, "Ошибка! Количество измеряемых каналов = 0", "Новая"},
      {"no samples", {Config(0), kAnalog}, "Ошибка считывания конфигурации осциллограммы", "Новая"},
      {"unknown channel type", {Config(5), "<C><Type>4</Type></C>"}, "Ошибка считывания информации по каналу №: 0", "Новая"},
      {"record gone", {"NONE"}, "Ошибка считывания конфигурации осциллограммы", "Удалена из ПРК"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OscCells[0][OscColStatus] = kOscNew;
    StartDownload();
    for (const auto& reply : c.replies) Reply(reply);
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(LastShown(), std::string("Регистратор сигналов|") + c.shown);
    EXPECT_EQ(OscCells[0][OscColStatus], c.status);
    EXPECT_TRUE(ControlsEnabled());
  }
}

// "Все" asks the device only for the records it listed: after a record the
// device no longer has, rows known only from disk (no time to ask with) and
// rows already read are passed over.
TEST_F(OscChainTest, AllRecordsGoOnOnlyWithTheRecordsTheDeviceListed) {
  const auto onDiskOnly = [](std::uint16_t row) {
    OscCells[row - 1u][OscColStatus] = kOscOnDisk;
    OscRecords[row - 1u] = {};
  };
  for (const bool laterRecord : {false, true}) {
    SCOPED_TRACE(laterRecord ? "a listed record after them" : "none after them");
    ResetOscUnit();
    OscAddListRow("1709820309", "42", "Пуск");  // 1: listed, gone when asked for
    OscAddListRow("1709820310", "0", "");       // 2: on disk only
    onDiskOnly(2);
    OscAddListRow("1709820311", "0", "");  // 3: read already
    OscCells[2][OscColStatus] = kOscRead;
    if (laterRecord) OscAddListRow("1709820312", "7", "Пуск ЗМН");  // 4: listed
    sent.clear();
    dialogs.calls.clear();
    dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
    main->Host().StartOperation(4);
    ASSERT_EQ(sent.back(), (SentCommand{"GETRECCFG 1709820309 042", 17}));
    Reply("NONE");
    EXPECT_EQ(OscCells[0][OscColStatus], "Удалена из ПРК");
    EXPECT_EQ(OscCells[1][OscColStatus], "На диске");
    EXPECT_EQ(CountSent("GETRECCFG"), laterRecord ? 2u : 1u);
    if (laterRecord) {
      EXPECT_EQ(sent.back(), (SentCommand{"GETRECCFG 1709820312 007", 17}));
      Reply("NONE");
    }
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(LastShown(), "Регистратор сигналов|Все осциллограммы были считаны или удалены из ПРК");
    EXPECT_TRUE(ControlsEnabled());
  }
}

TEST_F(OscChainTest, SampleBlocksOfTheWrongSizeAreNotReadPast) {
  StartDownload();
  Reply(Config(3));
  Reply(kAnalog);
  // Three samples of one analog channel: one block, announced as 9 bytes.
  ASSERT_EQ(sent.back(), (SentCommand{"GETSMPLS 0 3", 19}));
  EXPECT_EQ(lengths.back(), 9);
  ReplyBlock(Block({1, 0, 2, 0, 3}));           // half a sample at the end
  ReplyBlock(Block({1, 0, 2, 0, 3, 0, 4, 0}));  // more than asked
  ReplyBlock(Block({}));                        // nothing
  EXPECT_EQ(CountSent("GETSMPLS 0 3"), 4u);
  EXPECT_EQ(OscSampleCount, 0u);
  ReplyBlock(Block({1, 0}));  // fewer: taken, the rest asked for
  EXPECT_EQ(sent.back(), (SentCommand{"GETSMPLS 1 2", 19}));
  EXPECT_EQ(lengths.back(), 7) << "the shorter block announces its own length";
  ReplyBlock(Block({2, 0, 3, 0}));
  EXPECT_EQ(LastShown(), "Регистратор сигналов|Текущая осциллограмма считана и сохранена");
  EXPECT_EQ(OscSampleText, "1,0,1\r\n2,1000,2\r\n3,2000,3\r\n");
  EXPECT_EQ(OscCells[0][OscColStatus], "Считана");
}

TEST_F(OscChainTest, AnErrorBlockSavesWhatWasRead) {
  OscAddListRow("1709820309", "43", "Пуск 2");
  OscReadAll = true;
  StartDownload();
  Reply(Config(300));
  Reply(kAnalog);
  ASSERT_EQ(sent.back(), (SentCommand{"GETSMPLS 0 150", 19}));
  Bytes first;
  for (int i = 0; i < 150; ++i) first.insert(first.end(), {std::uint8_t(i), 0});
  ReplyBlock(Block(first));
  ReplyBlock({'E', 'r', 'r', 'o', 'r', '\n'});
  EXPECT_EQ(LastShown(), "Регистратор сигналов|Текущая осциллограмма считана с ошибкой но сохранена");
  EXPECT_EQ(ReplyId, 0);
  // The files describe what came: 150 samples.
  std::string cfg;
  ASSERT_TRUE(platform::ReadWholeFile(std::filesystem::path(OscDeviceDir) / "Осциллограммы" / "07032024_140509042.CFG", cfg));
  EXPECT_NE(cfg.find("\r\n1000,150\r\n"), std::string::npos);
}

TEST_F(OscChainTest, ClosingTheWindowStopsTheDownload) {
  StartDownload();
  Reply(Config(3));
  osc->show();
  osc->close();
  EXPECT_EQ(ReplyId, 0);
  EXPECT_EQ(LastShown(), "Регистратор сигналов|Операция была прервана пользователем");
  EXPECT_TRUE(ControlsEnabled());
  Reply(kAnalog);  // comes late: dropped
  EXPECT_EQ(CountSent("GETCHANNELINFO"), 1u);
}

}  // namespace

namespace {

TEST_F(OscChainTest, ARecordIsReadOnlyOnceAllThreeFilesAreWritten) {
  StartDownload();
  // Something in the way of the information file.
  const auto folder = std::filesystem::path(home.Path()) / "Проекты" / "ПРК-10М-0000" / "Осциллограммы";
  std::filesystem::create_directories(folder / "07032024_140509042.INF" / "x");
  Reply(Config(1));
  Reply(kAnalog);
  ReplyBlock(Block({7, 0}));
  EXPECT_EQ(Shown().at(Shown().size() - 2), "Регистратор сигналов|Не удалось сохранить или создать файл\n07032024_140509042.INF");
  EXPECT_EQ(dialogs.calls.at(dialogs.calls.size() - 2).kind, 3);
  EXPECT_TRUE(std::filesystem::exists(folder / "07032024_140509042.DAT"));
  EXPECT_TRUE(std::filesystem::exists(folder / "07032024_140509042.CFG"));
  EXPECT_EQ(OscCells[0][OscColStatus], "Новая");
  EXPECT_EQ(ReplyId, 0);
}

}  // namespace

namespace {

// The MODBUS chain with recorded frames: replies built here, CRC appended.
class OscModbusChainTest : public OscWindowTest {
 protected:
  void SetUp() override {
    OscWindowTest::SetUp();
    PortSettings.ModbusMode = 1;
    PortSettings.ModbusAddress = "5";
    main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
    ModbusFrameSender = [this](const std::vector<std::uint8_t>& frame, std::size_t last, std::uint16_t replyId) {
      frames.push_back(Bytes(frame.begin(), frame.begin() + std::ptrdiff_t(last + 1)));
      ReplyId = replyId;
    };
    OscAddListRow("1709820309", "42", "Пуск");
    osc->SelectRow(1);
  }
  void Reply(Bytes frame) {
    frame = WithCrc(frame);
    main->Host().ProcessByteReply(frame, frame.size() - 1);
  }
  void Echo() {
    const Bytes& f = frames.back();
    Reply(f[1] == 16 ? Bytes(f.begin(), f.begin() + 6) : f);
  }
  void Read(Bytes data) {
    Bytes frame = {5, 4, std::uint8_t(data.size())};
    for (std::uint8_t b : data) frame.push_back(b);
    Reply(frame);
  }
  std::vector<Bytes> frames;
};

TEST_F(OscModbusChainTest, ASampleNotReadyEndsWithTheRecordSavedAsFarAsRead) {
  dialogs.Then(DialogAnswer::PressYes);
  main->Host().StartOperation(4);
  ASSERT_EQ(frames.back(), (Bytes{5, 16, 0xFF, 0x80, 0, 4, 8, 0x65, 0xE9, 0xC9, 0x95, 0, 42, 0, 1}));
  Echo();
  ASSERT_EQ(frames.back(), (Bytes{5, 4, 0xFE, 0x00, 0, 24}));
  Bytes config(48, 0);
  config[3] = 5;                    // samples
  config[35] = 1;                   // one channel
  config[37] = 50, config[39] = 100;  // 50 Hz, 100 samples a second
  Read(config);
  ASSERT_EQ(frames.back(), (Bytes{5, 6, 0xFF, 0x84, 0, 0}));
  Echo();
  Bytes channel(32, 0);
  channel[1] = 1;
  channel[2] = 'I';
  Read(channel);
  ASSERT_EQ(frames.back(), (Bytes{5, 16, 0xFF, 0x85, 0, 2, 4, 0, 0, 0, 0}));
  Echo();
  ASSERT_EQ(frames.back(), (Bytes{5, 6, 0xFF, 0x87, 0, 1}));
  Echo();
  ASSERT_EQ(frames.back(), (Bytes{5, 4, 0xFE, 0x2A, 0, 21}));
  Bytes sample(42, 0);
  sample[3] = 9;
  Read(sample);
  Echo();
  sample[1] = 2;  // not ready
  Read(sample);
  EXPECT_EQ(ReplyId, 0);
  EXPECT_EQ(Shown().back(), "Регистратор сигналов|Текущая осциллограмма считана с ошибкой но сохранена");
  EXPECT_EQ(OscSampleText, "1,0,9\r\n");
  EXPECT_EQ(OscConfig.SampleCount, 1u);
  EXPECT_EQ(OscCells[0][OscColStatus], "Считана");
  EXPECT_TRUE(ControlsEnabled());
}

TEST_F(OscModbusChainTest, ChannelIndexesGoOutAsTheirLowByte) {
  OscConfig.CurrentChannel = 300;
  osc->SelectChannel();
  EXPECT_EQ(frames.back(), (Bytes{5, 6, 0xFF, 0x84, 0, 300 & 0xFF}));
}

}  // namespace

namespace {

// A record's .DAT and .CFG are one set: when the second cannot be written,
// a set of the same name saved before is left whole and the message names
// the file, never a saved record.
TEST_F(OscChainTest, ASetThatCannotBeWrittenWholeLeavesTheOldSet) {
  const struct {
    const char* name;
    const char* connection;  // the connection named in the .CFG
    bool cfgInTheWay;        // a folder stands where the .CFG goes
    const char* why;         // the message's reason line, if any
  } cases[] = {
      {"the .CFG cannot replace what is there", "---", true, nullptr},
      {"a name outside code page 1251", "Ввод ✓", false,
       "в тексте есть символы, которые нельзя записать в кодировке windows-1251"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(std::filesystem::path(home.Path()) / "Проекты");
    SiteNames[SiteConnection] = c.connection;
    const std::string level = std::string(c.connection) == "---" ? "" : std::string(c.connection) + "/";
    const auto folder = std::filesystem::path(home.Path() + "Проекты/" + level + "ПРК-10М-0000/Осциллограммы");
    std::filesystem::create_directories(folder);
    const auto dat = folder / "07032024_140509042.DAT", cfg = folder / "07032024_140509042.CFG";
    ASSERT_TRUE(platform::WriteFileAtomically(dat, "old samples"));
    if (c.cfgInTheWay)
      std::filesystem::create_directories(cfg / "x");
    else
      ASSERT_TRUE(platform::WriteFileAtomically(cfg, "old configuration"));
    dialogs.calls.clear();

    StartDownload();
    SiteNames[SiteConnection] = c.connection;
    Reply(Config(1));
    Reply(kAnalog);
    ReplyBlock(Block({7, 0}));
    EXPECT_EQ(LastShown(), "Регистратор сигналов|Не удалось сохранить или создать файл\n07032024_140509042.CFG" +
                               (c.why ? "\n" + std::string(c.why) : std::string()));
    EXPECT_EQ(dialogs.calls.back().kind, 4);
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(dat, bytes));
    EXPECT_EQ(bytes, "old samples");
    if (!c.cfgInTheWay) {
      EXPECT_TRUE(platform::ReadWholeFile(cfg, bytes));
      EXPECT_EQ(bytes, "old configuration");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "07032024_140509042.INF"));
    EXPECT_NE(OscCells[0][OscColStatus], "Считана");
    EXPECT_EQ(ReplyId, 0);
    EXPECT_TRUE(ControlsEnabled());
  }
  SiteNames[SiteConnection] = "---";
}

}  // namespace

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string bytes;
    platform::ReadWholeFile(entry.path(), bytes);
    files[entry.path().filename().string()] = bytes;
  }
  return files;
}

// A file of the set that cannot be put in place after the ones before it
// were: those get their old content back, or go when there was none, so the
// folder holds the old set whole; the message names the file.
TEST_F(OscChainTest, AFileThatCannotTakeItsPlaceGivesTheFilesBeforeItTheirOldContentBack) {
  const std::string base = "07032024_140509042";
  const std::map<std::string, std::string> oldSet = {{base + ".DAT", "old samples"},
                                                     {base + ".CFG", "old configuration"},
                                                     {base + ".INF", "old information"}};
  const struct {
    const char* name;
    bool oldSetThere;
    std::vector<platform::TFileStep> refused;  // the steps refused to the named file
    const char* named;
  } cases[] = {
      {"the .CFG over an old set", true, {platform::TFileStep::Commit}, ".CFG"},
      {"the .CFG with no set before", false, {platform::TFileStep::Commit}, ".CFG"},
      // Left out, the information file would be saved without; the old one
      // describes another record and cannot stay beside the new set.
      {"the .INF whose old one cannot go", true, {platform::TFileStep::Commit, platform::TFileStep::Remove}, ".INF"},
  };
  const auto folder = std::filesystem::path(home.Path()) / "Проекты" / "ПРК-10М-0000" / "Осциллограммы";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(std::filesystem::path(home.Path()) / "Проекты");
    std::filesystem::create_directories(folder);
    if (c.oldSetThere) {
      for (const auto& [name, bytes] : oldSet) ASSERT_TRUE(platform::WriteFileAtomically(folder / name, bytes));
    }
    const std::map<std::string, std::string> before = FilesIn(folder);
    OscCells[0][OscColStatus] = kOscNew;
    dialogs.calls.clear();
    InjectedFileFault refused(c.refused, base + c.named);

    StartDownload();
    Reply(Config(1));
    Reply(kAnalog);
    ReplyBlock(Block({7, 0}));
    EXPECT_EQ(refused.hits, int(c.refused.size()));
    EXPECT_EQ(LastShown(), "Регистратор сигналов|Не удалось сохранить или создать файл\n" + base + c.named);
    EXPECT_EQ(dialogs.calls.back().kind, 4);
    EXPECT_EQ(FilesIn(folder), before);
    EXPECT_EQ(OscCells[0][OscColStatus], kOscNew);
    EXPECT_EQ(ReplyId, 0);
    EXPECT_TRUE(ControlsEnabled());
  }
}

}  // namespace

namespace {

// The information file cannot be written (its text holds a character code
// page 1251 has not) where one of the same name describes an earlier record:
// that one goes, the new .DAT and .CFG are saved, the warning names the file,
// and the end says which files were saved and which not, never a plain success.
TEST_F(OscChainTest, AnInformationFileNotWrittenLeavesNoOldOneAndIsNamedAtTheEnd) {
  OscCells[0][OscColReason] = "Пуск ✓";
  const auto folder = std::filesystem::path(home.Path()) / "Проекты" / "ПРК-10М-0000" / "Осциллограммы";
  std::filesystem::create_directories(folder);
  const std::string base = "07032024_140509042";
  ASSERT_TRUE(platform::WriteFileAtomically(folder / (base + ".INF"), "Record_Information=Unknown,,Другая запись\r\n"));
  StartDownload();
  Reply(Config(1));
  Reply(kAnalog);
  ReplyBlock(Block({7, 0}));

  ASSERT_GE(Shown().size(), 2u);
  EXPECT_EQ(Shown().at(Shown().size() - 2),
            "Регистратор сигналов|Не удалось сохранить или создать файл\n" + base +
                ".INF\nв тексте есть символы, которые нельзя записать в кодировке windows-1251");
  EXPECT_EQ(dialogs.calls.at(dialogs.calls.size() - 2).kind, 3);
  EXPECT_EQ(LastShown(), "Регистратор сигналов|Текущая осциллограмма считана, но сохранена не полностью\nСохранены "
                         "файлы: " + base + ".DAT, " + base + ".CFG\nНе сохранен файл: " + base + ".INF");
  EXPECT_EQ(dialogs.calls.back().kind, 3);
  EXPECT_FALSE(std::filesystem::exists(folder / (base + ".INF")));
  EXPECT_TRUE(std::filesystem::exists(folder / (base + ".DAT")));
  EXPECT_TRUE(std::filesystem::exists(folder / (base + ".CFG")));
  EXPECT_EQ(OscCells[0][OscColStatus], "Новая");
  EXPECT_EQ(ReplyId, 0);
}

}  // namespace
