#pragma once
// The signal recorder window joined to a main window, the information window
// and the port settings window whose engine's timer the test fires by hand;
// the simulated relay on a pseudo-terminal plays the device.
#include <QCheckBox>
#include <QTableWidget>
#include <filesystem>

#include "app/ByteDispatcher.h"
#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "link/UnitComm.h"
#include "monitor/MonitorRouting.h"
#include "monitor/OscList.h"
#include "monitor/UnitOsc.h"
#include "tests/app/AppTestSupport.h"
#include "tests/monitor/RelayPortSupport.h"
#include "tests/support/HandTimer.h"
#include "tests/support/RelaysimProcess.h"
#include "tools/relaysim/Recorder.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"

class OscWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ResetOscUnit();
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    port = std::make_unique<TSPort>(nullptr, std::move(t));
    SPort = port.get();
    info = std::make_unique<TInfo>();
    osc = std::make_unique<TOsc>();
    monitor::ClearMonitorRouting();
    osc->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    AccessLevel = 1;
  }
  void TearDown() override {
    OscBlockSender = nullptr;
    ModbusFrameSender = nullptr;
    monitor::ClearMonitorRouting();
    osc.reset();
    info.reset();
    port.reset();
    SPort = nullptr;
    ResetOscUnit();
    OscBusyPatience = std::chrono::milliseconds(30000);
    MainWindowTest::TearDown();
  }

  // Requests go to the relay through the port; the test sees them too.
  bool StartRelay(bool modbus, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--protocol", modbus ? "modbus" : "usb", "--settings",
                                     AppFixturePath("prk10m.xml"), "--records", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    relay = std::make_unique<relaysim::testing::RelaysimProcess>(args);
    if (!relay->Started()) return false;
    const std::string path = relay->Path();
    ListOnlyRelayPort(*port, path);
    main->Host().CommandSender = [this](const std::string& command, std::uint16_t replyId) {
      sent.push_back({AnsiToUtf8(command, 1251), replyId});
      SPort->SendCommand(command, replyId, true);
    };
    OscBlockSender = [this](const std::string& command, std::uint16_t replyId, std::uint16_t length) {
      sent.push_back({command, replyId});
      if (length != 0) SPort->SetReplyLength(length);
      SPort->SendCommand(command, replyId, false);
    };
    PortSettings.ModbusMode = modbus ? 1 : 0;
    if (modbus) {
      PortSettings.ModbusPortName = path;
      // The relay is not paced: the client's own frame silences are the wait,
      // shortest at the fastest rate.
      PortSettings.ModbusBaudRate = "115200";
      PortSettings.ModbusParity = "Нет";
      PortSettings.ModbusAddress = "5";
    } else {
      PortSettings.UsbPortName = path;
      PortSettings.UsbBaudRate = "115200";
    }
    return true;
  }

  // Runs an operation until it has ended (scheduler idle, nothing awaited).
  bool Run(std::uint16_t operation, int limitMs = 20000) {
    main->Host().StartOperation(operation);
    const bool ended = PumpUntil([] { return ReplyId == 0 && OperationCode == 0; }, limitMs);
    main->TimerSysTimer();  // the tick that releases the port
    return ended;
  }

  std::vector<std::string> Column(int col) const {
    std::vector<std::string> out;
    for (const auto& row : OscCells) out.push_back(row[col]);
    return out;
  }
  std::filesystem::path RecordFolder() const {
    // The relay's identity: object, substation, connection and serial number.
    return std::filesystem::path(home.Path()) / "Проекты" / "ЦЭС Запад" / "ПС 110 Лесная" / "Ввод 10кВ Т1" /
           "ПРК-10М-4217" / "Осциллограммы";
  }
  std::size_t CountSent(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& c : sent) n += c.command.rfind(prefix, 0) == 0;
    return n;
  }

  HandTimer* timer = nullptr;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<TOsc> osc;
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
};
