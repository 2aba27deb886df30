#pragma once
// Waiting helpers for tests whose results arrive through the GUI thread's
// event queue (port events, timers).
#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <thread>

// Handles queued events until the predicate holds or the time is up; true when it holds.
inline bool PumpEventsUntil(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Handles queued events for a while.
inline void PumpEventsFor(int ms) {
  PumpEventsUntil([] { return false; }, ms);
}
