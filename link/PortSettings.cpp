/*
 * Holds the single link-settings store, the port-presence flag and the menu summary, and maps
 * parity and connection settings to line values and display text.
 */
#include "link/PortSettings.h"

TStorage PortSettings;
bool PortsPresent = false;
std::string ConnectionText;

std::uint8_t ParityBitsFromText(const std::string& text) {
  if (text == "Нечет") return 1;
  if (text == "Чет") return 2;
  return 0;
}

std::string ConnectionSummary(bool modbus, const std::string& port, const std::string& address, bool rirevMode) {
  std::string text = modbus ? "MODBUS,  " + port + ",  Addr: " + address : "USB,  " + port;
  return rirevMode ? "RirevMode, " + text : text;
}
