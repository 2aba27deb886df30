// What a user waits for when reading or writing all settings: the program as
// it runs (its seven windows built as the program builds them, the main
// window shown, the configuration opened as a file, "Считать" / "Записать"
// triggered from the menu) against the simulated relay paced at the line
// speed, over the USB text link and over MODBUS RTU.
//
// One method for every case: the time from the command to the last row shown
// (the end message given and the window's pending paint done), identification
// included, as a ratio to the line time of what went over the line: every
// byte the relay counted at 10 bits, plus on MODBUS the 3.5-character silence
// before each request and before each reply (a fixed 1.75 ms above 19200
// baud). The relay also reports requests that broke the silence ("early"; 0
// is right). Each run starts its own relay and its own windows; nine runs by
// default, reported as medians with the least beside them.
//
// Beside the ratio: the process's CPU time per exchange (cpu_ms_per_request);
// on MODBUS the median and the longest quiet time the relay saw before a
// request that followed a reply (quiet_us, quiet_max_us; the silence alone is
// 1750 us above 19200 baud); the load average of the machine when the run
// began (load). The fixed 20 ms the program waits after opening a USB port is
// part of the time. Run under valgrind --tool=callgrind, each run's operation
// is dumped as a profile of its own.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include "app/ExchangeState.h"
#include "app/UnitMain.h"
#include "bench/LineTime.h"
#include "bench/QtBenchMain.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "program/ProgramWindows.h"
#include "settings/DialogSeam.h"
#include "settings/SettingsFiles.h"
#include "settings/UnitData.h"
#include "tests/support/RelaysimProcess.h"

namespace {

const std::string kFixture = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml";

enum Link { kUsb = 0, kModbus = 1 };
enum Operation { kRead = 1, kWrite = 2 };

// The MODBUS quiet time before a request that follows a reply (us), from the
// relay's last lines.
struct QuietTimes {
  long long median = 0, longest = 0;
};

QuietTimes ReadQuietTimes(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string line;
  QuietTimes quiet;
  static const std::string kQuiet = "-- quiet before requests after a reply: median ";
  while (std::getline(in, line)) {
    const auto at = line.find(kQuiet);
    if (at == std::string::npos) continue;
    std::istringstream words(line.substr(at + kQuiet.size()));
    std::string skip;
    words >> quiet.median >> skip >> skip >> quiet.longest;
  }
  return quiet;
}

// The fixture as a relay running at baud would hold it: its MODBUS speed
// setting names that speed. The program takes the link's speed from the
// configuration it opens, so a fixture naming another speed would have it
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

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double LoadAverage() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}


void BM_AllSettings(benchmark::State& state) {
  const auto link = static_cast<Link>(state.range(0));
  const int baud = static_cast<int>(state.range(1));
  const auto operation = static_cast<Operation>(state.range(2));

  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("ravik-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  setenv("RAVIK_HOME", home.c_str(), 1);
  const std::filesystem::path log = home / "relay.log";
  const std::filesystem::path fixture = FixtureAtSpeed(baud, home);

  for (auto _ : state) {
    const double load = LoadAverage();
    relaysim::testing::RelaysimProcess relay({"--protocol", link == kModbus ? "modbus" : "usb", "--settings",
                                              fixture.string(), "--baud", std::to_string(baud), "--log", log.string()});
    if (!relay.Started()) {
      state.SkipWithError("the relay did not start");
      break;
    }
    LinkExchange = {};
    ExchangeState = {};
    PortSettings = TStorage{};
    bool succeeded = false, ended = false;
    std::string endText;
    double seconds = 0, cpu = 0;
    {
      TProgramWindows windows;
      const std::string path = relay.Path();
      windows.port->ListPorts = [path] { return std::vector<std::string>{path}; };
      windows.port->AutoPort->setChecked(false);
      ScriptedDialogs dialogs;
      // The configuration is opened as the user opens a file; its own MODBUS
      // line settings become the link's, so the port follows after it.
      OpenSettingsFile(QString::fromStdString(fixture.string()));
      PortSettings.ModbusMode = link == kModbus ? 1 : 0;
      PortSettings.AutoSearch = false;
      PortSettings.UsbPortName = PortSettings.ModbusPortName = path;
      PortSettings.UsbBaudRate = PortSettings.ModbusBaudRate = std::to_string(baud);
      PortSettings.ModbusParity = "Нет";
      windows.main->show();
      QCoreApplication::processEvents();  // the window is drawn before the command
      dialogs.calls.clear();
      dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);

      CALLGRIND_ZERO_STATS;  // under callgrind, the profile covers the operation alone
      const double cpuStart = CpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      (operation == kRead ? windows.main->ReadM : windows.main->WriteM)->trigger();
      ended = PumpUntil(
          [&] {
            // The question, then the message that ends the operation.
            return ReplyId == 0 && OperationCode == 0 && dialogs.calls.size() >= 2;
          },
          std::chrono::seconds(120));
      QCoreApplication::processEvents();  // the last rows drawn
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cpu = CpuSeconds() - cpuStart;
      CALLGRIND_DUMP_STATS_AT("operation");
      if (!dialogs.calls.empty()) endText = dialogs.calls.back().text;
      succeeded = ended && endText.find("успешно") != std::string::npos;

      windows.main->TimerSysTimer();  // releases the port
      CloseConfiguration();
    }
    SPort = nullptr;
    relay.CloseInputAndWait();
    if (!succeeded) {
      state.SkipWithError(ended ? ("ended with: " + endText).c_str() : "did not end");
      break;
    }
    state.SetIterationTime(seconds);

    // RAVIK_BENCH_LOG keeps the relay's time-stamped log of the last run.
    if (const char* keep = std::getenv("RAVIK_BENCH_LOG"))
      std::filesystem::copy_file(log, keep, std::filesystem::copy_options::overwrite_existing);
    const bench::TLineCount count = bench::ReadLineCount(log);
    const double line = bench::LineSeconds(count, baud, link == kModbus);
    state.counters["ratio"] = line > 0 ? seconds / line : 0;
    state.counters["line_s"] = line;
    state.counters["bytes"] = static_cast<double>(count.bytesIn + count.bytesOut);
    state.counters["requests"] = static_cast<double>(count.requests);
    state.counters["early"] = static_cast<double>(count.early);
    if (link == kModbus) {
      const QuietTimes quiet = ReadQuietTimes(log);
      state.counters["quiet_us"] = static_cast<double>(quiet.median);
      state.counters["quiet_max_us"] = static_cast<double>(quiet.longest);
    }
    state.counters["cpu_ms_per_request"] = count.requests > 0 ? 1000.0 * cpu / static_cast<double>(count.requests) : 0;
    state.counters["load"] = load;
  }
  std::filesystem::remove_all(home);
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
    // the machine does not hold it up.
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
