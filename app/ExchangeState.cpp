/*
 * Keeps the one exchange-state instance and binds each global name to one of its fields, so code
 * using the names and a test assigning the whole struct see the same storage. The link-facing
 * checks combine these fields with the link's reply id and its quiet-line wait. The write-failure
 * notes are built from the counters and flags that the dispatchers set during a write.
 */
#include "app/ExchangeState.h"

#include "link/PortSettings.h"
#include "link/UnitComm.h"

TExchangeState ExchangeState;
// These references are defined after ExchangeState in the same file, so they are bound to an
// object that already exists.
std::uint16_t& OperationCode = ExchangeState.OperationCode;
bool& OperationWaits = ExchangeState.OperationWaits;
std::deque<std::uint16_t>& WaitingOperations = ExchangeState.WaitingOperations;
bool& AutoReadingRuns = ExchangeState.AutoReadingRuns;
bool& LogAutoRead = ExchangeState.LogAutoRead;
bool& MsrAutoRead = ExchangeState.MsrAutoRead;
std::uint8_t& StatusTicks = ExchangeState.StatusTicks;
std::uint8_t& ExchangeScope = ExchangeState.ExchangeScope;
bool& ExchangeAllMenus = ExchangeState.ExchangeAllMenus;
bool& WriteInProgress = ExchangeState.WriteInProgress;
bool& SecondKindPass = ExchangeState.SecondKindPass;
std::uint16_t& ExchangeErrors = ExchangeState.ExchangeErrors;
std::uint8_t& PendingAction = ExchangeState.PendingAction;
bool& ContinuationWaits = ExchangeState.ContinuationWaits;
std::string& ExeDir = ExchangeState.ExeDir;
std::string& ReplyXml = ExchangeState.ReplyXml;
std::uint16_t& ItemsWritten = ExchangeState.ItemsWritten;
std::uint16_t& MenusStored = ExchangeState.MenusStored;
bool& WriteSaved = ExchangeState.WriteSaved;

bool ExchangeUnderWay() {
  // A code above the last starts nothing, so nothing of it runs.
  const bool operationRuns = OperationCode != OpIdle && OperationCode <= OpLast && !OperationWaits;
  // A nonzero ReplyId means a reply is still awaited, so an exchange counts as under way even when
  // no operation code is set.
  return ReplyId != 0 || operationRuns || AutoReadingRuns || ContinuationWaits || LinkAwaitsQuietLine();
}

// Operations queued in WaitingOperations keep the link busy even between two exchanges, so a new
// request cannot slip in ahead of them.
bool ExchangeRunning() { return ExchangeUnderWay() || !WaitingOperations.empty(); }

bool MayStartExchange() { return !ExchangeRunning() && !LogAutoRead && !MsrAutoRead; }

void NoteItemAccepted() {
  // The counter stops at 0xFFFF instead of wrapping to 0, which would make PartialWriteNote report
  // that nothing was accepted.
  if (ItemsWritten < 0xFFFF) ++ItemsWritten;
}

void NoteMenuSaved() {
  if (MenusStored < 0xFFFF) ++MenusStored;
}

void NoteWriteSaved() { WriteSaved = true; }

std::string PartialWriteNote() {
  // Only the case with no item accepted, no menu stored and no commit taken says that nothing was
  // written; for example, a single accepted item already picks the partial-write wording.
  if (!WriteSaved && ItemsWritten == 0 && MenusStored == 0)
    return "\nЗапись прервана: устройство не приняло ни одной уставки";
  std::string counts = "принято пунктов: " + std::to_string(ItemsWritten);
  // Over MODBUS nothing is stored menu by menu; the commit comes at the end.
  if (PortSettings.ModbusMode == 0) counts += ", сохранено меню: " + std::to_string(MenusStored);
  // With WriteSaved set, only the read-back failed, so the note says the settings are stored
  // despite the counts.
  if (WriteSaved)
    return "\nЗапись завершена, уставки сохранены в устройстве (" + counts + "); прервано их считывание для проверки";
  return "\nЗапись прервана: часть уставок уже записана в устройство (" + counts + ")";
}

namespace {

// An item refused and let pass is not in the device: only part was written.
bool EveryItemAccepted() { return ExchangeErrors == 0 && ItemsWritten != 0; }

std::string EveryItemAcceptedNote(const char* stored) {
  return "\nЗапись прервана: устройство приняло все уставки (принято пунктов: " + std::to_string(ItemsWritten) +
         "), " + stored;
}

}  // namespace

std::string CommitRefusedNote() {
  // The "all accepted" wording is used only with no failed items and at least one accepted item;
  // otherwise the note falls back to the partial-write text.
  return EveryItemAccepted() ? EveryItemAcceptedNote("но не сохранило их") : PartialWriteNote();
}

std::string CommitUnansweredNote() {
  return EveryItemAccepted() ? EveryItemAcceptedNote("но неизвестно, сохранило ли оно их") : PartialWriteNote();
}
