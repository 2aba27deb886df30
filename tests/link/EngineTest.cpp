/*
 * Tests the request engine end to end. Each test starts an engine on a fresh pseudo-terminal
 * through the fixture and sends a text command or a MODBUS frame. It then plays the device by
 * writing bytes to the far end and fires the hand timer in place of real reply time-outs. Results
 * are read from the recording main window, from the timer's interval and enabled state, and from
 * the globals ReplyId, RxExpected, RxCount and TraceText. The tests pin the 1000 ms first wait and
 * the 5000 ms waits after it, the three-request limit, the CRC and exception repeat rules, and
 * that bytes after a finished request start nothing.
 */
#include "tests/link/EngineTestSupport.h"

#include "link/Crc16.h"

namespace {

using EngineTest = EngineFixture;

// Each case is one GETID exchange. A line is handed on only when a chunk ending in LF arrives. A
// line holding "ERROR" in capitals is handed on as an empty string, so "NO ERRORS\n" gives ""
// while "error 3\n" gives "error 3".
TEST_F(EngineTest, TextLineIsHandedOnWithErrorRepliesEmptied) {
  struct Case {
    std::vector<std::string> chunks;
    std::string handedOn;
  } cases[] = {
      {{"ПРК-10М<1>\n"}, "ПРК-10М<1>"},
      {{"ERROR 3\n"}, ""},
      {{"NO ERRORS\n"}, ""},      // the word anywhere, in capitals
      {{"error 3\n"}, "error 3"},  // other case is an answer like any other
      {{"O", "K\n"}, "OK"},        // a line ends only with a chunk that ends in LF
  };
  // One engine serves every case. Each case therefore also proves the engine is idle again after
  // the last reply: its timer is off and a new command goes out and re-arms it.
  StartEngine();
  for (const auto& c : cases) {
    main.textReplies.clear();
    engine->SendCommand("GETID", 1, true);
    EXPECT_EQ(ReplyId, 1);
    EXPECT_EQ(DeviceGets(6), "GETID\n");
    EXPECT_EQ(timer->Interval(), 1000);
    EXPECT_TRUE(timer->Enabled());
    for (const auto& chunk : c.chunks) {
      DeviceSends(chunk);
      // Comparing addresses picks out the last chunk. Only the earlier chunks are checked for
      // having handed nothing on.
      if (&chunk != &c.chunks.back()) {
        ASSERT_TRUE(WaitReplyStarted());
        // Pumping lets the engine read the chunk before the interval is checked; the read is what
        // moves the timer to 5000.
        PumpEventsFor(50);
        EXPECT_EQ(timer->Interval(), 5000);  // each chunk allows 5 s more
        EXPECT_TRUE(main.textReplies.empty());
      }
    }
    ASSERT_TRUE(WaitCompleted());
    ASSERT_EQ(main.textReplies.size(), 1u);
    EXPECT_EQ(main.textReplies[0], c.handedOn);
    EXPECT_FALSE(timer->Enabled());
  }
}

// The first wait is 1000 ms. Each time-out with no reply sends the same command again with a 5000
// ms wait. The third time-out gives up with ConnectionLost(false), meaning nothing arrived at all.
TEST_F(EngineTest, SilentDeviceIsAskedThreeTimesThenTheConnectionIsLost) {
  StartEngine();
  engine->SendCommand("GETINFO", 20, true);
  EXPECT_EQ(DeviceGets(8), "GETINFO\n");
  EXPECT_EQ(timer->Interval(), 1000);
  timer->Fire();
  EXPECT_EQ(DeviceGets(8), "GETINFO\n");
  EXPECT_EQ(timer->Interval(), 5000);
  timer->Fire();
  EXPECT_EQ(DeviceGets(8), "GETINFO\n");
  EXPECT_EQ(timer->Interval(), 5000);
  EXPECT_TRUE(main.lost.empty());
  timer->Fire();
  EXPECT_EQ(main.lost, std::vector<bool>{false});
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(pty().Receive(0, 100), "");  // no fourth request
  EXPECT_EQ(ReplyId, 20);              // the main window clears it when it handles the loss
}

// Part of a reply arrives and no LF ever follows. After three time-outs the loss is reported with
// true, since some data did come. Pumping before each Fire lets pending reads be handled first.
TEST_F(EngineTest, ReplyThatStopsHalfWayIsADataError) {
  StartEngine();
  engine->SendCommand("GETMAIN", 3, true);
  DeviceGets(8);
  DeviceSends("1 0;2 0;");
  ASSERT_TRUE(WaitReplyStarted());
  for (int i = 0; i < 3; ++i) {
    PumpEventsFor(20);
    timer->Fire();
  }
  EXPECT_EQ(main.lost, std::vector<bool>{true});
  EXPECT_TRUE(main.textReplies.empty());
}

// SendModbusFrame takes the index of the last byte, here 5 for six bytes. RxExpected 7 is the
// reply to a one-register read: address, function, count, two data bytes and two CRC bytes.
TEST_F(EngineTest, ModbusFrameGoesOutWithCrcAndCompletesFromChunks) {
  TraceOn = true;
  RirevMode = true;  // received bytes are traced in hex
  StartEngine();
  TxFrame = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
  engine->SendModbusFrame(TxFrame, TxFrame.size() - 1, 31);
  EXPECT_EQ(RxExpected, 7);
  EXPECT_EQ(DeviceGets(8), AsText(WithCrc(TxFrame)));

  auto reply = WithCrc(Bytes({0x01, 0x03, 0x02, 0x12, 0x34}));
  // Only three of the seven bytes arrive, so the engine has started a reply but holds it until
  // RxExpected bytes are in.
  DeviceSends(std::vector<std::uint8_t>(reply.begin(), reply.begin() + 3));
  ASSERT_TRUE(WaitReplyStarted());
  PumpEventsFor(50);
  EXPECT_TRUE(main.byteReplies.empty());
  DeviceSends(std::vector<std::uint8_t>(reply.begin() + 3, reply.end()));
  ASSERT_TRUE(WaitCompleted());
  ASSERT_EQ(main.byteReplies.size(), 1u);
  EXPECT_EQ(main.byteReplies[0], reply);
  EXPECT_FALSE(timer->Enabled());

  // One line per request and per reply, in the exact form of the trace.
  std::string hex;
  // The expected hex is built in upper case with a space after each byte, which is the RX trace
  // form used when RirevMode is set.
  for (std::uint8_t b : reply) {
    static const char* d = "0123456789ABCDEF";
    hex += d[b >> 4];
    hex += d[b & 15];
    hex += ' ';
  }
  // In binary traces the reply line ends with a single LF. The text trace at the later test adds a
  // blank line after the reply.
  EXPECT_EQ(TraceText, "10:20:30:045-[TX]: 01 03 00 00 00 01 84 0A\n10:20:30:045-[RX]: " + hex + "\n");
}

// Each answer runs on a fresh engine. A reply with a corrupted CRC is asked again twice, and the
// third bad reply goes to Ask. Answer 1 hands the bad frame on. Answers 2 and 3 end the operation:
// progress text cleared, controls enabled, operation 0 and ReplyId 0.
TEST_F(EngineTest, BadCrcIsRepeatedTwiceThenTheUserDecides) {
  for (std::uint8_t answer : {1, 2, 3}) {
    SCOPED_TRACE(int(answer));
    // Resetting main makes each answer's recordings start empty.
    main = RecordingMain{};
    StartEngine();
    std::vector<std::string> asked;
    engine->Ask = [&](const std::string& caption, const std::string& text, std::uint8_t kind, std::uint8_t buttons) {
      asked.push_back(caption + "|" + text + "|" + std::to_string(kind) + "|" + std::to_string(buttons));
      return answer;
    };
    const auto request = Bytes({0x05, 0x03, 0x00, 0x88, 0x00, 0x01});
    engine->SendModbusFrame(request, 5, 12);
    auto bad = WithCrc(Bytes({0x05, 0x03, 0x02, 0x00, 0x02}));
    // Inverting every bit of the last byte makes sure the CRC no longer matches.
    bad.back() ^= 0xFF;
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_EQ(DeviceGets(8), AsText(WithCrc(request))) << "attempt " << attempt;
      DeviceSends(bad);
      if (attempt < 2) {
        // RetriesLeft falls to 1 and then 0. Waiting for it proves the bad reply was handled
        // before the next request is read.
        ASSERT_TRUE(PumpEventsUntil([&] { return engine->RetriesLeft() == 1 - attempt; }, 3000));
      }
    }
    ASSERT_TRUE(PumpEventsUntil([&] { return !asked.empty(); }, 3000));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Считывание даных|Ошибка CRC\nИгнорировать ошибку и продолжить?|4|1");
    if (answer == 1) {
      ASSERT_EQ(main.byteReplies.size(), 1u);
      EXPECT_EQ(main.byteReplies[0], bad);
      EXPECT_EQ(ReplyId, 12);  // the dispatcher takes it from here
    } else {
      // Refused: the operation ends and nothing waits for a reply any more.
      EXPECT_TRUE(main.byteReplies.empty());
      EXPECT_EQ(ReplyId, 0);
      EXPECT_EQ(main.progress, std::vector<std::string>{""});
      EXPECT_EQ(main.enabled, std::vector<bool>{true});
      EXPECT_EQ(main.operations, std::vector<std::uint16_t>{0});
    }
    EXPECT_FALSE(timer->Enabled());
  }
}

