/*
 * Drives SerialLine against a PtyPair. The line opens the device side and the test plays the far
 * end through Send, Receive, CloseFar and FarFd. The cases cover exclusive opening, unchanged
 * bytes, read time-outs, purging, hang-up, wakeups, and the refusal of settings termios cannot
 * express. Each OpenPty test gets a fresh pair with the line already open, so tests do not share
 * queued bytes or settings.
 */
#include "platform/Pty.h"
#include "platform/SerialLine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <termios.h>
#include <thread>

using platform::PtyPair;
using platform::SerialLine;
using platform::SerialLineSettings;
using platform::SerialTimeoutValues;
using platform::SerialWait;

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds on the steady clock, with the fraction cut off by duration_cast.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

struct OpenPty : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(pty.Create());
    ASSERT_TRUE(line.Open(pty.DevicePath())) << line.Error();
  }
  PtyPair pty;
  SerialLine line;
};

}  // namespace

// Error() returns an errno code: EBUSY while another SerialLine holds the device. After the holder
// closes, the same object opens normally.
TEST(SerialLineOpen, SecondOpenOfTheSameDeviceIsRefusedUntilTheFirstCloses) {
  PtyPair pty;
  ASSERT_TRUE(pty.Create());
  SerialLine first, second;
  ASSERT_TRUE(first.Open(pty.DevicePath()));
  EXPECT_FALSE(second.Open(pty.DevicePath()));
  EXPECT_EQ(second.Error(), EBUSY);
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_TRUE(second.Open(pty.DevicePath())) << second.Error();
}

// A missing path reports ENOENT, and a regular file that opens but is no terminal reports ENOTTY.
TEST(SerialLineOpen, MissingDeviceAndPlainFileAreRefusedWithTheirCodes) {
  SerialLine line;
  EXPECT_FALSE(line.Open("/dev/ravik-no-such-port"));
  EXPECT_EQ(line.Error(), ENOENT);

  auto file = std::filesystem::temp_directory_path() / "ravik-serial-not-a-tty.txt";
  std::ofstream(file) << "x";
  EXPECT_FALSE(line.Open(file.string()));
  EXPECT_EQ(line.Error(), ENOTTY);
  std::filesystem::remove(file);
}

TEST_F(OpenPty, BytesPassUnchangedBothWays) {
  // No LF -> CR LF on output, no CR -> LF on input, no echo.
  const std::string out = "GETID\nA\r\n\x00\x7f\xff";
  ASSERT_EQ(line.Write(out.data(), out.size()), static_cast<long>(out.size()));
  EXPECT_EQ(pty.Receive(out.size(), 1000), out);

  // The length is given because the bytes include CR and the control bytes 0x03, 0x11 and 0x13,
  // which a cooked terminal would turn into signals or flow control.
  const std::string in = std::string("\r\n\x03\x11\x13", 5);
  ASSERT_TRUE(pty.Send(in));
  // Each read ends after a 50 ms gap following the burst and after 1000 ms at most.
  SerialTimeoutValues t;
  t.readInterval = 50;
  t.readTotalConstant = 1000;
  line.SetTimeouts(t);
  char buf[16] = {};
  long n = line.Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), in);
  // A 50 ms look at the far end finds nothing, so no input was echoed.
  EXPECT_EQ(pty.Receive(0, 50), "");  // nothing was echoed back
}

