#pragma once
// Settings items that the program itself looks for in an open configuration.
// They are known by the identifier the device gives each item (the one its
// write commands name: the menu's id times 65536 plus the item's number), so a
// caption worded otherwise still finds them.
#include <cstdint>

inline constexpr std::uint32_t kModbusAddressItemId = 0x00020004;  // "Modbus адрес"
inline constexpr std::uint32_t kModbusBaudItemId = 0x00020005;     // "Modbus бод/с"
inline constexpr std::uint32_t kModbusParityItemId = 0x00020006;   // "Modbus четн."
