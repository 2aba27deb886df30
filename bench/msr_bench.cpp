// One reading of the measurement window, as the user waits for it: from the
// command to the last value shown, the device's identification included,
// against the simulated relay paced at the line's speed, over the USB text
// link and over MODBUS RTU at 115200 and 19200 baud. The window has read once
// before (its rows exist), as a reading repeated by the user does. The time is
// reported beside the line time of what the reading put on the line, with
// MODBUS's silences (bench/LineTime.h), as the median of the runs.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/ExchangeState.h"
#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"
#include "bench/LineTime.h"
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

void BM_Reading(benchmark::State& state) {
  const bool modbus = state.range(0) != 0;
  const int baud = static_cast<int>(state.range(1));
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
  relaysim::testing::RelaysimProcess relay({"--protocol", modbus ? "modbus" : "usb", "--settings",
                                            Fixture("prk10m.xml"), "--measurements", Fixture("prk10m_msr.xml"),
                                            "--address", "5", "--baud", std::to_string(baud), "--log", log,
                                            "--line-totals", "reply"});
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
  msr->Install(main->Host());
  monitor::InstallMonitorRouting(main->Host());
  const std::string path = relay.Path();
  port->ListPorts = [path] { return std::vector<std::string>{path}; };
  port->AutoPort->setChecked(false);
  PortSettings.ModbusMode = modbus ? 1 : 0;
  PortSettings.AutoSearch = false;
  PortSettings.UsbPortName = PortSettings.ModbusPortName = path;
  PortSettings.UsbBaudRate = PortSettings.ModbusBaudRate = std::to_string(baud);
  PortSettings.ModbusParity = "Нет";
  PortSettings.ModbusAddress = "5";
  msr->show();
  msr->PanelLayout(3, true);
  const auto reading = [&] {
    dialogs.Then(DialogAnswer::PressYes);
    msr->ReadValues();
    const bool ended = Pump([&] { return ReplyId == 0 && msr->ButGetMsr->isEnabled(); }, 120000);
    main->TimerSysTimer();  // lets the port go, as the half-second tick does
    return ended;
  };
  if (!reading() || msr->MsrRows.empty()) {
    state.SkipWithError("the first reading did not complete");
    return;
  }
  for (auto _ : state) {
    const bench::TLineCount before = bench::SettledLineCount(log);
    const auto start = std::chrono::steady_clock::now();
    if (!reading()) {
      state.SkipWithError("a reading did not complete");
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench::ReportRun(state, seconds, bench::SettledLineCount(log) - before, baud, modbus);
  }
  msr.reset();
  monitor::ClearMonitorRouting();
  info.reset();
  port.reset();
  SPort = nullptr;
  main.reset();
  relay.CloseInputAndWait();
  std::error_code ec;
  if (!std::getenv("MSR_BENCH_KEEP")) std::filesystem::remove_all(home, ec);
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"modbus", "baud"});
  for (int modbus : {0, 1})
    for (int baud : {115200, 19200}) b->Args({modbus, baud});
}
BENCHMARK(BM_Reading)
    ->Apply(Cases)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
