#pragma once
#include <cstdint>
#include <string>

// The link settings that every part of the program that talks to the device
// reads. Loaded from Config.ini at start, changed by the port settings window
// and by the automatic port search, written back to Config.ini at the end.
struct TStorage {
  std::uint8_t ModbusMode = 0;  // 0 USB text protocol, otherwise MODBUS RTU
  bool AutoSearch = true;       // automatic port search in USB mode; not kept in Config.ini
  std::string UsbPortName = "COM1";
  std::string UsbBaudRate = "115200";
  std::string ModbusAddress = "1";  // decimal text, checked (1..247) wherever it is used
  std::string ModbusPortName = "COM1";
  std::string ModbusBaudRate = "9600";
  std::string ModbusParity = "Нет";  // "Нет", "Нечет" or "Чет"
};

extern TStorage PortSettings;

// The last refresh of the port lists found at least one serial port.
extern bool PortsPresent;
// The connection summary the main window shows in its menu.
extern std::string ConnectionText;

// The three parity texts of the MODBUS link, in list order.
inline constexpr const char* kParityTexts[] = {"Нет", "Нечет", "Чет"};
// Parity bits for the line: "Нечет" 1 (odd), "Чет" 2 (even), anything else 0 (none).
std::uint8_t ParityBitsFromText(const std::string& text);

// "MODBUS,  PORT,  Addr: A" or "USB,  PORT", with "RirevMode, " in front in service mode.
std::string ConnectionSummary(bool modbus, const std::string& port, const std::string& address, bool rirevMode);
