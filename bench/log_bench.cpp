// Reading all events from the simulated relay, paced at 115200 baud (10 bits
// a byte), through the real link, dispatchers and event window: the wall time
// beside the line time of every byte the exchange put on the line (requests
// and replies, counted from the relay's own log). USB reads 20 events a
// request, MODBUS one record with three requests a record.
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
#include <sstream>
#include <string>
#include <thread>

#include "app/ExchangeState.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"
#include "bench/QtBenchMain.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "monitor/EventLogMask.h"
#include "monitor/MonitorRouting.h"
#include "monitor/UnitLog.h"
#include "settings/DialogSeam.h"
#include "tests/support/RelaysimProcess.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

constexpr int kEvents = 1000;
constexpr double kBaud = 115200;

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

// Bytes on the line from the relay's log lines after `offset`: "RX"/"TX" and
// the text (USB: escaped, plus its LF) or the frame (MODBUS: hex pairs).
struct TLineBytes {
  std::size_t requests = 0, replies = 0;
};

TLineBytes LineBytes(const std::string& logPath, std::streamoff offset, bool modbus) {
  std::ifstream in(logPath);
  in.seekg(offset);
  std::string line;
  TLineBytes counted;
  while (std::getline(in, line)) {
    const std::size_t at = line.find(' ');
    if (at == std::string::npos || (line.compare(at + 1, 3, "RX ") != 0 && line.compare(at + 1, 3, "TX ") != 0))
      continue;
    const std::string body = line.substr(at + 4);
    std::size_t& bytes = line.compare(at + 1, 3, "RX ") == 0 ? counted.requests : counted.replies;
    if (modbus) {
      bytes += (body.size() + 1) / 3;
      continue;
    }
    std::string raw;
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\\' && i + 3 < body.size() && body[i + 1] == 'x') {
        raw.push_back(char(std::stoi(body.substr(i + 2, 2), nullptr, 16)));
        i += 3;
      } else {
        raw.push_back(body[i]);
      }
    }
    bytes += Utf8ToAnsi(raw, 1251).size() + 1;
  }
  return counted;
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

void ReadAll(benchmark::State& state, bool modbus) {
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
                                            events, "--address", "5", "--baud", "115200", "--log", relayLog});
  if (!relay.Started()) {
    state.SkipWithError("relaysim did not start");
    return;
  }
  const std::string path = relay.Path();
  port->ListPorts = [path] { return std::vector<std::string>{path}; };
  port->AutoPort->setChecked(false);
  PortSettings.ModbusMode = modbus ? 1 : 0;
  PortSettings.UsbPortName = PortSettings.ModbusPortName = path;
  PortSettings.UsbBaudRate = PortSettings.ModbusBaudRate = "115200";
  PortSettings.ModbusAddress = "5";
  PortSettings.ModbusParity = "Нет";
  double lineSeconds = 0, wallSeconds = 0, requestSeconds = 0;
  for (auto _ : state) {
    log->ClearWindow();
    DeviceName.clear();
    DeviceNames[3].clear();
    main->TimerSysTimer();  // the port of the last round is released
    std::error_code ec;
    const auto offset = static_cast<std::streamoff>(std::filesystem::file_size(relayLog, ec));
    dialogs.Then(DialogAnswer::PressYes);  // "Считать данные?"
    const auto start = std::chrono::steady_clock::now();
    main->Host().StartOperation(8);
    const bool done = Pump([] { return ReplyId == 0 && OperationCode == 0; }, 120000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done || EventCount != kEvents + 20) {
      state.SkipWithError("the reading did not end with every event");
      break;
    }
    Pump([] { return false; }, 300);  // the relay's log catches up
    const TLineBytes bytes = LineBytes(relayLog, offset, modbus);
    const double line = double(bytes.requests + bytes.replies) * 10.0 / kBaud;
    state.SetIterationTime(wall);
    wallSeconds += wall;
    lineSeconds += line;
    requestSeconds += double(bytes.requests) * 10.0 / kBaud;
  }
  state.counters["line_s"] = benchmark::Counter(lineSeconds, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = lineSeconds > 0 ? wallSeconds / lineSeconds : 0;
  // The relay paces only what it sends; on a real line the requests take
  // their line time too, which this adds to the wall time.
  state.counters["ratio_req_paced"] = lineSeconds > 0 ? (wallSeconds + requestSeconds) / lineSeconds : 0;
  monitor::ClearMonitorRouting();
  log.reset();
  info.reset();
  SPort = nullptr;
  port.reset();
  main.reset();
}

void BM_ReadAllEvents_Usb(benchmark::State& state) { ReadAll(state, false); }
void BM_ReadAllEvents_Modbus(benchmark::State& state) { ReadAll(state, true); }

BENCHMARK(BM_ReadAllEvents_Usb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReadAllEvents_Modbus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("RAVIK_HOME", Folder().c_str(), 1);
  RunQtBenchmarks(argc, argv);
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
