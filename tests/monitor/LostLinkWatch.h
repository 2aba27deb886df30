#pragma once
// What the program does while "Ошибка соединения" is up. The real message
// stays up to ten seconds and its loop runs the program's timers meanwhile;
// the scripted one does the same for longer than the automatic reading's
// two-second period and notes whether the port was opened or an exchange
// started in that time.
#include <functional>

#include <QTimer>

#include "app/UnitMain.h"
#include "link/MainWindowLink.h"
#include "link/UnitComm.h"
#include "settings/DialogSeam.h"
#include "tests/app/AppTestSupport.h"

struct LostLinkWatch {
  bool reported = false;
  bool portOpened = false;
  bool exchangeStarted = false;

  // For ScriptedDialogs::whileOpen.
  std::function<void(const MessageDialogRequest&)> WhileOpen(TMain& main, TSPort& port) {
    return [this, &main, &port](const MessageDialogRequest& request) {
      if (request.caption != "Ошибка соединения") return;
      reported = true;
      main.TimerSys->start();
      PumpUntil(
          [&] {
            portOpened = portOpened || port.Engine.Comm() != nullptr;
            exchangeStarted = exchangeStarted || ReplyId != 0;
            return false;
          },
          2300);
      main.TimerSys->stop();
    };
  }
};
