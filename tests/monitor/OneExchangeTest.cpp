// One exchange on the link at a time, with the measurement, event and signal
// recorder windows side by side against the simulated relay at 9600 baud,
// where every reply takes long enough that a request sent while it comes in
// lands inside it: an automatic reading switched on or off and on during
// another reading, the configuration fetch, a latch reset or the record list
// asked for during a reading, start nothing before the running reading has
// ended, every reading's values arrive, nothing asked for is dropped, no
// message but their own is shown, and the controls come back once the link
// is idle.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "app/CommandLineActions.h"
#include "app/ReplyIds.h"
#include "link/PortProblems.h"
#include "monitor/MsrConfig.h"
#include "monitor/UnitOsc.h"
#include "settings/Interrelations.h"
#include "tests/monitor/LogRelaySupport.h"
#include "tests/monitor/MsrRelaySupport.h"

namespace {

class OneExchangeTest : public MsrRelayTest {
 protected:
  void SetUp() override {
    MsrRelayTest::SetUp();
    LogUnit = TLogState{};
    log = std::make_unique<TLog>();
    log->Install(main->Host());
    ResetOscUnit();
    osc = std::make_unique<TOsc>();
    osc->Install(main->Host());
    // Sample blocks go out through the port, seen by the test as well.
    OscBlockSender = [this](const std::string& command, std::uint16_t replyId, std::uint16_t length) {
      sent.push_back({command, replyId});
      if (length != 0) SPort->SetReplyLength(length);
      SPort->SendCommand(command, replyId, false);
    };
  }
  void TearDown() override {
    OscBlockSender = nullptr;
    osc.reset();
    ResetOscUnit();
    OscBusyPatience = std::chrono::milliseconds(30000);
    log.reset();
    LogUnit = TLogState{};
    MsrRelayTest::TearDown();
  }

  // The relay serves measurements and events over USB at 9600 baud; the
  // measurement configuration and the event description are on disk, and a
  // first reading by hand has shown the relay's first values.
  void StartSlowRelayAndReadOnce(std::vector<std::string> extra = {}) {
    InstallConfigFile();
    SaveRelayEventDescription();
    std::vector<std::string> args = {"--baud", "9600", "--events", AppFixturePath("prk10m_events.xml")};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(StartRelay(false, args));
    PortSettings.UsbBaudRate = "9600";
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    ASSERT_EQ(Value("Ia", 1), "1000.50");
    dialogs.calls.clear();
    sent.clear();
  }

  // The relay over MODBUS with its events, the control panel shown and read once.
  void StartModbusRelayAndReadPanel() {
    InstallConfigFile();
    SaveRelayEventDescription();
    ASSERT_TRUE(StartRelay(true, {"--events", AppFixturePath("prk10m_events.xml")}));
    msr->PanelLayout(2, true);
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
  }

  // Until cond holds; false at once when a message is shown.
  bool AwaitQuietly(const std::function<bool()>& cond, int ms = 20000) {
    return PumpUntil([&] { return !dialogs.calls.empty() || cond(); }, ms) && dialogs.calls.empty();
  }
  // Runs `action` right after the first MODBUS frame that awaits `replyId`
  // has gone out, while its reply is surely awaited.
  void WhenSent(std::uint16_t replyId, std::function<void()> action) {
    if (onSent.empty()) {
      ModbusFrameSender = [this, send = ModbusFrameSender](const std::vector<std::uint8_t>& frame, std::size_t last,
                                                          std::uint16_t sentId) {
        send(frame, last, sentId);
        const auto it = onSent.find(sentId);
        if (it == onSent.end()) return;
        const std::function<void()> then = std::move(it->second);
        onSent.erase(it);
        then();
      };
    }
    onSent[replyId] = std::move(action);
  }
  std::map<std::uint16_t, std::function<void()>> onSent;

  bool AwaitReplyOf(std::uint16_t replyId) {
    return AwaitQuietly([&] { return ReplyId == replyId; });
  }
  // A reading has ended showing the relay's values of one reading (the
  // relay serves its two sets in turn), and the next automatic one is due.
  bool AwaitAutoReadingEnd(bool secondSet) {
    return AwaitQuietly([&] {
      return ReplyId == 0 && main->Host().TimerAutoRead->isActive() &&
             Value("Ia", 1) == (secondSet ? "1500.25" : "1000.50");
    });
  }
  void ExpectValuesOfSet(bool secondSet) {
    EXPECT_EQ(Value("Ia", 1), secondSet ? "1500.25" : "1000.50");
    EXPECT_EQ(Value("Ia", 2), secondSet ? "7.50" : "5.00");
    EXPECT_EQ(Control("Время работы"), secondSet ? "59 сек" : "1 ч 2 м 5 с");
    ASSERT_TRUE(msr->TimeText);
    EXPECT_EQ(msr->TimeText->text().size(), 8);
  }

