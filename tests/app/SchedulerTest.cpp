// The operation scheduler, the end of a settings exchange and the abort on a
// dead link.
#include <QProgressBar>
#include <QTimer>
#include <functional>
#include <utility>

#include "tests/app/AppTestSupport.h"
#include "xml/XmlDocument.h"

namespace {

// Each of the operation codes 1 to 15 is replaced with a recorder that appends its code to
// `started`, so the tests see which operations the scheduler actually launched and in what order.
// Code 16 and code 0 get no recorder.
class SchedulerTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    for (std::uint16_t code = 1; code <= 15; ++code) main->Host().Operations[code] = [this, code] { started.push_back(code); };
  }
  // The argument release() gives up the unique_ptr's ownership, so the document handed to the
  // loader is not freed here. The result is false when the fixture file does not load.
  bool LoadFixture() {
    auto doc = TXmlDocument::Create();
    if (!doc->LoadDocumentFile(AppFixturePath("prk10m.xml"))) return false;
    return LoadMenusFromXml(doc.release(), 2);
  }
  // The codes launched, in order. Tests that loop over cases clear it in each case.
  std::vector<std::uint16_t> started;
};

// Each case sets which automatic reading is on and whether a reading of it is under way, then asks
// for one operation. For example, in "waits for the automatic reading" the tick starts a reading
// and the timer is stopped. Asking for code 2 then launches nothing and leaves the controls off,
// yet OperationCode still reads 2.
TEST_F(SchedulerTest, StartOperation) {
  enum Auto { None, Msr, Log };
  struct Case {
    const char* what;
    Auto autoRead;
    bool timerActive;  // the automatic cycle waits between readings (else a reading of it runs)
    std::uint16_t code;
    std::vector<std::uint16_t> started;
    bool controlsEnabled;
    bool timerActiveAfter;
  } cases[] = {
      {"plain start", None, false, 3, {3}, true, false},
      {"codes above 15 start nothing", None, true, 16, {}, true, false},
      {"waits for the automatic reading", Msr, false, 2, {}, false, false},
      {"waits for the automatic event reading", Log, false, 11, {}, false, false},
      {"idle lets the cycle go on", Msr, false, 0, {}, true, true},
      {"idle between readings keeps the cycle going", Msr, true, 0, {}, true, true},
      {"between readings it starts at once", Msr, true, 2, {2}, true, false},
  };
  // No-op monitors let the tick run a reading without touching the real windows.
  main->Host().Monitors.MsrReadValues = [] {};
  main->Host().Monitors.LogAutoReadTick = [] {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    started.clear();
    main->Host().StopEverything();  // nothing left waiting by the case before
    main->Host().EnableControls(true);
    MsrAutoRead = c.autoRead == Msr;
    LogAutoRead = c.autoRead == Log;
    // The cycle timer is running by default: the state between two readings.
    main->Host().TimerAutoRead->start();
    // A reading of the automatic cycle starts at its tick.
    if (!c.timerActive && c.autoRead != None) main->Host().TimerAutoReadTimer();
    // With the timer stopped, either no cycle runs or a reading is in progress, depending on the
    // tick above.
    if (!c.timerActive) main->Host().TimerAutoRead->stop();
    main->Host().StartOperation(c.code);
    // The requested code is recorded even when its start is deferred or nothing is launched, as
    // the code-16 case shows.
    EXPECT_EQ(OperationCode, c.code);
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(main->DeviceM->isEnabled(), c.controlsEnabled);
    // Only an idle request with the measurement cycle on leaves the timer running. A launched
    // operation leaves it stopped.
    EXPECT_EQ(main->Host().TimerAutoRead->isActive(), c.timerActiveAfter);
  }
}

// The event window's automatic reading switched on while another exchange
// awaits its reply: an operation asked for meanwhile waits, and the end of
// that exchange starts it instead of dropping it.
TEST_F(SchedulerTest, AnOperationWaitingForAnExchangeRunsWhenItEnds) {
  LogAutoRead = true;
  ReplyId = 25;
  main->Host().StartOperation(13);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(main->DeviceM->isEnabled());
  main->Host().StartOperation(0);  // a reply is still awaited
  EXPECT_TRUE(started.empty());
  // Clearing the awaited reply id acts as the arrival of that reply. The idle request after it
  // lets the waiting operation through.
  ReplyId = 0;
  main->Host().StartOperation(0);
  // The deferred operation starts through the event loop, so the test pumps events for up to 5 s
  // instead of checking at once.
  ASSERT_TRUE(PumpUntil([this] { return !started.empty(); }, 5000));
  EXPECT_EQ(started, std::vector<std::uint16_t>{13});
  // The idle requests did not overwrite the waiting operation's code.
  EXPECT_EQ(OperationCode, 13);
}

