// Every command that changes the device, over both links, against the
// simulated relay that carries it out but whose answers never come back (or
// come back spoiled and are not taken): the message says the command may
// have been carried out, and once it has closed the window reads again what
// the command changed, so it shows what the relay holds.
#include <QTreeWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "app/ReplyIds.h"
#include "monitor/MsrConfig.h"
#include "monitor/OscList.h"
#include "monitor/UnitMsr.h"
#include "monitor/UnitOsc.h"
#include "settings/SettingsFiles.h"
#include "tests/monitor/LogRelaySupport.h"
#include "tests/monitor/RelayLogSupport.h"
#include "xml/XmlConvert.h"

namespace {

const char* const kMayHaveBeenCarriedOut = "\nОтвет на команду не получен: команда могла быть выполнена";
// The clock the computer reads during a clock set: 02.01.2030 03:04:05.
constexpr std::int64_t kComputerClock = 1893553445;

class UnansweredCommandTest;

struct TCommandCase {
  const char* name;
  bool modbus;
  const char* fault;
  bool lost;  // the answers never come; else they come spoiled and are not taken
  // What the window shows before the command: read from the relay.
  void (*prepare)(UnansweredCommandTest&);
  std::uint16_t operation;
  // The request awaited is the command (not a request before it).
  bool (*awaitsCommand)(const UnansweredCommandTest&);
  // The window shows what the relay holds after the command.
  void (*showsRelay)(UnansweredCommandTest&);
};

class UnansweredCommandTest : public MainWindowTest, public ::testing::WithParamInterface<TCommandCase> {
 public:
  void SetUp() override {
    MainWindowTest::SetUp();
    MsrConfig = TMsrConfigState{};
    MsrSettings.clear();
    LogUnit = TLogState{};
    ResetOscUnit();
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    port = std::make_unique<TSPort>(nullptr, std::move(t));
    SPort = port.get();
    info = std::make_unique<TInfo>();
    monitor::ClearMonitorRouting();
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    log = std::make_unique<TLog>();
    log->Install(main->Host());
    osc = std::make_unique<TOsc>();
    osc->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    main->Host().CommandSender = [this](const std::string& command, std::uint16_t replyId) {
      sent.push_back({AnsiToUtf8(command, 1251), replyId});
      SPort->SendCommand(command, replyId, true);
    };
    ModbusFrameSender = [this](const std::vector<std::uint8_t>& frame, std::size_t last, std::uint16_t replyId) {
      frames.push_back({std::vector<std::uint8_t>(frame.begin(), frame.begin() + std::ptrdiff_t(last + 1)), replyId});
      SPort->SendModbusFrame(frame, last, replyId);
    };
    // Questions are answered "Да", but events read and not saved are not
    // saved; messages close by themselves (a spoiled answer is not taken).
    previousAnswerer_ = SetDialogAnswerer([this](const MessageDialogRequest& request) {
      dialogs.calls.push_back(request);
      if (request.caption == "Ошибка соединения") {
        told_ = true;
        sentWhenTold_ = sent.size();
        framesWhenTold_ = frames.size();
        if (whileTold) whileTold();
      }
      if (request.text.find("не сохранены") != std::string::npos) return DialogAnswer{DialogAnswer::PressNo, false};
      if (request.kind == 2) return DialogAnswer{DialogAnswer::PressYes, false};
      return DialogAnswer{DialogAnswer::TimeOut, false};
    });
    msr->show();
    msr->PanelLayout(3, true);  // the control values and the clock
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m_msr.xml")));
    ASSERT_TRUE(SaveXmlFile(*doc, QString::fromStdString(home.Path() + kMsrConfigFile)));
    SaveRelayEventDescription();
  }
  void TearDown() override {
    SetDialogAnswerer(std::move(previousAnswerer_));
    if (relay) relay->CloseInputAndWait();
    relay.reset();
    osc.reset();
    log.reset();
    msr.reset();
    monitor::ClearMonitorRouting();
    ModbusFrameSender = nullptr;
    OscBlockSender = nullptr;
    info.reset();
    port.reset();
    SPort = nullptr;
    MsrConfig = TMsrConfigState{};
    MsrSettings.clear();
    LogUnit = TLogState{};
    ResetOscUnit();
    MainWindowTest::TearDown();
  }

