// The event recorder's requests: the count reply of the text protocol and the
// size of one record read over MODBUS.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "monitor/EventLogMask.h"
#include "monitor/EventRequests.h"

namespace {

TEST(EventRequestsTest, CountReply) {
  const struct {
    std::string reply;
    std::optional<std::uint16_t> count;
  } cases[] = {
      {"<EVENTS>12</EVENTS>", 12},
      {"<EVENTS>0</EVENTS>", 0},
      {"<EVENTS> 7 </EVENTS>", 7},
      {"<EVENTS>65535</EVENTS>", 65535},
      {"<EVENTS>65536</EVENTS>", std::nullopt},
      {"<EVENTS>-1</EVENTS>", std::nullopt},
      {"<EVENTS>x</EVENTS>", std::nullopt},
      {"<EVENTS></EVENTS>", std::nullopt},
      {"<EVENTS>12", std::nullopt},
      {"EVENTS>12</EVENTS>", std::nullopt},
      {"", std::nullopt},  // an "ERROR" reply arrives empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(ReadEventsCount(c.reply), c.count);
  }
}

// One record is read as half the prm2 length, rounded to the nearest whole
// number with halves to the even one, plus the prm2 offset, in eight bits.
TEST(EventRequestsTest, RegistersOfOneRecord) {
  const struct {
    std::uint16_t prm2Length, prm2Offset;
    std::uint8_t registers;
  } cases[] = {
      {10, 28, 33}, {5, 28, 30}, {7, 28, 32}, {5, 0, 2}, {7, 0, 4}, {1, 0, 0},
      {3, 0, 2},    {4, 0, 2},   {0, 0, 0},   {9, 0, 4}, {11, 0, 6}, {2, 255, 0},  // 256 taken to eight bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.prm2Length) + " at " + std::to_string(c.prm2Offset));
    TLogMask mask;
    mask.DataBase = 0x2110;
    mask.Prm2Length = c.prm2Length;
    mask.Prm2Offset = c.prm2Offset;
    EXPECT_EQ(RecordRegisters(mask), c.registers);
    EXPECT_EQ(EventDataFrame(mask, false), (std::vector<std::uint8_t>{0, 4, 0x21, 0x10, 0, c.registers}));
  }
}

}  // namespace
