#include "link/Comm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/Pty.h"
#include "tests/link/SerialTestSupport.h"

using platform::PtyPair;

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

struct CommOnPty : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(pty.Create());
    comm.OnRxStart = [this] { log += 'S'; };
    comm.OnRxData = [this](const std::string&) { log += 'D'; };
    comm.OnLine = [this] { log += 'L'; };
    comm.OnPacket = [this] { log += 'P'; };
    ReceiveMode = 0;
    RxExpected = 0;
  }
  void TearDown() override {
    comm.ClosePort();
    if (far.joinable()) far.join();
    ReceiveMode = 0;
    RxExpected = 0;
  }
  bool Open() { return comm.OpenPort(pty.DevicePath(), br115200, prNone); }

  PtyPair pty;
  TComm comm;
  std::string log;
  std::thread far;
};

}  // namespace

TEST(Comm, FixedSettingsAndClosedPortResults) {
  TComm comm;
  EXPECT_EQ(comm.BaudRate(), br115200);
  EXPECT_EQ(comm.Timeouts().ReadInterval(), 20u);
  EXPECT_EQ(comm.Timeouts().ReadTotalMultiplier(), 20u);
  EXPECT_EQ(comm.Timeouts().ReadTotalConstant(), 100u);
  EXPECT_EQ(comm.Timeouts().WriteTotalMultiplier(), 100u);
  EXPECT_EQ(comm.Timeouts().WriteTotalConstant(), 1000u);
  EXPECT_FALSE(comm.Connected());

  RxText = "left over";
  EXPECT_FALSE(comm.SendText("GETID"));
  EXPECT_EQ(RxText, "");
  EXPECT_FALSE(comm.SendBytes({1, 3, 0, 0, 0, 8}, 5));
  std::string reply = "x";
  comm.Query("GETID", reply);
  EXPECT_EQ(reply, "");
  std::vector<std::uint8_t> buf;
  EXPECT_FALSE(comm.Transact({1, 3}, 1, 4, buf));
  EXPECT_FALSE(comm.OpenPort("/dev/ravik-missing-port", br115200, prNone));  // no exception
  comm.ClosePort();
}

// 3.5 character times up to 19200 baud, a parity bit making a character
// eleven bits instead of ten; a fixed 1750 us above 19200.
TEST(Comm, RtuSilenceFollowsSpeedAndParity) {
  const struct {
    TBaudRate baud;
    TParityBits parity;
    long long microseconds;
  } cases[] = {
      {br9600, prNone, 3646},  {br9600, prEven, 4011},  {br19200, prNone, 1823},  {br19200, prOdd, 2006},
      {br19200, prEven, 2006}, {br38400, prNone, 1750}, {br38400, prEven, 1750}, {br115200, prNone, 1750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(BaudRateValue(c.baud)) + " parity " + std::to_string(c.parity));
    TComm comm;
    comm.SetBaudRate(c.baud);
    comm.Parity().SetBits(c.parity);
    EXPECT_EQ(comm.RtuSilence().count(), c.microseconds);
  }
}

TEST_F(CommOnPty, OpenWithTheSameSettingsKeepsThePortOpen) {
  int opens = 0;
  comm.OnAfterOpen = [&](QObject*) { ++opens; };
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Open());
  EXPECT_EQ(opens, 1);
  EXPECT_TRUE(comm.OpenPort(pty.DevicePath(), br9600, prEven));  // changed on the open port
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(comm.Parity().Bits(), prEven);
  EXPECT_FALSE(comm.OpenPort(pty.DevicePath(), br14400, prEven));  // a speed this port cannot take
}

TEST_F(CommOnPty, TextLineArrivesThroughTheEvents) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(comm.SendText("GETINFO"));
  EXPECT_EQ(pty.Receive(8, 1000), "GETINFO\n");
  ASSERT_TRUE(pty.Send("<INFO a=\"1\"/>"));
  EXPECT_TRUE(PumpEventsUntil([&] { return log == "SD"; }, 2000));
  ASSERT_TRUE(pty.Send("\n"));
  EXPECT_TRUE(PumpEventsUntil([&] { return log == "SDDL"; }, 2000)) << log;
  EXPECT_EQ(RxText, "<INFO a=\"1\"/>");
}

