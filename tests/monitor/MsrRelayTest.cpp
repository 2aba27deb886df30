// The measurement window against the simulated relay, over the USB text
// protocol and over MODBUS: the configuration fetched and saved, the values
// read into every row, automatic reading, alarms, the clock, failures, and an
// independent MODBUS client reading the same registers.
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QImage>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "monitor/MsrDialogs.h"
#include "monitor/MsrDiagram.h"
#include "platform/AtomicFile.h"
#include "tests/monitor/LostLinkWatch.h"
#include "tests/monitor/MsrRelaySupport.h"
#include "tests/monitor/RelayLogSupport.h"
#include "tests/support/IndependentPeer.h"

namespace {

const char* const kQuestion = "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?";

// What the rows show after the relay's first reading; the USB text carries
// the device's own texts, MODBUS gives the numbers of the registers.
struct ExpectedRow {
  const char* name;
  const char* primary;
  const char* usbSecondary;
  const char* modbusSecondary;
  const char* angle;
  bool vector;  // the row's check box takes part in the diagram
};
const ExpectedRow kRows[] = {
    {"Ia", "1000.50", "5.00", "5", "0", true},   {"Ib", "998.75", "4.99", "4.99", "-120", true},
    {"Ic", "1001.00", "5.01", "5.01", "120", true}, {"Ua", "6.3", "57.7", "57.7", "0", true},
    {"3U0", "0.1", "-1.0", "-1", "---", false},   {"F", "50.00", "50.00", "50", "", false},
    {"P", "10.4", "173.2", "173.2", "", false},  {"I2", "12.345", "0.062", "0.062", "-30", true},
};
const std::pair<const char*, const char*> kControls[] = {
    {"Состояние", "Исправно"},        {"Режим", "Местный"},      {"Входы ДВ", "1 0 1 0 "},
    {"Выходы", "0 1 0 1 "},           {"Пуски", "12"},           {"Ток нагрузки", "12.34"},
    {"Время работы", "1 ч 2 м 5 с"},
};

class MsrReadingTest : public MsrRelayTest {
 protected:
  // The request awaited is the one the failure cases keep the relay silent
  // on: "GETCHECK", or function 4 at register 0x1004.
  bool AwaitsSilentRequest(bool modbus) const {
    if (ReplyId == 0) return false;
    if (!modbus) return !sent.empty() && sent.back().command.rfind("GETCHECK", 0) == 0;
    if (frames.empty()) return false;
    const std::vector<std::uint8_t>& f = frames.back().bytes;
    return f.size() >= 4 && f[1] == 4 && f[2] == 0x10 && f[3] == 0x04;
  }
  void ExpectFirstReading(bool modbus) {
    ASSERT_EQ(msr->MsrRows.size(), std::size(kRows));  // "Ia2" is absent from the device
    for (const ExpectedRow& r : kRows) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(Value(r.name, 1), r.primary);
      EXPECT_EQ(Value(r.name, 2), modbus ? r.modbusSecondary : r.usbSecondary);
      EXPECT_EQ(Value(r.name, 3), r.angle);
      ASSERT_TRUE(Row(r.name));
      EXPECT_EQ(Row(r.name)->check->isEnabled(), r.vector);
    }
    EXPECT_EQ(Row("Ua")->unit1->text(), "кВ");
    EXPECT_EQ(Row("Ua")->unit2->text(), "В");
    ASSERT_EQ(msr->ChkRows.size(), std::size(kControls));
    for (const auto& [name, text] : kControls) EXPECT_EQ(Control(name), text) << name;
    // The device clock runs on the machine's local time.
    ASSERT_TRUE(msr->DateText);
    EXPECT_EQ(msr->DateText->text().toStdString(), ClockTextsOfSeconds(msr->LocalSeconds()).date);
    EXPECT_EQ(msr->DateText->text().size(), 10);
    EXPECT_EQ(msr->TimeText->text().size(), 8);
    EXPECT_EQ(msr->windowTitle(),
              "ИЗМЕРЕНИЕ И КОНТРОЛЬ - ЦЭС Запад / ПС 110 Лесная / Ввод 10кВ Т1 / ПРК-10М");
    EXPECT_EQ(msr->MsrAutoLed->State(), lsOff);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(msr->ButGetMsr->isEnabled());
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& c : sent) out.push_back(c.command + " (" + std::to_string(c.replyId) + ")");
    return out;
  }
};

