#pragma once
// Ravik's seven windows, created in their fixed order and joined to each
// other: the main window, the port settings, the measurement, event-recorder
// and signal-recorder windows, the device information and the About box.
// The program builds them once; whatever has to behave as the program does
// (its benchmarks) builds them the same way.
#include <functional>
#include <memory>

class TAbout;
class TInfo;
class TLog;
class TMain;
class TMsr;
class TOsc;
class TSPort;

struct TProgramWindows {
  // afterMain runs once the main window exists, before the port settings
  // window does (the command line belongs to the main window's creation).
  explicit TProgramWindows(const std::function<void(TMain&)>& afterMain = {});
  // The windows go in the reverse order of their creation.
  ~TProgramWindows();
  TProgramWindows(const TProgramWindows&) = delete;
  TProgramWindows& operator=(const TProgramWindows&) = delete;

  std::unique_ptr<TMain> main;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TMsr> msr;
  std::unique_ptr<TLog> log;
  std::unique_ptr<TOsc> osc;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<TAbout> about;
};
