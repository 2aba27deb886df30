#pragma once
// Reply ids: what a request waits for. A request names its reply when it is
// sent (ReplyId); the dispatcher that receives the reply moves the exchange
// on by it. The two dispatchers count separately, so the same number names
// different replies of the two kinds.
//
// Who handles which reply stands in one routing table per kind
// (ReplyIds.cpp), read through TextReplyOwner and ByteReplyOwner.
#include <cstdint>

// Line replies of the USB text protocol, by the request they answer.
enum TTextReplyId : std::uint16_t {
  TextIoDescription = 1,         // "GETDESCSEL": inputs, outputs and protection signals
  TextValueProviders = 2,        // "GETANALOGSEL"
  TextMenuList = 3,              // "GETMAIN"
  TextMenuItems = 4,             // "GETSUBITEMS" while the description is built
  TextMenuValues = 5,            // "GETSUBITEMS" into menus that exist (read, read-back)
  TextItemWritten = 6,           // "SETSVAL", "SETSSTR", "SETPHASES"
  TextMenuSaved = 7,             // "SAVE"
  TextEventCount = 8,            // "GETEVENTSQTY"
  TextEvents = 9,                // "GETEVENTS"
  TextDayEventsDeleted = 10,     // "DELDATEEVENTS"
  TextAllEventsDeleted = 11,     // "DELALLEVENTS"
  TextEventLogDescription = 12,  // "GETEVENTLOGDSCR"
  TextControlValues = 13,        // "GETCHECK"
  TextRecorderStarted = 14,      // "REGSTART"
  TextRecordsCleared = 15,       // "REGCLEARALL"
  TextRecordList = 16,           // "GETRECLIST"
  TextRecordConfig = 17,         // "GETRECCFG"
  TextChannelInfo = 18,          // "GETCHANNELINFO"
  TextDeviceInfo = 20,           // "GETINFO"
  TextDeviceTime = 21,           // "TIMEGET"
  TextTimeSet = 22,              // "TIMESET"
  TextMsrConfig = 23,            // "GETALLMSR"
  TextControlConfig = 24,        // "GETALLCHECK"
  TextMsrValues = 25,            // "GETMSR"
};

// MODBUS reply frames, and the one binary block of the text protocol (the
// sample block), by what they answer.
enum TByteReplyId : std::uint16_t {
  // Identity step n (1..6, a 16-character text each) is awaited with id n.
  ByteIdentityFirstText = 1,
  ByteIdentityLastText = 6,
  ByteModbusAddress = 7,         // the address register, the identity's last step
  ByteItemRead = 8,              // one settings item read
  ByteItemWritten = 10,          // echo of one settings item written
  ByteCommitEcho = 11,           // echo of the command that stores the written settings
  // Event recorder.
  ByteEventCommandBlock = 12,    // command block written (times and command)
  ByteEventCommandWritten = 13,  // command register written
  ByteEventReadAccepted = 14,    // command register read back after the read command
  ByteEventCount = 15,           // number of events
  ByteEventRecord = 16,          // one event record
  ByteDayDeleteAccepted = 17,    // command register read back after the delete-day command
  ByteAllDeleteAccepted = 18,    // command register read back after the delete-all command
  // Signal recorder.
  ByteSampleBlock = 19,          // "GETSMPLS" over the text protocol
  ByteListCommandEcho = 20,      // list start or next-entry command written
  ByteListEntry = 21,
  ByteRecordSelected = 22,
  ByteRecordConfig = 23,
  ByteChannelSelected = 24,
  ByteChannelInfo = 25,
  ByteSamplesRewound = 26,
  ByteNextSampleReady = 27,
  ByteSample = 28,
  ByteStartEcho = 29,            // start command written
  ByteClearEcho = 30,            // delete command written
  ByteListStatus = 31,           // recorder status while the list is read
  ByteStartStatus = 32,          // recorder status after the start command
  // Measurements.
  ByteMsrPresence = 33,          // presence bits of the measurements
  ByteCalcMsrPresence = 34,      // presence bits of the calculated measurements
  ByteMsrCoefficient = 35,       // primary value of one measurement
  ByteMsrSecondary = 36,         // secondary value of one measurement
  ByteMsrAngle = 37,             // angle of one measurement
  ByteChkPresence = 38,          // presence bits of the control values
  ByteChkValue = 39,             // one control value
  ByteDeviceClock = 40,
  ByteClockSetEcho = 42,
  // The control panel.
  ByteBreakerOnInput = 43,
  ByteBreakerOffInput = 44,
  ByteSwitchItemValue = 45,      // value of one control-panel item
  ByteBreakerCommandEcho = 46,
  ByteSwitchItemWritten = 47,
  ByteRelayLatchReset = 48,      // echo of the reset of the output relays' latch
  ByteLedLatchReset = 49,        // echo of the reset of the indication's latch
};

// Who moves the exchange on when a reply comes.
enum class TReplyOwner : std::uint8_t {
  Nobody,        // dropped
  Exchange,      // the settings exchange and the identity
  EventLog,      // the event recorder window
  Measurements,  // the measurement window
  Recorder,      // the signal recorder window
};

TReplyOwner TextReplyOwner(std::uint16_t id);
TReplyOwner ByteReplyOwner(std::uint16_t id);

// The reply tells whether a command that changes the device was carried out:
// the command's own answer, or the read-back that confirms it. Lost, or
// spoiled and not taken, it leaves that open: the device may have carried the
// command out. The event recorder's command block (ByteEventCommandBlock) is
// such a reply only when it carries a delete, which its window knows.
bool TextReplyDecidesChange(std::uint16_t id);
bool ByteReplyDecidesChange(std::uint16_t id);
