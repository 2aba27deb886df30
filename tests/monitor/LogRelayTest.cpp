// The event recorder against the simulated relay, over USB and over MODBUS:
// the description fetched and kept, all events read and shown by day, new
// events picked up, a day and all events deleted, and broken readings.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "monitor/EventRequests.h"
#include "settings/SettingsFiles.h"
#include "tests/monitor/LogRelaySupport.h"
#include "tests/monitor/LostLinkWatch.h"
#include "tests/support/IndependentPeer.h"

namespace {

const char* const kQuestion = "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?";
const char* const kRead = "Считывание событий|События успешно считаны";

TEST_F(EventRelayTest, UsbFetchesTheDescriptionThenReadsEveryEventByDay) {
  ASSERT_TRUE(StartRelay(false));
  ASSERT_FALSE(std::filesystem::exists(ExeDir + "PRK10M.sme"));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(8)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, kRead}));
  EXPECT_EQ(sent, (std::vector<SentCommand>{{"GETEVENTLOGDSCR", 12},
                                            {"GETINFO", 20},
                                            {"GETEVENTSQTY 0 0 0 2147483647 999 65535", 8},
                                            {"GETEVENTS 0 0 0 10", 9}}));
  EXPECT_EQ(Tree(), kFixtureTree);
  EXPECT_TRUE(EventsUnsaved);
  EXPECT_TRUE(log->SaveAsL->isEnabled());
  EXPECT_TRUE(main->DeviceM->isEnabled());

  // The description was kept in its Base64 form and loads back to the same record.
  const TLogMask fetched = LogMask;
  TLogMask loaded;
  ASSERT_TRUE(LoadEventLogConfig(ExeDir, false, loaded));
  loaded.Loaded = fetched.Loaded;
  EXPECT_EQ(loaded, fetched);
  EXPECT_EQ(fetched.ActTable.size(), 5u);
  EXPECT_EQ(fetched.CmdBase, 0x2010);

  // A second reading finds the file and asks the device only for the events.
  sent.clear();
  dialogs.Then(DialogAnswer::PressNo);  // the shown events are not saved: no
  ASSERT_TRUE(Run(8));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), (SentCommand{"GETINFO", 20}));
  EXPECT_EQ(Tree(), kFixtureTree);
}

TEST_F(EventRelayTest, ModbusReadsTheSameEventsRecordByRecord) {
  SaveFixtureDescription();
  ASSERT_TRUE(StartRelay(true));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(8)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, kRead}));
  EXPECT_EQ(Tree(), kFixtureTree);
  // Identity (1-7), command block (12), read-back (14), count (15), then per
  // record: record (16), and before every next one command (13) and read-back (14).
  std::vector<std::uint16_t> expected = {1, 2, 3, 4, 5, 6, 7, 12, 14, 15, 16};
  for (int k = 1; k < 10; ++k) expected.insert(expected.end(), {13, 14, 16});
  EXPECT_EQ(frameIds, expected);
}

// A relay that serves its measurements too still answers the event log's
// registers, to the window and to an independent client.
TEST_F(EventRelayTest, ModbusReadsTheEventsOfARelayServingMeasurementsToo) {
  SaveFixtureDescription();
  ASSERT_TRUE(StartRelay(true, {"--measurements", AppFixturePath("prk10m_msr.xml")}));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(8)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, kRead}));
  EXPECT_EQ(Tree(), kFixtureTree);

  // mbpoll asks for every event from time 0 on and reads their count.
  REQUIRE_INDEPENDENT_PEER(std::system("mbpoll -V >/dev/null 2>&1") == 0, "mbpoll");
  const auto poll = [](const std::string& args) {
    const std::string command = "mbpoll -m rtu -a 5 -b 115200 -P none -0 -1 " + args + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, pipe)) out += buf;
      pclose(pipe);
    }
    return out;
  };
  const std::string block = poll("-t 4 -r 8208 " + relay->Path() + " 0 0 0 0 32767 65535 999 65535 1");
  EXPECT_NE(block.find("Written 9 references"), std::string::npos) << block;
  const std::string count = poll("-t 3 -r 8464 -c 1 " + relay->Path());
  EXPECT_NE(count.find("[8464]: \t10\n"), std::string::npos) << count;
}

TEST_F(EventRelayTest, ModbusWithoutADescriptionFileSaysWhereToGetIt) {
  ASSERT_TRUE(StartRelay(true));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(8));
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion,
                                               "Поиск конфигурации|Не найден файл конфигурации регистратора событий: "
                                               "PRK10M.sme\nФайл можно считать с устройства по USB"}));
  EXPECT_TRUE(Tree().empty());
}

}  // namespace

