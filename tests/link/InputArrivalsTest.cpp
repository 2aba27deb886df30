/*
 * Checks that LastReadArrival reports when the bytes of the last read came in, never later than
 * the read and never earlier than a sighting that counted all of them. Each case gets a fresh
 * TInputArrivals and plays its steps in order: sightings (Seen with a ticket), reads, emptyings,
 * or a run of many sightings. All times are millisecond offsets from one t0, so the expected value
 * can be compared exactly.
 */
#include "link/InputArrivals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Clock = TInputArrivals::Clock;

// One step: 'S' a sighting counted now, 'O' one counted with the ticket taken
// when the case began, 'R' a read, 'E' the input emptied, 'M' n sightings of
// 1, 2 ... n bytes at 1, 2 ... n ms.
struct Step {
  char kind;
  std::uint64_t bytes;
  int ms;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  // A value of -1 is compared against a default-constructed time_point, which is what
  // LastReadArrival is expected to give before any read.
  int expectedMs;  // -1: no read yet
};

TEST(InputArrivals, LastReadArrivalIsNeverBeforeTheBytesCame) {
  const std::vector<Case> cases = {
      {"nothing read yet", {{'S', 3, 4}}, -1},
      {"no sighting: the read itself", {{'R', 3, 10}}, 10},
      {"a sighting of every byte read", {{'S', 3, 4}, {'R', 3, 10}}, 4},
      {"a sighting of fewer bytes than read", {{'S', 2, 4}, {'R', 3, 10}}, 10},
      {"the earliest sighting that counted them all", {{'S', 2, 4}, {'S', 5, 7}, {'S', 9, 8}, {'R', 5, 10}}, 7},
      {"a sighting after the read never makes it later", {{'S', 3, 12}, {'R', 3, 10}}, 10},
      {"an undercount after a full count hides nothing", {{'S', 5, 4}, {'S', 3, 6}, {'R', 5, 10}}, 4},
      {"reply read in two parts", {{'S', 2, 4}, {'R', 2, 5}, {'S', 4, 8}, {'R', 4, 10}}, 8},
      {"sightings before the input was emptied", {{'S', 5, 4}, {'E', 0, 0}, {'R', 3, 10}}, 10},
      {"a count taken before the emptying", {{'E', 0, 0}, {'O', 5, 4}, {'R', 3, 10}}, 10},
      {"a count taken after the emptying", {{'S', 9, 2}, {'E', 0, 0}, {'S', 3, 6}, {'R', 3, 10}}, 6},
      {"the oldest sighting gave way", {{'M', TInputArrivals::kKept + 1, 0}, {'R', 1, 100}}, 2},
      {"a sighting of nothing", {{'S', 0, 4}, {'R', 0, 10}}, 10},
  };
  const Clock::time_point t0 = Clock::now();
  auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TInputArrivals arrivals;
    // Taken before any step, so an 'O' step reports a count under a ticket older than any 'E' in
    // its case; in "a count taken before the emptying" that stale count of 5 at 4 ms is ignored
    // and the read time 10 stands.
    const std::uint64_t firstTicket = arrivals.Ticket();
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case 'S': arrivals.Seen(arrivals.Ticket(), s.bytes, at(s.ms)); break;
        case 'O': arrivals.Seen(firstTicket, s.bytes, at(s.ms)); break;
        case 'R': arrivals.Read(s.bytes, at(s.ms)); break;
        case 'E': arrivals.Emptied(); break;
        // With kKept + 1 sightings of 1..n bytes at 1..n ms, the oldest one (1 byte at 1 ms) gives
        // way, so a 1-byte read finds 2 bytes at 2 ms as its earliest sighting, hence 2.
        case 'M':
          for (std::uint64_t i = 1; i <= s.bytes; ++i)
            arrivals.Seen(arrivals.Ticket(), i, at(static_cast<int>(i)));
          break;
      }
    }
    const Clock::time_point expected = c.expectedMs < 0 ? Clock::time_point{} : at(c.expectedMs);
    EXPECT_EQ(arrivals.LastReadArrival(), expected);
  }
}

}  // namespace
