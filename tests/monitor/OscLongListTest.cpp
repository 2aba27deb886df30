// Record lists longer than the list holds, from the disk scan and from a
// device's list reply: every row up to the longest list is kept, the rest is
// left out and the end of the read says so; nothing wraps or reads past. A
// relay's list arrives as one long reply, and the relay stays connected.
#include <cstdio>
#include <deque>
#include <fstream>

#include "app/ExchangeHelpers.h"
#include "tests/monitor/OscTestSupport.h"
#include "tools/relaysim/Relay.h"
#include "tools/relaysim/SettingsFile.h"
#include "tools/relaysim/SimCrc.h"

namespace {

const std::string kCutNote = "Осциллограмм больше 65535, показаны первые 65535";

struct Case {
  int records;
  int rows;
  bool cut;
};
const Case kCases[] = {{65535, 65535, false}, {65536, 65535, true}, {100000, 65535, true}};

class OscLongListTest : public OscWindowTest {
 protected:
  // Record i triggered i / 1000 seconds after 14:00:00 on 7 March 2024, at
  // millisecond i % 1000; its files are named so that they sort by i.
  void PutRecords(int from, int to) {
    std::filesystem::create_directories(RecordFolder());
    for (int i = from; i < to; ++i) {
      char name[32], line[64];
      std::snprintf(name, sizeof name, "r%06d", i);
      std::snprintf(line, sizeof line, "03/07/24,14:%02d:%02d.%03d000", i / 60000, i / 1000 % 60, i % 1000);
      std::ofstream(RecordFolder() / (std::string(name) + ".CFG")) << "x\r\n" << line << "\r\nASCII\r\n";
      std::ofstream(RecordFolder() / (std::string(name) + ".DAT"));
    }
  }
  static std::string DiskKey(int i) {
    char key[64];
    std::snprintf(key, sizeof key, "07.03.2024  14:%02d:%02d.%03d", i / 60000, i / 1000 % 60, i % 1000);
    return key;
  }
  // A list reply of n records: T changes every 1000 records, M every record.
  static std::string ListReply(int n) {
    std::string reply = "<RECLIST>";
    for (int i = 0; i < n; ++i) {
      if (i % 1000 == 0) reply += "<T>" + std::to_string(1700000000 + i / 1000) + "</T>";
      reply += "<M>" + std::to_string(i % 1000) + "</M><L/>";
    }
    return reply + "</RECLIST>";
  }
  void ExpectRows(const Case& c, const std::string& lastKey) {
    EXPECT_EQ(OscRowCount, c.rows);
    ASSERT_EQ(OscCells.size(), std::size_t(c.rows));
    EXPECT_EQ(osc->OscList->rowCount(), c.rows);
    EXPECT_EQ(OscCells.back()[OscColTime], lastKey);
    EXPECT_EQ(OscCells.back()[OscColNumber], " 65535");
    EXPECT_EQ(osc->OscList->item(c.rows - 1, OscColTime)->text().toStdString(), lastKey);
    EXPECT_EQ(OscFindRow(lastKey), c.rows);
  }
};

// The disk scan adds its rows through the list's one limit, as the device's
// rows do: a folder of four records scanned into a list that device rows
// filled to a few rows below the longest keeps its first records by name,
// leaves the rest out and says so.
TEST_F(OscLongListTest, TheDiskScanKeepsTheFirstRowsAndSaysSo) {
  DeviceName = QString::fromUtf8("ПРК-10М");
  SiteNames = {"", "ЦЭС Запад", "ПС 110 Лесная", "Ввод 10кВ Т1", "10М-004217"};
  PutRecords(0, 4);
  const struct {
    int deviceRows;
    int diskRows;  // the first records by name
  } cases[] = {{65531, 4}, {65532, 3}, {65535, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviceRows);
    OscClearList();
    {
      const OscListBatch batch;
      for (int i = 0; i < c.deviceRows; ++i)
        OscAddListRow(std::to_string(1700000000 + i / 1000), std::to_string(i % 1000), "");
    }
    OscAddDiskRecords();
    const bool cut = c.diskRows < 4;
    EXPECT_EQ(OscListCutNote(), cut ? kCutNote : "");
    ASSERT_EQ(OscRowCount, 65535);
    ASSERT_EQ(OscCells.size(), 65535u);
    EXPECT_EQ(osc->OscList->rowCount(), 65535);
    EXPECT_EQ(OscCells.back()[OscColNumber], " 65535");
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const std::uint16_t row = OscFindRow(DiskKey(i));
      if (i >= c.diskRows) {
        EXPECT_EQ(row, 0);
        continue;
      }
      ASSERT_EQ(row, c.deviceRows + i + 1);
      EXPECT_EQ(OscCells[row - 1u][OscColStatus], "На диске");
      EXPECT_EQ(OscCells[row - 1u][OscColFile], "r00000" + std::to_string(i) + ".CFG");
    }
  }
}

TEST_F(OscLongListTest, ADeviceListKeepsTheFirstRowsAndSaysSo) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.records);
    OscClearList();
    dialogs.calls.clear();
    OperationCode = 3;
    ReplyId = 16;
    main->Host().ProcessTextReply(ListReply(c.records));
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Регистратор сигналов|Список сигналов оновлен" +
                                                 (c.cut ? "\n" + kCutNote : std::string())}));
    ExpectRows(c, "14.11.2023  22:14:25.534");  // record 65534: 1700000065 s, 534 ms
    EXPECT_EQ(OscRecords.back().T, "1700000065");
    EXPECT_EQ(OscRecords.back().M, "534");
  }
}

