// The main window's side of the settings reports: the two menu commands and
// the device-information window's configuration column the reports read.
#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"
#include "settings/ModbusMap.h"

void TMain::SaveRepMClick() { CreateModbusMap(false); }

void TMain::SaveCartMClick() { CreateModbusMap(true); }

std::array<QString, 9> TMain::FillInfoFromConfig() {
  if (!Info) return TMainWindowPort::FillInfoFromConfig();
  Info->FillFromConfig();
  std::array<QString, 9> values;
  for (std::size_t n = 1; n < values.size(); ++n) values[n] = QString::fromStdString(InfoValues.Fil[n]);
  return values;
}

void TMain::ClearInfo() {
  if (Info) Info->ClearInfo();
  else InfoValues.Clear();
}

// Reading the settings from the device builds the configuration menu by menu.
bool TMain::ConfigurationBeingBuilt() const { return OperationCode == OpReadSettings; }
