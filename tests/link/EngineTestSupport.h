#pragma once
// Test support for the request/answer engine: a plain main window that records
// what reaches it, the reply timer fired by hand, and a pseudo-terminal whose
// far end plays the device byte for byte.
#include "link/Comm.h"
#include "link/ConnectDevice.h"
#include "link/PortSettings.h"
#include "link/MainWindowLink.h"
#include "platform/Pty.h"
#include "tests/link/SerialTestSupport.h"
#include "tests/support/HandTimer.h"
#include "tests/support/SavedGlobals.h"
#include "link/UnitCommEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct RecordingMain : TMainWindowLink {
  std::vector<std::string> textReplies;
  std::vector<std::vector<std::uint8_t>> byteReplies;
  std::vector<bool> lost;
  std::vector<bool> enabled;
  std::vector<std::string> progress;
  std::vector<std::uint16_t> operations;
  void ProcessTextReply(const std::string& reply) override { textReplies.push_back(reply); }
  void ProcessByteReply(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) override {
    byteReplies.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(lastIndex + 1));
  }
  void ConnectionLost(bool dataError) override { lost.push_back(dataError); }
  void EnableControls(bool enable) override { enabled.push_back(enable); }
  void StepProgress(const std::string& text) override { progress.push_back(text); }
  void StartOperation(std::uint16_t code) override { operations.push_back(code); }
  std::vector<bool> quietLineWaitEnds;
  void QuietLineWaitEnded(bool quiet) override { quietLineWaitEnds.push_back(quiet); }
  std::size_t Completed() const { return textReplies.size() + byteReplies.size() + lost.size(); }
};

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

inline std::string AsText(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

class EngineFixture : public SavedGlobalsTest {
 protected:
  void SetUp() override {
    SetEnv("TZ", "UTC");
    tzset();
    AfterRestore([] { tzset(); });
    Set(LinkExchange, TLinkExchangeState{});
    SetMainWindowLink(&main);
  }
  void TearDown() override {
    engine.reset();
    SetMainWindowLink(nullptr);
    SavedGlobalsTest::TearDown();
  }
  // Every trace entry is stamped 10:20:30:045 (UTC).
  static TraceClock FixedClock() {
    return [] {
      using namespace std::chrono;
      return system_clock::time_point{} + days{20000} + hours{10} + minutes{20} + seconds{30} + milliseconds{45};
    };
  }
  // An engine whose link object is open on a fresh pseudo-terminal.
  void StartEngine() {
    engine.reset();
    ptyOwner = std::make_unique<platform::PtyPair>();
    ASSERT_TRUE(pty().Create()) << pty().Error();
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    engine = std::make_unique<TRequestEngine>(std::move(t), FixedClock());
    engine->EnsurePort();
    ASSERT_TRUE(engine->Comm()->OpenPort(pty().DevicePath(), br115200, prNone));
  }
  // What the device received, waiting for `size` bytes.
  std::string DeviceGets(std::size_t size) { return pty().Receive(size, 2000); }
  void DeviceSends(const std::string& bytes) { ASSERT_TRUE(pty().Send(bytes)); }
  void DeviceSends(const std::vector<std::uint8_t>& bytes) { DeviceSends(AsText(bytes)); }
  bool WaitCompleted(std::size_t count = 1) {
    return PumpEventsUntil([&] { return main.Completed() >= count; }, 3000);
  }
  bool WaitReplyStarted() {
    return PumpEventsUntil([&] { return engine->DataReceived(); }, 3000);
  }

  platform::PtyPair& pty() { return *ptyOwner; }

  RecordingMain main;
  std::unique_ptr<platform::PtyPair> ptyOwner;
  HandTimer* timer = nullptr;
  std::unique_ptr<TRequestEngine> engine;
};

// Identification: the port settings as at start with ports present, and an
// engine whose reply timer is fired by hand.
class IdentifyFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Set(PortSettings, TStorage{});
    Set(PortsPresent, true);
    Keep(ConnectionText);
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    engine = std::make_unique<TRequestEngine>(std::move(t));
  }
  std::string Identify(bool autoPort, std::vector<std::string> list = {}) {
    TIdentifyPorts ports{[autoPort] { return autoPort; }, [list] { return list; }};
    return ConnectDevice(*engine, ports);
  }
};

// A device at the far end of a pseudo-terminal, answering each request (the
// bytes up to a quiet moment) with what `answer` returns; "" stays silent.
class ScriptedDevice {
 public:
  explicit ScriptedDevice(std::function<std::string(const std::string&)> answer) : answer_(std::move(answer)) {
    EXPECT_TRUE(pty_.Create()) << pty_.Error();
    thread_ = std::thread([this] {
      while (!stop_) {
        std::string request = pty_.Receive(0, 30);
        if (request.empty()) continue;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back(request);
        }
        std::string reply = answer_(request);
        if (!reply.empty()) pty_.Send(reply);
      }
    });
  }
  ~ScriptedDevice() {
    stop_ = true;
    thread_.join();
  }
  std::string Path() const { return pty_.DevicePath(); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  platform::PtyPair pty_;
  std::function<std::string(const std::string&)> answer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

