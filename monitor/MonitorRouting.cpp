/*
 * Keeps one process-wide set of reply handlers, keyed by owner or pending action, and fills the
 * host's hooks with lambdas that capture nothing and look the handler up at each call. Windows can
 * therefore register before or after InstallMonitorRouting. A second registration for the same key
 * replaces the first, while lost-link resets pile up and all run.
 */
#include "monitor/MonitorRouting.h"

#include <map>
#include <utility>

#include "app/ExchangeHost.h"
#include "link/PortSettings.h"

namespace monitor {
namespace {

struct Routes {
  std::map<TReplyOwner, TextReplyHandler> text;
  std::map<TReplyOwner, ByteReplyHandler> bytes;
  std::map<std::uint8_t, std::function<void()>> afterInfo;
  std::vector<std::function<void()>> lostLink;
  std::map<TReplyOwner, std::function<void(std::uint16_t)>> unanswered;
};

// Built on first use, so registering needs no earlier setup.
Routes& TheRoutes() {
  static Routes routes;
  return routes;
}

}  // namespace

void RouteTextReplies(TReplyOwner owner, TextReplyHandler handler) { TheRoutes().text[owner] = std::move(handler); }

void RouteByteReplies(TReplyOwner owner, ByteReplyHandler handler) { TheRoutes().bytes[owner] = std::move(handler); }

void RouteContinueAfterInfo(std::uint8_t pendingAction, std::function<void()> handler) {
  TheRoutes().afterInfo[pendingAction] = std::move(handler);
}

void AddLostLinkReset(std::function<void()> handler) { TheRoutes().lostLink.push_back(std::move(handler)); }

void RouteCommandUnanswered(TReplyOwner owner, std::function<void(std::uint16_t reply)> handler) {
  TheRoutes().unanswered[owner] = std::move(handler);
}

bool RoutesTextReplies(TReplyOwner owner) {
  const auto it = TheRoutes().text.find(owner);
  // A stored but empty std::function counts as not registered.
  return it != TheRoutes().text.end() && it->second;
}

bool RoutesByteReplies(TReplyOwner owner) {
  const auto it = TheRoutes().bytes.find(owner);
  return it != TheRoutes().bytes.end() && it->second;
}

void InstallMonitorRouting(TExchangeHost& host) {
  host.Monitors.TextReply = [](std::uint16_t id, const std::string& reply) {
    const auto& text = TheRoutes().text;
    // A reply whose owner has no handler is dropped.
    if (auto it = text.find(TextReplyOwner(id)); it != text.end() && it->second) it->second(id, reply);
  };
  host.Monitors.ContinueAfterInfo = [](std::uint8_t action) {
    const auto& afterInfo = TheRoutes().afterInfo;
    if (auto it = afterInfo.find(action); it != afterInfo.end() && it->second) it->second();
  };
  host.Monitors.CommandUnanswered = [](std::uint16_t reply) {
    // The reply was awaited on the link in use: a MODBUS frame or a text line.
    const TReplyOwner owner = PortSettings.ModbusMode != 0 ? ByteReplyOwner(reply) : TextReplyOwner(reply);
    const auto& unanswered = TheRoutes().unanswered;
    if (auto it = unanswered.find(owner); it != unanswered.end() && it->second) it->second(reply);
  };
  host.Monitors.ResetAfterLostLink = [] {
    for (const auto& reset : TheRoutes().lostLink)
      if (reset) reset();
  };
  host.Monitors.ByteReply = [](std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex,
                        bool exception) {
    const auto& routes = TheRoutes().bytes;
    if (auto it = routes.find(ByteReplyOwner(id)); it != routes.end() && it->second)
      it->second(id, bytes, lastIndex, exception);
  };
}

// The installed hooks stay in place and simply find no handler until windows register again.
void ClearMonitorRouting() { TheRoutes() = Routes{}; }

}  // namespace monitor
