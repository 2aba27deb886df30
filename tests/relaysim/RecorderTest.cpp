// The relay's signal recorder: its text commands, and its MODBUS registers as
// libmodbus (an implementation independent of ours) reads and writes them.
#include <gtest/gtest.h>

#include <modbus.h>

#include "tests/support/RelaysimProcess.h"
#include "tools/relaysim/Recorder.h"
#include "tools/relaysim/SimText.h"

using namespace relaysim;

namespace {

const std::string kFixture = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml";

TEST(Recorder, TextCommands) {
  // With 2, the recorder starts with the two records GETRECLIST shows. Both are at 1709820309,
  // with M 42 and 43.
  Recorder recorder(2);
  EXPECT_EQ(Cp1251ToUtf8(*recorder.HandleUsb("GETRECLIST")),
            "<RECLIST><T>1709820309</T><M>42</M><L>Пуск МТЗ</L><T>1709820309</T><M>43</M><L>Пуск ЗМН</L></RECLIST>\n");
  EXPECT_EQ(*recorder.HandleUsb("GETSMPLS 0 1"), "Error\n") << "no record chosen";
  EXPECT_EQ(*recorder.HandleUsb("GETRECCFG 1709820309 44"), "NONE\n");
  // GETRECCFG finds the record and also chooses it. The GETSMPLS calls below then read record 43,
  // whose 150 samples are numbered 0 to 149.
  ASSERT_NE(recorder.HandleUsb("GETRECCFG 1709820309 43")->find("<smplQTY>150</smplQTY>"), std::string::npos);
  // Three voltages: 6 bytes a sample; a block past the end is cut there.
  EXPECT_EQ(recorder.HandleUsb("GETSMPLS 148 5")->size(), 2u * 6 + 3);
  // 150 is one past the last sample, so even a one-sample block is refused.
  EXPECT_EQ(*recorder.HandleUsb("GETSMPLS 150 1"), "Error\n");
  EXPECT_FALSE(recorder.HandleUsb("GETINFO")) << "not the recorder's";
  EXPECT_EQ(*recorder.HandleUsb("REGCLEARALL"), "OK\n");
  // An empty memory answers NONE, not an empty list.
  EXPECT_EQ(*recorder.HandleUsb("GETRECLIST"), "NONE\n");
  EXPECT_EQ(*recorder.HandleUsb("REGSTART"), "OK\n");
  EXPECT_NE(Cp1251ToUtf8(*recorder.HandleUsb("GETRECLIST")).find("<L>Пуск по команде</L>"), std::string::npos);
}

TEST(Recorder, AFullMemoryGivesTheOldestRecordsPlaceToANewRecording) {
  // The list after REGSTART still has only two entries, so record 42, the oldest, is gone. The new
  // record is stamped 1709823909, which is 3600 later, with M 0.
  Recorder recorder(2, 0, 2);
  EXPECT_EQ(*recorder.HandleUsb("REGSTART"), "OK\n");
  EXPECT_EQ(Cp1251ToUtf8(*recorder.HandleUsb("GETRECLIST")),
            "<RECLIST><T>1709820309</T><M>43</M><L>Пуск ЗМН</L><T>1709823909</T><M>0</M><L>Пуск по команде</L>"
            "</RECLIST>\n");
  EXPECT_EQ(*recorder.HandleUsb("GETRECCFG 1709820309 42"), "NONE\n");
}

TEST(Recorder, LibmodbusWalksTheListAndReadsASample) {
  relaysim::testing::RelaysimProcess relay({"--protocol", "modbus", "--settings", kFixture, "--records", "2"});
  ASSERT_TRUE(relay.Started()) << relay.StartError();
  modbus_t* ctx = modbus_new_rtu(relay.Path().c_str(), 115200, 'N', 8, 1);
  ASSERT_NE(ctx, nullptr);
  modbus_set_slave(ctx, 5);
  // A one-second reply timeout makes a silent relay fail the call instead of stalling the test.
  modbus_set_response_timeout(ctx, 1, 0);
  ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);

