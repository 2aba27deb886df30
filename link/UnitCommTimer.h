#pragma once
#include <functional>
#include <memory>

// The engine's reply timer behind a small seam, so that tests can drive the
// time-outs by hand instead of waiting seconds. Behaves like a repeating
// message timer: while enabled it fires every Interval() milliseconds.
class TReplyTimer {
 public:
  virtual ~TReplyTimer() = default;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual bool Enabled() const = 0;
  std::function<void()> OnTimer;
};

// The real timer, on the GUI thread's event loop.
std::unique_ptr<TReplyTimer> MakeQtReplyTimer();
