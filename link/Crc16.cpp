/*
 * Computes the MODBUS CRC with a 256-entry table built at compile time: Crc16Modbus folds each
 * byte through the table, CheckCrc compares a frame's trailing two bytes with the CRC of the rest,
 * and WithCrc appends that CRC to a frame.
 */
#include "link/Crc16.h"

#include <array>

namespace {

constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t v = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? static_cast<std::uint16_t>((v >> 1) ^ 0xA001) : static_cast<std::uint16_t>(v >> 1);
    table[i] = v;
  }
  return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count; ++i) crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

bool CheckCrc(const std::uint8_t* bytes, std::size_t size, std::size_t lastIndex) {
  if (bytes == nullptr || lastIndex < 2 || lastIndex >= size) return false;
  // With lastIndex 6, bytes 5 (low) and 6 (high) are compared with the CRC of bytes 0..4.
  std::uint16_t got = static_cast<std::uint16_t>(bytes[lastIndex - 1] | (bytes[lastIndex] << 8));
  return got == Crc16Modbus(bytes, lastIndex - 1);
}

std::vector<std::uint8_t> WithCrc(const std::vector<std::uint8_t>& frame) {
  std::vector<std::uint8_t> out = frame;
  std::uint16_t crc = Crc16Modbus(frame);
  out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  return out;
}
