#pragma once
// The settings reports of the open configuration, written into the device
// archive's "Протокол" folder: the settings protocol ("Сохр. протокол") and
// the MODBUS memory map ("Сохр. карту памяти"). The lines themselves are
// laid out by ModbusMapLines.h.
#include "settings/ModbusMapLines.h"

// What the shown pages and rows of the open configuration hold now, with the
// identity, the signal list and the value providers. The stamp and identity
// are left empty for the caller.
TReportInput CollectReportInput();

// Writes the memory map (map true) or the settings protocol (false) after a
// save dialog; every outcome is reported through MessageDialog.
void CreateModbusMap(bool map);
