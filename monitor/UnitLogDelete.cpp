// Deleting the events of one day or all events in the device.
#include <QAction>
#include <QTreeWidget>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/ReplyIds.h"
#include "app/UnitInfo.h"
#include "link/PortSettings.h"
#include "monitor/UnitLog.h"
#include "settings/MessageDialog.h"
#include "settings/UnitData.h"

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

const char* const kDeleting = "Удаление событий";

void Message(const std::string& caption, const std::string& text, std::uint8_t kind) {
  MessageDialog(caption, text, kind, 0, false, false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Deleting.

bool TLog::DeviceCheck(bool withPassword, std::string& name) {
  // Asks the host to identify the device, where an empty name means no device is connected. With a
  // password wanted and AccessLevel still 0, it asks for a password, stores it and identifies
  // again. An empty answer to the password prompt leaves the loop with AccessLevel possibly still
  // 0, which callers check for themselves.
  name = ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string();
  while (withPassword && !name.empty() && AccessLevel == 0) {
    const std::string password = ExchangeHost->AskPassword();
    if (password.empty()) break;
    DevicePassword = password;
    name = ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string();
  }
  return !name.empty();
}

bool TLog::HaveDescriptionForModbus() {
  // Only MODBUS needs the description. It is used as already loaded or loaded from the config now;
  // when both fail, the user is told and the scheduler is sent idle.
  if (!ModbusMode() || LogMask.Loaded || LoadEventLogConfig()) return true;
  ReportMissingDescription();
  ExchangeHost->StartOperation(OpIdle);
  return false;
}

void TLog::DeleteEvents(bool all) {
  if (!ExchangeHost) return;
  ExchangeScope = 2;
  // The day to delete is the selected one: without it there is nothing to ask.
  if (!all && SelectedPosition() < 0) {
    Message(kDeleting, "Не выбран день для удаления", 3);
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  if (!OfferUnsaved(kDeleting)) {
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  if (all) {
    // Only an answer of 1 goes on; any other answer ends the operation idle.
    if (MessageDialog(kDeleting, "Удалить все события?", 2, 3, false, false) != 1) {
      ExchangeHost->StartOperation(OpIdle);
      return;
    }
    if (Info) Info->FillFromConfig();
    std::string name;
    if (!DeviceCheck(true, name)) {
      Message(kDeleting, "Устройство не подключено", 3);
      ExchangeHost->StartOperation(OpIdle);
      return;
    }
    if (!EventsOfDevice(name)) return;
    // A zero AccessLevel here means the password prompt was cancelled; the operation ends quietly.
    if (AccessLevel == 0) {
      ExchangeHost->StartOperation(OpIdle);
      return;
    }
    if (!HaveDescriptionForModbus()) return;
    DeviceNames[3] = Q(name);
    DeviceName = Q(name);
    ExchangeHost->EnableControls(false);
    if (RirevMode) TraceOn = true;
    // Either way the device's reply finishes the deletion through the dispatchers; controls stay
    // disabled until then.
    if (ModbusMode()) ModbusWriteCommand(0, 0, LogMask.DeleteAllCode, 0);
    else SendText("DELALLEVENTS", TextAllEventsDeleted);
    return;
  }
  if (MessageDialog(kDeleting, "Удалить события за текущий день?", 2, 3, false, false) != 1) {
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  if (RirevMode) TraceOn = true;
  // The selection is read again after the dialogs, and a missing one still ends idle.
  const int a = SelectedPosition();
  if (a < 0) {
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  // ListPosition maps the tree position to an index in LogEvents. A day line maps to its marker,
  // so the entry one before it is taken instead. A marker at index 0 gives -1: EventsToRead is
  // clamped to 0 and DeleteDay rejects the index.
  int position = ListPosition(LogUnit, a);
  if (position >= 0 && IsDayMarker(LogEvents[std::size_t(position)])) --position;
  EventsToRead = std::uint16_t(std::max(0, position));
  DeleteDay(position);
}

bool TLog::EventsOfDevice(const std::string& name) {
  const QString expected = GetDeviceName(3);
  // An empty expected name means the window holds no device's events yet, so any device passes.
  if (expected.isEmpty() || Q(name) == expected) return true;
  Message(kDeleting, "События не соответствуют подключенному\nустройству: " + name, 3);
  ExchangeHost->StartOperation(OpIdle);
  return false;
}

void TLog::DeleteDay(int index) {
  std::string name;
  if (!DeviceCheck(true, name)) {
    Message(kDeleting, "Устройство не подключено", 4);
    StepProgress("");
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  if (!EventsOfDevice(name)) return;
  // The index must name a real event, not a day marker, because its time and idx identify the day
  // to the device.
  const bool known = index >= 0 && std::size_t(index) < LogEvents.size() && !IsDayMarker(LogEvents[std::size_t(index)]);
  if (AccessLevel == 0 || !known) {
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  if (!HaveDescriptionForModbus()) return;
  DeviceNames[3] = Q(name);
  DeviceName = Q(name);
  ExchangeHost->EnableControls(false);
  const TLogData& e = LogEvents[std::size_t(index)];
  // MODBUS writes the event's seconds, milliseconds and idx with the delete-by-date code. Text
  // mode sends the event's sec text after the command.
  if (ModbusMode()) ModbusWriteCommand(SecondsOf(e.sec), e.msec, LogMask.DeleteDateCode, e.idx);
  else SendText("DELDATEEVENTS " + e.sec, TextDayEventsDeleted);
}

