// The measurement window's share of the main window's half-second tick:
// alarmed rows blink, and the breaker panel's selection runs out.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <map>

#include "monitor/MonitorRouting.h"
#include "monitor/UnitMsr.h"
#include "tests/app/AppTestSupport.h"

namespace {

class MsrTickTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    MsrUnit = TMsrUnitState{};
    monitor::ClearMonitorRouting();
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    msr->PlaySoundAlias = [this](const std::string& alias) { sounds.push_back(alias); };
  }
  void TearDown() override {
    msr.reset();
    monitor::ClearMonitorRouting();
    MsrUnit = TMsrUnitState{};
    MainWindowTest::TearDown();
  }
  // Rows 1..count, none in alarm yet.
  void AddRows(int count) {
    for (int k = 1; k <= count; ++k) {
      const std::string name = "M" + std::to_string(k);
      RowTexts = {name, "1", "1", "0", "А", "А"};
      msr->UpdateMsrRow();
    }
    RowTexts = {};
  }
  // Row k (from 1) is in alarm state 1 with its own sound.
  void Alarm(int k) {
    TMsrData& row = msr->MsrRows[std::size_t(k) - 1];
    row.state = 1;
    row.mask = AlarmSound | AlarmErrUp;
    row.sounds[0] = "row" + std::to_string(k);
  }
  bool Coloured(int k) const { return !msr->IndicatorIsWhite(k); }

  std::unique_ptr<TMsr> msr;
  std::vector<std::string> sounds;
};

// Alarmed measurement rows blink with the half-second tick; a row that is
// also steady keeps its colour; one sound per tick at most.
TEST_F(MsrTickTest, AlarmRowsBlink) {
  AddRows(64);
  for (int k : {5, 40, 64}) Alarm(k);
  BlinkMask = (std::uint64_t{1} << 4) | (std::uint64_t{1} << 39) | (std::uint64_t{1} << 63);  // rows 5, 40, 64
  SteadyMask = std::uint64_t{1} << 39;                                                         // row 40

  EXPECT_EQ(msr->NextBlinkSignal(0), 5);
  EXPECT_EQ(msr->NextBlinkSignal(5), 40);
  EXPECT_EQ(msr->NextBlinkSignal(40), 64);
  EXPECT_EQ(msr->NextBlinkSignal(64), 0);

  std::vector<std::array<bool, 3>> seen;
  for (int tick = 0; tick < 4; ++tick) {
    main->TimerSysTimer();
    seen.push_back({Coloured(5), Coloured(40), Coloured(64)});
  }
  const std::vector<std::array<bool, 3>> expected = {
      {true, true, true}, {false, true, false}, {true, true, true}, {false, true, false}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(sounds, (std::vector<std::string>{"row5", "row5"}));
}

// A blink bit of a row the window does not have blinks nothing.
TEST_F(MsrTickTest, OnlyRowsThatExistBlink) {
  AddRows(10);
  BlinkMask = std::uint64_t{1} << 63;
  EXPECT_EQ(msr->NextBlinkSignal(0), 0);
  main->TimerSysTimer();
  EXPECT_TRUE(sounds.empty());
}

// The breaker panel's selection runs out with the half-second tick; a
// command still waiting for confirmation ends the panel's exchange.
TEST_F(MsrTickTest, SwitchSelectionCountdown) {
  struct Case {
    std::uint16_t pending;
    bool autoRead;
    bool controlsBack;
  };
  for (const Case c : {Case{3, false, true}, Case{0, false, false}, Case{3, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "pending " << c.pending << " autoRead " << c.autoRead);
    main->Host().EnableControls(false);
    msr->ButStartMsr->setEnabled(false);
    msr->AutoReadM->setEnabled(false);
    msr->ButOn->setEnabled(true);
    msr->ButOff->setEnabled(true);
    msr->DelayLab->setText("abcd");
    MsrAutoRead = c.autoRead;
    main->Host().TimerAutoRead->start();  // an automatic cycle waits for its next reading
    OperationCode = 13;
    SelectCountdown = 5;
    PendingSwitchCommand = c.pending;

    std::vector<std::string> labels;
    for (int tick = 0; tick < 6; ++tick) {
      main->TimerSysTimer();
      labels.push_back(msr->DelayLab->text().toStdString());
    }

    EXPECT_EQ(labels, (std::vector<std::string>{"abc", "abc", "ab", "ab", "", ""}));
    EXPECT_EQ(SelectCountdown, 0);
    EXPECT_EQ(PendingSwitchCommand, 0);
    EXPECT_FALSE(msr->ButOn->isEnabled());
    EXPECT_FALSE(msr->ButOff->isEnabled());
    EXPECT_EQ(msr->ButStartMsr->isEnabled(), c.controlsBack);
    EXPECT_EQ(msr->AutoReadM->isEnabled(), c.controlsBack);
    EXPECT_EQ(main->DeviceM->menuAction()->isEnabled(), c.controlsBack);
    // The scheduler went idle only when a command was waiting.
    EXPECT_EQ(OperationCode, c.pending != 0 ? 0 : 13);
    MsrAutoRead = false;
    main->Host().TimerAutoRead->stop();
  }
}

// The program ends: a selection still open goes with it.
TEST_F(MsrTickTest, LeavingTheProgramDropsTheSelection) {
  SelectCountdown = 7;
  PendingSwitchCommand = 3;
  main->LeaveProgram();
  EXPECT_EQ(SelectCountdown, 0);
  EXPECT_EQ(PendingSwitchCommand, 0);
}

}  // namespace