  bool StartRelay(bool modbus, const std::string& fault, const std::string& secondFault = "") {
    relayLog = home.Path() + "relay.log";
    std::vector<std::string> args = {
        "--protocol", modbus ? "modbus" : "usb", "--settings", AppFixturePath("prk10m.xml"), "--measurements",
        AppFixturePath("prk10m_msr.xml"), "--events", AppFixturePath("prk10m_events.xml"), "--records", "2",
        "--address", "5", "--log", relayLog, "--fault", fault};
    if (!secondFault.empty()) args.insert(args.end(), {"--fault", secondFault});
    relay = std::make_unique<relaysim::testing::RelaysimProcess>(args);
    if (!relay->Started()) return false;
    ListOnlyRelayPort(*port, relay->Path());
    PortSettings.AutoSearch = false;
    UseRelayLinks(relay->Path(), modbus);
    msr->MsrMenuChange();
    return true;
  }

  // Nothing runs and the controls are back; the port is let go.
  bool AwaitIdle(int ms = 20000) {
    const bool idle = PumpUntil([this] { return !ExchangeRunning() && ControlsEnabled(); }, ms);
    main->TimerSysTimer();
    return idle;
  }
  bool Run(std::uint16_t operation) {
    main->Host().StartOperation(operation);
    return AwaitIdle();
  }
  bool ReadMeasurements() {
    msr->ReadValues();
    return AwaitIdle();
  }

  std::size_t Requests() const { return sent.size() + frames.size(); }
  bool ToldUnanswered() const { return told_; }
  void ForgetTold() { told_ = false; }
  // Requests sent since the message about the unanswered command was shown.
  std::size_t RequestsSinceTold() const { return told_ ? Requests() - sentWhenTold_ - framesWhenTold_ : 0; }
  // A MODBUS request awaiting this reply id went out after that message.
  bool FrameSentAfterTold(std::uint16_t replyId) const {
    if (!told_) return false;
    for (std::size_t i = framesWhenTold_; i < frames.size(); ++i)
      if (frames[i].replyId == replyId) return true;
    return false;
  }

  bool AwaitsText(const char* word) const {
    if (ReplyId == 0 || sent.empty()) return false;
    return sent.back().command.rfind(word, 0) == 0;
  }
  bool AwaitsFrame(std::uint8_t function, std::uint16_t reg) const {
    if (ReplyId == 0 || frames.empty()) return false;
    const std::vector<std::uint8_t>& f = frames.back().bytes;
    return f.size() >= 4 && f[1] == function && f[2] == (reg >> 8) && f[3] == (reg & 0xFF);
  }

  // Runs while the message about the unanswered command is up.
  std::function<void()> whileTold;
  HandTimer* timer = nullptr;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<TMsr> msr;
  std::unique_ptr<TLog> log;
  std::unique_ptr<TOsc> osc;
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  std::string relayLog;
  struct SentFrame {
    std::vector<std::uint8_t> bytes;  // without CRC
    std::uint16_t replyId;
  };
  std::vector<SentFrame> frames;

