#pragma once
// The simulated relay serving the settings fixture, for the link's integration tests.
#include "tests/support/RelaysimProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class RelaySim {
 public:
  static std::string Fixture() { return std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/prk10m.xml"; }

  // protocol "usb" or "modbus"; extra arguments follow the settings file. On
  // MODBUS the relay refuses a request that breaks the RTU silence.
  bool Start(const std::string& protocol, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--protocol", protocol, "--settings", Fixture()};
    args.insert(args.end(), extra.begin(), extra.end());
    if (protocol == "modbus") args.insert(args.end(), {"--fault", "early"});
    process_ = std::make_unique<relaysim::testing::RelaysimProcess>(args);
    if (!process_->Started()) {
      ADD_FAILURE() << "the relay did not start: " << process_->StartError();
      return false;
    }
    return true;
  }

  void Stop() {
    if (process_) process_->CloseInputAndWait();
    process_.reset();
  }

  ~RelaySim() { Stop(); }

  std::string Path() const { return process_ ? process_->Path() : std::string(); }

 private:
  std::unique_ptr<relaysim::testing::RelaysimProcess> process_;
};
