#pragma once
// What follows the device identity, the same over both links: the text
// dispatcher calls it after a "GETINFO" reply, the byte dispatcher after the
// last MODBUS identity step.
class TExchangeHost;

// With no PendingAction (the information window asked for itself) the
// exchange ends. Otherwise the device's object, substation, connection and
// serial number become SiteNames, the pending action goes on (settings read
// or write, or the monitoring window's continuation), PendingAction is
// cleared and so are the information window's values. A continuation that
// nobody can run ends the exchange, so the controls never stay disabled.
void ContinueAfterIdentity(TExchangeHost& host);
