#include "app/IdentityContinuation.h"

#include <cstdint>
#include <functional>

#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "app/SettingsExchange.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"

void ContinueAfterIdentity(TMain& main) {
  const std::uint8_t action = PendingAction;
  if (action == PendingNone) {
    main.EndExchange("", "", 0);
    return;
  }
  SiteNames[SiteObject] = InfoValues.Dev[5];
  SiteNames[SiteSubstation] = InfoValues.Dev[6];
  SiteNames[SiteConnection] = InfoValues.Dev[7];
  SiteNames[SiteSerial] = InfoValues.Dev[3];
  std::function<void()> next;
  if (action == PendingWriteSettings) next = main.SettingsExchange.WriteSettingsToDevice;
  else if (action == PendingReadSettings) next = main.SettingsExchange.ReadSettingsFromDevice;
  else if (main.Monitors.ContinueAfterInfo) next = [&main, action] { main.Monitors.ContinueAfterInfo(action); };
  if (next) next();
  PendingAction = PendingNone;
  if (Info) Info->ClearInfo();
  else InfoValues.Clear();
  if (!next) main.EndExchange("", "", 0);
}
