// Long disturbance-record lists in the signal recorder window.
//
// BM_RecordListFromRelay: "Обновить список" against the simulated relay
// listing N records over the USB text protocol at 921600 baud, from the
// command to the end of the operation with every row in the grid
// (identification included), as a ratio to the time the line needs for the
// bytes exchanged both ways.
//
// BM_RecordListFill: the same list reply handed to the window once it has
// arrived (parse, merge, grid), as a ratio to parsing the reply alone into a
// document, both timed in each iteration.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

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
#include "xml/XmlDocument.h"

namespace {

constexpr int kBaud = 921600;

// Counts the bytes of every reply on their way from the link to the exchange host.
class CountingLink : public TMainWindowLink {
 public:
  explicit CountingLink(TExchangeHost& host) : host_(host) {}
  void ProcessTextReply(const std::string& reply) override {
    bytes += reply.empty() ? 6 : reply.size() + 1;  // an empty line was "ERROR"
    host_.ProcessTextReply(reply);
  }
  void ProcessByteReply(const std::vector<std::uint8_t>& b, std::size_t lastIndex) override {
    bytes += lastIndex + 1;
    host_.ProcessByteReply(b, lastIndex);
  }
  void ConnectionLost(bool dataError) override { host_.ConnectionLost(dataError); }
  void EnableControls(bool enable) override { host_.EnableControls(enable); }
  void StepProgress(const std::string& text) override { host_.StepProgress(text); }
  void StartOperation(std::uint16_t code) override { host_.StartOperation(code); }
  std::size_t bytes = 0;

 private:
  TExchangeHost& host_;
};

// The windows of the program; with listed > 0 also the relay on a pseudo-terminal.
struct Session {
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  std::unique_ptr<TMain> main;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<TOsc> osc;
  std::unique_ptr<CountingLink> link;
  std::string home;
  std::size_t requestBytes = 0;

  bool Start(int listed, std::string& error) {
    char pattern[] = "/tmp/ravik-osclistbench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    home = std::string(pattern) + "/";
    setenv("RAVIK_HOME", home.c_str(), 1);
    ArchiveDir = home;
    main = std::make_unique<TMain>();
    main->TimerSys->stop();
    port = std::make_unique<TSPort>();
    SPort = port.get();
    info = std::make_unique<TInfo>();
    osc = std::make_unique<TOsc>();
    osc->Install(main->Host());
    monitor::InstallMonitorRouting(main->Host());
    SetDialogAnswerer([](const MessageDialogRequest&) { return DialogAnswer{DialogAnswer::PressYes, false}; });
    if (listed == 0) return true;
    relay = std::make_unique<relaysim::testing::RelaysimProcess>(std::vector<std::string>{
        "--protocol", "usb", "--settings", std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml", "--baud",
        std::to_string(kBaud), "--records", "0", "--listed", std::to_string(listed)});
    if (!relay->Started()) {
      error = relay->StartError();
      return false;
    }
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
    link = std::make_unique<CountingLink>(main->Host());
    SetMainWindowLink(link.get());
    return true;
  }

  bool Refresh(int limitMs) {
    main->Host().StartOperation(3);
    const bool ended = PumpUntil([] { return ReplyId == 0 && OperationCode == 0; }, limitMs);
    main->TimerSysTimer();
    return ended;
  }

  ~Session() {
    SetDialogAnswerer(nullptr);
    if (main) SetMainWindowLink(&main->Host());
    osc.reset();
    info.reset();
    port.reset();
    SPort = nullptr;
    main.reset();
    std::error_code ec;
    if (!home.empty()) std::filesystem::remove_all(home, ec);
  }
};

// The list reply of n records in the relay's short form (T once a second).
std::string ListReply(int n) {
  std::string reply = "<RECLIST>";
  for (int i = 0; i < n; ++i) {
    if (i % 1000 == 0) reply += "<T>" + std::to_string(1700000000 + i / 1000) + "</T>";
    reply += "<M>" + std::to_string(i % 1000) + "</M><L/>";
  }
  return reply + "</RECLIST>";
}

void BM_RecordListFromRelay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Session session;
  std::string error;
  if (!session.Start(n, error)) {
    state.SkipWithError(("relay session did not start: " + error).c_str());
    return;
  }
  double ratioSum = 0, lineSum = 0;
  for (auto _ : state) {
    OscClearList();
    session.requestBytes = 0;
    session.link->bytes = 0;
    const auto started = std::chrono::steady_clock::now();
    if (!session.Refresh(600000) || OscRowCount != n || session.osc->OscList->rowCount() != n) {
      state.SkipWithError("the list did not arrive whole");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
    const double line = static_cast<double>(session.requestBytes + session.link->bytes) * 10.0 / kBaud;
    lineSum += line;
    ratioSum += seconds / line;
  }
  state.counters["rows"] = OscRowCount;
  state.counters["line_s"] = lineSum / static_cast<double>(state.iterations());
  state.counters["ratio_to_line"] = ratioSum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordListFromRelay)
    ->Arg(20000)
    ->Arg(65535)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_RecordListFill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Session session;
  std::string error;
  if (!session.Start(0, error)) {
    state.SkipWithError("window session did not start");
    return;
  }
  const std::string reply = ListReply(n);
  double ratioSum = 0, parseSum = 0;
  for (auto _ : state) {
    // The reference: the reply read into a document, nothing more.
    auto started = std::chrono::steady_clock::now();
    {
      auto doc = TXmlDocument::Create();
      doc->ParseText(std::string(kReplyDeclaration) + reply);
      benchmark::DoNotOptimize(doc->RootElement());
    }
    const double parse = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    OscClearList();
    started = std::chrono::steady_clock::now();
    OperationCode = 3;
    ReplyId = 16;
    session.main->Host().ProcessTextReply(reply);
    const double fill = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (OscRowCount != n || session.osc->OscList->rowCount() != n) {
      state.SkipWithError("the list was not filled");
      return;
    }
    state.SetIterationTime(fill);
    parseSum += parse;
    ratioSum += fill / parse;
  }
  state.counters["parse_s"] = parseSum / static_cast<double>(state.iterations());
  state.counters["ratio_to_parse"] = ratioSum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordListFill)
    ->Arg(20000)
    ->Arg(65535)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