TEST_F(SchedulerTest, WaitingOperationStartsWhenTheAutomaticReadingEnds) {
  MsrAutoRead = true;
  int readings = 0;
  main->Host().Monitors.MsrReadValues = [&] { ++readings; };
  main->Host().StartOperation(0);  // first interval
  // One tick performs one reading and stops the cycle timer until that reading ends.
  main->Host().TimerAutoReadTimer();
  EXPECT_EQ(readings, 1);
  EXPECT_FALSE(main->Host().TimerAutoRead->isActive());  // the reading runs
  main->Host().StartOperation(2);
  EXPECT_TRUE(started.empty());
  main->Host().StartAutoRead();  // the reading ends
  ASSERT_TRUE(PumpUntil([this] { return !started.empty(); }, 5000));
  EXPECT_EQ(started, std::vector<std::uint16_t>{2});
  // After the deferred operation, the cycle resumes with its 2000 ms pause between readings.
  EXPECT_EQ(main->Host().TimerAutoRead->interval(), 2000);
}

// An automatic reading switched on while the link is taken sends nothing at
// its ticks: not while a reply is awaited (an idle request meanwhile
// included), an operation runs, or a message is up (its question would be
// refused as if declined). Once the link is free its first reading follows
// after a moment, not after the pause between readings.
TEST_F(SchedulerTest, TheAutomaticReadingWaitsWhileTheLinkIsTaken) {
  TExchangeHost& host = main->Host();
  int readings = 0;
  host.Monitors.MsrReadValues = [&] { ++readings; };
  // This fires the cycle tick directly rather than waiting for the timer.
  const std::function<void()> tick = [&] { host.TimerAutoReadTimer(); };
  struct Case {
    const char* what;
    // Takes the link, switches automatic reading on, runs `during`, gives the link back.
    std::function<void(const std::function<void()>& during)> taken;
  } cases[] = {
      {"a reply awaited",
       [&](const std::function<void()>& during) {
         ReplyId = 25;
         MsrAutoRead = true;
         // The reading is armed while the reply is still awaited, so its ticks must be held back.
         host.ArmFirstAutoRead();
         during();
         ReplyId = 0;
         // Giving the link back is an idle request once no reply is awaited.
         host.StartOperation(0);
       }},
      {"an idle request while a reply is awaited",
       [&](const std::function<void()>& during) {
         ReplyId = 25;
         MsrAutoRead = true;
         host.ArmFirstAutoRead();
         // An idle request made while the reply is still pending must not count as the link being
         // free.
         host.StartOperation(0);
         during();
         ReplyId = 0;
         host.StartOperation(0);
       }},
      {"an operation runs",
       [&](const std::function<void()>& during) {
         // Operation 11's recorder never ends it, so the link stays taken until the idle request
         // below.
         host.StartOperation(11);
         MsrAutoRead = true;
         host.ArmFirstAutoRead();
         during();
         host.StartOperation(0);
       }},
      {"a message is up",
       [&](const std::function<void()>& during) {
         // The hook runs while the message is open, so the reading is armed and ticked under it.
         dialogs.whileOpen = [&](const MessageDialogRequest&) {
           MsrAutoRead = true;
           host.ArmFirstAutoRead();
           during();
         };
         MessageDialog("Регистратор сигналов", "Список сигналов оновлен", 1, 0, false, false);
         // The hook is dropped so that later messages do not rerun it.
         dialogs.whileOpen = nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a stopped scheduler and timer.
    host.StopEverything();
    started.clear();
    readings = 0;
    c.taken([&] {
      tick();
      tick();
      EXPECT_EQ(readings, 0);
    });
    EXPECT_TRUE(host.TimerAutoRead->isActive());
    // Less than 1000 ms left shows that the first reading is armed short, not with the 2000 ms
    // pause.
    EXPECT_LT(host.TimerAutoRead->remainingTime(), 1000) << "not the pause between readings";
    tick();
    EXPECT_EQ(readings, 1);
    // Only the "an operation runs" case launches anything, and its operation must not be started a
    // second time.
    EXPECT_LE(started.size(), 1u) << "the operation ran once";
  }
  // Stopping here keeps the cycle timer from firing after the test.
  host.StopEverything();
}

// Leaving the program while an exchange runs asks whether to stop it, also
// when no reply is awaited at that moment: an operation waits for an
// automatic reading, or one runs between its requests. "Нет" keeps it.
TEST_F(SchedulerTest, LeavingWhileAnExchangeRunsAsksToStopIt) {
  TExchangeHost& host = main->Host();
  host.Monitors.MsrReadValues = [] {};
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a reply awaited", [] { ReplyId = 25; }},
      {"an operation waits for an automatic reading",
       [&] {
         MsrAutoRead = true;
         host.StartOperation(0);
         // The tick starts a reading, so operation 2 below waits behind it rather than running.
         host.TimerAutoReadTimer();
         host.StartOperation(2);
       }},
      {"an operation between its requests", [&] { host.StartOperation(11); }},
  };
  // The window is shown so that close() acts on a visible window whose survival can be checked.
  main->show();
  for (const auto& [what, run] : cases) {
    SCOPED_TRACE(what);
    host.StopEverything();
    dialogs.calls.clear();
    run();
    // The queued answer refuses the question that close() raises.
    dialogs.Then(DialogAnswer::PressNo);
    main->close();
    EXPECT_EQ(Shown(), std::vector<std::string>{"Закрытие программы|Вы действительно хотите прервать все операции?"});
    // With "Нет" answered, the program does not quit and the window stays open.
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(main->isVisible());
  }
  host.StopEverything();
}

// With the measurement cycle on, enabling the controls turns the oscillogram commands on but keeps
// the measurement commands off. The device menu is enabled while the setup menu stays disabled.
TEST_F(SchedulerTest, EnableControlsKeepsMonitorCommandsOffDuringAutomaticReading) {
  std::vector<std::string> calls;
  main->Host().Monitors.OscEnableCommands = [&](bool on) { calls.push_back(std::string("osc ") + (on ? "on" : "off")); };
  main->Host().Monitors.MsrEnableCommands = [&](bool on) { calls.push_back(std::string("msr ") + (on ? "on" : "off")); };
  MsrAutoRead = true;
  main->Host().EnableControls(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"osc on", "msr off"}));
  EXPECT_TRUE(main->DeviceM->isEnabled());
  EXPECT_FALSE(main->SetupM->isEnabled());
}

