#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final xor.
// On the wire the CRC follows the frame, low byte first.
std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t count);
inline std::uint16_t Crc16Modbus(const std::vector<std::uint8_t>& bytes) {
  return Crc16Modbus(bytes.data(), bytes.size());
}

// True when the last two bytes of bytes[0..lastIndex], read low byte then high
// byte, equal the CRC of everything before them. A frame shorter than three
// bytes (or lastIndex outside the buffer) never checks.
bool CheckCrc(const std::uint8_t* bytes, std::size_t size, std::size_t lastIndex);
inline bool CheckCrc(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  return CheckCrc(bytes.data(), bytes.size(), lastIndex);
}

// The frame followed by its CRC, low byte first.
std::vector<std::uint8_t> WithCrc(const std::vector<std::uint8_t>& frame);
