// Replies with a wrong check sum that the user was asked about.
#include "app/ExchangeState.h"
#include "app/SettingsExchange.h"
#include "app/UnitMain.h"

// A reply taken despite its check sum may hold anything: the exchange may
// not report success after it.
void TMain::BadReplyTaken() {
  if (ExchangeErrors < 0xFFFF) ++ExchangeErrors;
}

// A write stopped here may have changed part of the device's settings; the
// user is told so, as after every other interrupted write.
void TMain::BadReplyRefused() {
  const bool write = WriteInProgress;
  WriteInProgress = false;
  if (write) EndExchange("Запись данных", "Ошибка CRC" + PartialWriteNote(), 4);
  else EndExchange("", "", 0);
}