  // Nothing runs, and every control that starts an exchange is usable.
  void ExpectIdleWithControlsBack() {
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(OperationCode, 0);
    EXPECT_FALSE(MsrAutoRead);
    EXPECT_FALSE(LogAutoRead);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(main->SetupM->isEnabled());
    const std::pair<const char*, QAction*> controls[] = {
        {"ButGetMsr", msr->ButGetMsr},     {"ReadM", msr->ReadM},         {"ButStartMsr", msr->ButStartMsr},
        {"AutoReadM", msr->AutoReadM},     {"ReadFileM", msr->ReadFileM}, {"ClearAlM", msr->ClearAlM},
        {"ButAutoRead", log->ButAutoRead}, {"GetAlL", log->GetAlL},       {"GetNewL", log->GetNewL},
    };
    for (const auto& [name, action] : controls) EXPECT_TRUE(action->isEnabled()) << name;
    EXPECT_FALSE(msr->ButStartMsr->isChecked());
    EXPECT_FALSE(log->ButAutoRead->isChecked());
    EXPECT_EQ(msr->MsrAutoLed->State(), lsOff);
    EXPECT_EQ(MsrConfigPurpose, 0);
  }

  // The settings of the relay are open, as the memory map needs them.
  void OpenConfiguration() {
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m.xml")));
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
  }

  bool Sent(const std::string& command) const {
    return std::any_of(sent.begin(), sent.end(), [&](const SentCommand& c) { return c.command == command; });
  }

  // Where the recorder saves the relay's records: object, substation,
  // connection and serial number.
  std::filesystem::path RecordFolder() const {
    return std::filesystem::path(home.Path()) / "Проекты" / "ЦЭС Запад" / "ПС 110 Лесная" / "Ввод 10кВ Т1" /
           "ПРК-10М-4217" / "Осциллограммы";
  }

