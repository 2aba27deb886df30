#pragma once
// Exchange state of the main window's unit: one instance of everything, read
// and written directly by the windows that take part in device exchanges.
//
// Part of it lives lower down, where the link and the settings model need it,
// and is only gathered here:
//   ReplyId, TraceOn, TraceText, RirevMode, DevicePassword, AccessLevel,
//   TxFrame                                  - link/MainWindowLink.h (LinkExchange)
//   ArchiveDir                               - link/ConfigIni.h
//   DeviceName, DeviceNames, ReadNotSaved,
//   CurrentMenu, CurrentItem, MenuCount      - settings/UnitData.h
//   SiteNames and the archive folders        - settings/ArchiveFolders.h
//   the port release at the next tick        - TRequestEngine::ClosePortPending
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "app/OperationCodes.h"
#include "link/ConfigIni.h"
#include "link/MainWindowLink.h"
#include "settings/ArchiveFolders.h"
#include "settings/UnitData.h"

// What follows the device-information reply.
enum TPendingAction : std::uint8_t {
  PendingNone = 0,  // the information window's own request
  PendingMeasurements = 1,
  PendingEvents = 2,
  PendingRecordList = 3,
  PendingWriteSettings = 4,
  PendingReadSettings = 5,
};

// The unit's own part: one instance, the names below being references into
// it, so a test resets it in one assignment.
struct TExchangeState {
  // The operation that runs; while none runs but some wait for their turn,
  // the first of them.
  std::uint16_t OperationCode = OpIdle;
  // OperationCode names an operation that waits for its turn, not one that runs.
  bool OperationWaits = false;
  // The operations that wait for the exchange under way to end, in the
  // order they were asked for, each once.
  std::deque<std::uint16_t> WaitingOperations;
  // A reading of the automatic cycle has started and not ended yet.
  bool AutoReadingRuns = false;
  // Automatic reading of events / of measurements is switched on.
  bool LogAutoRead = false;
  bool MsrAutoRead = false;
  // Half-second ticks before the status text is cleared.
  std::uint8_t StatusTicks = 0;
  // Answer of the last scope question: 0 all menus, 1 current menu, 3 cancelled.
  std::uint8_t ExchangeScope = 3;
  // The running settings exchange covers all menus / is a write.
  bool ExchangeAllMenus = false;
  bool WriteInProgress = false;
  // Kind-1 menus have all been walked; the walk is among kind-2 menus now.
  bool SecondKindPass = false;
  // Items that failed in the running settings exchange.
  std::uint16_t ExchangeErrors = 0;
  std::uint8_t PendingAction = PendingNone;
  // The identity has come, but what follows it waits for a message to close:
  // its questions would be refused under that message as if cancelled.
  bool ContinuationWaits = false;
  // The program folder with a trailing '/'.
  std::string ExeDir;
  // The document text the text dispatcher builds from the replies (code page 1251).
  std::string ReplyXml;
  // Items the device has accepted and menus it has stored during the running
  // write; an item it refused (an ignored MODBUS exception) is not counted.
  std::uint16_t ItemsWritten = 0;
  std::uint16_t MenusStored = 0;
  // Every item has gone out and been stored (the MODBUS commit taken): what
  // follows is the read-back, whose failure changes nothing in the device.
  bool WriteSaved = false;
};
extern TExchangeState ExchangeState;
extern std::uint16_t& OperationCode;
extern bool& OperationWaits;
extern std::deque<std::uint16_t>& WaitingOperations;
extern bool& AutoReadingRuns;
extern bool& LogAutoRead;
extern bool& MsrAutoRead;
extern std::uint8_t& StatusTicks;
extern std::uint8_t& ExchangeScope;
extern bool& ExchangeAllMenus;
extern bool& WriteInProgress;
extern bool& SecondKindPass;
extern std::uint16_t& ExchangeErrors;
extern std::uint8_t& PendingAction;
extern bool& ContinuationWaits;
extern std::string& ExeDir;
extern std::string& ReplyXml;
extern std::uint16_t& ItemsWritten;
extern std::uint16_t& MenusStored;
extern bool& WriteSaved;

// The one rule of the link, asked by every control, timer and window.
//
// An exchange is under way: a reply is awaited, an operation has started and
// not ended, a reading of the automatic cycle has started and not ended, or
// an operation's identity has come and what follows waits for a message to
// close, or the link waits for the rest of a reply given up to leave the line. Only its end (the scheduler going idle, the automatic cycle
// re-armed, the link lost or the exchange given up) lets the next one start.
bool ExchangeUnderWay();
// An exchange runs: one is under way, or an operation waits for its turn.
// Meanwhile nothing else may go to the device: an operation asked for waits
// for its turn, the automatic reading's tick sends nothing, a handed-over
// file waits, and leaving the program asks whether to stop it.
bool ExchangeRunning();
// A control that cannot wait for its turn may start an exchange now: none
// runs, and no automatic reading is switched on (its cycle has the link).
bool MayStartExchange();

// The dispatchers report what the device took during a write.
void NoteItemAccepted();
void NoteMenuSaved();
void NoteWriteSaved();
// Said after a failure of a write, so the user knows what the device holds:
// nothing accepted; so many items accepted and menus stored; or all written
// and stored with only the read-back failed.
std::string PartialWriteNote();
// Said when the device refused the commit that stores a MODBUS write: the
// items it accepted are in the device, not stored.
std::string CommitRefusedNote();
// Said when the link was lost while the answer to that commit was awaited:
// the items it accepted are in the device, whether stored or not is unknown.
std::string CommitUnansweredNote();

// The declaration in front of every reply document.
inline constexpr const char* kReplyDeclaration = "<?xml version=\"1.0\" encoding=\"Windows-1251\" ?>";
