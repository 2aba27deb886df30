#pragma once
// The simulated relay for the app tests: started on a pseudo-terminal with
// the settings fixture, and the program's link pointed at it.
#include <QCheckBox>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/RelaysimProcess.h"

// The program's MODBUS link on path: 9600 baud, no parity.
inline void UseModbusPort(const std::string& path) {
  PortSettings.ModbusMode = 1;
  PortSettings.ModbusPortName = path;
  PortSettings.ModbusBaudRate = "9600";
  PortSettings.ModbusParity = "Нет";
}

// The program's USB link on path only, at 115200 baud: no other port is searched.
inline void UseUsbPort(TSPort& port, const std::string& path) {
  port.ListPorts = [path] { return std::vector<std::string>{path}; };
  port.AutoPort->setChecked(false);
  PortSettings.ModbusMode = 0;
  PortSettings.UsbPortName = path;
  PortSettings.UsbBaudRate = "115200";
}

// Starts the relay speaking protocol ("usb" or "modbus") from settings with
// the extra arguments, and points the link of port at it. Null, with the
// failure reported, when it did not start.
inline std::unique_ptr<relaysim::testing::RelaysimProcess> StartAppRelay(
    TSPort& port, const std::string& protocol, const std::vector<std::string>& extra = {},
    const std::string& settings = AppFixturePath("prk10m.xml")) {
  std::vector<std::string> args = {"--protocol", protocol, "--settings", settings};
  args.insert(args.end(), extra.begin(), extra.end());
  auto relay = std::make_unique<relaysim::testing::RelaysimProcess>(args);
  if (!relay->Started()) {
    ADD_FAILURE() << "the relay did not start: " << relay->StartError();
    return nullptr;
  }
  if (protocol == "modbus") UseModbusPort(relay->Path());
  else UseUsbPort(port, relay->Path());
  return relay;
}

// The requests of a trace file, in order: what follows "-[TX]: " on each line.
inline std::vector<std::string> TracedRequests(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> requests;
  for (std::string line; std::getline(in, line);) {
    const std::size_t tx = line.find("-[TX]: ");
    if (tx != std::string::npos) requests.push_back(line.substr(tx + 7));
  }
  return requests;
}

inline std::size_t TracedReplies(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("-[RX]: ") != std::string::npos) ++n;
  return n;
}