TEST_F(MsrReadingTest, UsbFetchesTheConfigurationThenReadsEveryRow) {
  ASSERT_TRUE(StartRelay(false));
  dialogs.Then(DialogAnswer::PressYes).Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, "Считывание конфигурации|Конфигурация измерения успешно считана"}));
  EXPECT_TRUE(std::filesystem::exists(home.Path() + kMsrConfigFile));
  EXPECT_TRUE(msr->MsrRows.empty());
  // The saved file holds what the device described.
  MsrConfig = TMsrConfigState{};
  ASSERT_TRUE(LoadMsrConfigFile(home.Path(), false));
  EXPECT_EQ(MsrCount, 7);
  EXPECT_EQ(ChkTimeAddr, 4400);

  sent.clear();
  dialogs.calls.clear();
  ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
  EXPECT_TRUE(dialogs.calls.empty()) << ::testing::PrintToString(Shown());
  EXPECT_EQ(Commands(), (std::vector<std::string>{"GETINFO (20)", "GETMSR (25)", "GETCHECK (13)", "TIMEGET (21)"}));
  ExpectFirstReading(false);
}

TEST_F(MsrReadingTest, ModbusReadsEveryRowAndAnIndependentClientAgrees) {
  InstallConfigFile();
  ASSERT_TRUE(StartRelay(true));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion}));
  ExpectFirstReading(true);
  // Measurement values are asked for with the entry's function, the clock
  // with function 3 at the configuration's address.
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().bytes, (std::vector<std::uint8_t>{5, 3, 0x11, 0x30, 0, 6}));
  EXPECT_EQ(frames.back().replyId, 40);

  // mbpoll reads what the relay holds now, which the window shows.
  REQUIRE_INDEPENDENT_PEER(std::system("mbpoll -V >/dev/null 2>&1") == 0, "mbpoll");
  const auto poll = [this](const std::string& args) {
    const std::string command = "mbpoll -m rtu -a 5 -b 115200 -P none -0 -1 " + args + " " + relay->Path() + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, pipe)) out += buf;
      pclose(pipe);
    }
    return out;
  };
  const std::string primary = poll("-t 3:float -B -r 4096 -c 1");
  EXPECT_NE(primary.find("[4096]: \t1000.5\n"), std::string::npos) << primary;
  const std::string secondary = poll("-t 3 -r 4114 -c 2");  // 3U0: -1.0 V as -10, angle "---"
  EXPECT_NE(secondary.find("[4114]: \t65526 (-10)\n"), std::string::npos) << secondary;
  EXPECT_NE(secondary.find("[4115]: \t64536 (-1000)\n"), std::string::npos) << secondary;
  EXPECT_EQ(Value("3U0", 2), "-1");
  const std::string counter = poll("-t 3 -r 4234 -c 1");
  EXPECT_NE(counter.find("[4234]: \t1234\n"), std::string::npos) << counter;
  EXPECT_EQ(Control("Ток нагрузки"), "12.34");
}

// The presence masks may come before or after the rows of a reply; the
// rows read are shown either way, and a second reading keeps them.
TEST_F(MsrReadingTest, UsbRowsAreShownWhereverTheRepliesPutTheirMasks) {
  InstallConfigFile();
  for (const char* order : {"first", "last"}) {
    SCOPED_TRACE(order);
    ASSERT_TRUE(StartRelay(false, {"--masks", order}));
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    ExpectFirstReading(false);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    EXPECT_EQ(msr->MsrRows.size(), std::size(kRows));
    EXPECT_EQ(msr->ChkRows.size(), std::size(kControls));
    EXPECT_EQ(Value("Ia", 1), "1500.25");
    msr->ClearWindow();
    relay.reset();
  }
}

