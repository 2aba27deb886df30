#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace relaysim {

// CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF, no final xor).
// The relay keeps its own copy so that it checks the program's frames independently.
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t size);
inline std::uint16_t Crc16Modbus(std::string_view bytes) {
  return Crc16Modbus(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Appends the CRC of `frame`, low byte first.
void AppendCrc(std::string& frame);

// True when the last two bytes (low, high) are the CRC of the bytes before them.
bool HasValidCrc(std::string_view frame);

}  // namespace relaysim
