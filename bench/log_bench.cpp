// Reading all 1,000 events of the simulated relay, as the user waits for it:
// from the command to the last row shown, the device's identification
// included, through the real link, dispatchers and event window, against the
// relay paced at the line's speed, over the USB text link (20 events a
// request) and over MODBUS RTU (one record, three requests a record), at
// 115200 and 19200 baud. The time is reported beside the line time of what
// the reading put on the line, with MODBUS's silences (bench/LineTime.h), as
// the median of the runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/ExchangeState.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"
#include "bench/LineTime.h"
#include "bench/QtBenchMain.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "monitor/EventLogMask.h"
#include "monitor/MonitorRouting.h"
#include "monitor/UnitLog.h"
#include "settings/DialogSeam.h"
#include "tests/support/RelaysimProcess.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

constexpr int kEvents = 1000;

std::string Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/ravik-log-bench-XXXXXX";
    return std::string(mkdtemp(pattern)) + "/";
  }();
  return folder;
}

// The fixture's description with kEvents events over 20 days.
std::string WriteEventsFile() {
  const std::string source = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m_events.xml";
  auto doc = TXmlDocument::Create();
  doc->LoadDocumentFile(source);
  const std::string description = doc->RootElement()->FindChild("EVENTLOG")->WriteToString();
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RELAYEVENTS>" + description;
  for (int k = 0; k < kEvents; ++k) {
    const long sec = 1772323200L + (k / 50) * 86400L + (k % 50) * 97L;
    text += "<E sec=\"" + std::to_string(sec) + "\" msec=\"" + std::to_string(k % 1000) + "\" idx=\"0\" act=\"" +
            std::to_string(k % 5) + "\" lvl=\"" + std::to_string(k % 3) + "\" name=\"Событие номер " +
            std::to_string(k) + "\" prm1=\"Ia=" + std::to_string(k % 97) + ".5\" prm2=\"Ib=1.25\"/>";
  }
  text += "</RELAYEVENTS>";
  const std::string path = Folder() + "events.xml";
  std::ofstream(path) << text;
  // The program finds the description in its folder.
  auto desc = TXmlDocument::Create();
  desc->ParseText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + description);
  TLogMask mask;
  ParseEventLogConfig(*desc, mask);
  SaveEventLogConfig(ExeDir, false, mask);
  return path;
}

bool Pump(const std::function<bool()>& done, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Sleeps until the link or a timer has something (the link's reply timer
    // runs while a reply is awaited), so the bench takes no core from the relay.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void BM_ReadAllEvents(benchmark::State& state) {
  const bool modbus = state.range(0) != 0;
  const int baud = static_cast<int>(state.range(1));
  ScriptedDialogs dialogs;
  auto main = std::make_unique<TMain>();
  main->TimerSys->stop();
  auto port = std::make_unique<TSPort>();
  SPort = port.get();
  auto info = std::make_unique<TInfo>();
  auto log = std::make_unique<TLog>();
  monitor::ClearMonitorRouting();
  log->Install(main->Host());
  monitor::InstallMonitorRouting(main->Host());
  const std::string events = WriteEventsFile();
  const std::string relayLog = Folder() + (modbus ? "modbus.log" : "usb.log");
  relaysim::testing::RelaysimProcess relay({"--protocol", modbus ? "modbus" : "usb", "--settings",
                                            std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml", "--events",
                                            events, "--address", "5", "--baud", std::to_string(baud), "--log",
                                            relayLog, "--line-totals", "reply"});
  if (!relay.Started()) {
    state.SkipWithError("relaysim did not start");
    return;
  }
  const std::string path = relay.Path();
  port->ListPorts = [path] { return std::vector<std::string>{path}; };
  port->AutoPort->setChecked(false);
  PortSettings.ModbusMode = modbus ? 1 : 0;
  PortSettings.UsbPortName = PortSettings.ModbusPortName = path;
  PortSettings.UsbBaudRate = PortSettings.ModbusBaudRate = std::to_string(baud);
  PortSettings.ModbusAddress = "5";
  PortSettings.ModbusParity = "Нет";
  for (auto _ : state) {
    log->ClearWindow();
    DeviceName.clear();
    DeviceNames[3].clear();
    main->TimerSysTimer();  // the port of the last round is released
    const bench::TLineCount before = bench::SettledLineCount(relayLog);
    dialogs.Then(DialogAnswer::PressYes);  // "Считать данные?"
    const auto start = std::chrono::steady_clock::now();
    main->Host().StartOperation(8);
    const bool done = Pump([] { return ReplyId == 0 && OperationCode == 0; }, 1200000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done || EventCount != kEvents + 20) {
      state.SkipWithError("the reading did not end with every event");
      break;
    }
    bench::ReportRun(state, seconds, bench::SettledLineCount(relayLog) - before, baud, modbus);
  }
  monitor::ClearMonitorRouting();
  log.reset();
  info.reset();
  SPort = nullptr;
  port.reset();
  main.reset();
  relay.CloseInputAndWait();
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"modbus", "baud"});
  for (int modbus : {0, 1})
    for (int baud : {115200, 19200}) b->Args({modbus, baud});
}
BENCHMARK(BM_ReadAllEvents)
    ->Apply(Cases)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  setenv("RAVIK_HOME", Folder().c_str(), 1);
  RunQtBenchmarks(argc, argv);
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