TEST_F(MsrReadingTest, AutomaticReadingShowsChangedValuesAndAnAlarmComesAndGoes) {
  // Ib (the second row) has ErrUp 1200 with sound; Ia none.
  TColorCheck ib;
  ib.Name = "Ib";
  ib.Dimension = "А";
  ib.ErrUp = 1200;
  ib.Mask = AlarmSound | AlarmErrUp;
  MsrSettings.push_back(ib);
  InstallConfigFile();
  ASSERT_TRUE(StartRelay(false));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
  ASSERT_EQ(Value("Ib", 1), "998.75");
  EXPECT_EQ(BlinkMask, 0u);

  msr->ToggleAutoRead();
  EXPECT_TRUE(MsrAutoRead);
  EXPECT_FALSE(msr->ButGetMsr->isEnabled());
  ASSERT_TRUE(PumpUntil([this] { return Value("Ib", 1) == "1490.00"; }, 10000));
  EXPECT_EQ(Value("Ia", 1), "1500.25");
  ASSERT_TRUE(PumpUntil([this] { return ReplyId == 0 && main->Host().TimerAutoRead->isActive(); }, 10000));
  EXPECT_EQ(Control("Время работы"), "59 сек");
  EXPECT_EQ(BlinkMask, 0b10u);  // the row itself, counted from 0
  EXPECT_TRUE(msr->ButSoundOff->isEnabled());
  const auto colour = [this](const char* name) { return Row(name)->primary->palette().color(QPalette::Base); };
  EXPECT_EQ(colour("Ib"), QColor(Qt::red));
  // The half-second tick blinks Ib (white, then red with its sound) and leaves Ia alone.
  main->TimerSysTimer();
  EXPECT_EQ(colour("Ib"), QColor(Qt::white));
  main->TimerSysTimer();
  EXPECT_EQ(colour("Ib"), QColor(Qt::red));
  EXPECT_EQ(colour("Ia"), QColor(Qt::white));
  EXPECT_EQ(sounds, (std::vector<std::string>{"SystemHand"}));
  // Acknowledged, it keeps its colour.
  msr->ButSoundOffClick();
  EXPECT_EQ(SteadyMask, 0b10u);
  main->TimerSysTimer();
  EXPECT_EQ(colour("Ib"), QColor(Qt::red));

  // The next automatic reading, without waiting two seconds for it.
  main->Host().TimerAutoReadTimer();
  ASSERT_TRUE(PumpUntil([this] { return Value("Ib", 1) == "998.75"; }, 10000));
  EXPECT_EQ(BlinkMask, 0u);
  EXPECT_EQ(SteadyMask, 0u);
  EXPECT_EQ(colour("Ib"), QColor(Qt::white));

  msr->ToggleAutoRead();
  ASSERT_TRUE(AwaitEnd());
  EXPECT_FALSE(MsrAutoRead);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion}));
}

// "Сигнализация" stays open while an automatic reading fails and clears the
// rows, and while the rows are then read anew. "Да" sets the row of that
// measurement when there is one again, and its settings entry in any case,
// so the row of a later reading alarms by the answer.
TEST_F(MsrReadingTest, TheAlarmDialogKeepsItsAnswerOverRowsClearedWhileItIsOpen) {
  InstallConfigFile();
  for (const bool readAgain : {false, true}) {
    SCOPED_TRACE(readAgain ? "the rows read anew" : "the rows gone");
    // Sound names long enough to be kept apart from the row.
    MsrSettings.clear();
    TColorCheck ib;
    ib.Name = "Ib";
    ib.Dimension = "А";
    ib.sErrUp = ib.sWarUp = ib.sWarDown = ib.sErrDown = kSystemBeepName;
    MsrSettings.push_back(ib);
    // The automatic reading's values come back as an error.
    ASSERT_TRUE(StartRelay(false, {"--fault", "error:GETMSR:1:1"}));
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    ASSERT_EQ(Value("Ib", 1), "998.75");
    dialogs.calls.clear();
    msr->ToggleAutoRead();
    msr->RunDialog = [&](QDialog& d) {
      auto& dialog = dynamic_cast<TAlarmDialog&>(d);
      EXPECT_TRUE(PumpUntil([this] { return msr->MsrRows.empty() && ReplyId == 0; }, 10000));
      if (readAgain) {
        dialogs.Then(DialogAnswer::PressYes);
        EXPECT_TRUE(Read()) << "awaiting " << ReplyId;
      }
      dialog.LimitChecks[0]->setChecked(true);
      dialog.LClick(0);
      dialog.ThresholdEdits[0]->setText("900");
      dialog.ButLimitClick(1);
      return dialog.result();
    };
    msr->AlarmDialog(2);
    msr->RunDialog = [](QDialog&) { return 2; };
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(Shown()[0], "Измерение|Ошибка считывания значений");
    EXPECT_FALSE(MsrAutoRead);
    const std::size_t k = FindMsrSetting("Ib", "А");
    ASSERT_NE(k, 0u);
    EXPECT_DOUBLE_EQ(MsrSettings[k - 1].ErrUp, 900);
    EXPECT_EQ(MsrSettings[k - 1].Mask, AlarmErrUp);
    EXPECT_EQ(MsrSettings[k - 1].sErrUp, kSystemBeepName);
    if (readAgain) {
      ASSERT_TRUE(Row("Ib"));
      EXPECT_EQ(Row("Ib")->mask, AlarmErrUp);
      EXPECT_DOUBLE_EQ(Row("Ib")->thresholds.ErrUp, 900);
    } else {
      EXPECT_TRUE(msr->MsrRows.empty());
      dialogs.Then(DialogAnswer::PressYes);
      ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    }
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;  // the alarm rule applies from the row's second value on
    ASSERT_TRUE(Row("Ib"));
    EXPECT_EQ(Row("Ib")->state, 1);
    EXPECT_EQ(BlinkMask, 0b10u);
    msr->ClearWindow();
    relay.reset();
  }
}