  std::uint16_t start[4] = {0, 0, 0, 1};
  // These four registers later take a record's time and ms to choose it. Here, zeros with a final
  // 1 start the list walk that the loop reads.
  ASSERT_EQ(modbus_write_registers(ctx, 0xFF80, 4, start), 4);
  std::vector<std::pair<std::uint32_t, std::uint16_t>> keys;
  // At 0xFE2A, status 3 ends the list and 0 means an entry waits in the 12 registers from 0xFE02.
  // Writing 1 to 0xFF83 moves on, and the guard stops after 10 rounds if 3 never comes.
  for (int guard = 0; guard < 10; ++guard) {
    std::uint16_t status = 0xFFFF;
    ASSERT_EQ(modbus_read_input_registers(ctx, 0xFE2A, 1, &status), 1);
    if (status == 3) break;
    ASSERT_EQ(status, 0);
    std::uint16_t entry[12];
    ASSERT_EQ(modbus_read_input_registers(ctx, 0xFE02, 12, entry), 12);
    // Registers 9 and 10 are the time's high and low words, and register 11 holds its ms.
    keys.push_back({std::uint32_t{entry[9]} << 16 | entry[10], entry[11]});
    ASSERT_EQ(modbus_write_register(ctx, 0xFF83, 1), 1);
  }
  EXPECT_EQ(keys, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{1709820309, 42}, {1709820309, 43}}));

  // 0x65E9 << 16 | 0xC995 = 26089 × 65536 + 51605 = 1709820309.
  std::uint16_t select[4] = {0x65E9, 0xC995, 42, 1};  // 1709820309, 42 ms
  ASSERT_EQ(modbus_write_registers(ctx, 0xFF80, 4, select), 4);
  std::uint16_t config[24];
  ASSERT_EQ(modbus_read_input_registers(ctx, 0xFE00, 24, config), 24);
  EXPECT_EQ(config[1], 300) << "samples";
  EXPECT_EQ(config[17], 7) << "channels";
  EXPECT_EQ(config[19], 1000) << "sample rate";
  // Channels are numbered from 0. With 7 of them, 6 is the last, and 7 draws an exception that
  // libmodbus reports as -1.
  ASSERT_EQ(modbus_write_register(ctx, 0xFF84, 6), 1);
  std::uint16_t channel[16];
  ASSERT_EQ(modbus_read_input_registers(ctx, 0xFE18, 16, channel), 16);
  EXPECT_EQ(channel[0], 3) << "a protection channel";
  EXPECT_EQ(modbus_write_register(ctx, 0xFF84, 7), -1) << "no eighth channel";

  std::uint16_t zeros[2] = {0, 0};
  // The two steps that follow, each a 1 written to 0xFF87, leave in the 21 registers from 0xFE2A
  // the sample that is compared with DefaultRecords()[0].Sample(1).
  ASSERT_EQ(modbus_write_registers(ctx, 0xFF85, 2, zeros), 2);
  const RecSample expected = DefaultRecords()[0].Sample(1);
  std::uint16_t sample[21];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(modbus_write_register(ctx, 0xFF87, 1), 1);
    ASSERT_EQ(modbus_read_input_registers(ctx, 0xFE2A, 21, sample), 21);
  }
  // Register 0 reads 0, then comes one signed register per analog value. Register 18 holds the
  // discrete value and register 20 the protect value.
  EXPECT_EQ(sample[0], 0);
  for (std::size_t k = 0; k < expected.analog.size(); ++k)
    EXPECT_EQ(static_cast<std::int16_t>(sample[1 + k]), expected.analog[k]);
  EXPECT_EQ(sample[18], expected.discrete);
  EXPECT_EQ(sample[20], expected.protect);
  modbus_close(ctx);
  modbus_free(ctx);
}

}  // namespace
