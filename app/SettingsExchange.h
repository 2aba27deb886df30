#pragma once
// Reading the device's settings into the open configuration and writing the
// configuration's settings into the device (operations 1 and 2). The start
// asks the information window for the device's identity; when it has come
// the read or the write begins here and the reply dispatchers carry it on.
// Over the USB link the requests are text commands, over MODBUS the register
// requests of SettingsModbus.h.
#include <cstdint>
#include <string>

class TExchangeHost;

// Operation 1 (reading) or 2 (writing).
void StartSettingsExchange(bool reading);
// After the identity: the device check, the scope question, the first request.
void ReadSettingsFromDevice();
void WriteSettingsToDevice();
// Sends the next item of the current menu; false when the menu has no further
// item to send. Also true when the exchange had to end here (it then showed
// its message), so the caller sends nothing more.
bool SendItemValue();

// Puts the routines into the main window: operations 1 and 2 and the
// settings exchange hooks (the MODBUS read included).
void InstallSettingsExchange(TExchangeHost& host);