// The colour dialog of a row stays open while an automatic reading fails and
// clears the rows, and while the rows are then read anew. The chosen colour
// goes to the measurement's settings entry in any case, and to its row when
// there is one again, so a row built later carries it.
TEST_F(MsrReadingTest, TheColourDialogKeepsItsAnswerOverRowsClearedWhileItIsOpen) {
  InstallConfigFile();
  constexpr std::uint32_t kChosen = 0x00FF00;
  for (const bool readAgain : {false, true}) {
    SCOPED_TRACE(readAgain ? "the rows read anew" : "the rows gone");
    MsrSettings.clear();
    // The automatic reading's values come back as an error.
    ASSERT_TRUE(StartRelay(false, {"--fault", "error:GETMSR:1:1"}));
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    ASSERT_TRUE(Row("Ib"));
    ASSERT_NE(Row("Ib")->colourValue, kChosen);
    dialogs.calls.clear();
    msr->ToggleAutoRead();
    msr->ChooseColor = [&](std::uint32_t) -> std::optional<std::uint32_t> {
      EXPECT_TRUE(PumpUntil([this] { return msr->MsrRows.empty() && ReplyId == 0; }, 10000));
      if (readAgain) {
        dialogs.Then(DialogAnswer::PressYes);
        EXPECT_TRUE(Read()) << "awaiting " << ReplyId;
      }
      return kChosen;
    };
    msr->SelectColor(2);
    msr->ChooseColor = [](std::uint32_t) { return std::optional<std::uint32_t>(); };
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(Shown()[0], "Измерение|Ошибка считывания значений");
    const std::size_t k = FindMsrSetting("Ib", "А");
    ASSERT_NE(k, 0u);
    EXPECT_EQ(std::uint32_t(MsrSettings[k - 1].Color), kChosen);
    if (!readAgain) {
      EXPECT_TRUE(msr->MsrRows.empty());
      dialogs.Then(DialogAnswer::PressYes);
      ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    }
    ASSERT_TRUE(Row("Ib"));
    EXPECT_EQ(Row("Ib")->colourValue, kChosen);
    EXPECT_EQ(Row("Ib")->colour->palette().color(QPalette::Window), QColor(0, 0xFF, 0));
    ASSERT_TRUE(Row("Ia"));
    EXPECT_NE(Row("Ia")->colourValue, kChosen);
    msr->ClearWindow();
    relay.reset();
  }
}

// An automatic reading says that the clock did not come, and writes its
// trace at its end like a reading by hand.
TEST_F(MsrReadingTest, AnAutomaticReadingReportsAMissingClockAndWritesItsTrace) {
  InstallConfigFile();
  RirevMode = true;
  ASSERT_TRUE(StartRelay(false, {"--fault", "error:TIMEGET"}));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, "Контроль|Ошибка считывания времени"}));
  const std::string trace = home.Path() + "Debug.txt";
  ASSERT_TRUE(std::filesystem::exists(trace));
  std::filesystem::remove(trace);

  dialogs.calls.clear();
  msr->ToggleAutoRead();
  ASSERT_TRUE(PumpUntil([this] { return !dialogs.calls.empty() && ReplyId == 0 && main->Host().TimerAutoRead->isActive(); },
                        10000))
      << "awaiting " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Контроль|Ошибка считывания времени"}));
  EXPECT_TRUE(MsrAutoRead);
  ASSERT_TRUE(std::filesystem::exists(trace));
  std::string written;
  ASSERT_TRUE(platform::ReadWholeFile(trace, written));
  EXPECT_NE(written.find("GETMSR"), std::string::npos);
  EXPECT_FALSE(TraceOn);
  EXPECT_TRUE(TraceText.empty());
  msr->ToggleAutoRead();
  ASSERT_TRUE(AwaitEnd());
}