  std::unique_ptr<TLog> log;
  std::unique_ptr<TOsc> osc;
};

// The event window's automatic reading, switched on while a measurement
// reading by hand awaits its values, starts once that reading has ended;
// also when the measurement window's automatic reading was switched off
// just before, its next reading already due.
TEST_F(OneExchangeTest, EventAutoReadingSwitchedOnDuringAMeasurementReadingFollowsIt) {
  for (const bool afterAutoReading : {false, true}) {
    SCOPED_TRACE(afterAutoReading ? "after automatic reading" : "after a reading by hand");
    StartSlowRelayAndReadOnce();
    if (afterAutoReading) {
      msr->ButStartMsr->trigger();
      ASSERT_TRUE(AwaitAutoReadingEnd(true));
      msr->ButStartMsr->trigger();
    }
    msr->ReadM->trigger();
    ASSERT_TRUE(AwaitReplyOf(TextMsrValues));
    log->ButAutoRead->trigger();
    ASSERT_TRUE(LogAutoRead);

    ASSERT_TRUE(AwaitQuietly([] { return ReplyId == 0 && EventCount > 0; }))
        << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
    ExpectValuesOfSet(!afterAutoReading);
    EXPECT_EQ(log->TreeLines(), kFixtureTree);
    ASSERT_TRUE(AwaitQuietly([this] { return ReplyId == 0 && main->Host().TimerAutoRead->isActive(); }));
    EXPECT_EQ(log->LogAutoLed->property("lit").toBool(), false);

    log->ButAutoRead->trigger();
    ExpectIdleWithControlsBack();
    EXPECT_TRUE(log->SaveAsL->isEnabled());
    msr->ClearWindow();
    log->ClearWindow();
    relay.reset();
    main->TimerSysTimer();
  }
}

// Switched off and on again while its own reading awaits a reply, the
// automatic reading goes on: that reading ends and the next follows it.
TEST_F(OneExchangeTest, MeasurementAutoReadingSwitchedOffAndOnDuringItsReadingGoesOn) {
  StartSlowRelayAndReadOnce();
  msr->ButStartMsr->trigger();
  ASSERT_TRUE(AwaitReplyOf(TextMsrValues));
  msr->ButStartMsr->trigger();
  EXPECT_FALSE(msr->ButGetMsr->isEnabled()) << "the reading still runs";
  msr->ButStartMsr->trigger();
  ASSERT_TRUE(MsrAutoRead);

  ASSERT_TRUE(AwaitAutoReadingEnd(true)) << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  ExpectValuesOfSet(true);
  ASSERT_TRUE(AwaitAutoReadingEnd(false)) << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  ExpectValuesOfSet(false);

  msr->ButStartMsr->trigger();
  ExpectIdleWithControlsBack();
}

// "Обновить конфигурацию" cannot be chosen while automatic reading runs,
// neither while a reading awaits its reply nor between two readings: the
// readings go on with their values and nothing is fetched.
TEST_F(OneExchangeTest, ConfigurationFetchWaitsForTheEndOfAutomaticReading) {
  for (const bool betweenReadings : {false, true}) {
    SCOPED_TRACE(betweenReadings ? "between two readings" : "while a reading awaits its reply");
    StartSlowRelayAndReadOnce();
    msr->ButStartMsr->trigger();
    if (betweenReadings) ASSERT_TRUE(AwaitAutoReadingEnd(true));
    else ASSERT_TRUE(AwaitReplyOf(TextMsrValues));
    EXPECT_FALSE(msr->ReadFileM->isEnabled());
    msr->ReadFileM->trigger();

    ASSERT_TRUE(AwaitAutoReadingEnd(true)) << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
    ExpectValuesOfSet(true);
    ASSERT_TRUE(AwaitAutoReadingEnd(false)) << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
    ExpectValuesOfSet(false);
    EXPECT_FALSE(Sent("GETALLMSR"));
    EXPECT_TRUE(MsrAutoRead);

    msr->ButStartMsr->trigger();
    ExpectIdleWithControlsBack();
    msr->ClearWindow();
    relay.reset();
    main->TimerSysTimer();
  }
}

// "Сохр. карту памяти" with the measurement configuration incomplete would
// ask the relay for it: while the event window reads, the item cannot be
// chosen, the reading ends with all its events, and nothing is fetched.
TEST_F(OneExchangeTest, MemoryMapFetchWaitsForTheEndOfAnotherReading) {
  StartSlowRelayAndReadOnce();
  OpenConfiguration();
  dialogs.Then(DialogAnswer::PressYes);
  main->Host().StartOperation(OpReadAllEvents);
  ASSERT_TRUE(PumpUntil([] { return ReplyId == TextEvents; }, 20000)) << ReplyId;
  dialogs.calls.clear();
  std::filesystem::remove(home.Path() + kMsrConfigFile);
  MsrConfig = TMsrConfigState{};
  EXPECT_FALSE(msr->SaveRepM->isEnabled());
  msr->SaveRepM->trigger();

  ASSERT_TRUE(PumpUntil([] { return ReplyId == 0 && OperationCode == 0 && EventCount > 0; }, 20000))
      << " awaiting " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Считывание событий|События успешно считаны"}));
  EXPECT_EQ(log->TreeLines(), kFixtureTree);
  EXPECT_FALSE(Sent("GETALLMSR"));
  EXPECT_TRUE(msr->SaveRepM->isEnabled());
  ExpectIdleWithControlsBack();
}

// The event window closed while its reading awaits a reply ends that
// reading; a measurement automatic reading switched on during it starts then.
TEST_F(OneExchangeTest, MeasurementAutoReadingSwitchedOnDuringAnEventReadingStartsWhenItsWindowCloses) {
  StartSlowRelayAndReadOnce();
  dialogs.Then(DialogAnswer::PressYes);
  main->Host().StartOperation(OpReadAllEvents);
  ASSERT_TRUE(PumpUntil([] { return ReplyId == TextEvents; }, 20000)) << ReplyId;
  msr->ButStartMsr->trigger();
  ASSERT_TRUE(MsrAutoRead);
  log->close();
  EXPECT_EQ(Shown().back(), "Считывание событий|Операция была прервана пользователем");
  dialogs.calls.clear();

  ASSERT_TRUE(AwaitAutoReadingEnd(true)) << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  ExpectValuesOfSet(true);
  msr->ButStartMsr->trigger();
  ExpectIdleWithControlsBack();
}

// The event window closed while the relay is still sending the events, or
// the signal recorder window while it sends the record list or a block of a
// record's samples, leaves nothing of that reply, and nothing of that
// exchange, to what follows: a measurement reading by hand, or the automatic
// reading switched on meanwhile, shows the relay's values, no message but the
// one of the abandoned reading is shown, nothing of a record half read is
// saved, "Считать" reads once the automatic reading is off, and a settings
// file handed over by a second start meanwhile is opened.
enum class Abandoned { Events, RecordList, Record };
struct AbandonedCase {
  const char* name;
  Abandoned abandoned;
  bool automatic;
};
void PrintTo(const AbandonedCase& c, std::ostream* out) { *out << c.name; }

class AbandonedExchangeTest : public OneExchangeTest, public ::testing::WithParamInterface<AbandonedCase> {
 protected:
  void TearDown() override {
    CommandLineTargets = {};
    OneExchangeTest::TearDown();
  }
};

TEST_P(AbandonedExchangeTest, AReadingStartedRightAfterAnAbandonedOneGetsItsOwnReply) {
  const AbandonedCase& c = GetParam();
  // At this rate the list of a hundred and fifty entries more than the two
  // records takes over two seconds to come: its rest, after the window
  // closed, well over the time a reply may take to begin.
  StartSlowRelayAndReadOnce(c.abandoned == Abandoned::RecordList
                                ? std::vector<std::string>{"--records", "2", "--listed", "150"}
                                : std::vector<std::string>{"--records", "2"});
  std::vector<std::string> opened;
  CommandLineTargets.OpenSettingsFile = [&](const std::string& file) {
    opened.push_back(file);
    return true;
  };
  std::uint16_t abandonedReply = TextEvents;
  std::string abandonedMessage = "Считывание событий|Операция была прервана пользователем";
  if (c.abandoned == Abandoned::Events) {
    dialogs.Then(DialogAnswer::PressYes);
    main->Host().StartOperation(OpReadAllEvents);
  } else {
    abandonedReply =
        c.abandoned == Abandoned::Record ? std::uint16_t{ByteSampleBlock} : std::uint16_t{TextRecordList};
    abandonedMessage = "Регистратор сигналов|Операция была прервана пользователем";
    osc->show();
    dialogs.Then(DialogAnswer::PressYes);
    main->Host().StartOperation(OpRefreshRecords);
    if (c.abandoned == Abandoned::Record) {
      ASSERT_TRUE(PumpUntil([] { return ReplyId == 0 && OperationCode == 0; }, 20000)) << " awaiting " << ReplyId;
      ASSERT_EQ(Shown().back(), "Регистратор сигналов|Список сигналов оновлен");
      ASSERT_EQ(OscCells.size(), 2u);
      main->TimerSysTimer();
      dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
      main->Host().StartOperation(OpDownloadRecords);
    }
  }
  ASSERT_TRUE(PumpUntil([&] { return ReplyId == abandonedReply && port->Engine.DataReceived(); }, 20000))
      << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  dialogs.calls.clear();
  if (c.automatic) msr->ButStartMsr->trigger();
  if (c.abandoned == Abandoned::Events) log->close();
  else osc->close();
  ASSERT_EQ(Shown(), (std::vector<std::string>{abandonedMessage}));
  dialogs.calls.clear();
  TakeHandOver(R"("/opt/Ravik" /x/a.rvk)");
  if (!c.automatic) {
    // It can be asked for once the rest of that reply has left the line.
    ASSERT_TRUE(AwaitQuietly([this] { return msr->ReadM->isEnabled(); }));
    msr->ReadM->trigger();
  }

  ASSERT_TRUE(AwaitQuietly([this] { return ReplyId == 0 && msr->MsrRows.size() > 0 && Value("Ia", 1) == "1500.25"; }))
      << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  ExpectValuesOfSet(true);
  if (c.automatic) {
    ASSERT_TRUE(AwaitAutoReadingEnd(true));
    msr->ButStartMsr->trigger();
    ASSERT_TRUE(msr->ReadM->isEnabled());
    msr->ReadM->trigger();
    ASSERT_TRUE(AwaitQuietly([this] { return ReplyId == 0 && Value("Ia", 1) == "1000.50"; }))
        << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  }
  ASSERT_TRUE(AwaitQuietly([] { return ReplyId == 0; }));
  ExpectIdleWithControlsBack();
  for (QAction* action : {osc->ButRefresh, osc->ButDownload, osc->ButDel, osc->ButStart})
    EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
  EXPECT_FALSE(std::filesystem::exists(RecordFolder() / "07032024_140509042.CFG"));
  EXPECT_TRUE(PumpUntil(
      [&] {
        main->TimerSysTimer();
        return !opened.empty();
      },
      5000));
  EXPECT_EQ(opened, std::vector<std::string>{"/x/a.rvk"});
}

INSTANTIATE_TEST_SUITE_P(OneExchange, AbandonedExchangeTest,
                         ::testing::Values(AbandonedCase{"EventsThenByHand", Abandoned::Events, false},
                                           AbandonedCase{"EventsThenAutomatic", Abandoned::Events, true},
                                           AbandonedCase{"RecordListThenByHand", Abandoned::RecordList, false},
                                           AbandonedCase{"RecordListThenAutomatic", Abandoned::RecordList, true},
                                           AbandonedCase{"RecordThenByHand", Abandoned::Record, false},
                                           AbandonedCase{"RecordThenAutomatic", Abandoned::Record, true}),
                         [](const ::testing::TestParamInfo<AbandonedCase>& info) { return std::string(info.param.name); });

// The signal recorder window closed while the relay sends a record list that
// takes far longer than the program waits for a quiet line: the window
// answers throughout the wait and its status line says what it waits for;
// no reading by hand can start meanwhile; an automatic reading switched on
// meanwhile ends, when the wait's time is out, with the message that the
// line is busy; and a reading by hand asked for then, the relay still
// sending, is told the same: never that no device is connected.
TEST_F(OneExchangeTest, ALineThatDoesNotFallQuietIsToldBusyWhileTheWindowAnswers) {
  using Clock = std::chrono::steady_clock;
  // At this rate the list takes about three quarters of a minute.
  StartSlowRelayAndReadOnce({"--records", "2", "--listed", "3000"});
  osc->show();
  dialogs.Then(DialogAnswer::PressYes);
  main->Host().StartOperation(OpRefreshRecords);
  ASSERT_TRUE(PumpUntil([this] { return ReplyId == TextRecordList && port->Engine.DataReceived(); }, 20000))
      << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  dialogs.calls.clear();

  // The longest time the event loop did not come round, and whether the
  // status line said all the while that the program waits for the relay.
  Clock::time_point lastBeat = Clock::now();
  Clock::duration longestGap{};
  bool statusSaysWhy = true;
  const auto beatNow = [&] {
    const Clock::time_point now = Clock::now();
    longestGap = std::max(longestGap, now - lastBeat);
    lastBeat = now;
    if (dialogs.calls.empty())
      statusSaysWhy = statusSaysWhy && main->StatusText->text() == "Ожидание конца передачи устройства...";
  };
  QTimer beat;
  beat.setInterval(20);
  QObject::connect(&beat, &QTimer::timeout, beatNow);

  osc->close();
  const Clock::time_point closed = Clock::now();
  ASSERT_EQ(Shown(), (std::vector<std::string>{"Регистратор сигналов|Операция была прервана пользователем"}));
  dialogs.calls.clear();
  lastBeat = Clock::now();
  beatNow();
  beat.start();
  EXPECT_FALSE(msr->ReadM->isEnabled()) << "a reading by hand would go onto the busy line";
  msr->ReadM->trigger();
  msr->ButStartMsr->trigger();
  ASSERT_TRUE(MsrAutoRead);

  ASSERT_TRUE(PumpUntil([this] { return !dialogs.calls.empty(); }, 20000)) << "no end of the wait within 20 s";
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
  beat.stop();
  beatNow();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Ошибка соединения|" + LineBusyText()}));
  EXPECT_GE(waited.count(), 9000) << "the relay was given less time to finish";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count(), 1000)
      << "the window did not answer";
  EXPECT_TRUE(statusSaysWhy);
  EXPECT_FALSE(MsrAutoRead);
  EXPECT_FALSE(msr->ButStartMsr->isChecked());
  dialogs.calls.clear();