// A relay listing 100,000 records sends them as one reply of 1,390,720
// bytes: it arrives whole, the list keeps the first 65,535 and says so, and
// no connection is lost.
TEST_F(OscLongListTest, ARelayListingMoreRecordsInOneReplyKeepsTheFirstRowsAndSaysSo) {
  ASSERT_TRUE(StartRelay(false, {"--records", "0", "--listed", "100000"}));
  dialogs.Then(DialogAnswer::PressYes);
  ASSERT_TRUE(Run(3)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать список осциллограмм?",
                         "Регистратор сигналов|Список сигналов оновлен\n" + kCutNote}));
  ASSERT_EQ(OscRowCount, 65535);
  EXPECT_EQ(osc->OscList->rowCount(), 65535);
  EXPECT_EQ(OscCells.front()[OscColTime], "14.11.2023  22:13:20.000");
  EXPECT_EQ(OscCells.back()[OscColTime], "14.11.2023  22:14:25.534");  // record 65534
  EXPECT_EQ(OscCells.back()[OscColNumber], " 65535");
  EXPECT_TRUE(ControlsEnabled());
}

// Over MODBUS every entry of the list is asked for on its own. The relay
// here is the simulated relay itself, in this process and without the line:
// the line's silences would make the tens of thousands of exchanges take
// minutes. Its frames go to the relay as they are sent and its answers come
// back as from the port.
class OscModbusLongListTest : public OscLongListTest {
 protected:
  void StartRelay(int listed) {
    std::string error;
    const auto root = relaysim::LoadSettingsFile(AppFixturePath("prk10m.xml"), &error);
    ASSERT_TRUE(root) << error;
    auto model = relaysim::DeviceModel::FromDocument(*root, &error);
    ASSERT_TRUE(model) << error;
    relaysim::RelayOptions options;
    options.protocol = relaysim::Protocol::Modbus;
    options.modbusAddress = 5;
    options.recorderRecords = 0;
    options.recorderListed = listed;
    relay = std::make_unique<relaysim::Relay>(std::move(*model), std::move(options));
    PortSettings.ModbusMode = 1;
    PortSettings.ModbusAddress = "5";
    main->Host().IdentifyDevice = [] { return std::string("ПРК-10М"); };
    ModbusFrameSender = [this](const std::vector<std::uint8_t>& frame, std::size_t last, std::uint16_t replyId) {
      pending.emplace_back(frame.begin(), frame.begin() + std::ptrdiff_t(last + 1));
      ReplyId = replyId;
    };
  }
  // Hands every frame sent to the relay and its answer back, until none waits.
  void Exchange() {
    while (!pending.empty()) {
      std::string request(pending.front().begin(), pending.front().end());
      pending.pop_front();
      if (request.size() >= 4 && request[1] == 4 && request.substr(2, 2) == "\xFE\x02") ++entriesAsked;
      relaysim::AppendCrc(request);
      std::string reply;
      for (const relaysim::Output& out : relay->Receive(request)) reply += out.bytes;
      ASSERT_FALSE(reply.empty()) << "no answer";
      const std::vector<std::uint8_t> bytes(reply.begin(), reply.end());
      main->Host().ProcessByteReply(bytes, bytes.size() - 1);
    }
  }
  std::unique_ptr<relaysim::Relay> relay;
  std::deque<std::vector<std::uint8_t>> pending;
  int entriesAsked = 0;
};

// A relay listing more records than the list shows is asked for the first
// 65,535 and no more: the list ends there and says so, and the controls are
// given back. A list of just 65,535 ends at the relay's end of the list.
TEST_F(OscModbusLongListTest, ARelayListingMoreRecordsIsAskedOnlyForTheRowsTheListShows) {
  for (const auto& [listed, cut] : {std::make_pair(70000, true), std::make_pair(65535, false)}) {
    SCOPED_TRACE(listed);
    OscClearList();
    dialogs.calls.clear();
    entriesAsked = 0;
    StartRelay(listed);
    dialogs.Then(DialogAnswer::PressYes);
    main->Host().StartOperation(3);
    ASSERT_TRUE(PumpUntil(
        [this] {
          Exchange();
          return ReplyId == 0 && OperationCode == 0;
        },
        120000))
        << "awaiting reply " << ReplyId << " after " << entriesAsked << " entries";
    main->TimerSysTimer();
    EXPECT_EQ(entriesAsked, 65535);
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать список осциллограмм?",
                           "Регистратор сигналов|Список сигналов оновлен" + (cut ? "\n" + kCutNote : std::string())}));
    ASSERT_EQ(OscRowCount, 65535);
    EXPECT_EQ(OscCells.front()[OscColTime], "14.11.2023  22:13:20.000");
    EXPECT_EQ(OscCells.back()[OscColTime], "14.11.2023  22:14:25.534");  // entry 65534
    EXPECT_EQ(OscCells.back()[OscColNumber], " 65535");
    EXPECT_TRUE(ControlsEnabled());
  }
}

}  // namespace