TEST_F(CommOnPty, ModbusFrameArrivesThroughTheEvents) {
  ASSERT_TRUE(Open());
  ReceiveMode = 2;
  comm.SetExpectedLength(7);
  const std::vector<std::uint8_t> request = {1, 3, 0, 0, 0, 1, 0x84, 0x0A, 0xEE};
  ASSERT_TRUE(comm.SendBytes(request, 7));  // the last byte is not part of it
  EXPECT_EQ(pty.Receive(8, 1000), std::string(request.begin(), request.begin() + 8));
  ASSERT_TRUE(pty.Send(std::string("\x01\x03\x02", 3)));
  PumpEventsFor(30);
  ASSERT_TRUE(pty.Send(std::string("\x00\x2A\x38\x5B", 4)));
  EXPECT_TRUE(PumpEventsUntil([&] { return log.find('P') != std::string::npos; }, 2000)) << log;
  EXPECT_EQ(RxCount, 7);
  EXPECT_EQ(RxFrame, (std::vector<std::uint8_t>{1, 3, 2, 0, 0x2A, 0x38, 0x5B}));
  EXPECT_FALSE(comm.SendBytes(request, 9));  // past the end of the buffer
}

TEST_F(CommOnPty, QueryReturnsTheLineWithoutItsLf) {
  ASSERT_TRUE(Open());
  far = std::thread([this] {
    if (pty.Receive(6, 2000) == "GETID\n") pty.Send("PRK-10M 3.12\n");
  });
  std::string reply;
  comm.Query("GETID", reply);
  EXPECT_EQ(reply, "PRK-10M 3.12");
}

TEST_F(CommOnPty, QueryAgainstASilentDeviceEndsEmptyAfterItsWaits) {
  ASSERT_TRUE(Open());
  std::string reply = "old";
  Clock::time_point start = Clock::now();
  comm.Query("GETID", reply);
  long ms = ElapsedMs(start);
  EXPECT_EQ(reply, "");
  EXPECT_GE(ms, 250);   // 20 + 150 + 120
  EXPECT_LE(ms, 1500);
}

