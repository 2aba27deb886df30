#include "link/Crc16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Crc16Modbus, KnownValues) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::uint16_t crc;
  } cases[] = {
      {Bytes("123456789"), 0x4B37},
      {{}, 0xFFFF},
      {{0x01, 0x03, 0x00, 0x00, 0x00, 0x08}, 0x0C44},  // sent as 44 0C
      {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x8776},  // the textbook read request, sent 76 87
  };
  for (const auto& c : cases) EXPECT_EQ(Crc16Modbus(c.data), c.crc);
}

TEST(Crc16Modbus, AppendedLowByteFirstAndChecked) {
  auto framed = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x08});
  ASSERT_EQ(framed.size(), 8u);
  EXPECT_EQ(framed[6], 0x44);
  EXPECT_EQ(framed[7], 0x0C);
  EXPECT_TRUE(CheckCrc(framed, framed.size() - 1));

  // A bit flipped anywhere, or the CRC bytes swapped, fails.
  for (std::size_t i = 0; i < framed.size(); ++i) {
    auto bad = framed;
    bad[i] ^= 0x10;
    EXPECT_FALSE(CheckCrc(bad, bad.size() - 1)) << "byte " << i;
  }
  auto swapped = framed;
  std::swap(swapped[6], swapped[7]);
  EXPECT_FALSE(CheckCrc(swapped, swapped.size() - 1));
}

TEST(Crc16Modbus, CheckUsesOnlyBytesUpToLastIndex) {
  auto framed = WithCrc({0x05, 0x10, 0x00, 0x8B, 0x00, 0x02});
  framed.push_back(0xAA);  // trailing garbage beyond the frame
  EXPECT_TRUE(CheckCrc(framed, framed.size() - 2));
  EXPECT_FALSE(CheckCrc(framed, framed.size() - 1));
}

TEST(Crc16Modbus, CheckRejectsIndexesOutsideTheBuffer) {
  std::vector<std::uint8_t> tiny = {0xFF, 0xFF};
  EXPECT_FALSE(CheckCrc(tiny, 1));   // too short to be a frame
  EXPECT_FALSE(CheckCrc(tiny, 5));   // past the end
  EXPECT_FALSE(CheckCrc(std::vector<std::uint8_t>{}, 0));
}

}  // namespace
