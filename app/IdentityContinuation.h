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
//
// The reply may come inside the loop of a message shown by another window
// (or the lost-link message, a hand-over notice). What follows asks the user
// (password, the device question, saving the configuration), and a message
// cannot be shown while another is up: its refusal would read as "Отмена"
// and drop the operation unsaid. So while a message is up the continuation
// waits (ContinuationWaits, nothing sent meanwhile, the operation still
// running) and ResumeIdentityContinuation runs it later.
void ContinueAfterIdentity(TExchangeHost& host);

// The main window's half-second tick: a waiting continuation runs once no
// message is up. Every message closes itself within ten seconds, so the wait
// is bounded.
void ResumeIdentityContinuation(TExchangeHost& host);
