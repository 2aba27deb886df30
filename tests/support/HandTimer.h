#pragma once
// The engine's reply timer, fired by the test instead of by the clock, so a
// test of time-outs and repeats never waits for them. It remembers what the
// engine asked of it.
#include <gtest/gtest.h>

#include "link/UnitCommTimer.h"

class HandTimer final : public TReplyTimer {
 public:
  void SetInterval(int ms) override { interval_ = ms; }
  int Interval() const override { return interval_; }
  void SetEnabled(bool on) override { enabled_ = on; }
  bool Enabled() const override { return enabled_; }
  // The interval runs out. Firing while the engine waits for nothing is a
  // fault of the test (or of the engine, which should be waiting).
  void Fire() {
    if (!enabled_) {
      ADD_FAILURE() << "the engine is not waiting for anything";
      return;
    }
    if (OnTimer) OnTimer();
  }

 private:
  int interval_ = 0;
  bool enabled_ = false;
};
