// The simulated relay's event log: the text commands in process, and the
// MODBUS command block and records through libmodbus on the program's line.
#include <gtest/gtest.h>

#include <modbus.h>

#include "tests/support/RelaysimProcess.h"
#include "tools/relaysim/EventLog.h"
#include "tools/relaysim/SimText.h"

using namespace relaysim;

namespace {

const std::string kSettings = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml";
const std::string kEvents = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m_events.xml";
const std::string kMeasurements = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m_msr.xml";
constexpr std::uint32_t kDay1 = 1772323200;  // 01.03.2026

// A failed load reports its error text through the expectation. The second Load, without error
// text, is reached only after such a failure.
SimEventLog Fixture() {
  std::string error;
  auto log = SimEventLog::Load(kEvents, &error);
  EXPECT_TRUE(log) << error;
  return log ? std::move(*log) : SimEventLog::Load(kEvents, nullptr).value();
}

// The steps share one log and run in order, so each reply depends on the deletions before it. All
// 10 events are counted from time zero. From the shared time stamp with idx 1 on, 9 remain.
// GETEVENTS asking for 21 records, or with no count, gives ERROR. 1772409600 is kDay1 + 86400.
// With mayWrite false that deletion is refused, otherwise it removes two events (10 to 8), and
// repeating it answers NONE.
TEST(RelayEventLog, TextCommandsCountListAndDelete) {
  SimEventLog log = Fixture();
  ASSERT_EQ(log.Events().size(), 10u);
  struct Step {
    const char* command;
    const char* arguments;
    bool mayWrite;
    std::string reply;
  };
  const std::string d1 = std::to_string(kDay1);
  const std::vector<Step> steps = {
      {"GETEVENTSQTY", "0 0 0 2147483647 999 65535", true, "<EVENTS>10</EVENTS>"},
      // From the second event of the shared time stamp on (idx 1).
      {"GETEVENTSQTY", "1772352920 120 1 2147483647 999 65535", true, "<EVENTS>9</EVENTS>"},
      {"GETEVENTS", "1772352920 120 1 2", true,
       "<EVENTS><E sec=\"1772352920\" msec=\"120\" idx=\"1\" act=\"1\" lvl=\"0\" name=\"Срабатывание МТЗ-1\" "
       "prm1=\"Ia=5.21\"></E><E sec=\"1772352921\" msec=\"0\" idx=\"0\" act=\"4\" lvl=\"0\" name=\"Отключение "
       "выключателя\"></E></EVENTS>"},
      {"GETEVENTS", "1772352920 120 1 21", true, "ERROR"},
      {"GETEVENTS", "1772352920 120 1", true, "ERROR"},
      {"DELDATEEVENTS", "1772409600", false, "ERROR"},
      {"DELDATEEVENTS", "1772409600", true, "OK"},
      {"DELDATEEVENTS", "1772409600", true, "NONE"},
      {"GETEVENTSQTY", "0 0 0 2147483647 999 65535", true, "<EVENTS>8</EVENTS>"},
      {"DELALLEVENTS", "", true, "OK"},
      {"GETEVENTSQTY", "0 0 0 2147483647 999 65535", true, "<EVENTS>0</EVENTS>"},
      {"GETEVENTS", "0 0 0 20", true, "<EVENTS></EVENTS>"},
  };
  for (const Step& s : steps) {
    const auto reply = log.HandleUsb(s.command, s.arguments, s.mayWrite);
    ASSERT_TRUE(reply) << s.command;
    EXPECT_EQ(*reply, s.reply) << s.command << " " << s.arguments;
  }
  // A command the event log does not handle yields no reply at all, not ERROR.
  EXPECT_FALSE(log.HandleUsb("GETINFO", "", true));
}

// The first count after AddEventsWhileRunning still sees 10 events. The two new events show up
// only at the next count, dated later than the fixture's tenth event.
TEST(RelayEventLog, NewEventsAreAddedFromTheAskedCountRequestOn) {
  SimEventLog log = Fixture();
  log.AddEventsWhileRunning(2, 1);
  EXPECT_EQ(*log.HandleUsb("GETEVENTSQTY", "0 0 0 2147483647 999 65535", true), "<EVENTS>10</EVENTS>");
  EXPECT_EQ(*log.HandleUsb("GETEVENTSQTY", "0 0 0 2147483647 999 65535", true), "<EVENTS>12</EVENTS>");
  EXPECT_GT(log.Events().back().sec, log.Events()[9].sec);
}

// A libmodbus client, an implementation of the protocol independent of ours.
struct Client {
  // ctx stays null when creation or connection fails, and the test asserts on it before any
  // request.
  modbus_t* ctx = nullptr;
  explicit Client(const std::string& path) {
    // 115200 baud, no parity, 8 data bits and 1 stop bit. Slave 5 matches "--address 5" passed to
    // the simulator. The response timeout is 1 s.
    ctx = modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1);
    if (!ctx) return;
    modbus_set_slave(ctx, 5);
    modbus_set_response_timeout(ctx, 1, 0);
    if (modbus_connect(ctx) != 0) {
      modbus_free(ctx);
      ctx = nullptr;
    }
  }
  ~Client() {
    if (!ctx) return;
    modbus_close(ctx);
    modbus_free(ctx);
  }
};