TEST_F(CommOnPty, QueryAgainstAStreamWithoutLfEndsWithinItsLimits) {
  ASSERT_TRUE(Open());
  std::atomic<bool> stop{false};
  far = std::thread([this, &stop] {
    while (!stop) {
      pty.Send(std::string(64, 'x'), 50);
      pty.Receive(0, 1);  // swallow the query
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::string reply;
  Clock::time_point start = Clock::now();
  comm.Query("GETID", reply);
  long ms = ElapsedMs(start);
  stop = true;
  far.join();
  EXPECT_LE(reply.size(), TComm::kQueryMaxLength);
  EXPECT_FALSE(reply.empty());
  EXPECT_LT(ms, 170 + TComm::kQueryReadLimitMs + 1000);
}

// A device that sends part of a line and stops: the query ends at the pause
// of one character's read time-out, so what the device sends long after is
// no part of the reply, and the read is over well before its 1 s limit.
TEST_F(CommOnPty, QueryEndsAtThePauseAfterALineWithoutItsEnd) {
  ASSERT_TRUE(Open());
  far = std::thread([this] {
    if (pty.Receive(6, 2000) != "GETID\n") return;
    pty.Send("PRK-10M");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    pty.Send("late\n");
  });
  std::string reply;
  Clock::time_point start = Clock::now();
  comm.Query("GETID", reply);
  const long ms = ElapsedMs(start);
  EXPECT_EQ(reply, "PRK-10M");
  EXPECT_LT(ms, TComm::kQueryReplyDelayMs + TComm::kQueryReadLimitMs);
}

// An exception reply is whole at five bytes: the read ends there, and bytes
// the line carries after it are not taken into the reply.
TEST_F(CommOnPty, ExceptionReplyEndsTheTransactionAtOnce) {
  ASSERT_TRUE(Open());
  far = std::thread([this] {
    if (pty.Receive(8, 2000).size() != 8) return;
    pty.Send(std::string("\x05\x83\x02\xC0\xF1", 5));
    for (int k = 0; k < 10; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      pty.Send(std::string("\x55", 1));
    }
  });
  std::vector<std::uint8_t> reply(21, 0xEE);
  EXPECT_TRUE(comm.Transact({5, 3, 0, 0, 0, 8, 0x44, 0x48}, 7, 20, reply));
  std::vector<std::uint8_t> expected = {5, 0x83, 2, 0xC0, 0xF1};
  expected.resize(21, 0xEE);
  EXPECT_EQ(reply, expected);
}

TEST_F(CommOnPty, TransactLeavesMissingBytesInPlace) {
  ASSERT_TRUE(Open());
  far = std::thread([this] {
    if (pty.Receive(8, 2000).size() == 8) pty.Send(std::string("\x05\x03\x10\x41\x42", 5));
  });
  std::vector<std::uint8_t> reply(7, 0xEE);
  std::vector<std::uint8_t> request = {5, 3, 0, 0, 0, 8, 0x44, 0x48};
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(comm.Transact(request, 7, 6, reply));
  EXPECT_LT(ElapsedMs(start), 2000);
  EXPECT_EQ(reply, (std::vector<std::uint8_t>{5, 3, 0x10, 0x41, 0x42, 0xEE, 0xEE}));
  // Events queued while the exchange ran find the input already read.
  PumpEventsFor(50);
  EXPECT_EQ(log, "");
}

TEST_F(CommOnPty, FirstModbusRequestKeepsTheFramingSilenceFromTheOpening) {
  // At 1200 baud a character takes 8.3 ms, the 3.5-character silence 29 ms:
  // whatever the adapter put on the line while it was set up, the first
  // request is a frame of its own.
  std::atomic<long long> arrivedNs{0};
  far = std::thread([&] {
    if (pty.Receive(8, 2000).size() == 8)
      arrivedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  });
  ASSERT_TRUE(comm.OpenPort(pty.DevicePath(), br1200, prNone));
  const Clock::time_point opened = Clock::now();
  std::vector<std::uint8_t> reply;
  comm.Transact({5, 3, 0, 0, 0, 8, 0x44, 0x48}, 7, 6, reply);  // no reply comes: only the request counts
  far.join();
  ASSERT_NE(arrivedNs.load(), 0);
  EXPECT_GE(Clock::time_point(std::chrono::nanoseconds(arrivedNs.load())) - opened, std::chrono::microseconds(29000));
}

TEST_F(CommOnPty, SilenceAfterAReplyRunsFromItsLastByteNotFromItsReading) {
  // At 300 baud a character takes 33 ms, the silence 117 ms, an 8-byte
  // request 267 ms on the line. The reply comes after that and is read
  // 200 ms late, as on a busy machine: the next request still keeps the
  // silence after the reply's last byte, and waits no longer because the
  // reading came late.
  using std::chrono::milliseconds;
  std::atomic<bool> replyNext{false};
  std::atomic<long long> sentNs{0}, arrivedNs{0};
  auto ns = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  };
  far = std::thread([&] {
    if (pty.Receive(8, 3000).size() != 8) return;
    std::this_thread::sleep_for(milliseconds(300));
    replyNext = true;
    std::this_thread::sleep_for(milliseconds(30));
    sentNs = ns();
    pty.Send(std::string("\x05\x03\x02\x00\x01\x88\x44", 7));
    if (pty.Receive(8, 3000).size() == 8) arrivedNs = ns();
  });
  ASSERT_TRUE(comm.OpenPort(pty.DevicePath(), br300, prNone));
  ReceiveMode = 2;
  comm.SetExpectedLength(7);
  const std::vector<std::uint8_t> request = {5, 3, 0, 0x88, 0, 1, 0x05, 0xA4};
  ASSERT_TRUE(comm.SendBytes(request, 7));
  ASSERT_TRUE(PumpEventsUntil([&] { return replyNext.load(); }, 3000));
  // Busy from here on: the reply's events wait.
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(3);
  while (sentNs.load() == 0 && Clock::now() < limit) std::this_thread::sleep_for(milliseconds(1));
  ASSERT_NE(sentNs.load(), 0);
  std::this_thread::sleep_for(milliseconds(200));
  ASSERT_TRUE(PumpEventsUntil([&] { return log.find('P') != std::string::npos; }, 2000)) << log;
  ASSERT_TRUE(comm.SendBytes(request, 7));
  far.join();
  ASSERT_NE(arrivedNs.load(), 0);
  const auto silence = std::chrono::nanoseconds(arrivedNs.load() - sentNs.load());
  EXPECT_GE(silence, milliseconds(117));
  EXPECT_LT(silence, milliseconds(200 + 100));
}
