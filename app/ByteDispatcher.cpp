// The byte reply dispatcher of the exchange host.
#include "app/ByteDispatcher.h"

#include "link/ModbusFrame.h"

#include <algorithm>
#include <string>

#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/IdentityContinuation.h"
#include "app/InfoModbus.h"
#include "app/InfoReply.h"
#include "app/ReplyIds.h"
#include "settings/MessageDialog.h"
#include "settings/RowValues.h"
#include "app/SettingsModbus.h"
#include "settings/UnitData.h"
#include "app/UnitInfo.h"

namespace {

const char* const kReadingProgress = "Считывание данных...        ";
const char* const kWritingProgress = "Запись данных...            ";

// "Да" with "Все" was answered to an item error of the running exchange:
// further errors pass without a question. A new exchange starts with no
// errors counted, which clears it.
bool IgnoreAllItemErrors = false;

std::size_t FrameLength(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  return lastIndex < bytes.size() ? lastIndex + 1 : bytes.size();
}

void CountError() {
  if (ExchangeErrors < 0xFFFF) ++ExchangeErrors;
}

// "Меню: <page>\nПункт: <number> <description>" of the current row; for a
// write also "\nЗначение: <value>", the value sent as the row shows it.
std::string ItemPlace(bool write = false) {
  std::string menu;
  if (CurrentMenu >= 1 && CurrentMenu <= MenuPages.size() && MenuPages[CurrentMenu - 1])
    menu = MenuPages[CurrentMenu - 1]->Caption().toStdString();
  std::string number, description, value;
  if (const TMenuPanel* row = RowAt(CurrentMenu, CurrentItem)) {
    if (row->NumLabel) number = row->NumLabel->text().toStdString();
    if (row->NameLabel) description = row->NameLabel->text().toStdString();
    if (write) value = "\nЗначение: " + NewValueText(*row).toStdString();
  }
  return "Меню: " + menu + "\nПункт: " + number + " " + description + value;
}

// The question after an exception reply to an item read or write. True when
// the error is ignored; every ignored error is counted, so the final message
// never reports success after one.
bool IgnoreItemError(bool write, std::uint8_t code) {
  if (ExchangeErrors == 0) IgnoreAllItemErrors = false;
  if (IgnoreAllItemErrors) {
    CountError();
    return true;
  }
  const std::string text = std::string(write ? "Ошибка записи (код " : "Ошибка считывания (код ") +
                           ModbusExceptionText(code) + ")\n" + ItemPlace(write) + "\nИгнорировать ошибку и продолжить?";
  const std::uint8_t answer = MessageDialog(write ? "Запись данных" : "Считывание данных", text, 4, 1, true, true);
  ExchangeScope = answer;
  if (answer != 0 && answer != 1) return false;
  CountError();
  if (answer == 0) IgnoreAllItemErrors = true;
  return true;
}

void IdentityBlock(TExchangeHost& host, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, std::uint8_t step) {
  if (ParseInfoModbus(bytes, lastIndex, step)) {
    RequestInfoModbus(static_cast<std::uint8_t>(step + 1));
    return;
  }
  // Nothing waits for an identity that did not come.
  PendingAction = PendingNone;
  host.EndExchange("", "", 0);
}

void AddressReply(TExchangeHost& host, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  ParseInfoModbus(bytes, lastIndex, kInfoModbusSteps);  // a bad address shows "ERROR" and is no reason to stop
  ContinueAfterIdentity(host);
}

// Next row to read, walking on through the menus when all are read.
void ReadNextItem(TExchangeHost& host) {
  const bool includeReadOnly = !WriteInProgress;
  CurrentItem = NextModbusItem(CurrentItem, includeReadOnly);
  if (CurrentItem == 0 && ExchangeAllMenus) {
    do {
      CurrentMenu = host.NextMenuToExchange(CurrentMenu);
      if (CurrentMenu != 0) CurrentItem = NextModbusItem(0, includeReadOnly);
    } while (CurrentMenu != 0 && CurrentItem == 0);
  }
  if (CurrentItem != 0) {
    ReadItemModbus();
    return;
  }
  ReadNotSaved = true;
  host.FinishExchange(false);
}

void ItemRead(TExchangeHost& host, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception) {
  const std::size_t n = FrameLength(bytes, lastIndex);
  bool ok = false;
  if (exception) ok = IgnoreItemError(false, n >= 3 ? bytes[2] : 0);
  else ok = DecodeItemModbus(bytes, lastIndex);
  if (!ok) {
    // The read-back of a write tells what the device already holds.
    host.EndExchange("Считывание данных",
                     "Ошибка считывания данных:\n" + ItemPlace() + (WriteInProgress ? PartialWriteNote() : ""), 4);
    return;
  }
  host.StepProgress(kReadingProgress);
  ReadNextItem(host);
}

// The echo of a write names the register that was written.
bool IsWriteEcho(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  const std::size_t n = FrameLength(bytes, lastIndex);
  const TMenuPanel* row = RowAt(CurrentMenu, CurrentItem);
  if (!row || n < 6 || (bytes[1] != 0x06 && bytes[1] != 0x10)) return false;
  return bytes[2] == (row->MbAddr >> 8) && bytes[3] == (row->MbAddr & 0xFF);
}

void ItemWritten(TExchangeHost& host, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception) {
  const std::size_t n = FrameLength(bytes, lastIndex);
  const bool ok = exception ? IgnoreItemError(true, n >= 3 ? bytes[2] : 0) : IsWriteEcho(bytes, lastIndex);
  // A refusal the user lets pass is no item the device took.
  if (ok && !exception) NoteItemAccepted();
  if (!ok) {
    host.EndExchange("Запись данных", "Ошибка записи данных:\n" + ItemPlace(true) + PartialWriteNote(), 4);
    return;
  }
  host.StepProgress(kWritingProgress);
  const auto sendItem = [&host] {
    return host.SettingsExchange.SendItemValue ? host.SettingsExchange.SendItemValue() : SendItemValueModbus();
  };
  if (sendItem()) return;
  if (ExchangeAllMenus) {
    while ((CurrentMenu = host.NextMenuToExchange(CurrentMenu)) != 0) {
      CurrentItem = 0;
      if (sendItem()) return;
    }
  }
  if (!host.SettingsExchange.ReadSettingsModbus) host.SettingsExchange.ReadSettingsModbus = ReadSettingsModbus;
  // Devices of the "PRK" line store every write at once; the others wait for the commit.
  if (!DeviceName.contains(QStringLiteral("PRK"))) {
    SaveSettingsCommandModbus();
    return;
  }
  NoteWriteSaved();
  host.FinishExchange(true);
}

void CommitEcho(TExchangeHost& host, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception) {
  const std::size_t n = FrameLength(bytes, lastIndex);
  if (!exception && n >= 5 && bytes[2] == 0x00 && bytes[3] == 0x89 && bytes[4] == 0x54) {
    NoteWriteSaved();
    if (!host.SettingsExchange.ReadSettingsModbus) host.SettingsExchange.ReadSettingsModbus = ReadSettingsModbus;
    host.FinishExchange(true);
    return;
  }
  // A refusal names its exception, as every other refusal of the device does.
  const std::string refusal = exception && n >= 3 ? " (код " + ModbusExceptionText(bytes[2]) + ")" : "";
  host.EndExchange("Запись данных", "Ошибка записи значения 0x54FC" + refusal + CommitRefusedNote(), 4);
}

}  // namespace