void ReadEventsByLibmodbus(const std::vector<std::string>& args);

// Each pass starts its own simulator process, so deletions in the first pass do not affect the
// second.
TEST(RelayEventLog, ModbusCommandBlockCountAndRecordsByLibmodbus) {
  // The event log answers its own registers whether or not the relay serves
  // measurements too.
  for (const bool measurements : {false, true}) {
    SCOPED_TRACE(measurements ? "with measurements" : "events only");
    std::vector<std::string> args = {"--protocol", "modbus", "--settings", kSettings, "--events", kEvents,
                                     "--address", "5"};
    if (measurements) args.insert(args.end(), {"--measurements", kMeasurements});
    ReadEventsByLibmodbus(args);
  }
}

void ReadEventsByLibmodbus(const std::vector<std::string>& args) {
  relaysim::testing::RelaysimProcess relay(args);
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  Client client(relay.Path());
  ASSERT_TRUE(client.ctx);
  // Read from the third event on (01.03.2026 08:15:21.000), to the end of time.
  const std::uint32_t from = kDay1 + 8 * 3600 + 15 * 60 + 21;
  // The block mirrors the text command's arguments: from split into its high and low words, then
  // two zeros, then 0x7FFF:0xFFFF = 2147483647, 999, 65535. The last word is the command code,
  // with 1 meaning read.
  std::uint16_t block[9] = {std::uint16_t(from >> 16), std::uint16_t(from & 0xFFFF), 0, 0, 0x7FFF, 0xFFFF, 999,
                            0xFFFF, 1};
  // Nine registers starting at 0x2010 put the command word in 0x2018 (0x2010 + 8), which reads
  // back as 1.
  ASSERT_EQ(modbus_write_registers(client.ctx, 0x2010, 9, block), 9);
  std::uint16_t command = 0;
  ASSERT_EQ(modbus_read_registers(client.ctx, 0x2018, 1, &command), 1);
  EXPECT_EQ(command, 1);
  std::uint16_t count = 0;
  // The same input register 0x2110 read singly gives the count, here 8 of the 10 events. Read 33
  // wide, it gives a whole record.
  ASSERT_EQ(modbus_read_input_registers(client.ctx, 0x2110, 1, &count), 1);
  EXPECT_EQ(count, 8);
  std::uint16_t record[33] = {};
  ASSERT_EQ(modbus_read_input_registers(client.ctx, 0x2110, 33, record), 33);
  EXPECT_EQ(std::uint32_t(record[0]) << 16 | record[1], from);
  EXPECT_EQ(record[4], 4);  // act: position 4 of the table
  std::string name;
  // Registers 6 to 21 hold 32 bytes of name, high byte first, in CP1251 and padded with zeros. The
  // name is cut at the first zero byte before conversion.
  for (int r = 6; r < 22; ++r) name += {char(record[r] >> 8), char(record[r] & 0xFF)};
  EXPECT_EQ(Cp1251ToUtf8(name.substr(0, name.find('\0'))), "Отключение выключателя");
  // The command register written again moves on to the next record.
  ASSERT_EQ(modbus_write_register(client.ctx, 0x2018, 1), 1);
  ASSERT_EQ(modbus_read_input_registers(client.ctx, 0x2110, 33, record), 33);
  // Word 2 holds the milliseconds of the next record, and the count drops from 8 to 7 as records
  // are consumed.
  EXPECT_EQ(record[2], 500);  // 08:16:00.500
  ASSERT_EQ(modbus_read_input_registers(client.ctx, 0x2110, 1, &count), 1);
  EXPECT_EQ(count, 7);
  // Delete all: the command register reads back the code; nothing is left.
  block[8] = 3;
  ASSERT_EQ(modbus_write_registers(client.ctx, 0x2010, 9, block), 9);
  ASSERT_EQ(modbus_read_registers(client.ctx, 0x2018, 1, &command), 1);
  EXPECT_EQ(command, 3);
  block[8] = 1;
  // A fresh read from time zero then counts 0, confirming nothing survived the deletion.
  block[0] = block[1] = 0;
  ASSERT_EQ(modbus_write_registers(client.ctx, 0x2010, 9, block), 9);
  ASSERT_EQ(modbus_read_input_registers(client.ctx, 0x2110, 1, &count), 1);
  EXPECT_EQ(count, 0);
}

}  // namespace