// An exception reply to a read is asked again twice, then handed on; a refused
// write is handed on at once, never sent again.
TEST_F(EngineTest, ExceptionReplyIsRepeatedForReadsNotForWrites) {
  // requestsSent counts every request the device sees. A read (function 0x03) goes out three
  // times. The writes 0x06 and 0x10 go out once. Each exception carries the request's function
  // with the high bit set.
  const struct {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> exception;
    int requestsSent;
  } cases[] = {
      {Bytes({0x01, 0x03, 0x02, 0x02, 0x00, 0x01}), Bytes({0x01, 0x83, 0x02}), 3},
      {Bytes({0x01, 0x06, 0x00, 0x89, 0x54, 0xFC}), Bytes({0x01, 0x86, 0x03}), 1},
      {Bytes({0x01, 0x10, 0x02, 0x02, 0x00, 0x01, 0x02, 0x00, 0x05}), Bytes({0x01, 0x90, 0x04}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.request[1]));
    StartEngine();
    main.byteReplies.clear();
    engine->SendModbusFrame(c.request, c.request.size() - 1, 40);
    const auto exception = WithCrc(c.exception);
    for (int attempt = 0; attempt < c.requestsSent; ++attempt) {
      // The device gets the request plus its two CRC bytes.
      EXPECT_EQ(DeviceGets(c.request.size() + 2), AsText(WithCrc(c.request)));
      DeviceSends(exception);
      if (attempt + 1 < c.requestsSent) {
        ASSERT_TRUE(PumpEventsUntil([&] { return engine->RetriesLeft() == 1 - attempt; }, 3000));
      }
    }
    ASSERT_TRUE(WaitCompleted());
    ASSERT_EQ(main.byteReplies.size(), 1u);
    EXPECT_EQ(main.byteReplies[0], exception);
    EXPECT_EQ(pty().Receive(0, 100), "");  // nothing sent again
  }
}

