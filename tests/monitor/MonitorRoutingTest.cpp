// The monitoring windows share the main window's reply hooks through the
// routing tables: each reply reaches, with its id, the window that registered
// as the reply's owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ExchangeHost.h"
#include "monitor/MonitorRouting.h"

namespace {

TEST(MonitorRoutingTest, RepliesReachTheWindowOfTheirId) {
  monitor::ClearMonitorRouting();
  std::vector<std::string> seen;
  monitor::RouteTextReplies(TReplyOwner::Measurements, [&](std::uint16_t id, const std::string& r) {
    seen.push_back("msr" + std::to_string(id) + ":" + r);
  });
  monitor::RouteTextReplies(TReplyOwner::Recorder, [&](std::uint16_t id, const std::string& r) {
    seen.push_back("osc" + std::to_string(id) + ":" + r);
  });
  monitor::RouteByteReplies(TReplyOwner::Recorder,
                            [&](std::uint16_t id, const std::vector<std::uint8_t>& b, std::size_t last, bool exc) {
                              seen.push_back("byte" + std::to_string(id) + ":" + std::to_string(b.size()) + ":" +
                                             std::to_string(last) + (exc ? ":x" : ""));
                            });
  monitor::RouteContinueAfterInfo(2, [&] { seen.push_back("log:after-info"); });
  monitor::AddLostLinkReset([&] { seen.push_back("reset1"); });
  monitor::AddLostLinkReset([&] { seen.push_back("reset2"); });

  TExchangeHost host;
  monitor::InstallMonitorRouting(host);
  host.Monitors.TextReply(TextRecordList, "list");
  host.Monitors.TextReply(TextControlValues, "chk");
  host.Monitors.TextReply(TextEvents, "nobody");  // no event window registered: dropped
  host.Monitors.ByteReply(ByteClearEcho, {1, 2, 3}, 2, true);
  host.Monitors.ByteReply(ByteMsrPresence, {1}, 0, false);  // no measurement byte route: dropped
  host.Monitors.ContinueAfterInfo(2);
  host.Monitors.ContinueAfterInfo(3);  // dropped
  host.Monitors.ResetAfterLostLink();

  EXPECT_EQ(seen, (std::vector<std::string>{"osc16:list", "msr13:chk", "byte30:3:2:x", "log:after-info", "reset1",
                                            "reset2"}));
  monitor::ClearMonitorRouting();
}

}  // namespace