namespace {

// The newest line of the tree's top day.
std::string NewestLine(const std::vector<std::string>& tree) { return tree.size() > 1 ? tree[1] : std::string(); }

TEST_F(EventRelayTest, AutomaticReadingPicksUpNewEvents) {
  for (const bool modbus : {false, true}) {
    SCOPED_TRACE(modbus ? "MODBUS" : "USB");
    if (modbus) SaveFixtureDescription();
    // From the second count request on, the relay records two new events before answering.
    ASSERT_TRUE(StartRelay(modbus, {"--add-events", "2:1"}));
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(8));
    ASSERT_EQ(Tree(), kFixtureTree);
    log->ToggleAutoRead();
    ASSERT_TRUE(LogAutoRead);
    // Each automatic tick reads what came since the newest shown event.
    // (a tick every two seconds, a few requests each)
    ASSERT_TRUE(PumpWhileRequestsGo([] { return EventCount >= 13 + 4; }, 60)) << "events " << EventCount;
    log->ToggleAutoRead();
    ASSERT_TRUE(PumpWhileRequestsGo([] { return ReplyId == 0; })) << "awaiting reply " << ReplyId;
    const auto tree = Tree();
    // The new events follow the fixture's newest on a new day, newest first.
    ASSERT_GE(tree.size(), kFixtureTree.size() + 3);
    EXPECT_NE(NewestLine(tree).find("Новое событие 4"), std::string::npos) << NewestLine(tree);
    EXPECT_NE(tree[4].find("Новое событие 1"), std::string::npos) << tree[4];
    EXPECT_EQ(std::vector<std::string>(tree.end() - std::ptrdiff_t(kFixtureTree.size()) + 1, tree.end()),
              std::vector<std::string>(kFixtureTree.begin() + 1, kFixtureTree.end()));
    // Nothing was shown while the automatic reading ran.
    EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, kRead}));
    relay->CloseInputAndWait();
    relay.reset();
    main->TimerSysTimer();
    log->ClearWindow();
    dialogs.calls.clear();
    sent.clear();
  }
}

TEST_F(EventRelayTest, OneDayThenAllEventsAreDeletedInTheDevice) {
  for (const bool modbus : {false, true}) {
    SCOPED_TRACE(modbus ? "MODBUS" : "USB");
    if (modbus) SaveFixtureDescription();
    ASSERT_TRUE(StartRelay(modbus));
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(8));
    ASSERT_EQ(Tree(), kFixtureTree);
    // The middle day's node is selected: its whole day goes.
    log->TreeView->setCurrentItem(log->TreeView->topLevelItem(1));
    dialogs.Then(DialogAnswer::PressNo).Then(DialogAnswer::PressYes);  // not saved: no; delete: yes
    ASSERT_TRUE(Run(9));
    std::vector<std::string> withoutDay(kFixtureTree);
    withoutDay.erase(withoutDay.begin() + 5, withoutDay.begin() + 8);
    EXPECT_EQ(Tree(), withoutDay);
    EXPECT_EQ(dialogs.calls.back().caption + "|" + dialogs.calls.back().text,
              "Удаление событий|События за текущий день успешно удалены");
    // The device lost that day too: a new reading shows the same.
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(8));
    EXPECT_EQ(Tree(), withoutDay);

    dialogs.Then(DialogAnswer::PressNo).Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(10));
    EXPECT_TRUE(Tree().empty());
    EXPECT_EQ(dialogs.calls.back().caption + "|" + dialogs.calls.back().text,
              "Удаление событий|Все события успешно удалены");
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(8));
    EXPECT_EQ(dialogs.calls.back().caption + "|" + dialogs.calls.back().text, "Считывание событий|Новых событий нет");
    EXPECT_TRUE(Tree().empty());
    relay->CloseInputAndWait();
    relay.reset();
    main->TimerSysTimer();
    dialogs.calls.clear();
  }
}

