// relaysim: a simulated protection relay on a serial line, for tests and for trying
// Ravik without hardware. See Usage() below and Faults.h for the fault syntax.
#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/relaysim/LineServer.h"
#include "tools/relaysim/Relay.h"
#include "tools/relaysim/SettingsFile.h"
#include "tools/relaysim/SimText.h"

using namespace relaysim;

namespace {

// Printed for --help, and appended to the message for an unknown option or an option without a
// value.
const char* kUsage =
    "usage: relaysim --protocol usb|modbus --settings FILE [--address N] [--password PPPP]\n"
    "                [--access-level N] [--baud N] [--records N] [--listed N] [--fault FAULT]... [--log FILE]\n"
    "                [--record-memory N] [--port PATH] [--line-totals end|reply]\n"
    "                [--events FILE [--add-events N[:AFTER]]] [--measurements FILE [--masks first|last]]\n"
    "\n"
    "Plays the device side of the USB text protocol or of MODBUS RTU. Without --port it\n"
    "creates a pseudo-terminal and prints the path of the client's end as the first line\n"
    "of standard output. It serves until SIGTERM or until its standard input closes.\n"
    "\n"
    "  --settings FILE     settings file (.xml, or .rvk = Base64 of the XML) to serve\n"
    "  --address N         MODBUS address 1..247 (default: the file's \"Modbus адрес\", else 1)\n"
    "  --password PPPP     4-character password; without it no login is needed\n"
    "  --access-level N    access word granted by a login (default 1)\n"
    "  --baud N            send at N/10 bytes per second (default: as fast as possible)\n"
    "  --log FILE          every request and reply, one per line, with a time stamp\n"
    "  --line-totals WHEN  log the line's totals at the end (default) or after every reply\n"
    "  --records N         disturbance records the recorder starts with (default: all of its fixture)\n"
    "  --listed N          N more entries in the record list only (0..200000), for long lists\n"
    "  --record-memory N   the recorder holds at most N records (1..1000); a recording started\n"
    "                      when it is full takes the place of the oldest (default: no limit)\n"
    "  --events FILE       event log to serve (description and events)\n"
    "  --add-events N[:AFTER]  from the AFTER-th count request on (default 1), each\n"
    "                      count request first adds N new events\n"
    "  --measurements FILE measurement configuration (root MSRMASK) with the values to serve\n"
    "  --masks first|last  where GETMSR and GETCHECK put their presence masks (default first)\n"
    "  --fault FAULT       silence:SEL  lost:SEL  error:SEL  exception:CODE[:SEL]  garble:SEL\n"
    "                      badcrc:SEL  split:SIZE:PAUSE_MS[:SEL]  hangup:N  early\n"
    "                      SEL = N (next N requests) | NAME (every request NAME) | NAME:N\n"
    "                      | NAME:N:K (the N after the first K requests NAME)\n"
    "                      NAME is a command word (GETMAIN) or F<function> (F3, F16)\n";

// Returns exit status 2, so main can return Fail(...) directly.
int Fail(const std::string& message) {
  std::fprintf(stderr, "relaysim: %s\n", message.c_str());
  return 2;
}

// The whole text must be a decimal int within lo..hi. An empty string, trailing characters
// ("12x"), a leading "+" or blank, or 248 for 1..247 are all refused.
bool ReadInt(std::string_view text, int lo, int hi, int& value) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && value >= lo && value <= hi;
}

}  // namespace