  main->TimerSysTimer();
  ASSERT_TRUE(msr->ReadM->isEnabled());
  msr->ReadM->trigger();
  ASSERT_TRUE(PumpUntil([this] { return !dialogs.calls.empty(); }, 10000));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|" + LineBusyText()}));
  ExpectIdleWithControlsBack();
}

// Switched off between two readings, an automatic reading leaves no tick
// behind, and the port is let go at the next tick of the main window.
TEST_F(OneExchangeTest, AutoReadingSwitchedOffBetweenReadingsLetsThePortGo) {
  for (const bool events : {false, true}) {
    SCOPED_TRACE(events ? "events" : "measurements");
    StartSlowRelayAndReadOnce();
    QAction* toggle = events ? log->ButAutoRead : msr->ButStartMsr;
    toggle->trigger();
    ASSERT_TRUE(AwaitQuietly([&] {
      return ReplyId == 0 && main->Host().TimerAutoRead->isActive() &&
             (events ? EventCount > 0 : Value("Ia", 1) == "1500.25");
    })) << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
    ASSERT_TRUE(port->Engine.Comm());
    toggle->trigger();
    EXPECT_FALSE(main->Host().TimerAutoRead->isActive());
    main->TimerSysTimer();
    EXPECT_FALSE(port->Engine.Comm()) << "the port is still held";
    ExpectIdleWithControlsBack();
    msr->ClearWindow();
    log->ClearWindow();
    relay.reset();
  }
}

