#pragma once
// The display a program's windows go to. Both programs run once per user and
// display: a start on another display (or in another login session without
// one) is a program of its own, never handed to a window the user cannot see.
#include <string>

namespace platform {

struct TDisplaySeat {
  std::string Key;    // usable in a file name: letters, digits, '.', '_', '-' and %XX
  std::string Label;  // for the user: "на дисплее :0", "в сеансе 3"
};

// From the environment's values (nullptr or empty = unset), in this order: a
// Wayland display; an X display, whose screen number is dropped (one X server
// is one display); the login session; else one seat for everything without
// them.
TDisplaySeat DisplaySeatOf(const char* waylandDisplay, const char* xDisplay, const char* sessionId);
// The same from WAYLAND_DISPLAY, DISPLAY and XDG_SESSION_ID.
TDisplaySeat CurrentDisplaySeat();

}  // namespace platform
