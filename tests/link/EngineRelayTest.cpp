// The request/answer engine against the simulated relay and its faults.
#include "link/ConnectDevice.h"
#include "tests/link/EngineRelaySim.h"
#include "tests/link/EngineTestSupport.h"

#include "link/Crc16.h"
#include "link/PortSettings.h"

#include "link/ModbusFrame.h"

#include <atomic>
#include <chrono>
#include <memory>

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

// A reply that pauses longer than identification waits for its next byte is
// given up there, the rest of it still on its way: the first request after
// the identification waits for it to pass and gets its own reply, not the
// rest of the one given up.
TEST_F(EngineRelayTest, TheRestOfAReplyIdentificationGaveUpIsNotTheNextRequestsReply) {
  const struct {
    const char* protocol;
    const char* fault;  // the identity's access level, or the access word's last bytes, 400 ms late
  } cases[] = {{"usb", "split:7:400:GETID"}, {"modbus", "split:3:400:F3@0088"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    RelaySim relay;
    ASSERT_TRUE(relay.Start(c.protocol, {"--fault", c.fault}));
    const bool modbus = c.protocol == std::string("modbus");
    Connect(relay, modbus);
    if (HasFatalFailure()) return;
    if (modbus) {
      TxFrame = Bytes({5, 0x03, 0x00, 0x10, 0x00, 0x08});  // the serial number
      engine->SendModbusFrame(TxFrame, TxFrame.size() - 1, 9);
    } else {
      engine->SendCommand("GETINFO", 20, true);
    }
    ASSERT_TRUE(PumpEventsUntil([&] { return main.Completed() > 0; }, 15000)) << "no reply was taken";
    EXPECT_TRUE(main.lost.empty());
    if (modbus) {
      ASSERT_EQ(main.byteReplies.size(), 1u);
      EXPECT_EQ(main.byteReplies[0].size(), 21u);
      EXPECT_TRUE(CheckCrc(main.byteReplies[0], 20));
      EXPECT_EQ(engine->RetriesLeft(), 2) << "the request had to be sent again";
    } else {
      ASSERT_EQ(main.textReplies.size(), 1u);
      EXPECT_EQ(main.textReplies[0].rfind("<INFO>", 0), 0u) << main.textReplies[0];
    }
    engine.reset();
    main = RecordingMain{};
  }
}

// A reply that runs past the longest time an exchange may take is given up
// while the relay still sends it: whatever is asked next, on the line kept
// open or once the port let go is opened again, waits for the rest of that
// reply to pass and gets its own reply.
TEST_F(EngineRelayTest, TheRestOfAReplyGivenUpOverItsTimeIsNotTheNextRequestsReply) {
  for (const bool portLetGo : {false, true}) {
    SCOPED_TRACE(portLetGo ? "the port let go" : "the port kept open");
    RelaySim relay;
    // The record list in pieces, for about two seconds.
    ASSERT_TRUE(relay.Start("usb", {"--records", "2", "--listed", "40", "--fault", "split:100:150:GETRECLIST"}));
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    auto ahead = std::make_shared<std::atomic<int>>(0);
    engine = std::make_unique<TRequestEngine>(std::move(t), [ahead, clock = FixedClock()] {
      return clock() + std::chrono::seconds(ahead->load());
    });
    PortSettings = TStorage{};
    PortSettings.UsbPortName = relay.Path();
    engine->EnsurePort();
    ASSERT_TRUE(engine->Comm()->OpenPort(relay.Path(), br115200, prNone));
    engine->SendCommand("GETRECLIST", 3, true);
    ASSERT_TRUE(PumpEventsUntil([&] { return engine->DataReceived(); }, 5000));
    ahead->store(static_cast<int>(TRequestEngine::kLongestExchange.count() / 1000) + 1);
    ASSERT_TRUE(PumpEventsUntil([&] { return !main.lost.empty(); }, 5000)) << "the reply was not given up";
    EXPECT_EQ(main.lost, std::vector<bool>{true});
    if (portLetGo) {
      // As the main window does with a lost link; the next operation waits
      // for the line first, from the event loop.
      engine->ReleasePort();
      ASSERT_TRUE(engine->AwaitQuietLine()) << "nothing is known of the rest of the reply";
      ASSERT_TRUE(PumpEventsUntil([&] { return !engine->QuietLineWaitRuns(); }, 15000));
      EXPECT_EQ(main.quietLineWaitEnds, std::vector<bool>{true});
      TIdentifyPorts ports{[] { return false; }, [] { return std::vector<std::string>{}; }};
      EXPECT_EQ(ConnectDevice(*engine, ports), "ПРК-10М");
    }
    engine->SendCommand("GETINFO", 20, true);
    ASSERT_TRUE(PumpEventsUntil([&] { return !main.textReplies.empty(); }, 15000)) << "no reply was taken";
    EXPECT_EQ(main.textReplies[0].rfind("<INFO>", 0), 0u) << main.textReplies[0];
    engine.reset();
    main = RecordingMain{};
  }
}

// A clock set asked for while the line still carries a reply given up goes
// out once the line is quiet, with the time of that moment: the relay's
// clock is set to the time the request carries when it is sent, not when it
// was asked for, over both links.
TEST_F(EngineRelayTest, AClockSetHeldForAQuietLineCarriesTheTimeOfItsSending) {
  const std::string measurements = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m_msr.xml";
  for (const bool modbus : {false, true}) {
    SCOPED_TRACE(modbus ? "modbus" : "usb");
    RelaySim relay;
    // The serial number in pieces, or the record list: about a second and a half.
    ASSERT_TRUE(relay.Start(modbus ? "modbus" : "usb",
                            {"--measurements", measurements, "--records", "2", "--listed", "30", "--fault",
                             modbus ? "split:3:250:F3@0010" : "split:100:150:GETRECLIST"}));
    Connect(relay, modbus);
    if (HasFatalFailure()) return;
    if (modbus) {
      TxFrame = Bytes({5, 0x03, 0x00, 0x10, 0x00, 0x08});
      engine->SendModbusFrame(TxFrame, TxFrame.size() - 1, 9);
    } else {
      engine->SendCommand("GETRECLIST", 3, true);
    }
    ASSERT_TRUE(PumpEventsUntil([&] { return engine->DataReceived(); }, 5000));
    engine->Abandon();

    // 01.01.2030 00:00:00 when asked for, 03.02.2031 04:05:06 by the time it goes out.
    constexpr std::int64_t kAsked = 1893456000, kSent = 1927771506;
    if (modbus) {
      const auto frame = [](std::vector<int> fields) {
        std::vector<std::uint8_t> f = Bytes({5, 16, 0x11, 0x30, 0, 6, 12});
        for (int v : fields) f.insert(f.end(), {std::uint8_t(v >> 8), std::uint8_t(v & 0xFF)});
        return f;
      };
      TxFrame = frame({2030, 1, 1, 0, 0, 0});
      engine->SendModbusFrame(TxFrame, TxFrame.size() - 1, 40);
      engine->RebuildFrameOnRepeat([frame] { return frame({2031, 2, 3, 4, 5, 6}); });
    } else {
      engine->SendCommand("TIMESET " + std::to_string(kAsked), 23, true);
      engine->RebuildTextOnRepeat([] { return "TIMESET " + std::to_string(kSent); });
    }
    EXPECT_TRUE(engine->QuietLineWaitRuns());
    ASSERT_TRUE(PumpEventsUntil([&] { return main.Completed() > 0; }, 15000)) << "the clock set got no answer";
    ASSERT_TRUE(main.lost.empty());
    main = RecordingMain{};

    // The relay's clock, read back.
    if (modbus) {
      TxFrame = Bytes({5, 0x03, 0x11, 0x30, 0x00, 0x06});
      engine->SendModbusFrame(TxFrame, TxFrame.size() - 1, 41);
      ASSERT_TRUE(PumpEventsUntil([&] { return main.Completed() > 0; }, 5000));
      ASSERT_EQ(main.byteReplies.size(), 1u);
      const std::vector<std::uint8_t>& r = main.byteReplies[0];
      ASSERT_EQ(r.size(), 17u);
      std::vector<int> fields;
      for (std::size_t i = 3; i + 1 < 15; i += 2) fields.push_back(r[i] << 8 | r[i + 1]);
      EXPECT_EQ(std::vector<int>(fields.begin(), fields.begin() + 5), (std::vector<int>{2031, 2, 3, 4, 5}));
      EXPECT_LE(fields[5] - 6, 10);
    } else {
      engine->SendCommand("TIMEGET", 24, true);
      ASSERT_TRUE(PumpEventsUntil([&] { return main.Completed() > 0; }, 5000));
      ASSERT_EQ(main.textReplies.size(), 1u);
      const std::string& r = main.textReplies[0];
      const std::int64_t held = std::stoll(r.substr(r.find('>') + 1));
      EXPECT_GE(held, kSent) << r;
      EXPECT_LE(held - kSent, 10) << r;
    }
    engine.reset();
    main = RecordingMain{};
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