TEST_F(MsrReadingTest, TheClockIsSetAndReadBackOverBothLinks) {
  InstallConfigFile();
  for (const bool modbus : {false, true}) {
    SCOPED_TRACE(modbus ? "MODBUS" : "USB");
    ASSERT_TRUE(StartRelay(modbus));
    msr->LocalSeconds = [] { return std::int64_t{1893553445}; };  // 02.01.2030 03:04:05
    dialogs.calls.clear();
    main->Host().StartOperation(12);
    ASSERT_TRUE(PumpUntil([this] { return ReplyId == 0 && !dialogs.calls.empty(); }, 10000));
    main->TimerSysTimer();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Синхронизация времени|Время успешно синхронизировано"}));
    EXPECT_TRUE(ControlsEnabled());
    if (modbus) {
      EXPECT_EQ(frames.back().bytes, (std::vector<std::uint8_t>{5, 16, 0x11, 0x30, 0, 6, 12, 0x07, 0xEE, 0, 1, 0, 2, 0,
                                                                3, 0, 4, 0, 5}));
    }
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    ASSERT_TRUE(msr->DateText);
    EXPECT_EQ(msr->DateText->text(), "02.01.2030");
    EXPECT_TRUE(msr->TimeText->text().startsWith("03:0")) << msr->TimeText->text().toStdString();
    msr->ClearWindow();
    relay.reset();
  }
}

// The seconds the window's date and time show (the device's local time).
std::int64_t ShownSeconds(const TMsr& window) {
  if (!window.DateText || !window.TimeText) return 0;
  QDateTime shown = QDateTime::fromString(window.DateText->text() + " " + window.TimeText->text(), "dd.MM.yyyy HH:mm:ss");
  shown.setTimeSpec(Qt::UTC);
  return shown.isValid() ? shown.toSecsSinceEpoch() : 0;
}

// A clock set whose answers are lost goes out again; each sending carries the
// computer's time at that sending, so the relay's clock ends within a second
// of the computer's, over both links. The computer's clock here runs a minute
// ahead before each resend, so a time built once would leave the relay two
// minutes behind.
TEST_F(MsrReadingTest, AClockSetWhoseAnswersAreLostSetsTheTimeOfTheSendingThatIsAnswered) {
  InstallConfigFile();
  const struct {
    bool modbus;
    const char* fault;
  } cases[] = {{false, "lost:TIMESET:2"}, {true, "lost:F16@1130:2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string log = home.Path() + "relay.log";
    ASSERT_TRUE(StartRelay(c.modbus, {"--fault", c.fault, "--log", log}));
    std::int64_t ahead = 0;
    const std::function<std::int64_t()> computer = msr->LocalSeconds;
    msr->LocalSeconds = [&ahead, computer] { return computer() + ahead; };
    const auto awaitsClockSet = [&] {
      if (!timer->Enabled() || ReplyId == 0) return false;
      if (!c.modbus) return !sent.empty() && sent.back().command.rfind("TIMESET ", 0) == 0;
      return !frames.empty() && frames.back().bytes.size() > 3 && frames.back().bytes[1] == 16 &&
             frames.back().bytes[2] == 0x11 && frames.back().bytes[3] == 0x30;
    };
    dialogs.calls.clear();
    main->Host().StartOperation(OpSetDeviceClock);
    for (std::size_t resend = 0; resend < 2; ++resend) {
      ASSERT_TRUE(PumpUntil(awaitsClockSet, 10000)) << "resend " << resend;
      // The time runs out only once the relay has set its clock.
      ASSERT_TRUE(AwaitRelayLog(log, kRelayAnswerLost, resend + 1)) << "resend " << resend;
      ahead += 60;
      timer->Fire();
    }
    ASSERT_TRUE(PumpUntil([this] { return ReplyId == 0 && !dialogs.calls.empty(); }, 10000));
    main->TimerSysTimer();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Синхронизация времени|Время успешно синхронизировано"}));

    dialogs.Then(DialogAnswer::PressYes);
    const std::int64_t before = msr->LocalSeconds();
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    const std::int64_t after = msr->LocalSeconds();
    const std::int64_t relayClock = ShownSeconds(*msr);
    EXPECT_GE(relayClock, before - 1) << "the relay is " << before - relayClock << " s behind";
    EXPECT_LE(relayClock, after + 1);
    msr->LocalSeconds = computer;
    msr->ClearWindow();
    relay.reset();
  }
}

TEST_F(MsrReadingTest, FailuresEndTheReadingWithTheirMessageAndControlsBack) {
  InstallConfigFile();
  const struct {
    bool modbus;
    const char* fault;
    bool silent;
    const char* message;
  } cases[] = {
      {false, "silence:GETCHECK", true, "Ошибка соединения|Устройство не отвечает"},
      {true, "silence:F4@1004", true, "Ошибка соединения|Устройство не отвечает"},
      // The link repeats a request twice on an exception; the third reaches the window.
      {true, "exception:2:F4@1004:3", false, "Измерение|Ошибка считывания значений"},
      {false, "error:GETMSR", false, "Измерение|Ошибка считывания значений"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(StartRelay(c.modbus, {"--fault", c.fault}));
    dialogs.calls.clear();
    dialogs.Then(DialogAnswer::PressYes);
    msr->ReadValues();
    if (c.silent) {
      // The same reply id names every measurement's request: only the one
      // the relay keeps silent on may run out, and it is sent again at once.
      ASSERT_TRUE(RunOutSilentRequest(*timer, [&] { return AwaitsSilentRequest(c.modbus); }));
    }
    ASSERT_TRUE(AwaitEnd()) << "awaiting " << ReplyId;
    EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, c.message}));
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(msr->ButStartMsr->isEnabled());
    EXPECT_EQ(msr->MsrAutoLed->State(), lsOff);
    msr->ClearWindow();
    relay.reset();
  }
}