int main(int argc, char** argv) {
  std::string protocol, settings, password, logPath, portPath, eventsPath, measurements;
  int addEvents = 0, addAfter = 1;
  bool masksLast = false, totalsAfterEachReply = false;
  int address = 0, accessLevel = 1, baud = 0, records = -1, listed = 0, recordMemory = 0;
  std::vector<Fault> faults;
  // Every argument except --help takes the next one as its value. A repeated option overwrites the
  // earlier one; only --fault adds to a list.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // An option at the end without a value fails here, before its name is looked at.
    if (i + 1 >= argc) return Fail(std::string(arg) + " needs a value\n" + kUsage);
    std::string_view value = argv[++i];
    if (arg == "--protocol") protocol = value;
    else if (arg == "--settings") settings = value;
    else if (arg == "--password") password = value;
    else if (arg == "--log") logPath = value;
    else if (arg == "--port") portPath = value;
    else if (arg == "--events") eventsPath = value;
    else if (arg == "--add-events") {
      // "3:5" gives 3 new events from the 5th count request on. "3" keeps AFTER at 1, and "3:"
      // fails because the empty AFTER does not parse.
      const std::string_view count = value.substr(0, value.find(':'));
      if (!ReadInt(count, 1, 1000, addEvents)) return Fail("--add-events must be N[:AFTER], N 1..1000");
      if (count.size() < value.size() && !ReadInt(value.substr(count.size() + 1), 0, 1000000, addAfter))
        return Fail("--add-events must be N[:AFTER]");
    }
    else if (arg == "--measurements") measurements = value;
    else if (arg == "--line-totals") {
      if (value != "end" && value != "reply") return Fail("--line-totals must be end or reply");
      totalsAfterEachReply = value == "reply";
    }
    else if (arg == "--masks") {
      if (value != "first" && value != "last") return Fail("--masks must be first or last");
      masksLast = value == "last";
    }
    else if (arg == "--address") {
      // 0, the default, is outside this range, so it later means that no --address was given.
      if (!ReadInt(value, 1, 247, address)) return Fail("--address must be 1..247");
    } else if (arg == "--access-level") {
      if (!ReadInt(value, 0, 65535, accessLevel)) return Fail("--access-level must be 0..65535");
    } else if (arg == "--baud") {
      if (!ReadInt(value, 50, 4000000, baud)) return Fail("--baud must be 50..4000000");
    } else if (arg == "--records") {
      // -1 stays when --records is absent, meaning the recorder's whole fixture.
      if (!ReadInt(value, 0, 1000, records)) return Fail("--records must be 0..1000");
    } else if (arg == "--listed") {
      if (!ReadInt(value, 0, 200000, listed)) return Fail("--listed must be 0..200000");
    } else if (arg == "--record-memory") {
      if (!ReadInt(value, 1, 1000, recordMemory)) return Fail("--record-memory must be 1..1000");
    } else if (arg == "--fault") {
      std::string error;
      auto fault = ParseFault(value, &error);
      if (!fault) return Fail(error);
      faults.push_back(*fault);
    } else {
      return Fail("unknown option " + std::string(arg) + "\n" + kUsage);
    }
  }
  if (protocol != "usb" && protocol != "modbus") return Fail("--protocol usb or --protocol modbus is needed");
  if (settings.empty()) return Fail("--settings FILE is needed");
  // The length is counted in CP1251 bytes, so four Cyrillic letters (eight UTF-8 bytes) pass. A
  // character 1251 cannot hold becomes "?" and counts as one.
  if (!password.empty() && Utf8ToCp1251(password).size() != 4) return Fail("--password must have 4 characters");
  bool modbus = protocol == "modbus";
  // Faults are checked against the protocol only after all options are read, because --protocol
  // may come after --fault.
  for (const auto& f : faults) {
    if (!modbus && (f.kind == Fault::Kind::Exception || f.kind == Fault::Kind::BadCrc))
      return Fail("exception and badcrc faults are for --protocol modbus");
    if (modbus && f.kind == Fault::Kind::Error) return Fail("error faults are for --protocol usb");
  }

  std::string error;
  auto root = LoadSettingsFile(settings, &error);
  if (!root) return Fail(error);
  auto model = DeviceModel::FromDocument(*root, &error);
  if (!model) return Fail(settings + ": " + error);

  RelayOptions options;
  options.protocol = modbus ? Protocol::Modbus : Protocol::Usb;
  // --address wins over the file's configured address, which wins over 1.
  options.modbusAddress = static_cast<std::uint8_t>(address ? address : model->ConfiguredModbusAddress().value_or(1));
  options.password = password;
  options.accessLevel = accessLevel;
  options.faults = std::move(faults);
  options.recorderRecords = records;
  options.recorderListed = listed;
  options.recorderMemory = recordMemory;
  if (!eventsPath.empty()) {
    auto events = SimEventLog::Load(eventsPath, &error);
    if (!events) return Fail(eventsPath + ": " + error);
    // This call is made even without --add-events, and then passes 0 new events.
    events->AddEventsWhileRunning(addEvents, addAfter);
    options.events = std::make_shared<SimEventLog>(std::move(*events));
  }
  // Taken before options is moved into the Relay below, after which it can no longer be read.
  const int servedAddress = options.modbusAddress;

  std::FILE* log = nullptr;
  if (!logPath.empty()) {
    // A running log, written line by line as the exchange goes on.
    log = std::fopen(logPath.c_str(), "w");
    if (!log) return Fail("cannot write " + logPath + ": " + std::strerror(errno));
  }
  ServeOptions serve;
  serve.portPath = portPath;
  serve.baud = baud;
  serve.log = log;
  serve.modbus = modbus;
  serve.totalsAfterEachReply = totalsAfterEachReply;
  LineServer server(serve);
  // The port or pseudo-terminal must be open before its client path can be printed.
  if (!server.Open(&error)) return Fail(error);

  // model and options are moved in and must not be used after this line.
  Relay relay(std::move(*model), std::move(options));
  if (!measurements.empty()) {
    auto msrRoot = LoadSettingsFile(measurements, &error);
    // An error from either loading or building the configuration lands in error and is reported
    // with the file's name.
    auto msr = msrRoot ? Measurement::FromDocument(*msrRoot, &error) : std::nullopt;
    if (!msr) return Fail(measurements + ": " + error);
    msr->SetMasksLast(masksLast);
    relay.SetMeasurement(std::move(msr));
  }
  // The callback holds server by reference. server is declared before relay and so is destroyed
  // after it.
  relay.SetLog([&server](std::string_view line) { server.Log(line); });
  // A stop asked for as soon as the path is known is held back until the
  // server's own handling of it is in place, so the relay still ends cleanly.
  sigset_t stops;
  ::sigemptyset(&stops);
  ::sigaddset(&stops, SIGTERM);
  ::sigaddset(&stops, SIGINT);
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  // The client path is the first line of standard output, flushed at once so a parent reading a
  // pipe gets it without waiting for a full buffer.
  std::printf("%s\n", server.ClientPath().c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "relaysim: %s on %s, MODBUS address %d, serving %s\n", protocol.c_str(),
               server.ClientPath().c_str(), servedAddress, settings.c_str());
  int rc = server.Run(relay, true);
  // The log is closed only after Run returns, so lines written during the last exchange are kept.
  if (log) std::fclose(log);
  return rc;
}