TEST_F(SchedulerTest, StepProgress) {
  // With a maximum of 3, the steps show 1/3 = 33%, 2/3 = 67% and 3/3 = 100%. A fourth step stays
  // at 100% instead of going past it.
  main->SetProgressMax(3);
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    main->Host().StepProgress("Считывание данных...        ");
    shown.push_back(main->StatusText->text().toStdString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Считывание данных...        33%", "Считывание данных...        67%",
                                             "Считывание данных...        100%", "Считывание данных...        100%"}));
  EXPECT_EQ(StatusTicks, 10);
  // An empty text resets the progress bar to zero.
  main->Host().StepProgress("");
  EXPECT_EQ(main->ProgressBar->value(), 0);
}

// Every case pairs read or write with an error count. Zero errors gives the success text with kind
// 1, and any errors give the error count with kind 3.
TEST_F(SchedulerTest, EndOfSettingsExchange) {
  struct Case {
    bool write;
    std::uint16_t errors;
    std::string shown;
    std::uint8_t kind;
    std::string status;
  } cases[] = {
      {false, 0, "Считывание данных|Данные успешно считаны", 1, "Считывание данных...        100%"},
      {false, 2, "Считывание данных|Данные считаны с ошибками\nКоличество ошибок: 2", 3,
       "Считывание данных...        100%"},
      {true, 0, "Запись данных|Данные успешно записаны", 1, "Запись данных...            100%"},
      {true, 1, "Запись данных|Данные записаны с ошибками\nКоличество ошибок: 1", 3,
       "Запись данных...            100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    dialogs.calls.clear();
    WriteInProgress = c.write;
    ExchangeErrors = c.errors;
    OperationCode = 2;
    TraceOn = true;
    // Tracing is switched on with some text so that the test can check finishing turns it off.
    TraceText.assign(1, 'x');
    main->SetProgressMax(4);
    // One step of four leaves the progress bar above zero, so its reset to 0 is visible.
    main->Host().StepProgress("a");
    // The controls are switched off so that their re-enabling by the finish can be observed.
    main->Host().EnableControls(false);
    main->Host().FinishExchange(false);
    EXPECT_EQ(Shown(), std::vector<std::string>{c.shown});
    EXPECT_EQ(dialogs.calls.at(0).kind, c.kind);
    // The status keeps the padded label at 100% rather than being cleared.
    EXPECT_EQ(main->StatusText->text().toStdString(), c.status);
    EXPECT_EQ(main->ProgressBar->value(), 0);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_EQ(OperationCode, 0);
    EXPECT_FALSE(TraceOn);
  }
  // The read-back after a MODBUS write goes on instead of ending.
  dialogs.calls.clear();
  std::vector<bool> readBack;
  // The MODBUS read-back is replaced to record whether it was asked for all menus.
  main->Host().SettingsExchange.ReadSettingsModbus = [&](bool all) { readBack.push_back(all); };
  ExchangeAllMenus = true;
  // Finishing with true while all menus are selected hands over to the read-back with all set, and
  // shows no message.
  main->Host().FinishExchange(true);
  EXPECT_EQ(readBack, std::vector<bool>{true});
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(SchedulerTest, ConnectionLost) {
  // A write lost before the device took anything says so.
  const std::string nothing = "\nЗапись прервана: устройство не приняло ни одной уставки";
  struct Case {
    const char* what;
    std::uint16_t replyId;
    bool dataError;
    bool write;
    std::vector<std::string> shown;
    bool configurationKept;
  } cases[] = {
      {"no exchange: only the port", 0, false, false, {}, true},
      {"before the description's first reply", 1, false, false, {"Ошибка соединения|Устройство не отвечает"}, true},
      {"after the signal description", 2, false, false, {"Ошибка соединения|Устройство не отвечает"}, false},
      {"between two menus of the description", 4, true, false, {"Ошибка соединения|Ошибка данных"}, false},
      {"reading the current menu", 5, false, false, {"Ошибка соединения|Устройство не отвечает"}, true},
      {"writing an item", 6, false, true, {"Ошибка соединения|Устройство не отвечает" + nothing}, true},
      {"saving a menu", 7, true, true, {"Ошибка соединения|Ошибка данных" + nothing}, true},
      {"reading the identity", 20, false, true, {"Ошибка соединения|Устройство не отвечает" + nothing}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The configuration is reloaded in every case, since some cases discard it.
    CloseConfiguration();
    ASSERT_TRUE(LoadFixture());
    const std::uint16_t menus = MenuCount;
    // An edit that is not yet saved must survive every case that keeps the configuration.
    MenuRows[1][0]->ValueEdit->setText("Новый объект");  // an unsaved edit
    CurrentMenu = 2;
    dialogs.calls.clear();
    ReplyId = c.replyId;
    OperationCode = 2;
    // A pending settings write that the lost link has to cancel.
    PendingAction = PendingWriteSettings;
    WriteInProgress = c.write;
    // The controls are switched off so that their re-enabling can be checked.
    main->Host().EnableControls(false);
    main->Host().ConnectionLost(c.dataError);
    EXPECT_EQ(Shown(), c.shown);
    // The awaited reply is cleared in every case, including the one with no exchange.
    EXPECT_EQ(ReplyId, 0);
    // In the table, only reply ids 2 and 4 drop the configuration. The other ids keep it with its
    // edit.
    if (c.configurationKept) {
      EXPECT_EQ(MenuCount, menus);
      EXPECT_EQ(MenuRows[1][0]->ValueEdit->text(), "Новый объект");
    } else {
      EXPECT_EQ(MenuCount, 0);
      EXPECT_TRUE(MenuPages.empty());
    }
    // With no exchange under way, only the port is affected, so the scheduler state is not
    // checked.
    if (c.replyId != 0) {
      EXPECT_TRUE(ControlsEnabled());
      EXPECT_EQ(OperationCode, 0);
      EXPECT_EQ(PendingAction, PendingNone);
      EXPECT_FALSE(WriteInProgress);
    }
  }
}

// A lost link while a reply is awaited turns the measurement cycle off and stops its timer. It
// also re-enables the setup menu and resets the monitor exactly once.
TEST_F(SchedulerTest, LostLinkSwitchesAutomaticReadingOff) {
  MsrAutoRead = true;
  int resets = 0;
  main->Host().Monitors.ResetAfterLostLink = [&] { ++resets; };
  ReplyId = 25;
  main->Host().ConnectionLost(false);
  EXPECT_FALSE(MsrAutoRead);
  EXPECT_FALSE(main->Host().TimerAutoRead->isActive());
  EXPECT_TRUE(main->SetupM->isEnabled());
  EXPECT_EQ(resets, 1);
}

}  // namespace