// The message of a lost link stays up to ten seconds, and its loop runs the
// program's timers meanwhile. With the automatic reading on and an operation
// waiting for the end of its cycle, nothing may open the port or go to the
// relay while the message is up, and once it is closed the automatic reading
// and the waiting operation are over.
TEST_F(MsrReadingTest, NothingGoesToTheRelayWhileALostLinkIsReported) {
  InstallConfigFile();
  const struct {
    bool modbus;
    const char* fault;  // silent at the control values
    std::uint16_t silentReply;
    bool relayStops;  // the relay ends instead of staying silent
  } cases[] = {
      {false, "silence:GETCHECK", 13, false},
      {true, "silence:F4@1004", 35, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(StartRelay(c.modbus, {"--fault", c.fault}));
    dialogs.calls.clear();
    dialogs.Then(DialogAnswer::PressYes);
    msr->ToggleAutoRead();
    // The reply id names every measurement's request: the one awaited must
    // be the one the relay keeps silent on, or its answer could still come.
    ASSERT_TRUE(PumpUntil([&] { return timer->Enabled() && AwaitsSilentRequest(c.modbus); }, 10000)) << ReplyId;
    ASSERT_EQ(ReplyId, c.silentReply);
    main->Host().StartOperation(OpSetDeviceClock);
    ASSERT_EQ(OperationCode, OpSetDeviceClock) << "the operation waits for the cycle";

    const std::size_t framesBefore = frames.size(), sentBefore = sent.size();
    LostLinkWatch watch;
    dialogs.whileOpen = watch.WhileOpen(*main, *port);
    if (c.relayStops) {
      relay->TerminateAndWait();
    } else {
      ASSERT_TRUE(RunOutSilentRequest(*timer, [&] { return AwaitsSilentRequest(c.modbus); }));
    }
    ASSERT_TRUE(PumpUntil([&] { return watch.reported; }, 5000));
    dialogs.whileOpen = nullptr;
    EXPECT_FALSE(watch.portOpened);
    EXPECT_FALSE(watch.exchangeStarted);
    EXPECT_EQ(frames.size(), framesBefore);
    EXPECT_EQ(sent.size(), sentBefore);
    EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, "Ошибка соединения|Устройство не отвечает"}));
    EXPECT_FALSE(MsrAutoRead);
    EXPECT_FALSE(main->Host().TimerAutoRead->isActive());
    EXPECT_EQ(OperationCode, 0);
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(port->Engine.Comm(), nullptr);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(msr->ButStartMsr->isEnabled());
    EXPECT_EQ(msr->MsrAutoLed->State(), lsOff);
    msr->ClearWindow();
    relay.reset();
  }
}