TEST_F(OpenPty, ReadTimeoutsBehaveAsConfigured) {
  const std::uint32_t ones = SerialTimeoutValues::kAllOnes;
  struct Case {
    const char* what;
    SerialTimeoutValues timeouts;
    std::string sent;
    std::size_t asked;
    std::size_t expectRead;
    long minMs, maxMs;
  };
  // Each case gives five values in SerialTimeoutValues' own field order, with loose bounds in ms.
  // For example, "total limit on a quiet line" asks for 1 byte with nothing sent and must return 0
  // after 100 to 600 ms.
  const Case cases[] = {
      {"return at once, nothing waiting", {ones, 0, 0, 0, 0}, "", 10, 0, 0, 80},
      {"return at once, bytes waiting", {ones, 0, 0, 0, 0}, "abc", 10, 3, 0, 80},
      {"total limit on a quiet line", {20, 20, 100, 0, 0}, "", 1, 0, 100, 600},
      {"interval ends a short burst early", {30, 0, 3000, 0, 0}, "abc", 100, 3, 0, 1500},
      {"count reached before any limit", {20, 20, 100, 0, 0}, "abcdef", 4, 4, 0, 300},
      {"first byte only, quiet", {ones, ones, 100, 0, 0}, "", 10, 0, 90, 600},
      {"first byte only, bytes waiting", {ones, ones, 3000, 0, 0}, "xy", 10, 2, 0, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both queues are emptied first, so bytes left by the previous case cannot count toward this
    // one.
    line.Purge(true, true);
    if (!c.sent.empty()) {
      ASSERT_TRUE(pty.Send(c.sent));
      // The pause lets the sent bytes reach the line's input queue before the timed read starts.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    line.SetTimeouts(c.timeouts);
    char buf[128];
    Clock::time_point start = Clock::now();
    long n = line.Read(buf, c.asked);
    long ms = ElapsedMs(start);
    EXPECT_EQ(n, static_cast<long>(c.expectRead));
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
  }
}

TEST_F(OpenPty, PurgeAndInputCount) {
  ASSERT_TRUE(pty.Send("12345"));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(line.InputCount(), 5);
  // Purge(true, false) empties only the input side, which drops the count from 5 to 0.
  EXPECT_TRUE(line.Purge(true, false));
  EXPECT_EQ(line.InputCount(), 0);
}

// With the far end closed, a wait reports HangUp and a read fails at once with EIO. The 5000 ms
// total limit is not waited out, which the under-1000 ms check proves.
TEST_F(OpenPty, HangUpOfTheFarEndEndsReadsAndWaits) {
  pty.CloseFar();
  EXPECT_EQ(line.WaitReadable(nullptr, 1000), SerialWait::HangUp);
  SerialTimeoutValues t;
  t.readInterval = 20;
  t.readTotalConstant = 5000;  // must not be waited out
  line.SetTimeouts(t);
  char c;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(line.Read(&c, 1), -1);
  EXPECT_EQ(line.Error(), EIO);
  EXPECT_LT(ElapsedMs(start), 1000);
}

// A wait times out until Wake is called and then reports Woken. Drain clears the wakeup, so the
// next wait reports the byte that arrived as Readable.
TEST_F(OpenPty, WakeupEndsAWait) {
  platform::SerialWakeup wakeup;
  ASSERT_TRUE(wakeup.Valid());
  EXPECT_EQ(line.WaitReadable(&wakeup, 30), SerialWait::Timeout);
  wakeup.Wake();
  EXPECT_EQ(line.WaitReadable(&wakeup, 1000), SerialWait::Woken);
  wakeup.Drain();
  ASSERT_TRUE(pty.Send("z"));
  EXPECT_EQ(line.WaitReadable(&wakeup, 1000), SerialWait::Readable);
}

// Each case starts from default settings with one change. A refused case must return false with
// EINVAL. RTS handshake plus CTS flow is accepted, but CTS flow alone is not.
TEST_F(OpenPty, SettingsWithoutATermiosCounterpartAreRefused) {
  struct Case {
    const char* what;
    void (*change)(SerialLineSettings&);
    bool accepted;
  };
  const Case cases[] = {
      {"115200 8N1", [](SerialLineSettings& s) { s.baudRate = 115200; }, true},
      {"even parity, 7 bits, 2 stop", [](SerialLineSettings& s) { s.parity = 2; s.dataBits = 7; s.stopBits = 2; }, true},
      {"mark parity", [](SerialLineSettings& s) { s.parity = 3; }, true},
      {"hardware handshake", [](SerialLineSettings& s) { s.controlRts = 2; s.outCtsFlow = true; }, true},
      {"software handshake", [](SerialLineSettings& s) { s.xonXoffIn = s.xonXoffOut = true; }, true},
      {"speed outside the table", [](SerialLineSettings& s) { s.baudRate = 12345; }, false},
      {"14400 has no termios speed", [](SerialLineSettings& s) { s.baudRate = 14400; }, false},
      {"one and a half stop bits", [](SerialLineSettings& s) { s.stopBits = 1; }, false},
      {"discard zero bytes", [](SerialLineSettings& s) { s.discardNull = true; }, false},
      {"DSR output flow", [](SerialLineSettings& s) { s.outDsrFlow = true; }, false},
      {"RTS toggle", [](SerialLineSettings& s) { s.controlRts = 3; }, false},
      {"DTR handshake", [](SerialLineSettings& s) { s.controlDtr = 2; }, false},
      {"CTS flow without RTS handshake", [](SerialLineSettings& s) { s.outCtsFlow = true; }, false},
      {"parity error replacement", [](SerialLineSettings& s) { s.parityCheck = s.parityReplace = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SerialLineSettings s;
    c.change(s);
    EXPECT_EQ(line.Configure(s), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(line.Error(), EINVAL);
    }
  }
  // The last accepted settings are still in force after a refusal.
  SerialLineSettings s;
  // After 57600 is accepted, a refused 12345 must leave the far end still reading B57600, so a
  // refusal applies nothing.
  s.baudRate = 57600;
  ASSERT_TRUE(line.Configure(s));
  s.baudRate = 12345;
  ASSERT_FALSE(line.Configure(s));
  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.FarFd(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B57600));
}
