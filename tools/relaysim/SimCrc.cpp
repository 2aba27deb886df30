/*
 * Computes CRC-16/MODBUS, which is appended to outgoing frames and checked on incoming ones. The
 * check value for "123456789" is 0x4B37.
 */
#include "tools/relaysim/SimCrc.h"

namespace relaysim {

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // This is the reflected form: bits leave at the bottom.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

void AppendCrc(std::string& frame) {
  std::uint16_t crc = Crc16Modbus(frame);
  frame.push_back(static_cast<char>(crc & 0xFF));
  frame.push_back(static_cast<char>(crc >> 8));
}

bool HasValidCrc(std::string_view frame) {
  // A frame needs at least one byte before its two CRC bytes.
  if (frame.size() < 3) return false;
  std::uint16_t crc = Crc16Modbus(frame.substr(0, frame.size() - 2));
  auto lo = static_cast<std::uint8_t>(frame[frame.size() - 2]);
  auto hi = static_cast<std::uint8_t>(frame[frame.size() - 1]);
  return crc == (lo | (hi << 8));
}

}  // namespace relaysim
