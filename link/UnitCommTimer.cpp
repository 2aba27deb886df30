/*
 * Implements TReplyTimer over a QTimer owned by each instance: every timeout calls OnTimer when
 * one is set, and enabling always starts a fresh interval.
 */
#include "link/UnitCommTimer.h"

#include <QTimer>

namespace {

class QtReplyTimer final : public TReplyTimer {
 public:
  QtReplyTimer() {
    // Repeating, so a one-shot wait must disable the timer in its own handler.
    timer_.setSingleShot(false);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void SetInterval(int ms) override { timer_.setInterval(ms); }
  int Interval() const override { return timer_.interval(); }
  void SetEnabled(bool on) override {
    if (on) timer_.start();  // restarts the interval, like re-enabling a message timer
    else timer_.stop();
  }
  bool Enabled() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<TReplyTimer> MakeQtReplyTimer() { return std::make_unique<QtReplyTimer>(); }
