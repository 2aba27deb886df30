#pragma once
// The measurement memory map: a text report of the MODBUS registers of the
// measurements, control values and breaker panel of the configuration in
// memory, with the fixed maps of the output relays and acknowledgement coils
// and a key of the value formats.
#include <array>
#include <string>

// The identity texts of the report, as the information window's
// configuration column holds them: 1 modification, 2 order code, 3 serial
// number, 4 firmware version, 5 object, 6 substation, 7 connection, 8 MODBUS
// address (index 0 unused).
using TMapIdentity = std::array<std::string, 9>;

// The report as UTF-8 text with CR LF line ends; `stamp` is the first line's
// date and time ("dd.mm.yyyy  hh:nn:ss ").
std::string BuildMsrModbusMap(const TMapIdentity& identity, const std::string& stamp);
