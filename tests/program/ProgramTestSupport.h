#pragma once
// The program's windows made for a test: the device archive in a home folder
// of the test's own, the globals an exchange touches as at program start, and
// no monitoring window's routing left over from another test.
#include "monitor/MonitorRouting.h"
#include "tests/app/AppTestSupport.h"

class ProgramHomeTest : public ExchangeGlobalsTest {
 protected:
  void SetUp() override {
    ExchangeGlobalsTest::SetUp();
    SetEnv("RAVIK_HOME", home.Path().c_str());
    ArchiveDir = home.Path();
    monitor::ClearMonitorRouting();
  }
  void TearDown() override {
    monitor::ClearMonitorRouting();
    ExchangeGlobalsTest::TearDown();
  }
  TempFolder home;
};