// A relay that refuses the delete block keeps its events, and the window
// says that the delete was refused, not that a reading failed.
TEST_F(EventRelayTest, ARefusedDeleteOverModbusIsToldAsSuchAndKeepsTheEvents) {
  struct Case {
    std::uint16_t operation;
    const char* fault;
    const char* message;
  } cases[] = {
      {9, "exception:1:DELDATEEVENTS",
       "Удаление событий|Устройство отказалось удалить события за текущий день (код 1: недопустимая функция)"},
      {10, "exception:1:DELALLEVENTS",
       "Удаление событий|Устройство отказалось удалить все события (код 1: недопустимая функция)"},
  };
  SaveFixtureDescription();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(StartRelay(true, {"--fault", c.fault}));
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Run(8));
    ASSERT_EQ(Tree(), kFixtureTree);
    dialogs.answers.clear();  // the same relay as before asks nothing
    log->TreeView->setCurrentItem(log->TreeView->topLevelItem(1));
    dialogs.calls.clear();
    dialogs.Then(DialogAnswer::PressNo).Then(DialogAnswer::PressYes);  // not saved: no; delete: yes
    ASSERT_TRUE(Run(c.operation));
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().caption + "|" + dialogs.calls.back().text, c.message);
    EXPECT_EQ(Tree(), kFixtureTree);
    EXPECT_TRUE(main->DeviceM->isEnabled());
    EXPECT_TRUE(log->ButAutoRead->isEnabled());
    // The relay still holds every event.
    ASSERT_TRUE(Run(8));
    EXPECT_EQ(Tree(), kFixtureTree);
    EXPECT_EQ(dialogs.calls.back().caption + "|" + dialogs.calls.back().text, kRead);
    relay->CloseInputAndWait();
    relay.reset();
    main->TimerSysTimer();
    dialogs.calls.clear();
  }
}

// Events shown from a file: the first six of the relay's (two days).
std::string WriteFirstTwoDays(const std::string& folder) {
  TLogState s;
  auto doc = TXmlDocument::Create();
  doc->LoadDocumentFile(AppFixturePath("prk10m_events.xml"));
  const TEventsDocument all = ReadEventsDocument(*doc, TLogMask{});
  std::vector<TLogData> firstSix(all.Events.begin(), all.Events.begin() + 6);
  for (auto& e : firstSix) {
    // The file carries the words as shown.
    const char* acts[] = {"Пуск", "Срабатывание", "Возврат", "Вкл", "Откл"};
    const char* lvls[] = {"Авария", "Предупреждение", "Информация"};
    e.act = acts[std::stoi(e.act)];
    e.lvl = lvls[std::stoi(e.lvl)];
  }
  const std::string path = folder + "two days.slg";
  auto file = BuildEventsDocument("ПРК-10М", firstSix);
  SaveXmlFile(*file, QString::fromStdString(path));
  return path;
}

TEST_F(EventRelayTest, AnInterruptedReadingEndsWithItsMessageAndKeepsTheShownEvents) {
  const std::vector<std::string> twoDays(kFixtureTree.begin() + 5, kFixtureTree.end());
  struct Case {
    bool modbus;
    std::vector<std::string> faults;
    bool linkGivesUp;
    std::string message;
  };
  const std::vector<Case> cases = {
      {false, {"--fault", "silence:GETEVENTS:3"}, true, "Ошибка соединения|Устройство не отвечает"},
      {false, {"--fault", "error:GETEVENTS:1"}, false, "Считывание событий|Ошибка считывания событий"},
      {false, {"--fault", "error:GETEVENTSQTY:1"}, false, "Считывание событий|Ошибка считывания количества событий"},
      // A garbled frame fails its CRC on every repeat; the user refuses to take it.
      {true, {"--fault", "garble:F4@2110:3"}, false, "Считывание даных|Ошибка CRC\nИгнорировать ошибку и продолжить?"},
      {true, {"--fault", "silence:F4@2110:3"}, true, "Ошибка соединения|Устройство не отвечает"},
      {true, {"--fault", "exception:2:F4@2110:3"}, false, "Считывание событий|Ошибка считывания количества событий"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults.back());
    SaveFixtureDescription();
    dialogs.Then(DialogAnswer::PressNo);
    const std::string file = WriteFirstTwoDays(home.Path());
    log->OpenEventFile(file);
    ASSERT_EQ(Tree(), twoDays);
    ASSERT_TRUE(StartRelay(c.modbus, c.faults));
    main->Host().StartOperation(7);
    if (c.linkGivesUp) {
      ASSERT_TRUE(RunOutSilentRequest(
          *timer, [&] { return c.modbus ? AwaitsFrame(4, 0x2110) : AwaitsCommand("GETEVENTS"); }));
    }
    ASSERT_TRUE(PumpUntil([this] { return ReplyId == 0 && !dialogs.calls.empty(); }, 10000)) << ReplyId;
    // (a dialog answered by the test is enough to end the wait)
    EXPECT_EQ(dialogs.calls.back().caption + "|" + dialogs.calls.back().text, c.message);
    EXPECT_EQ(Tree(), twoDays);
    EXPECT_FALSE(LogAutoRead);
    EXPECT_TRUE(main->DeviceM->isEnabled());
    relay->CloseInputAndWait();
    relay.reset();
    main->TimerSysTimer();
    dialogs.calls.clear();
  }
}

}  // namespace

