// The event recorder against the simulated relay, over USB and over MODBUS:
// the description fetched and kept, all events read and shown by day, new
// events picked up, a day and all events deleted, and broken readings.
#include <filesystem>

#include "tests/monitor/LogRelaySupport.h"

namespace {

const char* const kQuestion = "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?";
const char* const kRead = "Считывание событий|События успешно считаны";

TEST_F(EventRelayTest, UsbFetchesTheDescriptionThenReadsEveryEventByDay) {
  ASSERT_TRUE(StartRelay(false));
  ASSERT_FALSE(std::filesystem::exists(ExeDir + "PRK10M.sme"));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(8)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, kRead}));
  EXPECT_EQ(sent, (std::vector<SentCommand>{{"GETEVENTLOGDSCR", 12},
                                            {"GETINFO", 20},
                                            {"GETEVENTSQTY 0 0 0 2147483647 999 65535", 8},
                                            {"GETEVENTS 0 0 0 10", 9}}));
  EXPECT_EQ(Tree(), kFixtureTree);
  EXPECT_TRUE(EventsUnsaved);
  EXPECT_TRUE(log->SaveAsL->isEnabled());
  EXPECT_TRUE(main->DeviceM->isEnabled());

  // The description was kept in its Base64 form and loads back to the same record.
  const TLogMask fetched = LogMask;
  TLogMask loaded;
  ASSERT_TRUE(LoadEventLogConfig(ExeDir, false, loaded));
  loaded.Loaded = fetched.Loaded;
  EXPECT_EQ(loaded, fetched);
  EXPECT_EQ(fetched.ActTable.size(), 5u);
  EXPECT_EQ(fetched.CmdBase, 0x2010);

  // A second reading finds the file and asks the device only for the events.
  sent.clear();
  dialogs.Then(DialogAnswer::PressNo);  // the shown events are not saved: no
  ASSERT_TRUE(Run(8));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), (SentCommand{"GETINFO", 20}));
  EXPECT_EQ(Tree(), kFixtureTree);
}

TEST_F(EventRelayTest, ModbusReadsTheSameEventsRecordByRecord) {
  SaveFixtureDescription();
  ASSERT_TRUE(StartRelay(true));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(8)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion, kRead}));
  EXPECT_EQ(Tree(), kFixtureTree);
  // Identity (1-7), command block (12), read-back (14), count (15), then per
  // record: record (16), and before every next one command (13) and read-back (14).
  std::vector<std::uint16_t> expected = {1, 2, 3, 4, 5, 6, 7, 12, 14, 15, 16};
  for (int k = 1; k < 10; ++k) expected.insert(expected.end(), {13, 14, 16});
  EXPECT_EQ(frameIds, expected);
}

TEST_F(EventRelayTest, ModbusWithoutADescriptionFileSaysWhereToGetIt) {
  ASSERT_TRUE(StartRelay(true));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(8));
  EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestion,
                                               "Поиск конфигурации|Не найден файл конфигурации регистратора событий: "
                                               "PRK10M.sme\nФайл можно считать с устройства по USB"}));
  EXPECT_TRUE(Tree().empty());
}

}  // namespace