// SetReplyLength(100) makes the engine wait for 100 bytes, but only 60 come: 59 'x' and one last
// byte. At the time-out a short block ending in LF counts as the whole reply. Otherwise the
// command is sent again.
TEST_F(EngineTest, ShortBinaryBlockEndingInLineFeedIsHandedOnAtTheTimeOut) {
  StartEngine();
  for (bool endsInLf : {true, false}) {
    SCOPED_TRACE(endsInLf);
    main = RecordingMain{};
    engine->SetReplyLength(100);
    engine->SendCommand("GETSMPLS 1 0", 19, false);
    EXPECT_EQ(DeviceGets(13), "GETSMPLS 1 0\n");
    std::string block(59, 'x');
    block += endsInLf ? '\n' : 'y';
    DeviceSends(block);
    // Waiting until RxCount reaches 60 makes sure every byte was read before the time-out is
    // fired.
    ASSERT_TRUE(PumpEventsUntil([&] { return RxCount == 60; }, 3000));
    timer->Fire();
    if (endsInLf) {
      ASSERT_EQ(main.byteReplies.size(), 1u);
      EXPECT_EQ(AsText(main.byteReplies[0]), block);
    } else {
      EXPECT_TRUE(main.byteReplies.empty());
      EXPECT_EQ(DeviceGets(13), "GETSMPLS 1 0\n");  // sent again
    }
  }
}

