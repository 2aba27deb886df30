#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TRequestEngine;

// What the port settings window offers to device identification.
struct TIdentifyPorts {
  std::function<bool()> AutoPortChecked;                  // the "Автопоиск порта" box
  std::function<std::vector<std::string>()> UsbPortList;  // the USB port list, in list order
};

// Identifies the connected device and logs in with DevicePassword. Opens the
// configured port of the link mode (in USB mode with the search checked, then
// every listed port in turn), asks for the identity and the access level, and
// returns the identity (UTF-8), empty when no device was identified. On success
// the link object stays open on the port that answered; otherwise it is released.
// AccessLevel is what this device reported in this identification (0 when it
// reported none).
std::string ConnectDevice(TRequestEngine& engine, const TIdentifyPorts& ports);

// Helpers of the identification, for the window and for tests.

// The password may go on the wire: no quote and no control characters, so it
// cannot end the command or start another one.
bool PasswordIsSendable(const std::string& password);
// "GETID", with a sendable password: a blank and the password, quoted on the
// configured port and bare during the search. `password` is in code page 1251.
std::string GetIdCommand(const std::string& password, bool quoted);
// Cuts an access level "<N>" off an identity: returns true and sets `level`
// when the text holds "<" (level 0 when no integer 0..65535 stands between
// the first "<" and the first ">").
bool SplitAccessLevel(std::string& id, std::uint16_t& level);

// The longest text that counts as an identity.
constexpr std::size_t kMaxIdentityLength = 25;
