// The MODBUS settings exchange against the simulated relay on a
// pseudo-terminal: identity, reading all settings, writing with the commit
// and the read-back, and the relay's faults.
#include <filesystem>

#include "tests/app/ByteDispatcherRelaySupport.h"
#include "link/ModbusFrame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteDispatcherRelayTest = ModbusLinkTest;

const char* const kReadQuestion = "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?";
const std::uint16_t kNominalCurrent = 0x0102;  // "Номин. ток, А", item 7 of the configuration menu

TEST_F(ByteDispatcherRelayTest, IdentityAndAllSettingsAreRead) {
  ASSERT_TRUE(StartRelay());
  ScrambleShownValues();
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  ASSERT_TRUE(Run(1)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kReadQuestion, "Считывание данных|Данные успешно считаны"}));
  // The identity came over MODBUS, block by block, before the settings.
  ASSERT_GE(frames.size(), 8u);
  for (std::uint8_t step = 1; step <= 7; ++step) EXPECT_EQ(frames[step - 1u].replyId, step);
  EXPECT_EQ(SiteNames[SiteObject], "ЦЭС Запад");
  EXPECT_EQ(SiteNames[SiteSubstation], "ПС 110 Лесная");
  EXPECT_EQ(SiteNames[SiteConnection], "Ввод 10кВ Т1");
  EXPECT_EQ(SiteNames[SiteSerial], "10М-004217");
  // Every row that takes part got the relay's value, which is the file's;
  // the others were not read.
  const auto fromRelay = ShownValues();
  for (std::size_t m = 0; m < MenuRows.size(); ++m)
    for (const TMenuPanel* row : MenuRows[m]) {
      const std::uint16_t reg = row->MbAddr;
      // The relay serves the device name at 0x0000, where the fixture's row
      // "Модиф.ПРК" holds the modification.
      if (!RowHasModbusValue(*row) || reg == 0x0000) continue;
      const bool takesPart =
          MenuPages[m]->TabVisible() && !row->isHidden() && MenuStages[m].kind != MenuKindService;
      if (takesPart) EXPECT_EQ(fromRelay.at(reg), fromFile.at(reg)) << std::hex << reg;
      else EXPECT_EQ(row->CurrentEdit->text(), "?") << "a row that takes no part was read: " << std::hex << reg;
    }
  EXPECT_TRUE(ReadNotSaved);
  EXPECT_TRUE(ControlsEnabled());
}

TEST_F(ByteDispatcherRelayTest, EachReadTracesExactlyItsOwnFramesFromTheIdentityOn) {
  ASSERT_TRUE(StartRelay());
  RirevMode = true;
  const std::string debugFile = (std::filesystem::path(ArchiveDir) / "Debug.txt").string();
  // The identification: device name, then access level.
  const std::vector<std::string> identity = {ModbusTraceText({0x05, 0x03, 0x00, 0x00, 0x00, 0x08}),
                                             ModbusTraceText({0x05, 0x03, 0x00, 0x88, 0x00, 0x01})};
  // What a read traces: identification, the identity blocks, identification
  // again at the device check, then the settings frames.
  auto expectedTrace = [&] {
    std::vector<std::string> lines = identity;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (i == 7) lines.insert(lines.end(), identity.begin(), identity.end());
      lines.push_back(ModbusTraceText(frames[i].bytes));
    }
    if (frames.size() == 7) lines.insert(lines.end(), identity.begin(), identity.end());
    return lines;
  };

  dialogs.Then(DialogAnswer::PressCancel);
  ASSERT_TRUE(Run(1)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), std::vector<std::string>{kReadQuestion});
  ASSERT_EQ(frames.size(), 7u);
  EXPECT_EQ(TracedRequests(debugFile), expectedTrace());
  EXPECT_EQ(TracedReplies(debugFile), 11u);

  frames.clear();
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/false);
  ASSERT_TRUE(Run(1)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Считывание данных|Данные успешно считаны");
  ASSERT_GT(frames.size(), 7u);
  const std::vector<std::string> expected = expectedTrace();
  EXPECT_EQ(TracedRequests(debugFile), expected);
  EXPECT_EQ(TracedReplies(debugFile), expected.size());
}

TEST_F(ByteDispatcherRelayTest, WriteCommitsAndReadsBack) {
  ASSERT_TRUE(StartRelay());
  TMenuPanel* object = RowNamed(2, "Объект");
  TMenuPanel* time = RowNamed(3, "Время срабат., с");
  ASSERT_TRUE(object && time);
  object->ValueEdit->setText("ЦЭС Север");
  const double newTime = time->Value == 0.5 ? 0.75 : 0.5;
  time->ValueEdit->setText(QString::number(newTime));
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  ASSERT_TRUE(Run(2)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nЗаписать данные?",
                                               "Запись данных|Данные успешно записаны"}));
  // Writes, the commit, then the read-back of what was written.
  std::size_t commit = 0;
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i].replyId == 11) commit = i;
  ASSERT_GT(commit, 0u);
  EXPECT_EQ(frames[commit].bytes, (Bytes{5, 0x06, 0x00, 0x89, 0x54, 0xFC}));
  EXPECT_EQ(frames[commit - 1].replyId, 10);
  ASSERT_LT(commit + 1, frames.size());
  EXPECT_EQ(frames[commit + 1].replyId, 8);
  EXPECT_EQ(object->CurrentEdit->text(), "ЦЭС Север");
  EXPECT_EQ(time->Value, newTime);

  // The relay keeps them: a new read shows them again.
  ScrambleShownValues();
  dialogs.Then(DialogAnswer::PressYes, true);
  ASSERT_TRUE(Run(1)) << "awaiting reply " << ReplyId << ", op " << OperationCode << ", dialogs " << ::testing::PrintToString(Shown());
  EXPECT_EQ(object->CurrentEdit->text(), "ЦЭС Север");
  EXPECT_EQ(time->Value, newTime);
}

