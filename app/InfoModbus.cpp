/*
 * Builds and sends the seven MODBUS register reads that make up the device identity, and decodes
 * each reply into the Dev row that belongs to its step. A step number selects a first register and
 * a count from kSteps. The frame builder and the parser both reject steps outside 1..7.
 */
#include "app/InfoModbus.h"

#include <algorithm>
#include <string>

#include "app/InfoReply.h"
#include "app/SettingsModbus.h"

namespace {

struct TInfoStep {
  std::uint16_t first;
  std::uint8_t count;
};

// Step n (1..7) at position n - 1; step n fills Dev[n + 1].
constexpr TInfoStep kSteps[kInfoModbusSteps] = {
    {0x0008, 8}, {0x0010, 8}, {0x0018, 8}, {0x0020, 8}, {0x0028, 8}, {0x0030, 8}, {0x0F44, 1},
};

// This limit applies only to the address step; longer replies to that step are treated as errors.
constexpr std::size_t kLongestAddressReply = 1000;

}  // namespace

std::vector<std::uint8_t> InfoModbusFrame(std::uint8_t address, std::uint8_t step) {
  if (step < 1 || step > kInfoModbusSteps) return {};
  const TInfoStep& s = kSteps[step - 1];
  // For example, step 2 at address 0 gives the frame {0, 3, 0x00, 0x10, 0, 8}, which asks for
  // eight registers starting at 0x0010.
  return {address, 0x03, static_cast<std::uint8_t>(s.first >> 8), static_cast<std::uint8_t>(s.first & 0xFF), 0x00,
          s.count};
}

bool RequestInfoModbus(std::uint8_t step) {
  std::vector<std::uint8_t> frame = InfoModbusFrame(0, step);
  if (frame.empty()) return false;
  return SendModbusRequest(std::move(frame), step);
}

bool ParseInfoModbus(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, std::uint8_t step) {
  if (step < 1 || step > kInfoModbusSteps) return false;
  std::string& value = InfoValues.Dev[step + 1u];
  // n is the number of bytes through lastIndex, clamped to the buffer size; for example, lastIndex
  // 20 in a 30-byte buffer gives n = 21.
  const std::size_t n = lastIndex < bytes.size() ? lastIndex + 1 : bytes.size();
  const std::size_t dataBytes = 2u * kSteps[step - 1].count;
  // A read reply: no exception, function 3, the byte count asked for, and
  // every byte it announces there (the CRC after them).
  const bool readReply = n >= 3 && bytes[1] == 0x03 && bytes[2] == dataBytes && 3 + dataBytes + 2 <= n;
  if (step == kInfoModbusSteps) {
    if (!readReply || n > kLongestAddressReply) {
      value = "ERROR";
      return false;
    }
    // bytes[3] and bytes[4] are the register's high and low bytes, and only the low byte is shown.
    value = std::to_string(bytes[4]);
    return true;
  }
  if (!readReply) {
    value = "ERROR";
    return false;
  }
  value = ReplyText(bytes, n, static_cast<std::uint16_t>(dataBytes));
  if (value.empty()) value = "---";
  return true;
}