// A breaker command clicked while a measurement reading by hand awaits its
// control values (its panel step is over), after the event window's
// automatic reading was switched on, runs once that reading has ended: the
// select window opens, and the breaker is switched on.
TEST_F(OneExchangeTest, BreakerSelectDuringAReadingWithEventAutoReadingOnRunsAfterIt) {
  ASSERT_NO_FATAL_FAILURE(StartModbusRelayAndReadPanel());
  ASSERT_EQ(MsrUnit.SwitchState, 3);
  dialogs.calls.clear();

  // The clicks come right after their request went out: over MODBUS a reply
  // can come and go between two looks at the link.
  bool panelEnabled = false;
  bool selectClicked = false;
  WhenSent(ByteMsrCoefficient, [this] { log->ButAutoRead->trigger(); });
  WhenSent(ByteChkValue, [&] {
    panelEnabled = msr->ArrowPanel->isEnabled();
    msr->ButSelClick();
    selectClicked = true;
  });
  msr->ReadM->trigger();
  ASSERT_TRUE(AwaitQuietly([&] { return selectClicked; })) << " awaiting " << ReplyId;
  ASSERT_TRUE(LogAutoRead);
  ASSERT_TRUE(panelEnabled);

  ASSERT_TRUE(AwaitQuietly([] { return SelectCountdown == 20 && ReplyId == 0; }))
      << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  EXPECT_TRUE(msr->ButOn->isEnabled());
  msr->ButOnClick();
  ASSERT_TRUE(AwaitQuietly([] { return ReplyId == 0 && PendingSwitchCommand == 0 && MsrUnit.SwitchState == 1; }))
      << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  ASSERT_TRUE(AwaitQuietly([this] { return ReplyId == 0 && main->Host().TimerAutoRead->isActive() && EventCount > 0; }))
      << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  log->ButAutoRead->trigger();
  EXPECT_EQ(OperationCode, 0);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_TRUE(msr->ButGetMsr->isEnabled());
  EXPECT_TRUE(log->ButAutoRead->isEnabled());
}

