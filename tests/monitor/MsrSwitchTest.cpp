// The breaker panel against the simulated relay over MODBUS: the panel step
// of a reading, select then on and off, a refused command, a command lost on
// the link, a command whose answer is lost, the select window running out,
// and the latch reset.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>

#include "app/ReplyIds.h"
#include "monitor/MsrDiagram.h"
#include "platform/AtomicFile.h"
#include "xml/XmlConvert.h"
#include "tests/monitor/MsrRelaySupport.h"

namespace {

class MsrSwitchTest : public MsrRelayTest {
 protected:
  // The panel shown, the configuration on disk, a first reading done.
  void StartPanel(std::vector<std::string> faults = {}, const std::string& config = AppFixturePath("prk10m_msr.xml")) {
    InstallConfigFile(config);
    faults.insert(faults.end(), {"--measurements", config});
    ASSERT_TRUE(StartRelay(true, std::move(faults)));
    msr->PanelLayout(2, true);
    dialogs.Then(DialogAnswer::PressYes);
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    dialogs.calls.clear();
  }
  // Select: the panel is read again and the on and off buttons wait.
  bool Select() {
    msr->ButSelClick();
    return PumpUntil([] { return SelectCountdown == 20 && ReplyId == 0; }, 10000);
  }
  bool AwaitIdle() {
    const bool ended =
        PumpUntil([this] { return ReplyId == 0 && PendingSwitchCommand == 0 && main->DeviceM->isEnabled(); }, 15000);
    main->TimerSysTimer();
    return ended;
  }
  // The request awaited is the command of that function at that register,
  // not another request of its reply id.
  bool AwaitsCommand(std::uint16_t replyId, std::uint8_t function, std::uint16_t reg) const {
    if (ReplyId != replyId || frames.empty()) return false;
    const std::vector<std::uint8_t>& f = frames.back().bytes;
    return f.size() >= 4 && f[1] == function && f[2] == (reg >> 8) && f[3] == (reg & 0xFF);
  }
  bool SentCoil(std::uint16_t coil, std::uint16_t value) const {
    for (const MsrSentFrame& f : frames)
      if (f.bytes == std::vector<std::uint8_t>{5, 5, std::uint8_t(coil >> 8), std::uint8_t(coil & 0xFF),
                                               std::uint8_t(value >> 8), std::uint8_t(value & 0xFF)})
        return true;
    return false;
  }
  const QLabel* Indicator(const char* name) const {
    for (const TSWData& item : msr->SwitchItems)
      if (item.indicator && item.indicator->text() == QString::fromUtf8(name)) return item.indicator;
    return nullptr;
  }
};

TEST_F(MsrSwitchTest, ABreakerIsSwitchedOnAndOffAfterASelect) {
  StartPanel();
  EXPECT_EQ(MsrUnit.SwitchState, 3);  // off
  EXPECT_EQ(msr->SwitchItems.size(), SwitchTable.size());
  // "Включено с блокировками" is selected: select is allowed.
  EXPECT_TRUE(msr->ButSel->isEnabled());
  EXPECT_FALSE(msr->ButOn->isEnabled());
  ASSERT_TRUE(Indicator("Включение Разрешено"));
  EXPECT_EQ(Indicator("Включение Разрешено")->palette().color(QPalette::Window), QColor(0, 0x80, 0));
  EXPECT_TRUE(msr->ButConfirmRel->isEnabled());
  EXPECT_EQ(msr->ChkRows.size(), 7u);  // the control values follow the panel

  ASSERT_TRUE(Select());
  EXPECT_TRUE(msr->ButOn->isEnabled());
  EXPECT_TRUE(msr->ButOff->isEnabled());
  EXPECT_EQ(msr->DelayLab->text(), "..........");
  EXPECT_FALSE(ControlsEnabled());
  msr->ButOnClick();
  ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;
  EXPECT_TRUE(SentCoil(0x0030, 0xFF00));
  EXPECT_EQ(MsrUnit.SwitchState, 1);  // on, read back after the command
  EXPECT_TRUE(dialogs.calls.empty()) << ::testing::PrintToString(Shown());

  ASSERT_TRUE(Select());
  msr->ButOffClick();
  ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;
  EXPECT_TRUE(SentCoil(0x0031, 0xFF00));
  EXPECT_EQ(MsrUnit.SwitchState, 3);
  EXPECT_TRUE(ControlsEnabled());

  const QImage window = msr->grab().toImage();
  if (const char* keep = std::getenv("RAVIK_SCREENSHOT_MSR_PANEL")) window.save(QString::fromLocal8Bit(keep), "PNG");
  QSet<QRgb> colours;
  for (int y = 0; y < window.height(); y += 2)
    for (int x = 0; x < window.width(); x += 2) colours.insert(window.pixel(x, y));
  EXPECT_GT(colours.size(), 20);
  EXPECT_FALSE(msr->MaxI->isVisible());
  EXPECT_TRUE(msr->ButSel->isVisible());
}

// Choosing the USB link in the port settings puts the vector diagram in the
// breaker panel's place.
TEST_F(MsrSwitchTest, TheUsbLinkReplacesThePanelByTheDiagram) {
  StartPanel();
  ASSERT_TRUE(msr->ButSel->isVisible());
  port->RefreshPortLists();
  port->USBmode->setChecked(true);
  port->USBmodeClick();
  port->ButOkClick();
  EXPECT_EQ(PortSettings.ModbusMode, 0);
  EXPECT_FALSE(msr->SwichM->isEnabled());
  EXPECT_FALSE(msr->SwichM->isChecked());
  EXPECT_TRUE(msr->VektorM->isChecked());
  EXPECT_TRUE(MsrUnit.VectorMode);
  EXPECT_TRUE(msr->ArrowPanel->isVisible());
  EXPECT_EQ(msr->LabelArrow->text(), "ВЕКТОРНАЯ ДИАГРАММА");
  EXPECT_FALSE(msr->ButSel->isVisible());
  EXPECT_FALSE(msr->ButConfirmRel->isVisible());
  ASSERT_FALSE(msr->SwitchItems.empty());
  for (const TSWData& item : msr->SwitchItems) {
    const QWidget* shown = item.group ? static_cast<const QWidget*>(item.group)
                                      : item.indicator ? static_cast<const QWidget*>(item.indicator) : item.caption;
    if (shown) {
      EXPECT_FALSE(shown->isVisible());
    }
  }
}

TEST_F(MsrSwitchTest, ARefusedCommandGivesItsMessageAndLeavesTheState) {
  // The link repeats a request twice on an exception; the third reaches the window.
  StartPanel({"--fault", "exception:4:F5@0030:3"});
  ASSERT_TRUE(Select());
  msr->ButOnClick();
  ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Управление|Ошибка Включения выключателя"}));
  EXPECT_EQ(MsrUnit.SwitchState, 3);
  EXPECT_TRUE(ControlsEnabled());
  // The relay is still off.
  ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
  EXPECT_EQ(MsrUnit.SwitchState, 3);
}

// "Выбор" clicked while the on command awaits its answer cancels the
// command on the panel; what went out cannot be called back, so its answer
// is still awaited before anything else goes out, and it decides what is
// shown: the breaker read again, or the refusal of that command.
TEST_F(MsrSwitchTest, SelectClickedWhileACommandAwaitsItsAnswerCancelsItAndTheAnswerIsTaken) {
  const struct {
    std::vector<std::string> faults;
    std::uint16_t stateAfter;
    std::vector<std::string> shown;
  } cases[] = {
      {{}, 1, {}},
      {{"--fault", "exception:4:F5@0030:3"}, 3, {"Управление|Ошибка Включения выключателя"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults.empty() ? "carried out" : "refused");
    StartPanel(c.faults);
    ASSERT_TRUE(Select());
    msr->ButOnClick();
    ASSERT_EQ(ReplyId, ByteBreakerCommandEcho);
    const std::size_t sentBefore = frames.size();
    ASSERT_TRUE(msr->ButSel->isEnabled());
    msr->ButSel->click();
    EXPECT_EQ(PendingSwitchCommand, 0) << "the command is still pending on the panel";
    EXPECT_FALSE(msr->ButOn->isEnabled());
    EXPECT_EQ(msr->DelayLab->text(), "");
    EXPECT_EQ(frames.size(), sentBefore);
    EXPECT_EQ(ReplyId, ByteBreakerCommandEcho);
    EXPECT_FALSE(ControlsEnabled()) << "nothing else may start before the answer";
    ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(MsrUnit.SwitchState, c.stateAfter);
    EXPECT_TRUE(ControlsEnabled());
    msr->ClearWindow();
    relay.reset();
    main->TimerSysTimer();
  }
}

// The select window runs out. A latch reset clicked while it is open is not
// sent over it: it is carried out once the window has run out. A reset
// clicked on an idle link goes at once.
TEST_F(MsrSwitchTest, TheSelectWindowRunsOutAndALatchIsReset) {
  StartPanel();
  ASSERT_TRUE(Select());
  const std::size_t sentBefore = frames.size();
  msr->ButConfirmRelClick();
  msr->BoxButClick(1);
  EXPECT_EQ(frames.size(), sentBefore);
  for (int tick = 0; tick < 20; ++tick) main->TimerSysTimer();
  EXPECT_EQ(SelectCountdown, 0);
  EXPECT_EQ(PendingSwitchCommand, 0);
  EXPECT_FALSE(msr->ButOn->isEnabled());
  EXPECT_EQ(msr->DelayLab->text(), "");
  EXPECT_EQ(frames.size(), sentBefore);

  ASSERT_TRUE(PumpUntil([this] { return ReplyId == 0 && OperationCode == 0 && !dialogs.calls.empty(); }, 10000));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Управление|Фиксация сброшена"}));
  EXPECT_TRUE(SentCoil(0x0010, 0x0000));
  EXPECT_TRUE(ControlsEnabled());
  main->TimerSysTimer();

  dialogs.calls.clear();
  msr->ButConfirmLedClick();
  ASSERT_TRUE(PumpUntil([this] { return ReplyId == 0 && !dialogs.calls.empty(); }, 10000));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Управление|Индикация сброшена"}));
  EXPECT_TRUE(SentCoil(0x0011, 0x0000));
  EXPECT_TRUE(ControlsEnabled());
}

// The breaker panel cleared while the select window counts down: the
// operation ends, the controls come back and the port is let go.
TEST_F(MsrSwitchTest, ClearingThePanelDuringTheSelectWindowEndsTheOperation) {
  const std::pair<const char*, std::function<void(TMsr&)>> clears[] = {
      {"the window closed", [](TMsr& window) { window.close(); }},
      {"the panel cleared", [](TMsr& window) { window.ClearDisplay(3); }},
  };
  for (const auto& [what, clear] : clears) {
    SCOPED_TRACE(what);
    msr->show();
    StartPanel();
    ASSERT_TRUE(Select());
    ASSERT_EQ(OperationCode, 13);
    ASSERT_FALSE(ControlsEnabled());
    ASSERT_NE(port->Engine.Comm(), nullptr);
    clear(*msr);
    EXPECT_EQ(OperationCode, 0);
    EXPECT_EQ(PendingSwitchCommand, 0);
    EXPECT_EQ(SelectCountdown, 0);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(main->SetupM->isEnabled());
    EXPECT_TRUE(msr->ButGetMsr->isEnabled());
    EXPECT_EQ(msr->MsrAutoLed->State(), lsOff);
    main->TimerSysTimer();
    EXPECT_EQ(port->Engine.Comm(), nullptr);
    // The countdown's later ticks change nothing.
    for (int tick = 0; tick < 20; ++tick) main->TimerSysTimer();
    EXPECT_EQ(OperationCode, 0);
    EXPECT_TRUE(dialogs.calls.empty()) << ::testing::PrintToString(Shown());
    msr->ClearWindow();
    relay.reset();
  }
}

const char* const kMayHaveBeenCarriedOut = "\nОтвет на команду не получен: команда могла быть выполнена";

// A breaker command whose answer is lost may have been carried out: the
// message says so, and the panel reads the breaker again as soon as the
// message is closed instead of going on showing it as it was before the
// command; with the relay gone the breaker's state is shown as unknown.
TEST_F(MsrSwitchTest, ABreakerCommandWhoseAnswerIsLostIsToldAsMaybeDoneAndReadAgain) {
  const struct {
    const char* what;
    bool relayGone;
    std::uint16_t state;
  } cases[] = {
      {"the relay answers again", false, 1},  // on
      {"the relay is gone", true, 0},         // not known
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The relay switches on at the command and at each of its two resends;
    // none of its answers comes back.
    StartPanel({"--fault", "lost:F5@0030"});
    ASSERT_EQ(MsrUnit.SwitchState, 3);  // off
    ASSERT_TRUE(Select());
    msr->ButOnClick();
    ASSERT_TRUE(PumpUntil([this] { return timer->Enabled() && AwaitsCommand(ByteBreakerCommandEcho, 5, 0x0030); }, 5000))
        << ReplyId;
    bool readWhileOpen = false;
    dialogs.whileOpen = [&](const MessageDialogRequest&) {
      readWhileOpen = ReplyId != 0;
      if (c.relayGone) relay->TerminateAndWait();
    };
    ASSERT_TRUE(RunOutSilentRequest(*timer, [this] { return AwaitsCommand(ByteBreakerCommandEcho, 5, 0x0030); }));
    dialogs.whileOpen = nullptr;
    EXPECT_FALSE(readWhileOpen);
    ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;
    EXPECT_EQ(Shown(), (std::vector<std::string>{std::string("Ошибка соединения|Устройство не отвечает") +
                                                 kMayHaveBeenCarriedOut}));
    EXPECT_EQ(MsrUnit.SwitchState, c.state);
    EXPECT_FALSE(msr->ButOn->isEnabled());
    EXPECT_FALSE(msr->ButOff->isEnabled());
    EXPECT_EQ(msr->ButSel->isEnabled(), !c.relayGone);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(msr->ButGetMsr->isEnabled());
    msr->ClearWindow();
    relay.reset();
  }
}

// The measurement fixture with a second selector, the panel's item 1, that
// the relay serves too; the file's path.
std::string WithSecondSelector(const std::string& folder) {
  std::string text;
  EXPECT_TRUE(platform::ReadWholeFile(AppFixturePath("prk10m_msr.xml"), text));
  const std::size_t first = text.find("</S>", text.find("<SWITCH"));
  EXPECT_NE(first, std::string::npos);
  text.insert(first + 4, Utf8ToAnsi("\n\t\t<S type=\"sel\" name=\"Режим АПВ\" mbr=\"3212\" mbw=\"3212\" sim=\"1\">"
                                    "<B name=\"Выведено\"/><B name=\"Введено\"/></S>",
                                    1251));
  const std::string path = folder + "two_selectors_msr.xml";
  EXPECT_TRUE(platform::WriteFileAtomically(path, text));
  return path;
}

// A link lost while a breaker or selector command awaits its answer leaves
// no command behind: the next reading writes nothing to the relay, which
// keeps its state, and select opens its window again.
TEST_F(MsrSwitchTest, ALinkLostOverACommandLeavesNoCommandBehind) {
  const struct {
    const char* what;
    const char* fault;
    std::function<void()> command;
    std::uint16_t replyId;
    std::uint8_t function;  // of the command the relay keeps silent on
    std::uint16_t reg;
  } cases[] = {
      {"breaker on", "silence:F5@0030",
       [this] {
         ASSERT_TRUE(Select());
         msr->ButOnClick();
       },
       46, 5, 0x0030},
      {"second selector", "silence:F6@0C8C", [this] { msr->BoxButClick(1 * 128 + 1); }, 47, 6, 0x0C8C},
  };
  const std::string config = WithSecondSelector(home.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartPanel({"--fault", c.fault}, config);
    ASSERT_EQ(msr->SwitchItems.size(), SwitchTable.size());
    ASSERT_EQ(SwitchTable[1].type, "sel");
    ASSERT_EQ(msr->SwitchItems[0].value, 1);
    c.command();
    ASSERT_TRUE(RunOutSilentRequest(*timer, [&] { return AwaitsCommand(c.replyId, c.function, c.reg); }));
    EXPECT_EQ(Shown(), (std::vector<std::string>{std::string("Ошибка соединения|Устройство не отвечает") +
                                                 kMayHaveBeenCarriedOut}));
    ASSERT_TRUE(AwaitIdle()) << "the panel read again, awaiting " << ReplyId;
    frames.clear();
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    for (const MsrSentFrame& f : frames) EXPECT_TRUE(f.bytes[1] != 5 && f.bytes[1] != 6) << "written: " << f.replyId;
    EXPECT_EQ(msr->SwitchItems[0].value, 1);
    EXPECT_EQ(msr->SwitchItems[1].value, 1);
    EXPECT_EQ(MsrUnit.SwitchState, 3);  // off
    ASSERT_TRUE(msr->ButSel->isEnabled());
    msr->ButSelClick();
    EXPECT_TRUE(PumpUntil([] { return SelectCountdown == 20 && ReplyId == 0; }, 5000));
    msr->ButSelClick();  // cancelled
    EXPECT_TRUE(AwaitIdle());
    msr->ClearWindow();
    relay.reset();
  }
}

// A command whose answer comes spoiled and is not taken is told as one whose
// answer is lost: it may have been carried out. Nothing of it is left for the
// next reading to write to the relay, and select opens its window again.
TEST_F(MsrSwitchTest, ACommandWhoseSpoiledAnswerIsNotTakenLeavesNoCommandBehind) {
  const char* const kCrcQuestion = "Считывание даных|Ошибка CRC\nИгнорировать ошибку и продолжить?";
  const struct {
    const char* what;
    const char* fault;
    std::function<void()> command;
  } cases[] = {
      {"breaker on", "badcrc:F5@0030:3",
       [this] {
         ASSERT_TRUE(Select());
         msr->ButOnClick();
       }},
      {"second selector", "badcrc:F6@0C8C:3", [this] { msr->BoxButClick(1 * 128 + 1); }},
  };
  const std::string config = WithSecondSelector(home.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartPanel({"--fault", c.fault}, config);
    ASSERT_EQ(SwitchTable[1].type, "sel");
    dialogs.Then(DialogAnswer::PressNo);  // the spoiled answer is not taken
    c.command();
    ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId << ", pending " << PendingSwitchCommand;
    EXPECT_EQ(Shown(), (std::vector<std::string>{kCrcQuestion, std::string("Ошибка соединения|Ошибка CRC") +
                                                                   kMayHaveBeenCarriedOut}));
    frames.clear();
    ASSERT_TRUE(Read()) << "awaiting " << ReplyId;
    for (const MsrSentFrame& f : frames) EXPECT_TRUE(f.bytes[1] != 5 && f.bytes[1] != 6) << "written: " << f.replyId;
    ASSERT_TRUE(msr->ButSel->isEnabled());
    msr->ButSelClick();
    EXPECT_TRUE(PumpUntil([] { return SelectCountdown == 20 && ReplyId == 0; }, 5000));
    msr->ButSelClick();  // cancelled
    EXPECT_TRUE(AwaitIdle());
    msr->ClearWindow();
    relay.reset();
  }
}

TEST_F(MsrSwitchTest, ASelectorOptionIsWrittenAndReadBack) {
  StartPanel();
  ASSERT_EQ(SwitchTable[0].type, "sel");
  msr->BoxButClick(0 * 128 + 2);  // "Включено без блокировок"
  ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;
  bool written = false;
  for (const MsrSentFrame& f : frames)
    written |= f.replyId == 47 && f.bytes == std::vector<std::uint8_t>{5, 6, 0x0C, 0x8B, 0, 2};
  EXPECT_TRUE(written);
  EXPECT_EQ(msr->SwitchItems[0].value, 2);
  EXPECT_TRUE(msr->SwitchItems[0].options[2]->font().bold());
  EXPECT_FALSE(msr->SwitchItems[0].options[1]->font().bold());
  EXPECT_TRUE(MsrUnit.InterlockOverride);
  EXPECT_TRUE(dialogs.calls.empty()) << ::testing::PrintToString(Shown());
  // At "Отключено" the relay refuses to switch, and select is not offered.
  msr->BoxButClick(0);
  ASSERT_TRUE(AwaitIdle());
  EXPECT_FALSE(msr->ButSel->isEnabled());
}

}  // namespace
