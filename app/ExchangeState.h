#pragma once
// Exchange state of the main window's unit: one instance of everything, read
// and written directly by the windows that take part in device exchanges.
//
// Part of it lives lower down, where the link and the settings model need it,
// and is only gathered here:
//   ReplyId, TraceOn, TraceText, RirevMode, DevicePassword, AccessLevel,
//   TxFrame                                  - link/MainWindowLink.h
//   ArchiveDir                               - link/ConfigIni.h
//   DeviceName, DeviceNames, ReadNotSaved,
//   CurrentMenu, CurrentItem, MenuCount      - settings/UnitData.h
//   the port release at the next tick        - TRequestEngine::ClosePortPending
#include <array>
#include <cstdint>
#include <string>

#include "link/ConfigIni.h"
#include "link/MainWindowLink.h"
#include "settings/UnitData.h"

// The last code given to the scheduler; while an automatic reading runs, the
// operation that waits for its end.
extern std::uint16_t OperationCode;
// Automatic reading of events / of measurements is switched on.
extern bool LogAutoRead;
extern bool MsrAutoRead;
// Half-second ticks before the status text is cleared.
extern std::uint8_t StatusTicks;
// Answer of the last scope question: 0 all menus, 1 current menu, 3 cancelled.
extern std::uint8_t ExchangeScope;
// The running settings exchange covers all menus / is a write.
extern bool ExchangeAllMenus;
extern bool WriteInProgress;
// Kind-1 menus have all been walked; the walk is among kind-2 menus now.
extern bool SecondKindPass;
// Items that failed in the running settings exchange.
extern std::uint16_t ExchangeErrors;

// What follows the device-information reply.
enum TPendingAction : std::uint8_t {
  PendingNone = 0,  // the information window's own request
  PendingMeasurements = 1,
  PendingEvents = 2,
  PendingRecordList = 3,
  PendingWriteSettings = 4,
  PendingReadSettings = 5,
};
extern std::uint8_t PendingAction;

// Object, substation, connection and serial number (entries 1..4, UTF-8);
// "---" when absent. Entry 0 is unused.
enum : int { SiteObject = 1, SiteSubstation = 2, SiteConnection = 3, SiteSerial = 4 };
extern std::array<std::string, 5> SiteNames;

// The program folder with a trailing '/'.
extern std::string ExeDir;

// The document text the text dispatcher builds from the replies (code page 1251).
extern std::string ReplyXml;

// The declaration in front of every reply document.
inline constexpr const char* kReplyDeclaration = "<?xml version=\"1.0\" encoding=\"Windows-1251\" ?>";
