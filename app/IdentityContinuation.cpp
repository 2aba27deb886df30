/*
 * Runs whatever operation was pending once the device identity has arrived, or ends the exchange
 * if nothing was pending. While a message dialog is up, it sets ContinuationWaits and returns, and
 * the half-second tick retries later through ResumeIdentityContinuation.
 */
#include "app/IdentityContinuation.h"

#include <cstdint>
#include <functional>

#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "app/UnitInfo.h"
#include "settings/MessageDialog.h"

void ContinueAfterIdentity(TExchangeHost& host) {
  const std::uint8_t action = PendingAction;
  if (action == PendingNone) {
    host.EndExchange("", "", 0);
    return;
  }
  ContinuationWaits = MessageDialogBusy();
  if (ContinuationWaits) return;
  SiteNames[SiteObject] = InfoValues.Dev[5];
  SiteNames[SiteSubstation] = InfoValues.Dev[6];
  SiteNames[SiteConnection] = InfoValues.Dev[7];
  SiteNames[SiteSerial] = InfoValues.Dev[3];
  std::function<void()> next;
  // A settings read or write takes precedence, and any other pending action goes to the monitoring
  // window only if it has set a handler.
  if (action == PendingWriteSettings) next = host.SettingsExchange.WriteSettingsToDevice;
  else if (action == PendingReadSettings) next = host.SettingsExchange.ReadSettingsFromDevice;
  else if (host.Monitors.ContinueAfterInfo) next = [&host, action] { host.Monitors.ContinueAfterInfo(action); };
  if (next) next();
  PendingAction = PendingNone;
  if (Info) Info->ClearInfo();
  else InfoValues.Clear();
  // When a continuation was found, that continuation owns the end of the exchange, so it is ended
  // here only when none was.
  if (!next) host.EndExchange("", "", 0);
}

void ResumeIdentityContinuation(TExchangeHost& host) {
  if (!ContinuationWaits || MessageDialogBusy()) return;
  // The flag is cleared before continuing, because ContinueAfterIdentity sets it again if a
  // message has reappeared.
  ContinuationWaits = false;
  // Nothing was left to continue (the program is being left).
  if (PendingAction == PendingNone) return;
  ContinueAfterIdentity(host);
}
