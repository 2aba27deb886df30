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

// Items the device has accepted and menus it has stored during the running
// write; an item it refused (an ignored MODBUS exception) is not counted.
extern std::uint16_t ItemsWritten;
extern std::uint16_t MenusStored;
// Every item has gone out and been stored (the MODBUS commit taken): what
// follows is the read-back, whose failure changes nothing in the device.
extern bool WriteSaved;
// The dispatchers report what the device took.
void NoteItemAccepted();
void NoteMenuSaved();
void NoteWriteSaved();
// Said after a failure of a write, so the user knows what the device holds:
// nothing accepted; so many items accepted and menus stored; or all written
// and stored with only the read-back failed.
std::string PartialWriteNote();

// Puts the routines into the main window: operations 1 and 2 and the
// settings exchange hooks (the MODBUS read included).
void InstallSettingsExchange(TExchangeHost& host);
