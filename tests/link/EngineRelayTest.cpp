// The request/answer engine against the simulated relay and its faults.
#include "link/ConnectDevice.h"
#include "tests/link/EngineRelaySim.h"
#include "tests/link/EngineTestSupport.h"

#include "link/Crc16.h"
#include "link/PortSettings.h"

#include "link/ModbusFrame.h"

namespace {

class EngineRelayTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Keep(PortSettings);
    Set(PortsPresent, true);
  }
  // Identifies the relay (which opens the port) with a hand-fired reply timer.
  void Connect(RelaySim& relay, bool modbus) {
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    engine = std::make_unique<TRequestEngine>(std::move(t), FixedClock());
    PortSettings = TStorage{};
    PortSettings.ModbusMode = modbus ? 1 : 0;
    PortSettings.UsbPortName = relay.Path();
    PortSettings.ModbusPortName = relay.Path();
    PortSettings.ModbusAddress = "5";  // the fixture's "Modbus адрес"
    PortSettings.ModbusBaudRate = "115200";
    TIdentifyPorts ports{[] { return false; }, [] { return std::vector<std::string>{}; }};
    ASSERT_EQ(ConnectDevice(*engine, ports), "ПРК-10М");
  }
  // Opens the relay's port without identification, so that its faults meet the test's requests only.
  void OpenDirect(RelaySim& relay) {
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    engine = std::make_unique<TRequestEngine>(std::move(t), FixedClock());
    engine->EnsurePort();
    ASSERT_TRUE(engine->Comm()->OpenPort(relay.Path(), br115200, prNone));
  }
};

TEST_F(EngineRelayTest, SilentRelayGivesTheLostConnectionAfterTwoRepeats) {
  RelaySim relay;
  ASSERT_TRUE(relay.Start("usb", {"--fault", "silence:GETINFO"}));
  Connect(relay, false);
  engine->SendCommand("GETINFO", 20, true);
  for (int attempt = 0; attempt < 3; ++attempt) {
    PumpEventsFor(150);  // the relay stays silent
    EXPECT_FALSE(engine->DataReceived());
    EXPECT_TRUE(main.lost.empty());
    EXPECT_EQ(timer->Interval(), attempt == 0 ? 1000 : 5000);
    timer->Fire();
  }
  EXPECT_EQ(main.lost, std::vector<bool>{false});
  EXPECT_TRUE(main.textReplies.empty());
}

TEST_F(EngineRelayTest, BadCrcAsksTheQuestionAfterTwoRepeats) {
  RelaySim relay;
  ASSERT_TRUE(relay.Start("modbus", {"--fault", "badcrc:F3:3"}));
  OpenDirect(relay);
  std::vector<std::string> asked;
  engine->Ask = [&](const std::string& caption, const std::string& text, std::uint8_t, std::uint8_t) {
    asked.push_back(caption + "|" + text);
    return std::uint8_t{1};
  };
  TxFrame = Bytes({5, 0x03, 0x00, 0x10, 0x00, 0x08});  // the serial number
  engine->SendModbusFrame(TxFrame, TxFrame.size() - 1, 9);
  ASSERT_TRUE(WaitCompleted());
  EXPECT_EQ(asked, std::vector<std::string>{"Считывание даных|Ошибка CRC\nИгнорировать ошибку и продолжить?"});
  ASSERT_EQ(main.byteReplies.size(), 1u);
  EXPECT_EQ(main.byteReplies[0].size(), 21u);
  EXPECT_FALSE(CheckCrc(main.byteReplies[0], 20));

  // The fault is used up: the next reading is clean and asks nothing.
  engine->SendModbusFrame(TxFrame, TxFrame.size() - 1, 9);
  ASSERT_TRUE(WaitCompleted(2));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(CheckCrc(main.byteReplies[1], 20));
}

TEST_F(EngineRelayTest, RepliesSplitIntoChunksCompleteOnce) {
  {
    RelaySim relay;
    ASSERT_TRUE(relay.Start("usb", {"--fault", "split:7:30:GETINFO"}));
    Connect(relay, false);
    engine->SendCommand("GETINFO", 20, true);
    ASSERT_TRUE(WaitCompleted());
    ASSERT_EQ(main.textReplies.size(), 1u);
    EXPECT_NE(main.textReplies[0].find("<INFO>"), std::string::npos);
    EXPECT_NE(main.textReplies[0].find("</INFO>"), std::string::npos);
    PumpEventsFor(100);
    EXPECT_EQ(main.Completed(), 1u);
    engine.reset();
  }
  {
    RelaySim relay;
    ASSERT_TRUE(relay.Start("modbus", {"--fault", "split:3:30:F3"}));
    Connect(relay, true);
    TxFrame = Bytes({5, 0x03, 0x00, 0x00, 0x00, 0x08});
    engine->SendModbusFrame(TxFrame, TxFrame.size() - 1, 1);
    ASSERT_TRUE(WaitCompleted(2));
    ASSERT_EQ(main.byteReplies.size(), 1u);
    EXPECT_EQ(main.byteReplies[0].size(), 21u);
    EXPECT_TRUE(CheckCrc(main.byteReplies[0], 20));
    EXPECT_EQ(engine->RetriesLeft(), 2);
  }
}

TEST_F(EngineRelayTest, TraceLinesOfAnExchange) {
  RelaySim relay;
  ASSERT_TRUE(relay.Start("modbus"));
  RirevMode = true;  // received MODBUS bytes are traced in hex
  Connect(relay, true);
  TraceOn = true;
  TxFrame = Bytes({5, 0x03, 0x00, 0x88, 0x00, 0x01});
  engine->SendModbusFrame(TxFrame, TxFrame.size() - 1, 2);
  ASSERT_TRUE(WaitCompleted());
  ASSERT_EQ(main.byteReplies.size(), 1u);
  const auto& reply = main.byteReplies[0];
  EXPECT_EQ(reply.size(), 7u);
  EXPECT_EQ(TraceText, "10:20:30:045-[TX]: 05 03 00 88 00 01 " + ModbusTraceText(TxFrame).substr(18) + "\n" +
                           "10:20:30:045-[RX]: " + HexWithBlanks(reply.data(), reply.size()) + "\n");
}

}  // namespace
