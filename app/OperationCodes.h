#pragma once
// Operation codes: the only vocabulary of the scheduler
// (TExchangeHost::StartOperation). A window asks for a device action by its
// code; the host runs it (at once, or, while an exchange runs, when its turn
// comes after that exchange has ended) by calling the start routine that the
// owning window put under that code in TExchangeHost::Operations. Codes above
// OpLast start nothing.
#include <cstdint>

enum TOperationCode : std::uint16_t {
  OpIdle = 0,              // no device action: the exchange has ended, the port is let go
  OpReadSettings = 1,      // the settings exchange
  OpWriteSettings = 2,
  OpRefreshRecords = 3,    // the signal recorder window
  OpDownloadRecords = 4,
  OpDeleteRecords = 5,
  OpStartRecorder = 6,
  OpReadNewEvents = 7,     // the event recorder window
  OpReadAllEvents = 8,
  OpDeleteDayEvents = 9,
  OpDeleteAllEvents = 10,
  OpReadDeviceInfo = 11,   // the device information window
  OpSetDeviceClock = 12,   // the measurement window
  OpSwitchPanelStep = 13,  // the breaker panel: a poll or a command
  OpResetRelayLatch = 14,
  OpResetIndication = 15,
  OpLast = OpResetIndication,
};
