/*
 * Checks that DisplaySeatOf turns a Wayland display, an X display and a session into a Key and a
 * Label. Starts on one display must share a key and starts on different displays must not. Keys
 * must stay short file names made of a small set of characters. KeyOf passes the three values of a
 * SeatCase in that order and keeps only the key.
 */
#include "platform/DisplaySeat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Any of the three fields may be nullptr or empty; the cases use both and expect the same key for
// each.
struct SeatCase {
  const char* wayland;
  const char* x;
  const char* session;
};

std::string KeyOf(const SeatCase& c) { return platform::DisplaySeatOf(c.wayland, c.x, c.session).Key; }

// Starts on one display share a key; starts on two displays never do.
TEST(DisplaySeat, OneKeyPerDisplay) {
  struct Same {
    SeatCase a, b;
  } same[] = {
      {{nullptr, ":0", "1"}, {nullptr, ":0", "2"}},          // one display, two sessions
      {{nullptr, ":0", nullptr}, {nullptr, ":0.1", nullptr}},  // another screen of the same X server
      {{"", "localhost:10.0", nullptr}, {nullptr, "localhost:10", "7"}},
      {{"wayland-0", ":0", "1"}, {"wayland-0", ":1", "2"}},  // Wayland first: its X display is a helper
      {{nullptr, nullptr, nullptr}, {"", "", ""}},
  };
  // The key is printed on failure, so a mismatch shows which side produced it.
  for (const auto& c : same) EXPECT_EQ(KeyOf(c.a), KeyOf(c.b)) << KeyOf(c.a);

  // Every pair is compared, so these 14 entries give 91 checks. "a/b:0" against "a_b:0" and the
  // two long names that differ only near the end make a key that merely swaps '/' for '_', or
  // merely cuts to length, fail.
  const SeatCase distinct[] = {
      {nullptr, ":0", nullptr},          {nullptr, ":1", nullptr},           {nullptr, "localhost:10", nullptr},
      {nullptr, "localhost:11", nullptr}, {nullptr, "other:0", nullptr},   {"wayland-0", nullptr, nullptr},
      {"wayland-1", nullptr, nullptr},    {nullptr, nullptr, "3"},            {nullptr, nullptr, "4"},
      {nullptr, nullptr, nullptr},        {nullptr, "a/b:0", nullptr},        {nullptr, "a_b:0", nullptr},
      {"/run/user/1000/" "a-very-long-wayland-socket-name-that-is-no-shorter", nullptr, nullptr},
      {"/run/user/1000/" "a-very-long-wayland-socket-name-that-is-no-longer", nullptr, nullptr},
  };
  for (std::size_t i = 0; i < std::size(distinct); ++i)
    for (std::size_t j = i + 1; j < std::size(distinct); ++j)
      EXPECT_NE(KeyOf(distinct[i]), KeyOf(distinct[j])) << i << " " << j;
}

// The key goes into a socket's file name, whose path is short.
TEST(DisplaySeat, KeyIsAShortFileName) {
  // The inputs hold a path separator, "..", a space, a newline and a name longer than the key may
  // be.
  const SeatCase cases[] = {{nullptr, "host/../x:0", nullptr},
                            {"/run/user/1000/wayland-0-with-a-long-name-well-past-forty-characters", nullptr, nullptr},
                            {nullptr, nullptr, "c2 ../\n"}};
  for (const auto& c : cases) {
    const std::string key = KeyOf(c);
    EXPECT_LE(key.size(), 40u) << key;
    // Anything outside letters, digits, '.', '_', '-' and '%' fails here.
    EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-%"),
              std::string::npos)
        << key;
    // The key must also not be one of the two directory names "." and "..".
    EXPECT_NE(key, ".");
    EXPECT_NE(key, "..");
  }
}

// The label drops the screen number (":0.1" becomes ":0"), prefers the Wayland display over X, and
// falls back to the session when no display is given.
TEST(DisplaySeat, LabelNamesTheDisplayForTheUser) {
  EXPECT_EQ(platform::DisplaySeatOf(nullptr, ":0.1", "2").Label, "на дисплее :0");
  EXPECT_EQ(platform::DisplaySeatOf("wayland-0", ":0", nullptr).Label, "на дисплее wayland-0");
  EXPECT_EQ(platform::DisplaySeatOf(nullptr, nullptr, "5").Label, "в сеансе 5");
}

}  // namespace