 private:
  bool told_ = false;
  std::size_t sentWhenTold_ = 0;
  std::size_t framesWhenTold_ = 0;
  DialogAnswerer previousAnswerer_;
};

// --- what the window shows before the command ---------------------------------------

void ReadClock(UnansweredCommandTest& t) {
  t.msr->LocalSeconds = [] { return kComputerClock; };
  ASSERT_TRUE(t.ReadMeasurements()) << "awaiting " << ReplyId;
  ASSERT_TRUE(t.msr->DateText);
  ASSERT_NE(t.msr->DateText->text(), "02.01.2030");
}

void ReadPanel(UnansweredCommandTest& t) {
  t.msr->PanelLayout(2, true);
  ASSERT_TRUE(t.ReadMeasurements()) << "awaiting " << ReplyId;
  ASSERT_EQ(MsrUnit.SwitchState, 3);  // off
}

void ReadEvents(UnansweredCommandTest& t) {
  ASSERT_TRUE(t.Run(OpReadAllEvents)) << "awaiting " << ReplyId;
  ASSERT_EQ(t.log->TreeLines(), kFixtureTree);
}

void ReadEventsAndPickADay(UnansweredCommandTest& t) {
  ReadEvents(t);
  t.log->TreeView->setCurrentItem(t.log->TreeView->topLevelItem(1));
}

void ReadRecordList(UnansweredCommandTest& t) {
  ASSERT_TRUE(t.Run(OpRefreshRecords)) << "awaiting " << ReplyId;
  ASSERT_EQ(OscRowCount, 2);
}

// --- what the window shows afterwards: what the relay holds -------------------------

void ShowsTheClockSet(UnansweredCommandTest& t) {
  ASSERT_TRUE(t.msr->DateText);
  EXPECT_EQ(t.msr->DateText->text(), "02.01.2030");
  EXPECT_TRUE(t.msr->TimeText->text().startsWith("03:0")) << t.msr->TimeText->text().toStdString();
}

void ShowsTheBreakerReadAgain(UnansweredCommandTest& t) {
  EXPECT_TRUE(t.FrameSentAfterTold(ByteBreakerOffInput)) << "the panel was not read again";
  EXPECT_EQ(MsrUnit.SwitchState, 3);
}

void ShowsTheDayGone(UnansweredCommandTest& t) {
  std::vector<std::string> withoutDay(kFixtureTree);
  withoutDay.erase(withoutDay.begin() + 5, withoutDay.begin() + 8);
  EXPECT_EQ(t.log->TreeLines(), withoutDay);
}

void ShowsNoEvents(UnansweredCommandTest& t) { EXPECT_TRUE(t.log->TreeLines().empty()); }

void ShowsNoRecords(UnansweredCommandTest&) { EXPECT_EQ(OscRowCount, 0); }

// Each sending started a recording.
void ShowsThreeNewRecords(UnansweredCommandTest&) { EXPECT_EQ(OscRowCount, 2 + 3); }

const TCommandCase kCases[] = {
    {"UsbClockSet", false, "lost:TIMESET", true, ReadClock, OpSetDeviceClock,
     [](const UnansweredCommandTest& t) { return t.AwaitsText("TIMESET"); }, ShowsTheClockSet},
    {"ModbusClockSet", true, "lost:F16@1130", true, ReadClock, OpSetDeviceClock,
     [](const UnansweredCommandTest& t) { return t.AwaitsFrame(16, 0x1130); }, ShowsTheClockSet},
    {"ModbusClockSetSpoiled", true, "badcrc:F16@1130:3", false, ReadClock, OpSetDeviceClock, nullptr,
     ShowsTheClockSet},
    {"UsbDayDelete", false, "lost:DELDATEEVENTS", true, ReadEventsAndPickADay, OpDeleteDayEvents,
     [](const UnansweredCommandTest& t) { return t.AwaitsText("DELDATEEVENTS"); }, ShowsTheDayGone},
    {"ModbusDayDelete", true, "lost:DELDATEEVENTS", true, ReadEventsAndPickADay, OpDeleteDayEvents,
     [](const UnansweredCommandTest& t) { return t.AwaitsFrame(16, 0x2010); }, ShowsTheDayGone},
    {"ModbusDayDeleteSpoiled", true, "badcrc:DELDATEEVENTS:3", false, ReadEventsAndPickADay, OpDeleteDayEvents,
     nullptr, ShowsTheDayGone},
    {"UsbAllEventsDelete", false, "lost:DELALLEVENTS", true, ReadEvents, OpDeleteAllEvents,
     [](const UnansweredCommandTest& t) { return t.AwaitsText("DELALLEVENTS"); }, ShowsNoEvents},
    {"ModbusAllEventsDelete", true, "lost:DELALLEVENTS", true, ReadEvents, OpDeleteAllEvents,
     [](const UnansweredCommandTest& t) { return t.AwaitsFrame(16, 0x2010); }, ShowsNoEvents},
    {"ModbusAllEventsDeleteSpoiled", true, "badcrc:DELALLEVENTS:3", false, ReadEvents, OpDeleteAllEvents, nullptr,
     ShowsNoEvents},
    {"UsbRecordDelete", false, "lost:REGCLEARALL", true, ReadRecordList, OpDeleteRecords,
     [](const UnansweredCommandTest& t) { return t.AwaitsText("REGCLEARALL"); }, ShowsNoRecords},
    {"ModbusRecordDelete", true, "lost:F6@FF89", true, ReadRecordList, OpDeleteRecords,
     [](const UnansweredCommandTest& t) { return t.AwaitsFrame(6, 0xFF89); }, ShowsNoRecords},
    {"ModbusRecordDeleteSpoiled", true, "badcrc:F6@FF89:3", false, ReadRecordList, OpDeleteRecords, nullptr,
     ShowsNoRecords},
    {"UsbRecordingStart", false, "lost:REGSTART", true, ReadRecordList, OpStartRecorder,
     [](const UnansweredCommandTest& t) { return t.AwaitsText("REGSTART"); }, ShowsThreeNewRecords},
    {"ModbusRecordingStart", true, "lost:F6@FF88", true, ReadRecordList, OpStartRecorder,
     [](const UnansweredCommandTest& t) { return t.AwaitsFrame(6, 0xFF88); }, ShowsThreeNewRecords},
    {"ModbusRecordingStartSpoiled", true, "badcrc:F6@FF88:3", false, ReadRecordList, OpStartRecorder, nullptr,
     ShowsThreeNewRecords},
    {"ModbusRelayLatchReset", true, "lost:F5@0010", true, ReadPanel, OpResetRelayLatch,
     [](const UnansweredCommandTest& t) { return t.AwaitsFrame(5, 0x0010); }, ShowsTheBreakerReadAgain},
    {"ModbusIndicationLatchReset", true, "lost:F5@0011", true, ReadPanel, OpResetIndication,
     [](const UnansweredCommandTest& t) { return t.AwaitsFrame(5, 0x0011); }, ShowsTheBreakerReadAgain},
    {"ModbusRelayLatchResetSpoiled", true, "badcrc:F5@0010:3", false, ReadPanel, OpResetRelayLatch, nullptr,
     ShowsTheBreakerReadAgain},
};

TEST_P(UnansweredCommandTest, IsToldAsMaybeCarriedOutAndTheWindowReadsTheRelayAgain) {
  const TCommandCase& c = GetParam();
  ASSERT_TRUE(StartRelay(c.modbus, c.fault));
  c.prepare(*this);
  if (HasFatalFailure()) return;
  dialogs.calls.clear();
  const std::size_t lostBefore = RelayLogCount(relayLog, kRelayAnswerLost);
  main->Host().StartOperation(c.operation);
  if (c.lost) {
    // The command and its two resends: each is carried out, its answer never
    // comes, and its time runs out.
    for (std::size_t sending = 0; sending < 3; ++sending) {
      ASSERT_TRUE(PumpUntil([&] { return timer->Enabled() && c.awaitsCommand(*this); }, 10000))
          << "sending " << sending << ", awaiting " << ReplyId;
      ASSERT_TRUE(AwaitRelayLog(relayLog, kRelayAnswerLost, lostBefore + sending + 1)) << "sending " << sending;
      timer->Fire();
    }
  }
  ASSERT_TRUE(PumpUntil([this] { return ToldUnanswered(); }, 10000)) << "awaiting " << ReplyId;
  ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;
  ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;  // anything that waited for the tick

  const std::string told = std::string("Ошибка соединения|") + (c.lost ? "Устройство не отвечает" : "Ошибка CRC") +
                           kMayHaveBeenCarriedOut;
  const std::vector<std::string> shown = Shown();
  const auto at = std::find(shown.begin(), shown.end(), told);
  ASSERT_NE(at, shown.end()) << ::testing::PrintToString(shown);
  EXPECT_GT(RequestsSinceTold(), 0u) << "nothing was read again";
  // The window reads again without asking: the device is the one just confirmed.
  for (auto after = std::size_t(at - shown.begin()) + 1; after < dialogs.calls.size(); ++after)
    EXPECT_NE(dialogs.calls[after].kind, 2) << shown[after];
  c.showsRelay(*this);
  EXPECT_TRUE(ControlsEnabled());
}

// Two commands that change the relay, one after the other, each without an
// answer taken: an event delete whose spoiled answers are not taken, and a
// recording start asked for meanwhile whose answers are lost. Each window
// reads again what its command changed: the second command's reading does
// not take the place of the first's.
TEST_F(UnansweredCommandTest, EachOfTwoUnansweredCommandsIsReadAgain) {
  ASSERT_TRUE(StartRelay(true, "badcrc:DELALLEVENTS:3", "lost:F6@FF88"));
  ReadEvents(*this);
  ReadRecordList(*this);
  if (HasFatalFailure()) return;
  dialogs.calls.clear();
  const std::size_t lostBefore = RelayLogCount(relayLog, kRelayAnswerLost);

  main->Host().StartOperation(OpDeleteAllEvents);
  main->Host().StartOperation(OpStartRecorder);  // waits for the delete
  for (std::size_t sending = 0; sending < 3; ++sending) {
    ASSERT_TRUE(PumpUntil([&] { return timer->Enabled() && AwaitsFrame(6, 0xFF88); }, 10000))
        << "sending " << sending << ", awaiting " << ReplyId;
    ASSERT_TRUE(AwaitRelayLog(relayLog, kRelayAnswerLost, lostBefore + sending + 1)) << "sending " << sending;
    timer->Fire();
  }
  ASSERT_TRUE(PumpUntil([this] { return ToldUnanswered(); }, 10000)) << "awaiting " << ReplyId;
  for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;

  const std::vector<std::string> shown = Shown();
  for (const char* told : {"Ошибка соединения|Ошибка CRC", "Ошибка соединения|Устройство не отвечает"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), told + std::string(kMayHaveBeenCarriedOut)), shown.end())
        << told << " in " << ::testing::PrintToString(shown);
  ShowsNoEvents(*this);
  ShowsThreeNewRecords(*this);
  EXPECT_TRUE(ControlsEnabled());
}

