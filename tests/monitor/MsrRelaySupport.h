/*
 * Sets up the shared fixture for the measurement-window tests and records what they send. It
 * builds a serial port driven by a hand-fired timer, the information window and the measurement
 * window, and logs each text command and MODBUS frame before passing it to the port. StartRelay
 * launches the simulated relay and points the port at it. Read and AwaitEnd drive one reading to
 * its end, while Row, Value and Control look up what the window shows. TearDown resets the globals
 * that SetUp touched.
 */
#pragma once
// The measurement window with the real link on a pseudo-terminal: the main
// window, the port settings with a reply timer fired by hand, the
// information window and the measurement window, against the simulated
// relay serving the measurement fixture.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "link/SerialPortCtl.h"
#include "link/UnitComm.h"
#include "monitor/MonitorRouting.h"
#include "monitor/MsrConfig.h"
#include "monitor/UnitMsr.h"
#include "settings/SettingsFiles.h"
#include "tests/app/AppTestSupport.h"
#include "tests/monitor/RelayPortSupport.h"
#include "tests/support/HandTimer.h"
#include "tests/support/RelaysimProcess.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"

struct MsrSentFrame {
  std::vector<std::uint8_t> bytes;  // without CRC
  // The reply id the frame was sent with, so a test can tell which request is still awaited.
  std::uint16_t replyId;
};

class MsrRelayTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    MsrConfig = TMsrConfigState{};
    MsrSettings.clear();
    // The port takes ownership of the timer; only the raw pointer stays here, so tests can fire
    // the reply timeout by hand.
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    port = std::make_unique<TSPort>(nullptr, std::move(t));
    SPort = port.get();
    info = std::make_unique<TInfo>();
    main->Host().CommandSender = [this](const std::string& command, std::uint16_t replyId) {
      // The command is recorded as UTF-8, decoded from code page 1251, so tests can compare it
      // with their own strings.
      sent.push_back({AnsiToUtf8(command, 1251), replyId});
      SPort->SendCommand(command, replyId, true);
    };
    ModbusFrameSender = [this](const std::vector<std::uint8_t>& frame, std::size_t last, std::uint16_t replyId) {
      // Only bytes 0 through last are kept. For example, last = 5 keeps 6 bytes, the frame before
      // its CRC.
      frames.push_back({std::vector<std::uint8_t>(frame.begin(), frame.begin() + std::ptrdiff_t(last + 1)), replyId});
      SPort->SendModbusFrame(frame, last, replyId);
    };
    // Routing is cleared first so that nothing from an earlier test stays installed when this
    // window's routing goes in.
    monitor::ClearMonitorRouting();
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    // Sound aliases are collected instead of played, so a test can check which alarm sounded.
    msr->PlaySoundAlias = [this](const std::string& alias) { sounds.push_back(alias); };
    msr->show();
    msr->PanelLayout(3, true);  // the control values and the clock
  }
  void TearDown() override {
    msr.reset();
    monitor::ClearMonitorRouting();
    // Both senders capture this fixture, so the global one must not outlive it.
    ModbusFrameSender = nullptr;
    info.reset();
    port.reset();
    SPort = nullptr;
    MsrConfig = TMsrConfigState{};
    MsrSettings.clear();
    MainWindowTest::TearDown();
  }

  // Returns false if the relay process did not start. Otherwise the port is limited to the relay's
  // path and auto-search is turned off, so the window links only to this relay.
  bool StartRelay(bool modbus, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--protocol",     modbus ? "modbus" : "usb", "--settings",
                                     AppFixturePath("prk10m.xml"), "--measurements", AppFixturePath("prk10m_msr.xml")};
    args.insert(args.end(), extra.begin(), extra.end());
    relay = std::make_unique<relaysim::testing::RelaysimProcess>(args);
    if (!relay->Started()) return false;
    const std::string path = relay->Path();
    ListOnlyRelayPort(*port, path);
    PortSettings.AutoSearch = false;
    UseRelayLinks(path, modbus);
    msr->MsrMenuChange();
    return true;
  }

  // The configuration file of the program folder, as a fetch over USB leaves it.
  void InstallConfigFile(const std::string& from = AppFixturePath("prk10m_msr.xml")) {
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(from));
    ASSERT_TRUE(SaveXmlFile(*doc, QString::fromStdString(home.Path() + kMsrConfigFile)));
  }

  // One reading (or configuration fetch) from its start to its end.
  bool Read() {
    msr->ReadValues();
    return AwaitEnd();
  }
  // The reading is over when no reply is awaited and the read button is enabled again. The system
  // tick that follows lets the port be released.
  bool AwaitEnd(int ms = 15000) {
    const bool ended = PumpUntil([this] { return ReplyId == 0 && msr->ButGetMsr->isEnabled(); }, ms);
    main->TimerSysTimer();  // the tick that lets the port go
    return ended;
  }

  // Returns the first row with that name, or nullptr if there is none.
  const TMsrData* Row(const char* name) const {
    for (const TMsrData& row : msr->MsrRows)
      if (row.name->text() == QString::fromUtf8(name)) return &row;
    return nullptr;
  }
  std::string Value(const char* name, int box) const {
    const TMsrData* row = Row(name);
    if (!row) return "<no row>";
    // Box 1 is the primary value and box 2 the secondary value; any other number selects the
    // angle.
    const QLineEdit* edit = box == 1 ? row->primary : box == 2 ? row->secondary : row->angle;
    return edit->text().toStdString();
  }
  std::string Control(const char* name) const {
    for (const TChkData& row : msr->ChkRows)
      if (row.name->text() == QString::fromUtf8(name)) return row.value->text().toStdString();
    return "<no row>";
  }

  HandTimer* timer = nullptr;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<TMsr> msr;
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  std::vector<MsrSentFrame> frames;
  std::vector<std::string> sounds;
};
