// Downloading a disturbance record over the USB text protocol from the
// simulated relay, which sends at 115200 baud (11520 bytes a second): the
// whole chain (configuration, channels, sample blocks, the three files) as a
// ratio to the time the line needs for the bytes exchanged both ways.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/ExchangeState.h"
#include "app/UnitInfo.h"
#include "app/ExchangeHost.h"
#include "app/UnitMain.h"
#include "bench/QtBenchMain.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "monitor/MonitorRouting.h"
#include "monitor/OscList.h"
#include "monitor/UnitOsc.h"
#include "settings/MessageDialog.h"
#include "tests/support/RelaysimProcess.h"

namespace {

constexpr int kBaud = 115200;

// Counts the bytes of every reply on their way from the link to the main window.
class CountingLink : public TMainWindowLink {
 public:
  explicit CountingLink(TMain& main) : main_(main) {}
  void ProcessTextReply(const std::string& reply) override {
    bytes += reply.empty() ? 6 : reply.size() + 1;  // an empty line was "ERROR"
    main_.ProcessTextReply(reply);
  }
  void ProcessByteReply(const std::vector<std::uint8_t>& b, std::size_t lastIndex) override {
    bytes += lastIndex + 1;
    main_.ProcessByteReply(b, lastIndex);
  }
  void ConnectionLost(bool dataError) override { main_.ConnectionLost(dataError); }
  void EnableControls(bool enable) override { main_.EnableControls(enable); }
  void StepProgress(const std::string& text) override { main_.StepProgress(text); }
  void StartOperation(std::uint16_t code) override { main_.StartOperation(code); }
  std::size_t bytes = 0;

 private:
  TMain& main_;
};

// Runs the event loop until done (checked at least every 10 ms); the loop
// sleeps while nothing happens, so the measured program has the processor.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  QTimer wake;
  wake.start(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

struct Session {
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  std::unique_ptr<TMain> main;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<TOsc> osc;
  std::unique_ptr<CountingLink> link;
  std::string home;
  std::size_t requestBytes = 0;

  bool Start(std::string& error) {
    char pattern[] = "/tmp/ravik-oscbench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    home = std::string(pattern) + "/";
    setenv("RAVIK_HOME", home.c_str(), 1);
    ArchiveDir = home;
    relay = std::make_unique<relaysim::testing::RelaysimProcess>(std::vector<std::string>{
        "--protocol", "usb", "--settings", std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml", "--baud",
        std::to_string(kBaud)});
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
    PortSettings.ModbusMode = 0;
    port->AutoPort->setChecked(false);
    PortSettings.AutoSearch = false;
    PortSettings.UsbPortName = path;
    PortSettings.UsbBaudRate = std::to_string(kBaud);
    main->Host().CommandSender = [this](const std::string& command, std::uint16_t replyId) {
      requestBytes += command.size() + 1;
      SPort->SendCommand(command, replyId, true);
    };
    OscBlockSender = [this](const std::string& command, std::uint16_t replyId, std::uint16_t length) {
      requestBytes += command.size() + 1;
      if (length != 0) SPort->SetReplyLength(length);
      SPort->SendCommand(command, replyId, false);
    };
    InstallOsc(main->Host(), *osc);
    monitor::InstallMonitorRouting(main->Host());
    link = std::make_unique<CountingLink>(*main);
    SetMainWindowLink(link.get());
    // Every question is answered "Да" (for the current record).
    SetDialogAnswerer([](const MessageDialogRequest&) { return DialogAnswer{DialogAnswer::PressYes, false}; });
    return Run(3, 60000) && OscRowCount == 3;
  }

  bool Run(std::uint16_t operation, int limitMs) {
    main->Host().StartOperation(operation);
    const bool ended = PumpUntil([] { return ReplyId == 0 && OperationCode == 0; }, limitMs);
    main->TimerSysTimer();
    return ended;
  }

  ~Session() {
    SetDialogAnswerer(nullptr);
    SetMainWindowLink(&main->Host());
    OscBlockSender = nullptr;
    osc.reset();
    info.reset();
    port.reset();
    SPort = nullptr;
    main.reset();
    std::error_code ec;
    if (!home.empty()) std::filesystem::remove_all(home, ec);
  }
};

// Arg: the row of the relay's fixture (1: 300 samples of 4 analog channels
// with discrete and protection words; 3: 20,000 samples of 6 analog channels).
void BM_DownloadRecord(benchmark::State& state) {
  Session session;
  std::string error;
  if (!session.Start(error)) {
    state.SkipWithError(("relay session did not start: " + error).c_str());
    return;
  }
  double ratioSum = 0, lineSum = 0;
  for (auto _ : state) {
    session.requestBytes = 0;
    session.link->bytes = 0;
    session.osc->SelectRow(static_cast<std::uint16_t>(state.range(0)));
    const auto started = std::chrono::steady_clock::now();
    if (!session.Run(4, 600000)) {
      state.SkipWithError("download did not end");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
    const double line = static_cast<double>(session.requestBytes + session.link->bytes) * 10.0 / kBaud;
    lineSum += line;
    ratioSum += seconds / line;
  }
  state.counters["samples"] = static_cast<double>(OscSampleCount);
  state.counters["line_s"] = lineSum / static_cast<double>(state.iterations());
  state.counters["ratio_to_line"] = ratioSum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DownloadRecord)->Arg(1)->Arg(3)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
