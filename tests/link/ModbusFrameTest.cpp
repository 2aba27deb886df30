/*
 * Checks the MODBUS frame helpers against fixed byte frames: the reply length expected for a
 * request, the exception bit, the hex trace text, the frames built for identification and the
 * parsing of a unit address typed as text. Each helper is called directly with its inputs, and no
 * port is involved.
 */
#include "link/ModbusFrame.h"

#include <gtest/gtest.h>

namespace {

// Builds a request for unit 1 at start address 0x0010 with the count n split big-endian into the
// last two bytes, the field ModbusReplyLength reads as N.
std::vector<std::uint8_t> Request(std::uint8_t function, std::uint16_t n) {
  return {0x01, function, 0x00, 0x10, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 0xFF)};
}

TEST(ModbusReplyLength, ByFunctionCode) {
  // In the table, function 1 with N of 8 gives 6 and N of 9 gives 7, one more byte per started
  // group of eight, while function 3 with N of 8 gives 21, that is 5 plus 16.
  struct Case {
    std::uint8_t function;
    std::uint16_t n;
    std::uint16_t expected;
  } cases[] = {
      {1, 10, 7},  {1, 0, 6},   {1, 1, 6},   {1, 8, 6},    {1, 9, 7},   {2, 16, 7}, {2, 17, 8},
      {3, 8, 21},  {4, 1, 7},   {3, 0, 5},   {3, 0x7FFF, 3},  // 5 + 2N wraps in 16 bits
      {5, 1, 8},   {6, 1234, 8}, {16, 2, 8},
      {0x2B, 5, 99}, {0x83, 5, 99}, {7, 1, 99},  // unknown functions keep the previous length
  };
  for (const auto& c : cases)
    EXPECT_EQ(ModbusReplyLength(Request(c.function, c.n), 99), c.expected)
        << "function " << int(c.function) << " N " << c.n;
}

TEST(ModbusReplyLength, ShortFramesNeverReadPastTheirEnd) {
  // Frames too short to hold a function code return the previous length passed in unchanged.
  EXPECT_EQ(ModbusReplyLength({}, 42), 42);
  EXPECT_EQ(ModbusReplyLength({0x01}, 42), 42);
  EXPECT_EQ(ModbusReplyLength({0x01, 0x03, 0x00, 0x00, 0x00}, 42), 5);  // N reads as 0
}

TEST(ModbusException, BitSevenOfTheFunctionCode) {
  const std::uint8_t exception[] = {0x01, 0x83, 0x02, 0xC0, 0xF1};
  const std::uint8_t normal[] = {0x01, 0x03, 0x02, 0x00, 0x00};
  EXPECT_TRUE(IsModbusException(exception, 5));
  EXPECT_FALSE(IsModbusException(normal, 5));
  // Only the given length counts: with 1 the 0x83 in the second byte is not looked at.
  EXPECT_FALSE(IsModbusException(exception, 1));
}

TEST(ModbusTrace, RequestTraceEndsWithCrcHighByteWithoutBlank) {
  // The request trace adds two CRC bytes and has no trailing blank, while HexWithBlanks puts a
  // blank after every byte, the last included.
  EXPECT_EQ(ModbusTraceText({0x01, 0x03, 0x00, 0x00, 0x00, 0x08}), "01 03 00 00 00 08 44 0C");
  const std::uint8_t rx[] = {0x01, 0xA3};
  EXPECT_EQ(HexWithBlanks(rx, 2), "01 A3 ");
}

TEST(ModbusFrames, IdentificationRequests) {
  EXPECT_EQ(ReadHoldingRegistersFrame(5, 0x0088, 1), (std::vector<std::uint8_t>{5, 3, 0x00, 0x88, 0x00, 0x01}));
  // Four characters fill two registers, so the count is 2 and the byte count 4.
  EXPECT_EQ(WriteRegistersFrame(5, 0x008B, {'1', '2', '3', '4'}),
            (std::vector<std::uint8_t>{5, 0x10, 0x00, 0x8B, 0x00, 0x02, 0x04, '1', '2', '3', '4'}));
}

TEST(ModbusAddress, TextChecks) {
  struct Case {
    const char* text;
    ModbusAddressCheck result;
    int value;
  } cases[] = {
      {"247", ModbusAddressCheck::Ok, 247},        {"1", ModbusAddressCheck::Ok, 1},
      {" 12", ModbusAddressCheck::Ok, 12},         {"007", ModbusAddressCheck::Ok, 7},
      {"248", ModbusAddressCheck::OutOfRange, 248}, {"0", ModbusAddressCheck::OutOfRange, 0},
      {"-1", ModbusAddressCheck::NotANumber, -99}, {"abc", ModbusAddressCheck::NotANumber, -99},
      {"", ModbusAddressCheck::NotANumber, -99},   {"12 ", ModbusAddressCheck::NotANumber, -99},
      {"1x", ModbusAddressCheck::NotANumber, -99}, {"99999999999999999999", ModbusAddressCheck::NotANumber, -99},
  };
  for (const auto& c : cases) {
    // Preset to -99 so the NotANumber cases show the value left untouched; OutOfRange still stores
    // the parsed number (248, 0), and leading blanks pass where trailing ones fail.
    int value = -99;
    EXPECT_EQ(CheckModbusAddress(c.text, value), c.result) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

}  // namespace
