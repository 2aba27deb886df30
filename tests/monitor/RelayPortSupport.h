#pragma once
// Pointing the port settings window at the simulated relay's terminal.
#include <QCheckBox>
#include <string>
#include <vector>

#include "link/PortSettings.h"
#include "link/UnitComm.h"

// The window lists only the relay's terminal and does not look for a port itself.
inline void ListOnlyRelayPort(TSPort& port, const std::string& path) {
  port.ListPorts = [path] { return std::vector<std::string>{path}; };
  port.AutoPort->setChecked(false);
}

// Both links set to the relay's terminal at 115200 baud (MODBUS: address 5,
// no parity); modbus picks the one in use.
inline void UseRelayLinks(const std::string& path, bool modbus) {
  PortSettings.ModbusMode = modbus ? 1 : 0;
  PortSettings.UsbPortName = path;
  PortSettings.UsbBaudRate = "115200";
  PortSettings.ModbusPortName = path;
  PortSettings.ModbusBaudRate = "115200";
  PortSettings.ModbusAddress = "5";
  PortSettings.ModbusParity = "Нет";
}
