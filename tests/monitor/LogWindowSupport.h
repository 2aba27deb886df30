#pragma once
// The event recorder window with the main window, its requests recorded
// instead of sent; the test hands the replies to the dispatchers itself.
#include <QTreeWidget>

#include "app/ByteDispatcher.h"
#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "link/Crc16.h"
#include "monitor/EventFiles.h"
#include "monitor/EventRequests.h"
#include "monitor/MonitorRouting.h"
#include "monitor/UnitLog.h"
#include "settings/MainWindowPortSeam.h"
#include "tests/app/AppTestSupport.h"
#include "xml/XmlDocument.h"

class EventWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    LogUnit = TLogState{};
    monitor::ClearMonitorRouting();
    info = std::make_unique<TInfo>();
    log = std::make_unique<TLog>();
    log->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
    PortSettings.ModbusAddress = "5";
    ModbusFrameSender = [this](const std::vector<std::uint8_t>& frame, std::size_t last, std::uint16_t replyId) {
      frames.push_back(std::vector<std::uint8_t>(frame.begin(), frame.begin() + std::ptrdiff_t(last + 1)));
      ReplyId = replyId;
    };
  }
  void TearDown() override {
    ModbusFrameSender = nullptr;
    monitor::ClearMonitorRouting();
    log.reset();
    info.reset();
    LogUnit = TLogState{};
    MainWindowTest::TearDown();
  }
  // A description like the simulated relay's: command block at 0x2010
  // (times at 0 and 4, command at 8; codes 1, 2, 3), a 33-register record
  // at 0x2110 (time 0, act 4, lvl 5, name 32 bytes at 6, prm1 12 at 22, prm2 10 at 28).
  static TLogMask RelayMask() {
    TLogMask m;
    m.Loaded = true;
    m.CmdFunc = 16;
    m.CmdBase = 0x2010;
    m.TimeFromOffset = 0;
    m.TimeToOffset = 4;
    m.CommandOffset = 8;
    m.ReadEventCode = 1;
    m.DeleteDateCode = 2;
    m.DeleteAllCode = 3;
    m.DataFunc = 4;
    m.DataBase = 0x2110;
    m.TimeOffset = 0;
    m.ActOffset = 4;
    m.ActTable = {{1, "Пуск"}, {2, "Срабатывание"}};
    m.LvlOffset = 5;
    m.LvlTable = {{1, "Авария"}};
    m.NameOffset = 6;
    m.NameLength = 32;
    m.Prm1Offset = 22;
    m.Prm1Length = 12;
    m.Prm2Offset = 28;
    m.Prm2Length = 10;
    return m;
  }
  // Hands a text reply to the dispatcher.
  void Reply(const std::string& text) { main->Host().ProcessTextReply(text); }
  void ReplyFrame(std::vector<std::uint8_t> frame) {
    frame = WithCrc(frame);
    DispatchByteReply(main->Host(), frame, frame.size() - 1);
  }
  // One EVENTS reply of `count` events from second `sec` on, one a minute.
  static std::string Block(std::uint32_t sec, int count) {
    std::string r = "<EVENTS>";
    for (int k = 0; k < count; ++k)
      r += "<E sec=\"" + std::to_string(sec + 60u * k) + "\" msec=\"0\" idx=\"0\" act=\"1\" lvl=\"0\" name=\"E" +
           std::to_string(k) + "\"/>";
    return r + "</EVENTS>";
  }
  std::string LastShown() const {
    return dialogs.calls.empty() ? std::string() : dialogs.calls.back().caption + "|" + dialogs.calls.back().text;
  }

  std::unique_ptr<TInfo> info;
  std::unique_ptr<TLog> log;
  std::vector<std::vector<std::uint8_t>> frames;
  ScriptedFileDialogs files;
};