// A selector option clicked during the reading waits for the link; "Выбор"
// clicked meanwhile calls it back: the option never reaches the relay, its
// buttons come back, and the select window opens once the reading has ended.
TEST_F(OneExchangeTest, BreakerSelectCancelsASelectorWriteWaitingForTheLink) {
  ASSERT_NO_FATAL_FAILURE(StartModbusRelayAndReadPanel());
  // The first selector of the panel, to another option than the one it holds.
  std::size_t sel = 0;
  while (sel < msr->SwitchItems.size() && msr->SwitchItems[sel].options.size() < 2) ++sel;
  ASSERT_LT(sel, msr->SwitchItems.size());
  const std::uint16_t held = msr->SwitchItems[sel].value;
  const int other = held == 0 ? 1 : 0;
  dialogs.calls.clear();

  const std::uint16_t reg = SwitchTable[sel].mbw;
  const auto selectorWritten = [&] {
    return std::any_of(frames.begin(), frames.end(), [&](const MsrSentFrame& f) {
      return f.replyId == ByteSwitchItemWritten ||
             (f.bytes.size() > 3 && f.bytes[1] == 6 && f.bytes[2] == (reg >> 8) && f.bytes[3] == (reg & 0xFF));
    });
  };
  const auto optionsEnabled = [&] {
    const auto& options = msr->SwitchItems[sel].options;
    return std::all_of(options.begin(), options.end(), [](const QPushButton* b) { return b->isEnabled(); });
  };
  bool clicked = false, optionTaken = false, optionsBack = false;
  WhenSent(ByteMsrCoefficient, [this] { log->ButAutoRead->trigger(); });
  WhenSent(ByteChkValue, [&] {
    msr->BoxButClick(int(sel) * 128 + other);
    optionTaken = !optionsEnabled();
    msr->ButSelClick();
    optionsBack = optionsEnabled();
    clicked = true;
  });
  msr->ReadM->trigger();
  ASSERT_TRUE(AwaitQuietly([&] { return clicked; })) << " awaiting " << ReplyId;
  ASSERT_TRUE(LogAutoRead);
  EXPECT_TRUE(optionTaken);
  EXPECT_TRUE(optionsBack);

  ASSERT_TRUE(AwaitQuietly([&] { return selectorWritten() || (SelectCountdown == 20 && ReplyId == 0); }))
      << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  EXPECT_FALSE(selectorWritten());
  EXPECT_FALSE(msr->DelayLab->text().isEmpty()) << "the select window is open";
  EXPECT_TRUE(msr->ButOn->isEnabled());
  EXPECT_EQ(msr->SwitchItems[sel].value, held) << "the relay still holds its value";
  EXPECT_TRUE(optionsEnabled());

  msr->ButSelClick();  // the select window closed again
  ASSERT_TRUE(AwaitQuietly([this] { return ReplyId == 0 && main->Host().TimerAutoRead->isActive() && EventCount > 0; }))
      << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  log->ButAutoRead->trigger();
  EXPECT_FALSE(selectorWritten());
  EXPECT_EQ(PendingSwitchCommand, 0);
  EXPECT_EQ(OperationCode, 0);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_TRUE(msr->ButGetMsr->isEnabled());
  EXPECT_TRUE(log->ButAutoRead->isEnabled());
  EXPECT_TRUE(optionsEnabled());
}

