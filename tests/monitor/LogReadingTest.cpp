// The event recorder's side of the dispatchers with replies handed in by
// the test: block sizes and progress, broken replies of both protocols, and
// the MODBUS read-back retries.
#include <QProgressBar>

#include "tests/monitor/LogWindowSupport.h"

namespace {

constexpr std::uint32_t kDay = 1772323200;  // 01.03.2026 00:00

class LogReadingTest : public EventWindowTest {
 protected:
  void SetUp() override {
    EventWindowTest::SetUp();
    LogMask = RelayMask();
    DeviceName = DeviceNames[3] = "ПРК-10М";
  }
  // Shows three events of one day, as a reading before would have.
  void ShowThreeEvents() {
    auto doc = TXmlDocument::Create();
    doc->ParseText(std::string(kReplyDeclaration) + Block(kDay, 3));
    ASSERT_TRUE(log->LoadEventsXml(*doc));
    before = log->TreeLines();
    ASSERT_EQ(before.size(), 4u);
  }
  std::vector<std::string> before;
};

TEST_F(LogReadingTest, FortyFiveNewEventsComeInThreeBlocksOfTwenty) {
  ASSERT_FALSE(EventsUnsaved);
  log->RequestEventCount(false);
  ASSERT_EQ(sent.back(), (SentCommand{"GETEVENTSQTY 0 0 0 2147483647 999 65535", 8}));
  Reply("<EVENTS>45</EVENTS>");
  EXPECT_EQ(log->LogProgressBar->maximum(), 2);
  Reply(Block(kDay, 20));
  Reply(Block(kDay + 3600, 20));
  Reply(Block(kDay + 7200, 5));
  const std::vector<SentCommand> expected = {{"GETEVENTSQTY 0 0 0 2147483647 999 65535", 8},
                                             {"GETEVENTS 0 0 0 20", 9},
                                             {"GETEVENTS " + std::to_string(kDay + 60 * 19) + " 0 1 20", 9},
                                             {"GETEVENTS " + std::to_string(kDay + 3600 + 60 * 19) + " 0 1 20", 9}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(LastShown(), "Считывание событий|События успешно считаны");
  EXPECT_EQ(EventCount, 46);  // 45 events of one day and its marker
  EXPECT_EQ(ReplyId, 0);
  // Events read from the device wait to be saved, so a deletion asks first.
  EXPECT_TRUE(EventsUnsaved);
}

TEST_F(LogReadingTest, ReadingNewEventsWithNoneShownReadsThemAll) {
  // No description in the program folder: it is asked for first, as for "Считать все".
  main->Host().StartOperation(7);
  EXPECT_EQ(sent, (std::vector<SentCommand>{{"GETEVENTLOGDSCR", 12}}));
  EXPECT_TRUE(EventsUnsaved);
}

TEST_F(LogReadingTest, ABrokenTextReplyEndsTheReadingAsAFailureAndKeepsTheShownEvents) {
  struct Case {
    const char* what;
    std::string count;  // reply to the count request
    std::string block;  // reply to the block request (when the count passed)
    const char* message;
  };
  const std::vector<Case> cases = {
      {"ERROR to the count", "", "", "Считывание событий|Ошибка считывания количества событий"},
      {"no number", "<EVENTS>x</EVENTS>", "", "Считывание событий|Ошибка считывания количества событий"},
      {"ERROR to the block", "<EVENTS>2</EVENTS>", "", "Считывание событий|Ошибка считывания событий"},
      {"more than asked", "<EVENTS>2</EVENTS>", Block(kDay + 600, 3), "Считывание событий|Ошибка считывания событий"},
      {"no event in the block", "<EVENTS>2</EVENTS>", "<EVENTS><X a=\"1\"/><X a=\"2\"/></EVENTS>",
       "Считывание событий|Ошибка считывания событий"},
      {"cut short", "<EVENTS>2</EVENTS>", Block(kDay + 600, 2).substr(0, 60),
       "Считывание событий|Ошибка считывания событий"},
  };
  ShowThreeEvents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log->ToggleAutoRead();  // a failure switches the automatic reading off
    main->Host().TimerAutoRead->stop();
    log->RequestEventCount(false);
    ASSERT_EQ(ReplyId, 8);
    Reply(c.count);
    if (ReplyId == 9) Reply(c.block);
    EXPECT_EQ(LastShown(), c.message);
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(log->TreeLines(), before);
    EXPECT_FALSE(LogAutoRead);
    EXPECT_TRUE(main->DeviceM->isEnabled());
  }
}

TEST_F(LogReadingTest, DeletingADayReportsTheDevicesRefusals) {
  ShowThreeEvents();
  struct Case {
    const char* reply;
    const char* message;
    std::size_t linesAfter;
  };
  for (const Case& c : {Case{"NONE", "Ошибка удаления событий|Выбраное событиe в устройстве отсутсвует", 4},
                        Case{"No such event", "Ошибка удаления событий|Выбраное событиe в устройстве отсутсвует", 4},
                        Case{"", "Удаление событий|Ошибка удаления событий", 4},
                        Case{"OK", "Удаление событий|События за текущий день успешно удалены", 0}}) {
    SCOPED_TRACE(c.reply);
    AccessLevel = 1;
    log->TreeView->setCurrentItem(log->TreeView->topLevelItem(0)->child(1));
    dialogs.Then(DialogAnswer::PressYes);
    main->Host().StartOperation(9);
    ASSERT_EQ(sent.back(), (SentCommand{"DELDATEEVENTS " + std::to_string(kDay + 60), 10}));
    Reply(c.reply);
    EXPECT_EQ(LastShown(), c.message);
    EXPECT_EQ(log->TreeLines().size(), c.linesAfter);
  }
}

// A deletion that cannot start says why, and sends nothing.
TEST_F(LogReadingTest, ADeletionThatCannotStartSaysWhy) {
  ShowThreeEvents();
  const char* const noDescription =
      "Поиск конфигурации|Не найден файл конфигурации регистратора событий: PRK10M.sme\nФайл можно считать с "
      "устройства по USB";
  struct Case {
    const char* what;
    bool modbus;
    bool daySelected;
    std::uint16_t operation;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"all, MODBUS without description", true, true, 10, {"Удаление событий|Удалить все события?", noDescription}},
      {"day, MODBUS without description", true, true, 9,
       {"Удаление событий|Удалить события за текущий день?", noDescription}},
      {"day, none selected", false, false, 9, {"Удаление событий|Не выбран день для удаления"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PortSettings.ModbusMode = c.modbus ? 1 : 0;
    ClearEventLogMask(LogMask);  // no description file in the program folder either
    AccessLevel = 1;
    log->TreeView->setCurrentItem(c.daySelected ? log->TreeView->topLevelItem(0) : nullptr);
    dialogs.calls.clear();
    dialogs.Then(DialogAnswer::PressYes);
    main->Host().StartOperation(c.operation);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(OperationCode, 0);
    EXPECT_TRUE(main->DeviceM->isEnabled());
    EXPECT_EQ(log->TreeLines(), before);
  }
}

// MODBUS replies (without CRC; address 5).
std::vector<std::uint8_t> Register(std::uint16_t v) { return {5, 3, 2, std::uint8_t(v >> 8), std::uint8_t(v)}; }
std::vector<std::uint8_t> Count(std::uint16_t v) { return {5, 4, 2, std::uint8_t(v >> 8), std::uint8_t(v)}; }
std::vector<std::uint8_t> Record(std::uint32_t sec, std::size_t bytes = 66) {
  std::vector<std::uint8_t> r = {5, 4, std::uint8_t(bytes)};
  std::vector<std::uint8_t> data(bytes, 0);
  data[0] = std::uint8_t(sec >> 24);
  data[1] = std::uint8_t(sec >> 16);
  data[2] = std::uint8_t(sec >> 8);
  data[3] = std::uint8_t(sec);
  data[9] = 1;  // act 1
  if (bytes > 13) data[12] = 'N';
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

class LogModbusTest : public LogReadingTest {
 protected:
  void SetUp() override {
    LogReadingTest::SetUp();
    PortSettings.ModbusMode = 1;
  }
  // The command block's echo and the read-back: the count is read next.
  void StartCountRead() {
    log->RequestEventCount(false);
    ASSERT_EQ(ReplyId, 12);
    ASSERT_EQ(frames.back()[1], 0x10);
    ReplyFrame({5, 0x10, 0x20, 0x10, 0, 9});
    ASSERT_EQ(ReplyId, 14);
    ReplyFrame(Register(1));
    ASSERT_EQ(ReplyId, 15);
  }
};

TEST_F(LogModbusTest, AReadBackThatDiffersIsReadAgainWhileRetriesLast) {
  StartCountRead();
  ReplyFrame(Count(2));
  ReplyFrame(Record(kDay));
  ASSERT_EQ(ReplyId, 13);  // the command register for the next record
  ASSERT_EQ(RetryCount, 10);
  ReplyFrame(frames.back());  // its echo
  ASSERT_EQ(ReplyId, 14);
  RetryCount = 3;
  ReplyFrame(Register(0));  // the device is not done yet
  EXPECT_EQ(RetryCount, 2);
  EXPECT_EQ(ReplyId, 16);  // the record read is made all the same
  ReplyFrame(Record(kDay + 60));
  EXPECT_EQ(LastShown(), "Считывание событий|События успешно считаны");
  EXPECT_EQ(EventsOnly(LogUnit).size(), 2u);
  EXPECT_EQ(EventsOnly(LogUnit)[1].act, "Срабатывание");
  EXPECT_EQ(EventsOnly(LogUnit)[1].name, "N");
}

TEST_F(LogModbusTest, ARecordOfAnotherSizeStopsWithTheNextEventsNumber) {
  ShowThreeEvents();
  StartCountRead();
  ReplyFrame(Count(1));
  ReplyFrame(Record(kDay + 600, 64));
  EXPECT_EQ(LastShown(), "Считывание событий|Ошибка считывания события №: 5");
  EXPECT_EQ(log->TreeLines(), before);
  EXPECT_EQ(ReplyId, 0);
}

}  // namespace