// With tracing on, a text exchange writes a TX line, an RX line and a blank line. With tracing
// off, a later exchange writes nothing.
TEST_F(EngineTest, TextTraceHoldsRequestAndReplyLines) {
  TraceOn = true;
  StartEngine();
  engine->SendCommand("GETID \"1234\"", 1, true);
  DeviceGets(13);
  DeviceSends("ПРК<2>\n");
  ASSERT_TRUE(WaitCompleted());
  EXPECT_EQ(TraceText, "10:20:30:045-[TX]: GETID \"1234\"\n10:20:30:045-[RX]: ПРК<2>\n\n");

  TraceOn = false;
  TraceText.clear();
  engine->SendCommand("GETINFO", 20, true);
  DeviceSends("x\n");
  // Two completions, because main counts the first exchange too.
  ASSERT_TRUE(WaitCompleted(2));
  EXPECT_EQ(TraceText, "");
}

// After "OK" completes the request, a stray CR and a late duplicate "OK" arm no timer, deliver no
// second reply and send nothing. The next command is still watched as usual.
TEST_F(EngineTest, BytesAfterTheReplyNeverRepeatAFinishedRequest) {
  StartEngine();
  engine->SendCommand("DELALLEVENTS", 9, true);
  EXPECT_EQ(DeviceGets(13), "DELALLEVENTS\n");
  DeviceSends("OK\n");
  ASSERT_TRUE(WaitCompleted());
  EXPECT_FALSE(engine->Awaiting());
  // A trailing line end and a late duplicate answer: nothing waits for them.
  DeviceSends("\r");
  PumpEventsFor(50);
  DeviceSends("OK\n");
  PumpEventsFor(100);
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(main.Completed(), 1u);
  EXPECT_EQ(pty().Receive(0, 100), "");  // the command did not go out again

  // The next request is watched as usual.
  engine->SendCommand("GETID", 1, true);
  EXPECT_EQ(DeviceGets(6), "GETID\n");
  EXPECT_TRUE(timer->Enabled());
  DeviceSends("X\n");
  ASSERT_TRUE(WaitCompleted(2));
  EXPECT_EQ(main.textReplies.back(), "X");
}

// An engine with no link object still arms its timer. Three time-outs end in
// ConnectionLost(false), as with a silent device.
TEST_F(EngineTest, SendingWithoutLinkObjectStillTimesOut) {
  auto t = std::make_unique<HandTimer>();
  timer = t.get();
  engine = std::make_unique<TRequestEngine>(std::move(t));
  engine->SendCommand("GETID", 1, true);
  for (int i = 0; i < 3; ++i) timer->Fire();
  EXPECT_EQ(main.lost, std::vector<bool>{false});
}

// Checks the Qt-backed reply timer. It fires repeatedly while enabled and never after being
// disabled, even across 80 ms of pumped events.
TEST(EngineTimer, RealTimerFiresWhileEnabledAndStopsWhenDisabled) {
  auto timer = MakeQtReplyTimer();
  int fired = 0;
  timer->OnTimer = [&] { ++fired; };
  timer->SetInterval(20);
  EXPECT_EQ(timer->Interval(), 20);
  timer->SetEnabled(true);
  EXPECT_TRUE(timer->Enabled());
  ASSERT_TRUE(PumpEventsUntil([&] { return fired >= 2; }, 2000));
  timer->SetEnabled(false);
  EXPECT_FALSE(timer->Enabled());
  const int seen = fired;
  PumpEventsFor(80);
  EXPECT_EQ(fired, seen);
}

}  // namespace