// "СБРОС ФИКСАЦИИ" and "СБРОС ИНДИКАЦИИ" clicked while an automatic
// measurement reading awaits a reply are neither sent over it nor dropped:
// each is carried out once the reading has ended, with its message, and the
// automatic reading goes on.
TEST_F(OneExchangeTest, LatchResetsClickedDuringAnAutomaticReadingAreCarriedOutAfterIt) {
  ASSERT_NO_FATAL_FAILURE(StartModbusRelayAndReadPanel());
  dialogs.calls.clear();
  frames.clear();
  std::size_t clickedAt = 0;
  bool enabled = false;
  WhenSent(ByteMsrCoefficient, [&] {
    enabled = msr->ButConfirmRel->isEnabled() && msr->ButConfirmLed->isEnabled();
    msr->ButConfirmRel->click();
    msr->ButConfirmLed->click();
    clickedAt = frames.size();
  });
  msr->ButStartMsr->trigger();
  const auto indexOf = [&](std::uint16_t replyId, std::size_t from) {
    for (std::size_t i = from; i < frames.size(); ++i)
      if (frames[i].replyId == replyId) return i;
    return frames.size();
  };
  ASSERT_TRUE(PumpUntil(
      [&] {
        return dialogs.calls.size() >= 2 && ReplyId == 0 &&
               indexOf(ByteMsrPresence, indexOf(ByteLedLatchReset, 0)) < frames.size();
      },
      20000))
      << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  EXPECT_TRUE(enabled);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Управление|Фиксация сброшена", "Управление|Индикация сброшена"}));
  const std::size_t relays = indexOf(ByteRelayLatchReset, 0), leds = indexOf(ByteLedLatchReset, 0);
  ASSERT_LT(relays, frames.size());
  EXPECT_LT(indexOf(ByteDeviceClock, clickedAt), relays) << "the reading ends before the reset";
  EXPECT_EQ(leds, relays + 1);
  EXPECT_EQ(frames[relays].bytes, (std::vector<std::uint8_t>{5, 5, 0x00, 0x10, 0x00, 0x00}));
  EXPECT_EQ(frames[leds].bytes, (std::vector<std::uint8_t>{5, 5, 0x00, 0x11, 0x00, 0x00}));
  EXPECT_TRUE(MsrAutoRead);
  EXPECT_TRUE(msr->ButStartMsr->isChecked());

  ASSERT_TRUE(PumpUntil([this] { return ReplyId == 0 && main->Host().TimerAutoRead->isActive(); }, 20000));
  msr->ButStartMsr->trigger();
  EXPECT_EQ(OperationCode, 0);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_TRUE(msr->ButGetMsr->isEnabled());
}

