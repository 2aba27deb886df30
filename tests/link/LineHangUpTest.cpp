// A line that hangs up ends the exchange at once, from the port's own signal,
// not after the reply time-outs and repeats.
#include "tests/link/EngineRelaySim.h"
#include "tests/link/EngineTestSupport.h"

namespace {

class LineHangUpTest : public EngineFixture {};

TEST_F(LineHangUpTest, RelayGoneMidExchangeIsNoticedWithinASecond) {
  struct Case {
    const char* fault;
    const char* command;
    bool waitForData;  // killed while the reply is coming
  } cases[] = {
      {"silence:GETINFO", "GETINFO", false},
      {"split:8:150:GETDESCSEL", "GETDESCSEL", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    main = RecordingMain{};
    RelaySim relay;
    ASSERT_TRUE(relay.Start("usb", {"--fault", c.fault}));
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    engine = std::make_unique<TRequestEngine>(std::move(t), FixedClock());
    engine->EnsurePort();
    ASSERT_TRUE(engine->Comm()->OpenPort(relay.Path(), br115200, prNone));
    engine->SendCommand(c.command, 20, true);
    if (c.waitForData) ASSERT_TRUE(WaitReplyStarted());
    else PumpEventsFor(100);
    ASSERT_TRUE(main.lost.empty());
    relay.Stop();
    // The reply timer is never fired: only the hang-up can end the exchange.
    EXPECT_TRUE(PumpEventsUntil([&] { return !main.lost.empty(); }, 1000));
    EXPECT_EQ(main.lost, std::vector<bool>{c.waitForData});
    EXPECT_FALSE(engine->Awaiting());
    EXPECT_FALSE(timer->Enabled());
    EXPECT_TRUE(main.textReplies.empty());
    engine.reset();
  }
}

}  // namespace

namespace {

TEST_F(LineHangUpTest, RequestOnALineAlreadyGoneEndsAtTheFirstTimeOut) {
  RelaySim relay;
  ASSERT_TRUE(relay.Start("usb"));
  auto t = std::make_unique<HandTimer>();
  timer = t.get();
  engine = std::make_unique<TRequestEngine>(std::move(t), FixedClock());
  engine->EnsurePort();
  ASSERT_TRUE(engine->Comm()->OpenPort(relay.Path(), br115200, prNone));
  // The hang-up comes while nothing is awaited; the request waits until the
  // port has told it, however long that takes on a busy machine.
  bool hungUp = false;
  const auto engineOnError = engine->Comm()->OnError;
  engine->Comm()->OnError = [&](QObject* sender, TSerialErrors errors) {
    if (errors.Has(ceIO)) hungUp = true;
    engineOnError(sender, errors);
  };
  relay.Stop();
  ASSERT_TRUE(PumpEventsUntil([&] { return hungUp; }, 10000));
  EXPECT_TRUE(main.lost.empty());
  engine->SendCommand("GETINFO", 20, true);
  EXPECT_EQ(timer->Interval(), 1);
  timer->Fire();  // no repeats
  EXPECT_EQ(main.lost, std::vector<bool>{false});
}

}  // namespace
