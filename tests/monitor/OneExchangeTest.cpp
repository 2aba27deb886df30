// One exchange on the link at a time, with the measurement and event windows
// side by side against the simulated relay at 9600 baud, where every reply
// takes long enough that a request sent while it comes in lands inside it:
// an automatic reading switched on or off and on during another reading,
// and the configuration fetch during automatic reading, start nothing
// before the running reading has ended, every reading's values arrive, no
// message is shown, and the controls come back once the link is idle.
#include <QAction>
#include <algorithm>

#include "app/ReplyIds.h"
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
  }
  void TearDown() override {
    log.reset();
    LogUnit = TLogState{};
    MsrRelayTest::TearDown();
  }

  // The relay serves measurements and events over USB at 9600 baud; the
  // measurement configuration and the event description are on disk, and a
  // first reading by hand has shown the relay's first values.
  void StartSlowRelayAndReadOnce() {
    InstallConfigFile();
    SaveRelayEventDescription();
    ASSERT_TRUE(StartRelay(false, {"--baud", "9600", "--events", AppFixturePath("prk10m_events.xml")}));
    PortSettings.UsbBaudRate = "9600";
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    ASSERT_EQ(Value("Ia", 1), "1000.50");
    dialogs.calls.clear();
    sent.clear();
  }

  // Until cond holds; false at once when a message is shown.
  bool AwaitQuietly(const std::function<bool()>& cond, int ms = 20000) {
    return PumpUntil([&] { return !dialogs.calls.empty() || cond(); }, ms) && dialogs.calls.empty();
  }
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

  bool Sent(const std::string& command) const {
    return std::any_of(sent.begin(), sent.end(), [&](const SentCommand& c) { return c.command == command; });
  }

  std::unique_ptr<TLog> log;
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

}  // namespace
