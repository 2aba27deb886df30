#pragma once
// The main window hands the monitoring windows their replies through single
// hooks (text reply, byte reply, continue after the identity, lost link).
// Three windows share them: each registers its own reply ids and actions
// here, and InstallMonitorRouting fills the main window's hooks once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TMain;

namespace monitor {

using TextReplyHandler = std::function<void(const std::string& reply)>;
using ByteReplyHandler =
    std::function<void(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception)>;

// A text reply id (8-18, 21-25) or a byte reply id (12-49) belongs to one window.
void RouteTextReply(std::uint16_t id, TextReplyHandler handler);
void RouteByteReply(std::uint16_t id, ByteReplyHandler handler);
// The identity arrived while this pending action (1 measurements, 2 events,
// 3 signal recorder) waited for it.
void RouteContinueAfterInfo(std::uint8_t pendingAction, std::function<void()> handler);
// Called, in registration order, when the link dies.
void AddLostLinkReset(std::function<void()> handler);

// Fills main.Monitors.TextReply, ContinueAfterInfo, ResetAfterLostLink and the
// byte dispatcher's MonitorByteReply with the routes above.
void InstallMonitorRouting(TMain& main);

// Forgets every route (tests start from nothing).
void ClearMonitorRouting();

}  // namespace monitor
