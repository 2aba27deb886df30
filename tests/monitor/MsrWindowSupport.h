#pragma once
// The measurement window with the main window, its description the relay's
// (prk10m_msr.xml, with the breaker panel's items), its rows handed to it as
// a relay's replies hand them.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "monitor/MonitorRouting.h"
#include "monitor/MsrConfig.h"
#include "monitor/UnitMsr.h"
#include "tests/app/AppTestSupport.h"
#include "xml/XmlDocument.h"

// The relay's measurement description, read into a window state as at
// program start.
inline void LoadRelayMsrMask() {
  MsrSettings.clear();
  monitor::ClearMonitorRouting();
  auto doc = TXmlDocument::Create();
  ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m_msr.xml")));
  ASSERT_TRUE(ParseMsrMask(*doc));
  ASSERT_FALSE(SwitchTable.empty());
}

// Measurement rows (name, primary, secondary, angle, units) and check rows
// (name, value) as a reply hands them: a measurement row is made, then the
// next reply gives it its value.
inline void ShowRows(TMsr& msr, const std::vector<TRowTexts>& rows,
                     const std::vector<std::pair<std::string, std::string>>& checks) {
  for (int pass = 0; pass < 2; ++pass)
    for (const TRowTexts& texts : rows) {
      RowTexts = texts;
      msr.UpdateMsrRow();
    }
  for (const auto& [name, value] : checks) {
    RowTexts = {name, value, "", "", "", ""};
    msr.UpdateChkRow();
  }
}

class MsrWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadRelayMsrMask());
  }
  void TearDown() override {
    msr.reset();
    monitor::ClearMonitorRouting();
    MsrSettings.clear();
    RowTexts = {};
    MainWindowTest::TearDown();
  }
  std::unique_ptr<TMsr> msr;
};