bool IsExceptionFrame(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  return FrameLength(bytes, lastIndex) >= 2 && (bytes[1] & 0x80) != 0;
}

void DispatchByteReply(TExchangeHost& host, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) {
  const bool exception = IsExceptionFrame(bytes, lastIndex);
  const std::uint16_t id = ReplyId;
  ReplyId = 0;  // a reply is consumed once
  switch (ByteReplyOwner(id)) {
    case TReplyOwner::Nobody:
      return;
    case TReplyOwner::Exchange:
      break;
    default:
      if (host.Monitors.ByteReply) host.Monitors.ByteReply(id, bytes, lastIndex, exception);
      return;
  }
  if (id >= ByteIdentityFirstText && id <= ByteIdentityLastText) {
    // An exception reply is no read reply: the block refuses it.
    IdentityBlock(host, bytes, lastIndex, static_cast<std::uint8_t>(id));
    return;
  }
  switch (id) {
    case ByteModbusAddress:
      AddressReply(host, bytes, lastIndex);
      return;
    case ByteItemRead:
      ItemRead(host, bytes, lastIndex, exception);
      return;
    case ByteItemWritten:
      ItemWritten(host, bytes, lastIndex, exception);
      return;
    case ByteCommitEcho:
      CommitEcho(host, bytes, lastIndex, exception);
      return;
    default:
      return;
  }
}