// The record list asked for from the signal recorder's menu while an
// automatic measurement reading awaits its values waits for that reading:
// nothing is asked or sent over it. Declined at its question, it leaves the
// automatic reading going on.
TEST_F(OneExchangeTest, ARecordListAskedForDuringAnAutomaticReadingWaitsAndLeavesItGoingOn) {
  StartSlowRelayAndReadOnce({"--records", "2"});
  osc->show();
  msr->ButStartMsr->trigger();
  ASSERT_TRUE(AwaitReplyOf(TextMsrValues));
  dialogs.Then(DialogAnswer::PressNo);
  osc->RefreshList->trigger();
  EXPECT_TRUE(dialogs.calls.empty()) << ::testing::PrintToString(Shown());
  EXPECT_EQ(ReplyId, TextMsrValues);

  ASSERT_TRUE(PumpUntil([this] { return !dialogs.calls.empty(); }, 20000)) << " awaiting " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nСчитать список "
                                               "осциллограмм?"}));
  ExpectValuesOfSet(true);
  dialogs.calls.clear();
  ASSERT_TRUE(AwaitAutoReadingEnd(false)) << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
  ExpectValuesOfSet(false);
  EXPECT_FALSE(Sent("GETRECLIST"));
  EXPECT_TRUE(msr->ButStartMsr->isChecked());

  msr->ButStartMsr->trigger();
  ExpectIdleWithControlsBack();
}

// Switched on with the link idle, automatic reading makes its first reading
// after a moment, not after the pause between two readings.
TEST_F(OneExchangeTest, TheFirstAutomaticReadingComesAfterAMoment) {
  for (QAction* toggle : {msr->ButStartMsr, msr->AutoReadM, log->ButAutoRead, log->AutoReadL}) {
    SCOPED_TRACE(toggle->text().toStdString());
    toggle->trigger();
    ASSERT_TRUE(MsrAutoRead || LogAutoRead);
    EXPECT_TRUE(main->Host().TimerAutoRead->isActive());
    EXPECT_LT(main->Host().TimerAutoRead->remainingTime(), 1000) << "not the pause between readings";
    toggle->trigger();
    EXPECT_FALSE(main->Host().TimerAutoRead->isActive());
    ExpectIdleWithControlsBack();
  }
}

// "Обновить конфигурацию" cannot fetch the configuration while another
// exchange awaits its reply over USB: the item is disabled, a click that
// comes all the same sends nothing, and that exchange ends with its own
// result; then the item is back.
TEST_F(OneExchangeTest, ConfigurationFetchIsRefusedWhileAReplyIsAwaited) {
  struct Case {
    const char* what;
    std::function<void()> start;
    std::uint16_t reply;
  } cases[] = {
      {"event reading", [this] { main->Host().StartOperation(OpReadAllEvents); }, TextEvents},
      {"measurement reading by hand", [this] { msr->ReadM->trigger(); }, TextMsrValues},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSlowRelayAndReadOnce();
    dialogs.Then(DialogAnswer::PressYes);
    c.start();
    ASSERT_TRUE(PumpUntil([&] { return ReplyId == c.reply; }, 20000)) << ReplyId;
    msr->MsrMenuChange();  // as the menu does when it opens
    EXPECT_FALSE(msr->ReadFileM->isEnabled());
    msr->ReadFileMClick();
    EXPECT_EQ(ReplyId, c.reply);
    ASSERT_TRUE(PumpUntil([] { return ReplyId == 0 && OperationCode == 0; }, 20000)) << " awaiting " << ReplyId;
    EXPECT_FALSE(Sent("GETALLMSR"));
    if (c.reply == TextEvents) {
      EXPECT_EQ(log->TreeLines(), kFixtureTree);
    } else {
      ExpectValuesOfSet(true);
    }
    msr->MsrMenuChange();
    EXPECT_TRUE(msr->ReadFileM->isEnabled());
    msr->ClearWindow();
    log->ClearWindow();
    relay.reset();
    main->TimerSysTimer();
  }
}

// "Считать новые" that finds no relay leaves the device name the program
// shows: it is not replaced by the one of the open configuration.
TEST_F(OneExchangeTest, NewEventsFindingNoRelayKeepTheDeviceName) {
  ListOnlyRelayPort(*port, home.Path() + "gone");
  UseRelayLinks(home.Path() + "gone", false);
  DeviceNames[1] = "ПРК-10М";
  DeviceNames[2] = "ПРК-10М.В2";
  DeviceName = DeviceNames[2];
  const QString caption = log->windowTitle();
  log->GetNewL->trigger();
  ASSERT_FALSE(dialogs.calls.empty());
  EXPECT_EQ(dialogs.calls.back().caption, "Поиск устройства");
  EXPECT_EQ(DeviceName, "ПРК-10М.В2");
  EXPECT_EQ(log->windowTitle(), caption);
  ExpectIdleWithControlsBack();
}

}  // namespace