TEST_F(ByteDispatcherRelayTest, AnExceptionForOneItemAsksNamingMenuAndItem) {
  // The link repeats a request twice on an exception; the third one reaches the dispatcher.
  ASSERT_TRUE(StartRelay({"--fault", "exception:2:F3@0102:3"}));
  dialogs.Then(DialogAnswer::PressYes, true).Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(1)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         kReadQuestion,
                         "Считывание данных|Ошибка считывания (код 2: недопустимый адрес данных)\nМеню: 2. КОНФИГУРАЦИЯ   УСТРОЙСТВА\n"
                         "Пункт: 7 Номин. ток, А\nИгнорировать ошибку и продолжить?",
                         "Считывание данных|Данные считаны с ошибками\nКоличество ошибок: 1"}));
  EXPECT_TRUE(ControlsEnabled());
}

TEST_F(ByteDispatcherRelayTest, BadCrcIsRepeatedThenAskedAbout) {
  struct Case {
    const char* fault;
    std::vector<std::string> shown;
  } cases[] = {
      // One bad reply: the repeat brings the good one.
      {"badcrc:F3@0102:1", {kReadQuestion, "Считывание данных|Данные успешно считаны"}},
      // Three: the user is asked and refuses; the exchange ends without success.
      {"badcrc:F3@0102:3", {kReadQuestion, "Считывание даных|Ошибка CRC\nИгнорировать ошибку и продолжить?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    dialogs.calls.clear();
    frames.clear();
    ASSERT_TRUE(StartRelay({"--fault", c.fault}));
    dialogs.Then(DialogAnswer::PressYes, true).Then(DialogAnswer::PressNo);
    ASSERT_TRUE(Run(1)) << "awaiting reply " << ReplyId;
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_TRUE(ControlsEnabled());
  }
}

TEST_F(ByteDispatcherRelayTest, AReplyTakenDespiteItsCrcIsAnErrorAndARefusedOneEndsAWriteWithItsNote) {
  const char* const kCrcQuestion = "Считывание даных|Ошибка CRC\nИгнорировать ошибку и продолжить?";
  const char* const kWriteQuestion = "Поиск устройства|Подключено устройство: ПРК-10М\nЗаписать данные?";
  struct Case {
    std::uint16_t operation;
    const char* fault;
    DialogAnswer::Action answer;
    std::vector<std::string> shown;
  } cases[] = {
      {1, "badcrc:F3@0102:3", DialogAnswer::PressYes,
       {kReadQuestion, kCrcQuestion, "Считывание данных|Данные считаны с ошибками\nКоличество ошибок: 1"}},
      // Eight rows of the configuration menu are written before register 0x0104.
      {2, "badcrc:F6@0104:3", DialogAnswer::PressNo,
       {kWriteQuestion, kCrcQuestion,
        "Запись данных|Ошибка CRC\nЗапись прервана: часть уставок уже записана в устройство (принято пунктов: 8)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    dialogs.calls.clear();
    ASSERT_TRUE(StartRelay({"--fault", c.fault}));
    dialogs.Then(DialogAnswer::PressYes, true).Then(c.answer);
    ASSERT_TRUE(Run(c.operation)) << "awaiting reply " << ReplyId;
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_FALSE(WriteInProgress);
    EXPECT_TRUE(ControlsEnabled());
  }
}

TEST_F(ByteDispatcherRelayTest, ASilentRelayEndsWithTheConnectionError) {
  ASSERT_TRUE(StartRelay({"--fault", "silence:F3@0102"}));
  dialogs.Then(DialogAnswer::PressYes, true);
  main->Host().StartOperation(1);
  ASSERT_TRUE(AwaitRead(kNominalCurrent)) << "awaiting reply " << ReplyId;
  EXPECT_FALSE(ControlsEnabled());
  ASSERT_TRUE(RunOutSilentRequest(*timer, [&] { return AwaitsRead(kNominalCurrent); }));
  EXPECT_EQ(Shown(), (std::vector<std::string>{kReadQuestion, "Ошибка соединения|Устройство не отвечает"}));
  EXPECT_EQ(ReplyId, 0);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(MenuCount, 9) << "a MODBUS read keeps the open configuration";
  EXPECT_EQ(SPort->Engine.Comm(), nullptr);
}

// A write that fails tells what the relay holds: nothing, the items it took,
// every item taken but not stored, every item taken and no word whether
// they were stored, or everything stored with only the read-back lost.
TEST_F(ByteDispatcherRelayTest, AFailedWriteSaysWhatTheRelayTook) {
  const char* const kWriteQuestion = "Поиск устройства|Подключено устройство: ПРК-10М\nЗаписать данные?";
  enum Lost { NotLost, WhileWriting, WhileCommitting, WhileReadingBack };
  struct Case {
    const char* what;
    std::vector<std::string> faults;
    Lost lost;
    std::string ending;  // of the last message; "#" stands for the items the relay took
    // The answer to every question after the write's own: let a refused item
    // pass, or take no reply whose check sum is wrong.
    DialogAnswer::Action answer = DialogAnswer::PressYes;
    std::size_t refusedItems = 0;  // write requests the relay refused
  } cases[] = {
      {"every item refused, the refusals let pass",
       {"--fault", "exception:3:F6", "--fault", "exception:3:F16"},
       NotLost,
       "Запись данных|Ошибка записи значения 0x54FC (код 3: недопустимое значение данных)"
       "\nЗапись прервана: устройство не приняло ни одной уставки"},
      {"every item taken, the commit refused",
       {"--fault", "exception:4:F6@0089"},
       NotLost,
       "Запись данных|Ошибка записи значения 0x54FC (код 4: отказ устройства)"
       "\nЗапись прервана: устройство приняло все уставки (принято пунктов: #), но не сохранило их"},
      // The refused item is not in the relay, whatever the commit did.
      {"one item refused and let pass, the commit refused",
       {"--fault", "exception:3:F6@0104", "--fault", "exception:4:F6@0089"},
       NotLost,
       "Запись данных|Ошибка записи значения 0x54FC (код 4: отказ устройства)"
       "\nЗапись прервана: часть уставок уже записана в устройство (принято пунктов: #)",
       DialogAnswer::PressYes,
       1},
      // A commit's answer spoiled on the line may have said either.
      {"every item taken, the commit's answer refused for its check sum",
       {"--fault", "badcrc:F6@0089:3"},
       NotLost,
       "Запись данных|Ошибка CRC\nЗапись прервана: устройство приняло все уставки (принято пунктов: #), "
       "но неизвестно, сохранило ли оно их",
       DialogAnswer::PressNo},
      // Eight rows of the configuration menu are written before register 0x0104.
      {"connection lost while writing",
       {"--fault", "silence:F6@0104"},
       WhileWriting,
       "Ошибка соединения|Устройство не отвечает\nЗапись прервана: часть уставок уже записана в устройство "
       "(принято пунктов: 8)"},
      {"connection lost awaiting the commit's answer",
       {"--fault", "silence:F6@0089"},
       WhileCommitting,
       "Ошибка соединения|Устройство не отвечает\nЗапись прервана: устройство приняло все уставки "
       "(принято пунктов: #), но неизвестно, сохранило ли оно их"},
      {"connection lost while reading back",
       {"--fault", "silence:F3@0102"},
       WhileReadingBack,
       "Ошибка соединения|Устройство не отвечает\nЗапись завершена, уставки сохранены в устройстве "
       "(принято пунктов: #); прервано их считывание для проверки"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.calls.clear();
    frames.clear();
    ASSERT_TRUE(StartRelay(c.faults));
    dialogs.Then(DialogAnswer::PressYes, true).Then(c.answer, /*chooseAll=*/true);
    if (c.lost == NotLost) {
      ASSERT_TRUE(Run(2)) << "awaiting reply " << ReplyId;
    } else {
      main->Host().StartOperation(2);
      const bool awaited = c.lost == WhileWriting
                               ? PumpUntil([&] { return ReplyId == 10 && LastRegister() == 0x0104; }, 10000)
                           : c.lost == WhileCommitting ? PumpUntil([] { return ReplyId == 11; }, 10000)
                                                       : AwaitRead(kNominalCurrent);
      ASSERT_TRUE(awaited) << "awaiting reply " << ReplyId;
      ASSERT_TRUE(RunOutSilentRequest(*timer, [&] {
        return c.lost == WhileWriting      ? ReplyId == 10 && LastRegister() == 0x0104
               : c.lost == WhileCommitting ? ReplyId == 11 && LastRegister() == 0x0089
                                           : AwaitsRead(kNominalCurrent);
      }));
    }
    std::size_t writes = 0;
    for (const auto& f : frames) writes += f.replyId == 10;
    writes -= c.refusedItems;
    std::string ending = c.ending;
    if (const auto hash = ending.find('#'); hash != std::string::npos) ending.replace(hash, 1, std::to_string(writes));
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().front(), kWriteQuestion);
    const std::string last = Shown().back();
    EXPECT_TRUE(last.size() >= ending.size() && last.compare(last.size() - ending.size(), ending.size(), ending) == 0)
        << last;
    EXPECT_EQ(ReplyId, 0);
    EXPECT_TRUE(ControlsEnabled());
    main->TimerSysTimer();
  }
}

}  // namespace
