// A device that streams without ever finishing its reply cannot keep an
// exchange open or grow a reply without end: past the longest line or the
// longest exchange the engine ends it as a lost connection.
#include "tests/link/EngineTestSupport.h"

#include <thread>

namespace {

class EngineBoundsTest : public EngineFixture {
 protected:
  // An engine on a fresh pseudo-terminal whose clock the test moves on.
  void StartEngineWithClock() {
    ptyOwner = std::make_unique<platform::PtyPair>();
    ASSERT_TRUE(pty().Create()) << pty().Error();
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    engine = std::make_unique<TRequestEngine>(std::move(t), [this] { return now; });
    engine->EnsurePort();
    ASSERT_TRUE(engine->Comm()->OpenPort(pty().DevicePath(), br115200, prNone));
  }
  // One chunk from the device, seen by the engine.
  void Trickle(const std::string& chunk) {
    const std::size_t before = RxText.size();
    DeviceSends(chunk);
    PumpEventsUntil([&] { return RxText.size() > before || !main.lost.empty(); }, 3000);
  }
  std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{} + std::chrono::hours{1000};
};

TEST_F(EngineBoundsTest, ReplyTricklingPastTheLongestExchangeIsALostConnection) {
  StartEngineWithClock();
  engine->SendCommand("GETMAIN", 3, true);
  DeviceGets(8);
  // A byte every four seconds keeps the five-second chunk timer from ever running out.
  for (int i = 0; i < 30 && main.lost.empty(); ++i) {
    now += std::chrono::seconds{4};
    Trickle("x");
  }
  EXPECT_TRUE(main.lost.empty());  // two minutes have not passed yet
  for (int i = 0; i < 2 && main.lost.empty(); ++i) {
    now += std::chrono::seconds{4};
    Trickle("x");
  }
  EXPECT_EQ(main.lost, std::vector<bool>{true});
  EXPECT_FALSE(timer->Enabled());
  EXPECT_TRUE(main.textReplies.empty());
  // What the device sends afterwards is never taken for a reply.
  DeviceSends("\n");
  PumpEventsFor(50);
  EXPECT_TRUE(main.textReplies.empty());
}

TEST_F(EngineBoundsTest, LineLongerThanTheLongestIsALostConnectionAndHeldNoLonger) {
  // The receiver never holds more than the longest line.
  TRxState state;
  TReceiver receiver(state);
  const std::string block(256 * 1024, 'y');
  for (std::size_t fed = 0; fed <= TReceiver::kLongestLine; fed += block.size()) receiver.ReceiveText(block);
  EXPECT_EQ(state.RxText.size(), TReceiver::kLongestLine);

  // The engine gives up the reply that runs past it (chunks as the link hands them on).
  auto t = std::make_unique<HandTimer>();
  timer = t.get();
  engine = std::make_unique<TRequestEngine>(std::move(t), [this] { return now; });
  engine->SendCommand("GETMAIN", 3, true);
  engine->OnRxStart();
  RxText.assign(TReceiver::kLongestLine - 10, 'y');
  engine->OnRxData(std::string(10, 'y'));
  EXPECT_TRUE(main.lost.empty());  // exactly the longest line
  RxText.append(10, 'y');
  engine->OnRxData(std::string(1, 'y'));
  EXPECT_EQ(main.lost, std::vector<bool>{true});
  EXPECT_FALSE(timer->Enabled());
  RxText.clear();
}

// The program's main window releases the link when the connection is lost:
// for a reply given up on, that is from inside the chunk being received.
struct ReleasingMain : RecordingMain {
  TRequestEngine* engine = nullptr;
  void ConnectionLost(bool dataError) override {
    RecordingMain::ConnectionLost(dataError);
    engine->ReleasePort();
  }
};

TEST_F(EngineBoundsTest, ALineGivenUpPastTheLongestReleasesTheLinkAfterItsChunk) {
  ReleasingMain releasing;
  SetMainWindowLink(&releasing);
  StartEngine();
  releasing.engine = engine.get();
  engine->SendCommand("GETRECLIST", 16, true);
  DeviceGets(11);
  // More than the longest line, without a line end, as fast as the line takes it.
  std::thread device([this] { pty().Send(std::string(TReceiver::kLongestLine + 100, 'y'), 10000); });
  EXPECT_TRUE(PumpEventsUntil([&] { return !releasing.lost.empty(); }, 10000));
  device.join();
  PumpEventsFor(50);
  EXPECT_EQ(releasing.lost, std::vector<bool>{true});
  EXPECT_EQ(engine->Comm(), nullptr);
  EXPECT_TRUE(releasing.textReplies.empty());
  EXPECT_FALSE(timer->Enabled());
  RxText.clear();
  SetMainWindowLink(&main);
}

}  // namespace
