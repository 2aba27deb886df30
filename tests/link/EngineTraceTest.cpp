/*
 * Checks the trace text helpers. TraceTimeStamp gives hours to milliseconds, each field
 * zero-padded. TraceRequestLine adds "-[TX]: ", the text and LF. TraceReplyStart gives the RX
 * prefix with no line end, so the reply follows it.
 */
#include "link/Trace.h"

#include <gtest/gtest.h>

#include "tests/support/SavedGlobals.h"

#include <cstdlib>
#include <ctime>

namespace {

class TraceLineTest : public SavedGlobalsTest {
 protected:
  void SetUp() override {
    // With TZ set to UTC, a time point built from the epoch prints the hours added in At.
    SetEnv("TZ", "UTC");
    tzset();
    AfterRestore([] { tzset(); });
  }
  static std::chrono::system_clock::time_point At(int h, int m, int s, int ms) {
    using namespace std::chrono;
    // Whole days leave the time of day exactly as given, so 9, 5, 7, 3 prints "09:05:07:003".
    return system_clock::time_point{} + days{20000} + hours{h} + minutes{m} + seconds{s} + milliseconds{ms};
  }
};

TEST_F(TraceLineTest, TimeStampIsZeroPaddedHoursToMilliseconds) {
  EXPECT_EQ(TraceTimeStamp(At(9, 5, 7, 3)), "09:05:07:003");
  EXPECT_EQ(TraceTimeStamp(At(23, 59, 59, 999)), "23:59:59:999");
  EXPECT_EQ(TraceTimeStamp(At(0, 0, 0, 40)), "00:00:00:040");
}

TEST_F(TraceLineTest, RequestAndReplyLines) {
  EXPECT_EQ(TraceRequestLine(At(12, 34, 56, 789), "GETID"), "12:34:56:789-[TX]: GETID\n");
  EXPECT_EQ(TraceReplyStart(At(12, 34, 57, 1)), "12:34:57:001-[RX]: ");
}

}  // namespace
