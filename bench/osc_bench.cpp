// Downloading a disturbance record, as the user waits for it: from the
// command to the last of its three files written, the device's
// identification included, against the simulated relay paced at the line's
// speed, over the USB text link (blocks of samples) and over MODBUS RTU (one
// request a sample), at 115200 and 19200 baud. The time is reported beside
// the line time of what the download put on the line, with MODBUS's silences
// (bench/LineTime.h), as the median of the runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/ExchangeState.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"
#include "bench/LineTime.h"
#include "bench/QtBenchMain.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "monitor/MonitorRouting.h"
#include "monitor/OscList.h"
#include "monitor/UnitOsc.h"
#include "settings/MessageDialog.h"
#include "tests/support/RelaysimProcess.h"

namespace {

struct Session {
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  std::unique_ptr<TMain> main;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<TOsc> osc;
  std::string home;
  std::string log;

  bool Start(bool modbus, int baud, std::string& error) {
    char pattern[] = "/tmp/ravik-oscbench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    home = std::string(pattern) + "/";
    log = home + "relay.log";
    setenv("RAVIK_HOME", home.c_str(), 1);
    ArchiveDir = home;
    relay = std::make_unique<relaysim::testing::RelaysimProcess>(std::vector<std::string>{
        "--protocol", modbus ? "modbus" : "usb", "--settings",
        std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml", "--address", "5", "--baud",
        std::to_string(baud), "--log", log, "--line-totals", "reply"});
    if (!relay->Started()) {
      error = relay->StartError();
      return false;
    }
    main = std::make_unique<TMain>();
    main->TimerSys->stop();
    port = std::make_unique<TSPort>();
    SPort = port.get();
    info = std::make_unique<TInfo>();
    osc = std::make_unique<TOsc>();
    const std::string path = relay->Path();
    port->ListPorts = [path] { return std::vector<std::string>{path}; };
    PortSettings.ModbusMode = modbus ? 1 : 0;
    port->AutoPort->setChecked(false);
    PortSettings.AutoSearch = false;
    PortSettings.UsbPortName = PortSettings.ModbusPortName = path;
    PortSettings.UsbBaudRate = PortSettings.ModbusBaudRate = std::to_string(baud);
    PortSettings.ModbusAddress = "5";
    PortSettings.ModbusParity = "Нет";
    osc->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    // Every question is answered "Да" (for the current record).
    SetDialogAnswerer([](const MessageDialogRequest&) { return DialogAnswer{DialogAnswer::PressYes, false}; });
    return Run(3, 120000) && OscRowCount == 3;
  }

  bool Run(std::uint16_t operation, int limitMs) {
    main->Host().StartOperation(operation);
    const bool ended = PumpUntil([] { return ReplyId == 0 && OperationCode == 0; }, limitMs);
    main->TimerSysTimer();
    return ended;
  }

  ~Session() {
    SetDialogAnswerer(nullptr);
    OscBlockSender = nullptr;
    osc.reset();
    info.reset();
    port.reset();
    SPort = nullptr;
    main.reset();
    if (relay) relay->CloseInputAndWait();
    std::error_code ec;
    if (!home.empty()) std::filesystem::remove_all(home, ec);
  }
};

// Args: the link (0 USB, 1 MODBUS), the baud rate and the row of the relay's
// fixture (1: 300 samples of 4 analog channels with discrete and protection
// words; 3: 20,000 samples of 6 analog channels).
void BM_DownloadRecord(benchmark::State& state) {
  const bool modbus = state.range(0) != 0;
  const int baud = static_cast<int>(state.range(1));
  Session session;
  std::string error;
  if (!session.Start(modbus, baud, error)) {
    state.SkipWithError(("relay session did not start: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    session.osc->SelectRow(static_cast<std::uint16_t>(state.range(2)));
    const bench::TLineCount before = bench::SettledLineCount(session.log);
    const auto started = std::chrono::steady_clock::now();
    if (!session.Run(4, 3600000) || OscCells[state.range(2) - 1][OscColStatus] != "Считана") {
      state.SkipWithError("the download did not end with the record saved");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    bench::ReportRun(state, seconds, bench::SettledLineCount(session.log) - before, baud, modbus);
    state.counters["samples"] = static_cast<double>(OscSampleCount);
  }
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"modbus", "baud", "row"});
  for (int modbus : {0, 1})
    for (int baud : {115200, 19200})
      for (int row : {1, 3}) b->Args({modbus, baud, row});
}
BENCHMARK(BM_DownloadRecord)
    ->Apply(Cases)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