// The measurement window closed while the message about its unanswered
// clock set or latch reset is up was cleared: nothing of it is read again,
// and nothing is asked about reading it.
TEST_F(UnansweredCommandTest, AMeasurementWindowClosedMeanwhileIsNotReadAgain) {
  const struct {
    bool modbus;
    const char* fault;
    void (*prepare)(UnansweredCommandTest&);
    std::uint16_t operation;
    bool (*awaitsCommand)(const UnansweredCommandTest&);
  } cases[] = {
      {false, "lost:TIMESET", ReadClock, OpSetDeviceClock,
       [](const UnansweredCommandTest& t) { return t.AwaitsText("TIMESET"); }},
      {true, "lost:F5@0010", ReadPanel, OpResetRelayLatch,
       [](const UnansweredCommandTest& t) { return t.AwaitsFrame(5, 0x0010); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(StartRelay(c.modbus, c.fault));
    msr->show();
    c.prepare(*this);
    if (HasFatalFailure()) return;
    dialogs.calls.clear();
    ForgetTold();
    whileTold = [this] { msr->close(); };
    main->Host().StartOperation(c.operation);
    ASSERT_TRUE(RunOutSilentRequest(*timer, [&] { return c.awaitsCommand(*this); }));
    ASSERT_TRUE(PumpUntil([this] { return ToldUnanswered(); }, 10000)) << "awaiting " << ReplyId;
    for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(AwaitIdle()) << "awaiting " << ReplyId;
    whileTold = nullptr;
    EXPECT_EQ(RequestsSinceTold(), 0u);
    EXPECT_EQ(Shown().size(), 1u) << ::testing::PrintToString(Shown());
    EXPECT_TRUE(ControlsEnabled());
    relay->CloseInputAndWait();
    relay.reset();
    main->TimerSysTimer();
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, UnansweredCommandTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCommandCase>& info) { return info.param.name; });

}  // namespace
