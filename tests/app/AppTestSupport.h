#pragma once
// A main window for the tests of the exchange control: scripted dialogs,
// recorded requests instead of a port, and the exchange state reset around
// every test.
#include <gtest/gtest.h>

#include <QTimer>
#include <QCoreApplication>
#include <QMenu>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/SettingsExchange.h"
#include "app/DescriptionParsers.h"
#include "settings/DialogSeam.h"
#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "link/PortSettings.h"
#include "settings/PageControl.h"
#include "settings/UnitData.h"
#include "app/UnitMain.h"
#include "tests/support/HandTimer.h"
#include "tests/support/SavedGlobals.h"
#include "tests/support/TempFolder.h"

inline std::string AppFixturePath(const std::string& name) {
  return std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/" + name;
}

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs the link's hand-fired reply timer out on a request the relay keeps
// silent on: at its sending and at each resend, until the link gives up.
// Each fire waits until `silentAwaited` says that request is the one awaited,
// not merely one of its reply id: the same id serves many requests, and a
// fire meeting an earlier one the relay still answers would be spent on it.
inline ::testing::AssertionResult RunOutSilentRequest(HandTimer& timer, const std::function<bool()>& silentAwaited,
                                                      int fires = 3, int timeoutMs = 10000) {
  for (int fire = 0; fire < fires; ++fire) {
    if (!PumpUntil([&] { return timer.Enabled() && silentAwaited(); }, timeoutMs))
      return ::testing::AssertionFailure() << "fire " << fire << ": the silent request is not awaited (reply "
                                           << ReplyId << ", timer " << (timer.Enabled() ? "on" : "off") << ")";
    timer.Fire();
  }
  return ::testing::AssertionSuccess();
}

// The exchange state of the main window's unit, and what exchanges fill in,
// as at program start.
inline void ResetExchangeState() {
  LinkExchange = {};
  ExchangeState = {};
  SiteNames = {"", kNoSiteName, kNoSiteName, kNoSiteName, kNoSiteName};
  IoDiscretes.clear();
  IoProtects.clear();
  InfoValues.Clear();
  for (auto& name : DeviceNames) name.clear();
  DeviceName.clear();
  PortSettings = TStorage{};
}

// Base of the app tests: the globals an exchange touches start as at program
// start and are put back after the test.
class ExchangeGlobalsTest : public SavedGlobalsTest {
 protected:
  void SetUp() override {
    Keep(LinkExchange);
    Keep(ExchangeState);
    Keep(SiteNames);
    Keep(IoDiscretes);
    Keep(IoProtects);
    Keep(InfoValues);
    Keep(DeviceNames);
    Keep(DeviceName);
    Keep(PortSettings);
    Keep(ArchiveDir);
    ResetExchangeState();
  }
};

struct SentCommand {
  std::string command;
  std::uint16_t replyId;
  bool operator==(const SentCommand&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SentCommand& c) {
  return out << '"' << c.command << "\" (" << c.replyId << ")";
}

class MainWindowTest : public ExchangeGlobalsTest {
 protected:
  void SetUp() override {
    ExchangeGlobalsTest::SetUp();
    SetEnv("RAVIK_HOME", home.Path().c_str());
    ArchiveDir = home.Path();
    main = std::make_unique<TMain>();
    // Tests give the half-second ticks themselves, so a slow run cannot get one in between.
    main->TimerSys->stop();
    // Closing the main window ends the program: the tests count it instead.
    programQuit = main->QuitProgram;
    main->QuitProgram = [this] { ++quits; };
    CloseConfiguration();
    main->Host().CommandSender = [this](const std::string& command, std::uint16_t replyId) {
      sent.push_back({command, replyId});
      ReplyId = replyId;
    };
  }
  void TearDown() override {
    main.reset();
    ExchangeGlobalsTest::TearDown();
  }

  // The texts of the dialogs shown so far, as "caption|text".
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const auto& c : dialogs.calls) out.push_back(c.caption + "|" + c.text);
    return out;
  }
  bool ControlsEnabled() const { return main->DeviceM->isEnabled() && main->Menu->isEnabled(); }

  TempFolder home;
  ScriptedDialogs dialogs;
  std::unique_ptr<TMain> main;
  std::vector<SentCommand> sent;
  std::function<void()> programQuit;  // the main window's own ending of the program
  int quits = 0;
};
