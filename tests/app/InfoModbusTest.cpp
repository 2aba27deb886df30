// An identity text that fills all sixteen bytes of its MODBUS registers keeps
// its last character; a NUL ends a shorter one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/InfoModbus.h"
#include "app/InfoReply.h"

namespace {

TEST(InfoModbusText, SixteenBytesKeepTheirLastCharacter) {
  const struct {
    std::string registers;  // the 16 data bytes of the block
    std::string shown;
  } cases[] = {
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {std::string("ABCDEFGHIJKLMNO") + '\0', "ABCDEFGHIJKLMNO"},
      {std::string("PRK-10M") + std::string(9, '\0'), "PRK-10M"},
      {std::string(16, '\0'), "---"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // Address, function, byte count, the data, two CRC bytes (not checked here).
    std::vector<std::uint8_t> frame(3 + 16 + 2, 0);
    frame[0] = 5;
    frame[1] = 0x03;
    frame[2] = 16;
    for (std::size_t i = 0; i < 16; ++i) frame[3 + i] = static_cast<std::uint8_t>(c.registers[i]);
    ASSERT_TRUE(ParseInfoModbus(frame, frame.size() - 1, 1));
    EXPECT_EQ(InfoValues.Dev[2], c.shown);
  }
}

}  // namespace
