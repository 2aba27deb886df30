// One reading of the measurement window over MODBUS, against the simulated
// relay sending at 115200 baud on a pseudo-terminal. The reference is the
// line time of the bytes the reading exchanges (both directions, ten bits a
// byte), counted from the relay's own log of what it received and sent.
//
// A reading begins with the device's identification, whose two transactions
// wait a fixed 150 ms each before reading their reply; the measured time is
// the value chain after it (presence bits, values, control values, clock) up
// to the end of the reading, and "ratio" is that time over the line time of
// the chain's bytes. "whole_ms" is the whole reading with the identification.
// The pseudo-terminal passes the requests at once, so "ratio_replies" also
// gives the time over the line time of the relay's (paced) replies alone.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/ExchangeState.h"
#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"
#include "bench/QtBenchMain.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "monitor/MonitorRouting.h"
#include "monitor/MsrConfig.h"
#include "monitor/UnitMsr.h"
#include "settings/DialogSeam.h"
#include "settings/SettingsFiles.h"
#include "tests/support/RelaysimProcess.h"
#include "xml/XmlDocument.h"

namespace {

constexpr int kBaud = 115200;

std::string Fixture(const char* name) { return std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/" + name; }

// Runs the event loop until `done`, sleeping while no event comes (a
// spinning loop would take the processor from the relay it measures).
bool Pump(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  QTimer wake;  // looks at the deadline now and then
  wake.start(50);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Bytes received and sent by the relay, from its log, without the
// identification's requests (device name, access word) and their replies.
std::size_t LoggedBytes(const std::string& log, bool repliesOnly = false) {
  std::ifstream in(log);
  std::string line;
  std::size_t bytes = 0;
  bool identification = false;
  while (std::getline(in, line)) {
    const std::size_t at = line.find(' ');
    if (at == std::string::npos) continue;
    const std::string rest = line.substr(at + 1);
    const bool rx = rest.rfind("RX ", 0) == 0;
    if (!rx && rest.rfind("TX ", 0) != 0) continue;
    if (rx) identification = rest.rfind("RX 05 03 00 00 00 08", 0) == 0 || rest.rfind("RX 05 03 00 88 00 01", 0) == 0;
    if (identification || (repliesOnly && rx)) continue;
    std::istringstream hex(rest.substr(3));
    std::string token;
    while (hex >> token) ++bytes;
  }
  return bytes;
}

void BM_ModbusReading(benchmark::State& state) {
  char pattern[] = "/tmp/ravik-bench-XXXXXX";
  const std::string home = std::string(mkdtemp(pattern)) + "/";
  setenv("RAVIK_HOME", home.c_str(), 1);
  const std::string log = home + "relay.log";
  ScriptedDialogs dialogs;
  {
    auto doc = TXmlDocument::Create();
    doc->LoadDocumentFile(Fixture("prk10m_msr.xml"));
    SaveXmlFile(*doc, QString::fromStdString(home + kMsrConfigFile));
  }
  relaysim::testing::RelaysimProcess relay({"--protocol", "modbus", "--settings", Fixture("prk10m.xml"), "--measurements",
                                            Fixture("prk10m_msr.xml"), "--baud", std::to_string(kBaud), "--log", log});
  if (!relay.Started()) {
    state.SkipWithError("relaysim did not start");
    return;
  }
  auto main = std::make_unique<TMain>();
  main->TimerSys->stop();
  auto port = std::make_unique<TSPort>();
  SPort = port.get();
  auto info = std::make_unique<TInfo>();
  monitor::ClearMonitorRouting();
  auto msr = std::make_unique<TMsr>();
  monitor::InstallMonitorRouting(main->Host());
  PortSettings.ModbusMode = 1;
  PortSettings.AutoSearch = false;
  PortSettings.ModbusPortName = relay.Path();
  PortSettings.ModbusBaudRate = std::to_string(kBaud);
  PortSettings.ModbusParity = "Нет";
  PortSettings.ModbusAddress = "5";
  msr->show();
  msr->PanelLayout(3, true);
  const auto reading = [&] {
    msr->ReadValues();
    const bool ended = Pump([&] { return ReplyId == 0 && msr->ButGetMsr->isEnabled(); }, 20000);
    main->TimerSysTimer();  // lets the port go, as the half-second tick does
    return ended;
  };
  dialogs.Then(DialogAnswer::PressYes);
  if (!reading() || msr->MsrRows.empty()) {
    state.SkipWithError("the first reading did not complete");
    return;
  }
  // The value chain starts with its first request.
  std::chrono::steady_clock::time_point chainStart;
  ModbusFrameSender = [&](const std::vector<std::uint8_t>& frame, std::size_t last, std::uint16_t replyId) {
    if (replyId == 33) chainStart = std::chrono::steady_clock::now();
    SPort->SendModbusFrame(frame, last, replyId);
  };
  const std::size_t before = LoggedBytes(log);
  const std::size_t repliesBefore = LoggedBytes(log, true);
  double seconds = 0, wholeSeconds = 0;
  std::int64_t readings = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!reading()) {
      state.SkipWithError("a reading did not complete");
      break;
    }
    const auto end = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration<double>(end - chainStart).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    wholeSeconds += std::chrono::duration<double>(end - start).count();
    ++readings;
  }
  ModbusFrameSender = nullptr;
  // The log is written line by line as the relay goes; give its last line a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (readings > 0) {
    const double bytes = double(LoggedBytes(log) - before) / double(readings);
    const double lineSeconds = bytes * 10.0 / kBaud;
    state.counters["bytes"] = bytes;
    state.counters["line_ms"] = lineSeconds * 1000;
    state.counters["ratio"] = seconds / double(readings) / lineSeconds;
    state.counters["whole_ms"] = wholeSeconds / double(readings) * 1000;
    // The pseudo-terminal carries the requests at once; only the relay's
    // replies are paced. Against their line time alone:
    const double replySeconds = double(LoggedBytes(log, true) - repliesBefore) / double(readings) * 10.0 / kBaud;
    state.counters["ratio_replies"] = seconds / double(readings) / replySeconds;
  }
  msr.reset();
  monitor::ClearMonitorRouting();
  info.reset();
  port.reset();
  SPort = nullptr;
  main.reset();
  std::error_code ec;
  if (!std::getenv("MSR_BENCH_KEEP")) std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_ModbusReading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
