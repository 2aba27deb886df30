#pragma once
// The event recorder window against the simulated relay on a pseudo-terminal:
// a main window, the port settings window with a hand-fired reply timer, the
// information window and the event window installed as Ravik installs them.
#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "app/ByteDispatcher.h"
#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "link/UnitComm.h"
#include "monitor/EventFiles.h"
#include "monitor/MonitorRouting.h"
#include "monitor/UnitLog.h"
#include "settings/MainWindowPortSeam.h"
#include "tests/app/AppTestSupport.h"
#include "tests/monitor/RelayPortSupport.h"
#include "tests/support/HandTimer.h"
#include "tests/support/RelaysimProcess.h"
#include "xml/XmlDocument.h"

// The tree the relay's fixture log gives, day lines and event lines.
inline const std::vector<std::string> kFixtureTree = {
    "04.03.2026 (4)",
    "\t13:00:00.000     СамодиагностикаКод 7                           7            Информация",
    "\t12:30:45.250     Пуск АПВ                                       Пуск         Предупреждение",
    "\t12:30:45.250     Сраб. ЗМН      Uab=40.1 Ubc=39.8               Срабатывание Авария",
    "\t00:00:00.001     Вход ДВ1       ДВ1                             Вкл          Информация",
    "02.03.2026 (2)",
    "\t23:59:59.999     Неисправность ТНUa=0.0 Ub=57.7                 Срабатывание Предупреждение",
    "\t10:00:00.000     Включение выключателяРучное                    Вкл          Предупреждение",
    "01.03.2026 (4)",
    "\t08:16:00.500     Возврат МТЗ-1                                  Возврат      Информация",
    "\t08:15:21.000     Отключение выключателя                         Откл         Авария",
    "\t08:15:20.120     Срабатывание МТЗ-1Ia=5.21                      Срабатывание Авария",
    "\t08:15:20.120     Пуск МТЗ-1     Ia=5.20 Ib=5.10                 Пуск         Информация",
};

// The description the relay's event fixture holds, saved where the program looks for it.
inline void SaveRelayEventDescription() {
  auto doc = TXmlDocument::Create();
  ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m_events.xml")));
  auto desc = TXmlDocument::Create();
  desc->ParseText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + doc->RootElement()->FindChild("EVENTLOG")->WriteToString());
  TLogMask mask;
  ASSERT_TRUE(ParseEventLogConfig(*desc, mask));
  ASSERT_TRUE(SaveEventLogConfig(ExeDir, false, mask));
}

class EventRelayTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    LogUnit = TLogState{};
    monitor::ClearMonitorRouting();
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    port = std::make_unique<TSPort>(nullptr, std::move(t));
    SPort = port.get();
    info = std::make_unique<TInfo>();
    log = std::make_unique<TLog>();
    log->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    main->Host().CommandSender = [this](const std::string& command, std::uint16_t replyId) {
      sent.push_back({command, replyId});
      SPort->SendCommand(command, replyId, true);
    };
    ModbusFrameSender = [this](const std::vector<std::uint8_t>& frame, std::size_t last, std::uint16_t replyId) {
      frameIds.push_back(replyId);
      lastFrame.assign(frame.begin(), frame.begin() + std::ptrdiff_t(std::min(last + 1, frame.size())));
      SPort->SendModbusFrame(frame, last, replyId);
    };
  }
  void TearDown() override {
    if (relay) relay->CloseInputAndWait();
    ModbusFrameSender = nullptr;
    monitor::ClearMonitorRouting();
    log.reset();
    info.reset();
    port.reset();
    SPort = nullptr;
    LogUnit = TLogState{};
    MainWindowTest::TearDown();
  }

  bool StartRelay(bool modbus, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--protocol", modbus ? "modbus" : "usb", "--settings",
                                     AppFixturePath("prk10m.xml"), "--events", AppFixturePath("prk10m_events.xml"),
                                     "--address", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    relay = std::make_unique<relaysim::testing::RelaysimProcess>(args);
    if (!relay->Started()) return false;
    const std::string path = relay->Path();
    ListOnlyRelayPort(*port, path);
    UseRelayLinks(path, modbus);
    return true;
  }

  void SaveFixtureDescription() { SaveRelayEventDescription(); }

  // Requests that went to the relay so far, over either link.
  std::size_t Requests() const { return sent.size() + frameIds.size(); }
  // Runs the event loop until done() holds. A reading of the whole log is
  // some forty requests over MODBUS, and a busy machine makes each of them
  // slow, never silent: the wait gives up only when no request has gone to
  // the relay for quietMs, or when more than mostRequests have gone.
  bool PumpWhileRequestsGo(const std::function<bool()>& done, std::size_t mostRequests = 1000, int quietMs = 20000) {
    const std::size_t first = Requests();
    while (!done()) {
      const std::size_t before = Requests();
      if (before - first > mostRequests) return false;
      if (!PumpUntil([&] { return done() || Requests() != before; }, quietMs)) return false;
    }
    return true;
  }
  // Runs an operation until it has ended (scheduler idle, nothing awaited).
  bool Run(std::uint16_t operation) {
    main->Host().StartOperation(operation);
    const bool ended = PumpWhileRequestsGo([] { return ReplyId == 0 && OperationCode == 0; });
    main->TimerSysTimer();  // the tick that releases the port
    return ended;
  }
  // The awaited request is the text command with that word, or the MODBUS
  // request of that function at that register.
  bool AwaitsCommand(const std::string& word) const {
    if (ReplyId == 0 || sent.empty()) return false;
    const std::string& command = sent.back().command;
    return command.rfind(word, 0) == 0 && (command.size() == word.size() || command[word.size()] == ' ');
  }
  bool AwaitsFrame(std::uint8_t function, std::uint16_t reg) const {
    return ReplyId != 0 && lastFrame.size() >= 4 && lastFrame[1] == function && lastFrame[2] == (reg >> 8) &&
           lastFrame[3] == (reg & 0xFF);
  }
  std::vector<std::string> Tree() const { return log->TreeLines(); }

  HandTimer* timer = nullptr;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<TLog> log;
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  std::vector<std::uint16_t> frameIds;
  std::vector<std::uint8_t> lastFrame;  // the last MODBUS request, without its CRC
  ScriptedFileDialogs files;
};
