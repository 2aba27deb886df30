// The monitoring windows share the main window's reply hooks through the
// routing table: each reply reaches the window that registered its id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ByteDispatcher.h"
#include "app/UnitMain.h"
#include "monitor/MonitorRouting.h"

namespace {

TEST(MonitorRoutingTest, RepliesReachTheWindowOfTheirId) {
  monitor::ClearMonitorRouting();
  std::vector<std::string> seen;
  monitor::RouteTextReply(13, [&](const std::string& r) { seen.push_back("msr:" + r); });
  monitor::RouteTextReply(16, [&](const std::string& r) { seen.push_back("osc:" + r); });
  monitor::RouteByteReply(30, [&](const std::vector<std::uint8_t>& b, std::size_t last, bool exc) {
    seen.push_back("byte:" + std::to_string(b.size()) + ":" + std::to_string(last) + (exc ? ":x" : ""));
  });
  monitor::RouteContinueAfterInfo(2, [&] { seen.push_back("log:after-info"); });
  monitor::AddLostLinkReset([&] { seen.push_back("reset1"); });
  monitor::AddLostLinkReset([&] { seen.push_back("reset2"); });

  TMain main;
  monitor::InstallMonitorRouting(main);
  main.Monitors.TextReply(16, "list");
  main.Monitors.TextReply(13, "chk");
  main.Monitors.TextReply(9, "nobody");  // no window took id 9: dropped
  MonitorByteReply(30, {1, 2, 3}, 2, true);
  MonitorByteReply(31, {1}, 0, false);  // dropped
  main.Monitors.ContinueAfterInfo(2);
  main.Monitors.ContinueAfterInfo(3);  // dropped
  main.Monitors.ResetAfterLostLink();

  EXPECT_EQ(seen, (std::vector<std::string>{"osc:list", "msr:chk", "byte:3:2:x", "log:after-info", "reset1",
                                            "reset2"}));
  MonitorByteReply = nullptr;
  monitor::ClearMonitorRouting();
}

}  // namespace
