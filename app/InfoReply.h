#pragma once
// The device identity as the device-information window shows it, and the
// reader of the device's "GETINFO" reply. Values are UTF-8; "---" when empty.
#include <array>
#include <string>

class TXmlDocument;

struct TInfoValues {
  // Rows 1..8 (0 unused): modification, order code, serial number, firmware
  // version, object, substation, connection, MODBUS address.
  std::array<std::string, 9> Dev;  // column "Устройство": the connected device
  std::array<std::string, 9> Fil;  // column "Файл": the open configuration
  TInfoValues() { Clear(); }
  // Every value back to "---".
  void Clear();
};

extern TInfoValues InfoValues;

// Walks the children of the reply's root element into Dev2..Dev8. True when
// the reply names the device variant ("VariantPRK"); Dev1 holds the name
// from the identification and is not touched.
bool ParseInfoReply(const TXmlDocument& doc, TInfoValues& values);
