// After an exchange was given up, the rest of its reply may still come: what
// comes before the line falls quiet belongs to no request, and nothing is
// asked of a device while it is still sending.
#include "tests/link/EngineTestSupport.h"

#include "link/PortProblems.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

class QuietLineTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Set(PortSettings, TStorage{});
    Set(PortsPresent, true);
    Keep(ConnectionText);
    Keep(LastPortProblem);
  }
  std::string Identify(bool autoPort, std::vector<std::string> list = {}) {
    TIdentifyPorts ports{[autoPort] { return autoPort; }, [list] { return list; }};
    return ConnectDevice(*engine, ports);
  }
  // The relay answers the first request with a long reply that goes on
  // until `streaming` is cleared (or for ten seconds at most), hearing
  // whatever is asked meanwhile; then it hears one more request of
  // `nextSize` bytes and answers it with `nextReply`.
  void StreamAfterFirstRequest(std::size_t firstSize, std::size_t nextSize = 0, std::string nextReply = "") {
    device = std::thread([this, firstSize, nextSize, nextReply] {
      std::string got = pty().Receive(firstSize, 3000);
      const auto end = std::chrono::steady_clock::now() + 10s;
      while (streaming && std::chrono::steady_clock::now() < end) {
        pty().Send("<M>1</M>");
        got += pty().Receive(0, 5);
      }
      if (nextSize != 0) {
        got += pty().Receive(nextSize, 5000);
        pty().Send(nextReply);
      }
      std::lock_guard<std::mutex> lock(heardMutex);
      heard = got;
    });
  }
  std::string Heard() {
    if (device.joinable()) device.join();
    std::lock_guard<std::mutex> lock(heardMutex);
    return heard;
  }
  void TearDown() override {
    streaming = false;
    if (device.joinable()) device.join();
    EngineFixture::TearDown();
  }
  std::thread device;
  std::atomic<bool> streaming{true};
  std::atomic<bool> requestHeard{false};
  std::atomic<bool> abandoned{false};
  std::mutex heardMutex;
  std::string heard;
};

// The relay begins its answer only after the request was given up: that
// answer comes while the next request would already be out, and is dropped;
// the next request gets its own.
TEST_F(QuietLineTest, AReplyBegunAfterItsRequestWasGivenUpIsNotTheNextOnes) {
  StartEngine();
  device = std::thread([this] {
    std::string got = pty().Receive(10, 3000);
    const auto firstHeard = std::chrono::steady_clock::now();
    requestHeard = true;
    const auto end = firstHeard + 5s;
    while (!abandoned && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    // A slow relay: its first byte well after the request, within the time
    // a reply may take to begin.
    std::this_thread::sleep_until(firstHeard + 400ms);
    pty().Send("LATE\n");
    got += pty().Receive(7, 5000);
    pty().Send("OWN\n");
    std::lock_guard<std::mutex> lock(heardMutex);
    heard = got;
  });
  engine->SendCommand("GETEVENTS", 1, true);
  ASSERT_TRUE(PumpEventsUntil([&] { return requestHeard.load(); }, 5000));
  engine->Abandon();
  abandoned = true;
  engine->SendCommand("GETMSR", 2, true);
  ASSERT_TRUE(PumpEventsUntil([&] { return main.Completed() > 0; }, 10000));
  EXPECT_EQ(Heard(), "GETEVENTS\nGETMSR\n");
  EXPECT_EQ(main.textReplies, std::vector<std::string>{"OWN"});
  EXPECT_TRUE(main.lost.empty());
}

// While the relay still sends the reply given up, identification asks it
// nothing, searches no other port, and says that the line is busy, not that
// no device is there; once the line is quiet it identifies the relay.
TEST_F(QuietLineTest, IdentificationOverALineStillBusyAsksNothingAndSaysSo) {
  ScriptedDevice other([](const std::string&) { return std::string("OTHER<1>\n"); });
  StartEngine();
  PortSettings.UsbPortName = pty().DevicePath();
  StreamAfterFirstRequest(11, 6, "XYZ<1>\n");
  engine->SendCommand("GETRECLIST", 3, true);
  ASSERT_TRUE(PumpEventsUntil([&] { return engine->DataReceived(); }, 5000));
  engine->Abandon();

  EXPECT_EQ(Identify(true, {other.Path()}), "");
  EXPECT_EQ(NoDeviceText("Устройство не подключено"), LineBusyText());
  EXPECT_TRUE(other.Requests().empty()) << "no other port is searched";
  EXPECT_EQ(engine->Comm(), nullptr);

  streaming = false;
  EXPECT_EQ(Identify(true, {other.Path()}), "XYZ");
  EXPECT_EQ(Heard(), "GETRECLIST\nGETID\n") << "nothing was asked while the relay sent";
  EXPECT_TRUE(other.Requests().empty());
}

// The port let go while the line is awaited to fall quiet (as the program
// ends) ends that wait: the request held for the line never goes out, and
// nothing more is told.
TEST_F(QuietLineTest, ThePortLetGoDuringTheWaitLeavesNothingRunning) {
  StartEngine();
  StreamAfterFirstRequest(11);
  engine->SendCommand("GETRECLIST", 3, true);
  ASSERT_TRUE(PumpEventsUntil([&] { return engine->DataReceived(); }, 5000));
  engine->Abandon();
  engine->SendCommand("GETMSR", 2, true);
  EXPECT_TRUE(engine->QuietLineWaitRuns());
  engine->ReleasePort();
  EXPECT_FALSE(engine->QuietLineWaitRuns());
  streaming = false;
  // Longer than the line, quiet now, would take to count as quiet.
  PumpEventsFor(1500);
  EXPECT_EQ(Heard(), "GETRECLIST\n");
  EXPECT_TRUE(main.quietLineWaitEnds.empty());
  EXPECT_EQ(main.Completed(), 0u);
}

}  // namespace