// An automatic reading that ends in failure while another message is up
// (the question on leaving the program, not yet answered: its loop runs the
// program's timers) is told once that message has closed, never dropped;
// the reading is switched off, and a clock set asked for during it waits for
// that message too and is carried out after it.
TEST_F(MsrReadingTest, AFailureWhileAnotherMessageIsUpIsToldAfterIt) {
  InstallConfigFile();
  const char* const leave = "Закрытие программы|Вы действительно хотите прервать все операции?";
  const struct {
    bool modbus;
    const char* fault;
    bool silent;
    const char* message;
    bool clockSet;  // the waiting clock set runs after the message (a lost link drops it)
  } cases[] = {
      {false, "silence:GETCHECK", true, "Ошибка соединения|Устройство не отвечает", false},
      {false, "error:GETMSR", false, "Измерение|Ошибка считывания значений", true},
      {true, "exception:2:F4@1004:3", false, "Измерение|Ошибка считывания значений", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(StartRelay(c.modbus, {"--fault", c.fault}));
    dialogs.calls.clear();
    dialogs.Then(DialogAnswer::PressYes);
    msr->ToggleAutoRead();
    // The request that fails is out when the other message comes.
    ASSERT_TRUE(PumpUntil(
        [&] { return c.modbus || c.silent ? AwaitsSilentRequest(c.modbus) : ReplyId == TextMsrValues; }, 10000))
        << ReplyId;
    main->Host().StartOperation(OpSetDeviceClock);
    dialogs.calls.clear();
    const std::size_t sentFrom = sent.size(), framesFrom = frames.size();
    bool endedMeanwhile = false, asked = false, clockSetBeforeTold = false;
    dialogs.whileOpen = [&](const MessageDialogRequest& request) {
      if (request.caption + "|" + request.text == c.message) {
        clockSetBeforeTold = std::any_of(sent.begin() + std::ptrdiff_t(sentFrom), sent.end(),
                                         [](const SentCommand& s) { return s.command.rfind("TIMESET", 0) == 0; }) ||
                             std::any_of(frames.begin() + std::ptrdiff_t(framesFrom), frames.end(),
                                         [](const MsrSentFrame& f) { return f.bytes[1] == 16; });
      }
      if (std::exchange(asked, true)) return;
      if (c.silent) {
        if (!RunOutSilentRequest(*timer, [&] { return AwaitsSilentRequest(c.modbus); })) return;
      }
      endedMeanwhile = PumpUntil([] { return !MsrAutoRead && ReplyId == 0; }, 10000);
      main->TimerSysTimer();
    };
    dialogs.Then(DialogAnswer::PressCancel);
    main->close();
    ASSERT_TRUE(endedMeanwhile) << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
    ASSERT_EQ(quits, 0);

    std::vector<std::string> told = {leave, c.message};
    if (c.clockSet) told.push_back("Синхронизация времени|Время успешно синхронизировано");
    // The main window's half-second tick lets what waited for the message take its turn.
    ASSERT_TRUE(PumpUntil(
        [&] {
          main->TimerSysTimer();
          return dialogs.calls.size() >= told.size() && !ExchangeRunning();
        },
        15000))
        << ::testing::PrintToString(Shown()) << " awaiting " << ReplyId;
    dialogs.whileOpen = nullptr;
    EXPECT_EQ(Shown(), told);
    EXPECT_FALSE(clockSetBeforeTold) << "the clock was set before the failure was told";
    EXPECT_FALSE(MsrAutoRead);
    EXPECT_FALSE(msr->ButStartMsr->isChecked());
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(msr->ButStartMsr->isEnabled());
    main->TimerSysTimer();
    msr->ClearWindow();
    relay.reset();
  }
}

// "Файл → Выход": between two automatic readings, answered "Нет" to saving;
// with the breaker's select window open (an operation runs), answered "Да"
// to stopping it. Every window closes, the automatic reading or the select
// window ends, nothing more goes to the device and the port is let go; the
// program ends.
TEST_F(MsrReadingTest, LeavingTheProgramEndsEveryWindowAndExchange) {
  InstallConfigFile();
  for (const bool select : {false, true}) {
    SCOPED_TRACE(select ? "select window open" : "automatic reading");
    ASSERT_TRUE(StartRelay(true));
    main->show();
    msr->show();
    info->show();
    if (select) msr->PanelLayout(2, true);
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    if (select) {
      msr->ButSelClick();
      ASSERT_TRUE(PumpUntil([] { return SelectCountdown == 20 && ReplyId == 0; }, 10000));
    } else {
      msr->ToggleAutoRead();
      const std::size_t first = frames.size();
      ASSERT_TRUE(PumpUntil([&] { return frames.size() > first && ReplyId == 0 && main->Host().TimerAutoRead->isActive(); },
                            10000));
    }
    ConfigChanged = true;
    dialogs.calls.clear();
    dialogs.Then(select ? DialogAnswer::PressYes : DialogAnswer::PressNo);
    const int quitsBefore = quits;
    const std::size_t sentBefore = frames.size();
    main->ExitM->trigger();
    ASSERT_EQ(Shown().size(), 1u) << ::testing::PrintToString(Shown());
    if (select) {
      EXPECT_EQ(Shown()[0], "Закрытие программы|Вы действительно хотите прервать все операции?");
    }
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(msr->isVisible());
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(quits, quitsBefore + 1);
    EXPECT_FALSE(MsrAutoRead);
    EXPECT_FALSE(main->Host().TimerAutoRead->isActive());
    EXPECT_EQ(OperationCode, 0);
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(PendingSwitchCommand, 0);
    EXPECT_EQ(SelectCountdown, 0);
    EXPECT_EQ(port->Engine.Comm(), nullptr);
    PumpUntil([] { return false; }, 2500);
    EXPECT_EQ(frames.size(), sentBefore);
    ConfigChanged = false;
    relay.reset();
  }
}

// The main window closing ends the event loop even with the measurement
// window open.
TEST_F(MsrReadingTest, LeavingTheProgramEndsItsEventLoop) {
  main->QuitProgram = programQuit;
  main->show();
  msr->show();
  QTimer::singleShot(0, main.get(), [this] { main->close(); });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  guard.stop();
  EXPECT_FALSE(msr->isVisible());
}

TEST_F(MsrReadingTest, TheWindowShowsTheDiagramOfTheMarkedRows) {
  InstallConfigFile();
  ASSERT_TRUE(StartRelay(true));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
  msr->PanelLayout(1, true);
  msr->resize(1150, 520);
  PumpUntil([] { return false; }, 100);
  // Currents Ia, Ib, Ic, I2 (largest 5.01); of the voltages only Ua takes
  // part: 3U0 has no angle, F and P no vector.
  EXPECT_EQ(msr->MaxI->text(), "Imax: 6 A");
  EXPECT_EQ(msr->MaxU->text(), "Umax: 64 В");
  EXPECT_FALSE(Row("3U0")->check->isEnabled());
  // Ia's arrow runs right from the centre in its row's colour (Ua, which
  // points the same way, unmarked); unmarking Ia takes it out too.
  Row("Ua")->check->setChecked(false);
  const TMsrData* ia = Row("Ia");
  const QColor colour(int(ia->colourValue & 0xFF), int(ia->colourValue >> 8 & 0xFF), int(ia->colourValue >> 16 & 0xFF));
  const auto pixelsOnTheRight = [&] {
    const QImage diagram = msr->Graph->Picture().toImage();
    int inColour = 0;
    for (int x = diagram.width() / 2 + 10; x < diagram.width() - 20; ++x)
      for (int dy = -1; dy <= 1; ++dy)
        if (diagram.pixelColor(x, diagram.height() / 2 + dy) == colour) ++inColour;
    return inColour;
  };
  EXPECT_EQ(msr->Graph->Picture().width(), msr->Graph->Picture().height());
  EXPECT_GT(pixelsOnTheRight(), 20);
  ia->check->setChecked(false);
  EXPECT_EQ(pixelsOnTheRight(), 0);
  ia->check->setChecked(true);
  const QImage window = msr->grab().toImage();
  if (const char* keep = std::getenv("RAVIK_SCREENSHOT_MSR")) window.save(QString::fromLocal8Bit(keep), "PNG");
  QSet<QRgb> colours;
  for (int y = 0; y < window.height(); y += 2)
    for (int x = 0; x < window.width(); x += 2) colours.insert(window.pixel(x, y));
  EXPECT_GT(colours.size(), 20);
}

}  // namespace
