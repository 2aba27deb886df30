// What a user waits for when reading or writing all settings: the real
// program (scheduler, identification, information window, settings exchange)
// against the simulated relay paced at 115200 and 19200 baud, over the USB
// text link and over MODBUS RTU. The elapsed time of the whole operation is
// reported as a ratio to the line time of every byte that went over the line
// (counted by the relay) plus, on MODBUS, the 3.5-character silences before
// each request and before each reply. The relay also reports requests that
// broke the silence ("early"; 0 is right).
//
// The relay serves the fixture with its MODBUS speed setting at the case's
// speed, as a device on that line would hold it. Each case starts its own
// relay; the operation runs once per iteration (the write also reads
// everything back, as the program does), nine repetitions by default,
// reported as medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "app/SettingsExchange.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"
#include "bench/QtBenchMain.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "settings/DialogSeam.h"
#include "settings/Interrelations.h"
#include "settings/UnitData.h"
#include "tests/support/RelaysimProcess.h"
#include "xml/XmlDocument.h"

namespace {

const std::string kFixture = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml";

enum Link { kUsb = 0, kModbus = 1 };
enum Operation { kRead = 1, kWrite = 2 };

// What the relay's log says went over the line.
struct LineCount {
  long long bytesIn = 0, bytesOut = 0, requests = 0, early = 0;
};

LineCount ReadLineCount(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string line;
  LineCount count;
  while (std::getline(in, line)) {
    const auto at = line.find("-- line: ");
    if (at != std::string::npos) {
      std::istringstream words(line.substr(at + 9));
      std::string skip;
      words >> count.bytesIn >> skip >> skip >> count.bytesOut >> skip >> skip >> count.requests;
    }
    const auto early = line.find("-- requests too early: ");
    if (early != std::string::npos) count.early = std::stoll(line.substr(early + 23));
  }
  return count;
}

// The fixture as a relay running at baud would hold it: its MODBUS speed
// setting names that speed. The program takes the link's speed from the
// configuration it reads, so a fixture naming another speed would have it
// keep that speed's silences on the line.
std::filesystem::path FixtureAtSpeed(int baud, const std::filesystem::path& folder) {
  std::ifstream in(kFixture, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t item = text.find("id=\"131077\"");
  const std::size_t list = text.find("<L>", item);
  const std::size_t listEnd = text.find("</L>", list);
  const std::size_t value = text.find("<V>", item);
  const std::size_t valueEnd = text.find("</V>", value);
  if (item == std::string::npos || listEnd == std::string::npos || valueEnd == std::string::npos) std::abort();
  std::istringstream speeds(text.substr(list + 3, listEnd - list - 3));
  std::string speed;
  int index = 0;
  while (std::getline(speeds, speed, ';') && speed != std::to_string(baud)) ++index;
  if (speed != std::to_string(baud)) std::abort();
  text.replace(value + 3, valueEnd - value - 3, std::to_string(index));
  const std::filesystem::path path = folder / "prk10m.xml";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  QTimer tick;  // wakes the loop now and then to look at the time limit
  tick.start(100);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // As the program's own event loop: asleep until the link or a timer has news.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void OpenFixture(const std::filesystem::path& fixture) {
  auto doc = TXmlDocument::Create();
  if (!doc->LoadDocumentFile(fixture.string()) || !LoadMenusFromXml(doc.release(), 2) || !BuildInterrelations())
    std::abort();
  DeviceName = QStringLiteral("ПРК-10М");
}

void BM_AllSettings(benchmark::State& state) {
  const auto link = static_cast<Link>(state.range(0));
  const int baud = static_cast<int>(state.range(1));
  const auto operation = static_cast<Operation>(state.range(2));

  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("ravik-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  setenv("RAVIK_HOME", home.c_str(), 1);
  const std::filesystem::path log = home / "relay.log";
  const std::filesystem::path fixture = FixtureAtSpeed(baud, home);

  double elapsedSeconds = 0, lineSeconds = 0;
  LineCount total;
  for (auto _ : state) {
    relaysim::testing::RelaysimProcess relay({"--protocol", link == kModbus ? "modbus" : "usb", "--settings",
                                              fixture.string(), "--baud", std::to_string(baud), "--log", log.string()});
    if (!relay.Started()) {
      state.SkipWithError("the relay did not start");
      break;
    }
    LinkExchange = {};
    ExchangeState = {};
    PortSettings = TStorage{};
    auto main = std::make_unique<TMain>();
    auto port = std::make_unique<TSPort>();
    SPort = port.get();
    auto info = std::make_unique<TInfo>();
    InstallSettingsExchange(main->Host());
    const std::string path = relay.Path();
    port->ListPorts = [path] { return std::vector<std::string>{path}; };
    port->AutoPort->setChecked(false);
    CloseConfiguration();
    OpenFixture(fixture);
    // After the configuration, whose own MODBUS line settings become the
    // link's: the program must run the line at the relay's speed.
    PortSettings.ModbusMode = link == kModbus ? 1 : 0;
    PortSettings.UsbPortName = PortSettings.ModbusPortName = path;
    PortSettings.UsbBaudRate = PortSettings.ModbusBaudRate = std::to_string(baud);
    PortSettings.ModbusParity = "Нет";
    ScriptedDialogs dialogs;
    dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);

    const auto start = std::chrono::steady_clock::now();
    main->Host().StartOperation(operation);
    const bool ended = PumpUntil([&] { return dialogs.calls.size() >= 2 && ReplyId == 0 && OperationCode == 0; },
                                 std::chrono::seconds(120));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    const bool succeeded = ended && dialogs.calls.back().text.find("успешно") != std::string::npos;

    main->TimerSysTimer();  // releases the port
    info.reset();
    port.reset();
    SPort = nullptr;
    CloseConfiguration();
    main.reset();
    relay.CloseInputAndWait();
    if (!succeeded) {
      state.SkipWithError(ended ? ("ended with: " + dialogs.calls.back().text).c_str() : "did not end");
      break;
    }

    // RAVIK_BENCH_LOG keeps the relay's time-stamped log of the last run.
    if (const char* keep = std::getenv("RAVIK_BENCH_LOG"))
      std::filesystem::copy_file(log, keep, std::filesystem::copy_options::overwrite_existing);
    const LineCount count = ReadLineCount(log);
    const double charSeconds = 10.0 / baud;
    const double silence = baud > 19200 ? 0.00175 : 3.5 * charSeconds;
    double line = static_cast<double>(count.bytesIn + count.bytesOut) * charSeconds;
    if (link == kModbus) line += 2.0 * silence * static_cast<double>(count.requests);
    elapsedSeconds += seconds;
    lineSeconds += line;
    total.bytesIn += count.bytesIn;
    total.bytesOut += count.bytesOut;
    total.requests += count.requests;
    total.early += count.early;
  }
  std::filesystem::remove_all(home);
  if (lineSeconds <= 0) return;
  state.counters["ratio"] = elapsedSeconds / lineSeconds;
  state.counters["line_s"] = benchmark::Counter(lineSeconds, benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(total.bytesIn + total.bytesOut),
                                               benchmark::Counter::kAvgIterations);
  state.counters["requests"] = benchmark::Counter(static_cast<double>(total.requests), benchmark::Counter::kAvgIterations);
  state.counters["early"] = static_cast<double>(total.early);
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"modbus", "baud", "op"});
  for (int link : {kUsb, kModbus})
    for (int baud : {115200, 19200})
      for (int op : {kRead, kWrite}) b->Args({link, baud, op});
}

BENCHMARK(BM_AllSettings)
    ->Apply(Cases)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    // The least of the runs beside the median: what the program costs when
    // the machine does not hold it up (a virtual machine here stalls a
    // sleeping thread for 10-50 ms now and then).
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
