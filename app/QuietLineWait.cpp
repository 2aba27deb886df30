// The exchange host's part in the wait for a quiet line: after an exchange
// was given up while the device still answered, nothing starts until the
// rest of that answer has left the line. The link watches the line from the
// event loop; meanwhile the controls rest, the status line says what the
// program waits for, and what is asked for waits; the end of the wait starts
// it, or tells that the line stayed busy.
#include "app/ExchangeHost.h"

#include <QTimer>

#include "app/ExchangeState.h"
#include "link/PortProblems.h"
#include "link/UnitComm.h"
#include "settings/MessageDialog.h"

bool TExchangeHost::HoldForQuietLine() {
  if (!SPort || ReplyId != 0 || !SPort->Engine.AwaitQuietLine()) return false;
  EnableControls(false);
  return true;
}

void TExchangeHost::AwaitingQuietLine() {
  // Shown again every second while the wait runs, so it never expires meanwhile.
  ShowStatus(QString::fromUtf8("Ожидание конца передачи устройства..."), 3);
}

void TExchangeHost::QuietLineWaitEnded(bool quiet) {
  ShowStatus(QString(), 0);
  // A request held for the line has gone out, and its exchange goes on (or,
  // the line busy, it has been told lost already).
  if (ReplyId != 0) return;
  if (!quiet && (!WaitingOperations.empty() || LogAutoRead || MsrAutoRead)) {
    // What waited cannot run over a busy line: nothing of it starts later,
    // and an automatic reading is switched off with the message.
    DropEveryExchange();
    LogAutoRead = false;
    MsrAutoRead = false;
    TimerAutoRead->stop();
    MessageDialog("Ошибка соединения", LineBusyText(), 4, 0, false, false);
    if (Monitors.ResetAfterLostLink) Monitors.ResetAfterLostLink();
  }
  if (WaitingOperations.empty()) EnableControls(true);
  // What waited takes its turn, an automatic reading goes on, or the port is
  // let go.
  StartOperation(OpIdle);
}
