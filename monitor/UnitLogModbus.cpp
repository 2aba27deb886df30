// The event recorder window over MODBUS: the command block, the command
// register and the event data, and the byte dispatcher's states 12-18.
#include <QProgressBar>
#include <QLabel>
#include <QAction>
#include <QTreeWidget>
#include <optional>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/ReplyIds.h"
#include "app/UnitInfo.h"
#include "link/ModbusFrame.h"
#include "link/PortSettings.h"
#include "monitor/EventRequests.h"
#include "monitor/UnitLog.h"
#include "settings/MessageDialog.h"
#include "settings/UnitData.h"

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

const char* const kReading = "Считывание событий";
const char* const kProgressText = "Считывание событий...  ";
const char* const kDeleting = "Удаление событий";

void Message(const std::string& caption, const std::string& text, std::uint8_t kind) {
  MessageDialog(caption, text, kind, 0, false, false);
}

// The messages of a delete command whose block the device did not take:
// refused with an exception, or answered with something else.
struct TDeleteFailure {
  const char* refused;
  const char* failed;
};

std::optional<TDeleteFailure> DeleteFailure(const TLogMask& mask, std::uint16_t command) {
  if (command == 0) return std::nullopt;
  if (command == mask.DeleteDateCode)
    return TDeleteFailure{"Устройство отказалось удалить события за текущий день",
                          "Ошибка удаления событий за текущий день"};
  if (command == mask.DeleteAllCode)
    return TDeleteFailure{"Устройство отказалось удалить все события", "Ошибка удаления всех событий"};
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// MODBUS.

void TLog::ModbusWriteCommand(std::uint32_t sec, std::uint16_t msec, std::uint16_t code, std::uint16_t idx) {
  // The code is stored before sending because the reply handlers and the later
  // ModbusCommandStep(0) pick the next request from it.
  LogMask.PendingCommand = code;
  SendFrame(CommandBlockFrame(LogMask, sec, msec, code, idx), ByteEventCommandBlock);
}

// One command runs in two steps. A nonzero value is written into the command register. The echo of
// that write comes back here as zero, and the register is then read back under a reply id chosen
// by the pending command, so ByteReply learns which command the device took.
void TLog::ModbusCommandStep(std::uint16_t value) {
  if (value != 0) {
    SendFrame(CommandWriteFrame(LogMask, value), ByteEventCommandWritten);
    return;
  }
  // The pending code is cleared before the read-back goes out, so a stray later step with zero
  // finds no command and ends in the error branch below instead of repeating the read-back.
  const std::uint16_t pending = LogMask.PendingCommand;
  LogMask.PendingCommand = 0;
  std::uint16_t id = 0;
  // The pending != 0 tests keep an empty pending command from matching a mask code that happens to
  // be zero.
  if (pending != 0 && pending == LogMask.ReadEventCode) id = ByteEventReadAccepted;
  else if (pending != 0 && pending == LogMask.DeleteDateCode) id = ByteDayDeleteAccepted;
  else if (pending != 0 && pending == LogMask.DeleteAllCode) id = ByteAllDeleteAccepted;
  // id stays 0 when nothing was pending or the code matches none of the three. The exchange is
  // then abandoned: the LED goes off, the error is shown, automatic reading stops, and the host
  // gets its controls back and goes idle.
  if (id != 0) {
    SendFrame(CommandReadFrame(LogMask), id);
    return;
  }
  SetAutoLed(false);
  if (TraceOn) DumpDebugLog();
  Message("События", "Ошибка команды", 4);
  if (LogAutoRead) ToggleAutoRead();
  ButAutoRead->setEnabled(true);
  if (!ExchangeHost) return;
  ExchangeHost->EnableControls(true);
  ExchangeHost->StartOperation(OpIdle);
}

// countOnly asks for the number of stored events instead of a record, and each request goes out
// with its own reply id.
void TLog::ModbusReadEventData(bool countOnly) { SendFrame(EventDataFrame(LogMask, countOnly), countOnly ? 15 : 16); }

void TLog::ByteReply(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex,
                     bool exception) {
  if (!ExchangeHost) return;
  // lastIndex is the index of the last valid byte, so n is the frame's length capped by the
  // buffer, and every index below is checked against n.
  const std::size_t n = std::min(bytes.size(), lastIndex + 1);
  // bytes[1] is the MODBUS function code. An exception reply gets function 0, so no case's
  // function test can pass on it.
  const std::uint8_t function = !exception && n >= 2 ? bytes[1] : 0;
  // In a read reply bytes[2] is the byte count, and 2 means one register. value is that register,
  // big-endian: bytes 3 and 4 of 0x01 and 0x2C give 300.
  const bool twoBytes = n >= 5 && bytes[2] == 2;
  const std::uint16_t value = n >= 5 ? std::uint16_t(bytes[3] << 8 | bytes[4]) : 0;
  switch (id) {
    case ByteEventCommandBlock:
      // A write-multiple-registers reply (function 16) echoes the start address in bytes 2 and 3,
      // and only its low byte is compared with the block's base. When it matches, the read-back
      // that follows is flagged to fetch the event count.
      if (function == 16 && n >= 4 && bytes[3] == (LogMask.CmdBase & 0xFF)) {
        LogMask.CountRequested = true;
        ModbusCommandStep(0);
      } else if (const auto failure = DeleteFailure(LogMask, LogMask.PendingCommand)) {
        // The block carried a delete: nothing was deleted, and no reading
        // failed. A refusal names its exception, as every other refusal does.
        LogMask.PendingCommand = 0;
        // The caption is the delete caption. An exception reply adds its exception code from
        // bytes[2]; any other reply gets the plain failure text.
        Message(kDeleting,
                exception ? std::string(failure->refused) + " (код " + ModbusExceptionText(n >= 3 ? bytes[2] : 0) + ")"
                          : std::string(failure->failed),
                4);
        EventTail();
      } else {
        EventErrorEnd("Ошибка считывания количества событий");
      }
      return;
    case ByteEventCommandWritten:
      // Function 6 echoes the single register's address in bytes 2 and 3. Its low byte must be
      // that of the command register, CmdBase plus CommandOffset.
      if (function == 6 && n >= 4 && bytes[3] == ((LogMask.CmdBase + LogMask.CommandOffset) & 0xFF)) {
        ModbusCommandStep(0);
      } else {
        EventErrorEnd("Ошибка считывания событий");
      }
      return;
    case ByteEventReadAccepted:
      // The register read back holds the read code, so the device took the command.
      // CountRequested, which is set only after a command block, decides whether the count or a
      // record is fetched next, and it is reset so only one count is asked for.
      if (function == 3 && twoBytes && value == LogMask.ReadEventCode) {
        const bool count = LogMask.CountRequested;
        LogMask.CountRequested = false;
        ModbusReadEventData(count);
      } else if (function == 3 && twoBytes && RetryCount > 0) {
        --RetryCount;
        ModbusReadEventData(EventsToRead == 0);
      } else {
        EventErrorEnd("Ошибка событий");
      }
      return;
    case ByteEventCount:
      if (!(function == 4 && twoBytes)) {
        EventErrorEnd("Ошибка считывания количества событий");
        return;
      }
      // The count sets the size of the whole reading. Zero ends it at once without touching the
      // progress bar.
      EventsToRead = value;
      if (EventsToRead == 0) {
        if (TraceOn && !LogAutoRead) DumpDebugLog();
        ReadingDone("Новых событий нет");
        return;
      }
      EventsReceived = 0;
      SetProgressMax(EventsToRead);
      LogStatus0->setText(Q(kProgressText) + "0%");
      ModbusReadEventData(false);
      return;
    case ByteEventRecord:
      // A record reply needs exactly kEventRecordBytes data bytes after the 3-byte header, and the
      // frame must hold all of them. The error names the next event by number, EventCount + 1.
      if (!(function == 4 && n >= 3 && bytes[2] == kEventRecordBytes && n >= 3 + kEventRecordBytes)) {
        EventErrorEnd("Ошибка считывания события №: " + std::to_string(EventCount + 1));
        return;
      }
      StepProgress(kProgressText);
      if (!DecodeModbusEvent(bytes, lastIndex)) {
        EventErrorEnd("Ошибка считывания событий");
        return;
      }
      EventsUnsaved = true;
      // More records remain, and each one repeats the command round with the read code.
      // PendingCommand is set again because the previous ModbusCommandStep(0) cleared it and the
      // read-back id is chosen from it. The tries are refilled to 10 for each record.
      if (EventsReceived < EventsToRead) {
        RetryCount = 10;
        LogMask.PendingCommand = LogMask.ReadEventCode;
        ModbusCommandStep(LogMask.ReadEventCode);
        return;
      }
      // All records are in: the tree is expanded if it holds any event, the progress text is
      // cleared and the commands come back.
      if (EventCount > 0) ExpandTop();
      StepProgress("");
      if (TraceOn && !LogAutoRead) DumpDebugLog();
      EnableCommands(true);
      ReadingDone("События успешно считаны");
      return;
    case ByteDayDeleteAccepted:
      // A day delete counts as done only when the register reads back the delete-date code. Either
      // outcome ends in EventTail.
      if (function == 3 && twoBytes && value == LogMask.DeleteDateCode) {
        RemoveDayFromWindow(EventsToRead);
        Message(kDeleting, "События за текущий день успешно удалены", 1);
      } else {
        Message(kReading, "Ошибка удаления событий за текущий день", 4);
      }
      EventTail();
      return;
    case ByteAllDeleteAccepted:
      // Only a read-back of the delete-all code empties the window. Otherwise the events shown
      // stay as they were.
      if (function == 3 && twoBytes && value == LogMask.DeleteAllCode) {
        ClearWindow();
        Message(kDeleting, "Все события успешно удалены", 1);
      } else {
        Message(kReading, "Ошибка удаления всех событий", 4);
      }
      EventTail();
      return;
    default:
      return;
  }
}

