#pragma once
// The main window hands the monitoring windows their replies through single
// hooks (text reply, byte reply, continue after the identity, lost link).
// Three windows share them: each registers here as the owner that the reply
// routing tables (app/ReplyIds.cpp) name, and InstallMonitorRouting fills the
// main window's hooks once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ReplyIds.h"

class TExchangeHost;

namespace monitor {

using TextReplyHandler = std::function<void(std::uint16_t id, const std::string& reply)>;
using ByteReplyHandler = std::function<void(std::uint16_t id, const std::vector<std::uint8_t>& bytes,
                                            std::size_t lastIndex, bool exception)>;

// The window that takes the text or byte replies the routing tables give owner.
void RouteTextReplies(TReplyOwner owner, TextReplyHandler handler);
void RouteByteReplies(TReplyOwner owner, ByteReplyHandler handler);
// The identity arrived while this pending action (1 measurements, 2 events,
// 3 signal recorder) waited for it.
void RouteContinueAfterInfo(std::uint8_t pendingAction, std::function<void()> handler);
// Called, in registration order, when the link dies.
void AddLostLinkReset(std::function<void()> handler);
// The window that reads again what its command changed when the reply the
// routing tables give owner went unanswered (TMonitorHooks::CommandUnanswered).
void RouteCommandUnanswered(TReplyOwner owner, std::function<void(std::uint16_t reply)> handler);
// Whether a window has registered for the text / byte replies of owner.
bool RoutesTextReplies(TReplyOwner owner);
bool RoutesByteReplies(TReplyOwner owner);

// Fills host.Monitors.TextReply, ByteReply, ContinueAfterInfo,
// ResetAfterLostLink and CommandUnanswered with the routes above.
void InstallMonitorRouting(TExchangeHost& host);

// Forgets every route (tests start from nothing).
void ClearMonitorRouting();

}  // namespace monitor