namespace {

TEST_F(EventRelayTest, InServiceModeTheRequestedDescriptionIsKeptReadable) {
  ASSERT_TRUE(StartRelay(false));
  RirevMode = true;
  log->LogMenuChange();
  ASSERT_TRUE(log->GetMaskL->isEnabled());
  dialogs.Then(DialogAnswer::PressYes);
  log->GetMaskLClick();
  ASSERT_TRUE(PumpUntil([] { return ReplyId == 0 && OperationCode == 0; }, 10000));
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Считывание конфигурации|Подключено устройство: ПРК-10М\nСчитать конфигурацию регистратора "
                         "событий?",
                         "Считывание конфигурации|Конфигурация регистратора событий успешно считана"}));
  EXPECT_TRUE(std::filesystem::exists(ExeDir + "PRK10M_sme.xml"));
  EXPECT_FALSE(std::filesystem::exists(ExeDir + "PRK10M.sme"));
  // The reading finds it there and asks the device for the events only.
  sent.clear();
  ASSERT_TRUE(Run(8));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), (SentCommand{"GETINFO", 20}));
  EXPECT_EQ(Tree(), kFixtureTree);
  // Over MODBUS the command is not offered.
  PortSettings.ModbusMode = 1;
  log->LogMenuChange();
  EXPECT_FALSE(log->GetMaskL->isEnabled());
}

TEST_F(EventRelayTest, ClosingTheWindowAbortsARunningReading) {
  ASSERT_TRUE(StartRelay(false, {"--fault", "silence:GETEVENTS"}));
  SaveFixtureDescription();
  main->ToggleMonitorWindow(main->ShowEvent, log.get(), log->OnTopL, QPoint(40, 185));
  dialogs.Then(DialogAnswer::PressYes);
  main->Host().StartOperation(8);
  ASSERT_TRUE(PumpUntil([] { return ReplyId == 9; }, 10000)) << ReplyId;
  log->close();
  EXPECT_EQ(ReplyId, 0);
  EXPECT_EQ(Shown().back(), "Считывание событий|Операция была прервана пользователем");
  EXPECT_FALSE(main->ShowEvent->isChecked());
  // The relay may still begin its answer: nothing starts until the line has been quiet.
  ASSERT_TRUE(PumpUntil([] { return !ExchangeRunning(); }, 10000));
  EXPECT_EQ(OperationCode, 0);
  EXPECT_TRUE(main->DeviceM->isEnabled());
  EXPECT_TRUE(port->Engine.ClosePortPending);
}

// The message of a lost link stays up to ten seconds, and its loop runs the
// program's timers meanwhile: with the automatic reading on, nothing may open
// the port or go to the relay while it is up, and once it is closed the
// automatic reading is over.
TEST_F(EventRelayTest, NothingGoesToTheRelayWhileALostLinkIsReported) {
  ASSERT_TRUE(StartRelay(false, {"--fault", "silence:GETEVENTS"}));
  SaveFixtureDescription();
  dialogs.Then(DialogAnswer::PressYes);
  log->ToggleAutoRead();
  const auto awaitsSilent = [this] { return ReplyId == 9 && AwaitsCommand("GETEVENTS"); };
  ASSERT_TRUE(PumpUntil([&] { return timer->Enabled() && awaitsSilent(); }, 10000)) << ReplyId;

  const std::size_t sentBefore = sent.size();
  LostLinkWatch watch;
  dialogs.whileOpen = watch.WhileOpen(*main, *port);
  ASSERT_TRUE(RunOutSilentRequest(*timer, awaitsSilent));
  ASSERT_TRUE(watch.reported);
  dialogs.whileOpen = nullptr;
  EXPECT_FALSE(watch.portOpened);
  EXPECT_FALSE(watch.exchangeStarted);
  EXPECT_EQ(sent.size(), sentBefore);
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, "Ошибка соединения|Устройство не отвечает"}));
  EXPECT_FALSE(LogAutoRead);
  EXPECT_FALSE(main->Host().TimerAutoRead->isActive());
  EXPECT_EQ(OperationCode, 0);
  EXPECT_EQ(ReplyId, 0);
  EXPECT_EQ(port->Engine.Comm(), nullptr);
  EXPECT_TRUE(main->DeviceM->isEnabled());
  EXPECT_TRUE(log->ButAutoRead->isEnabled());
  EXPECT_FALSE(log->ButAutoRead->isChecked());
}

}  // namespace
