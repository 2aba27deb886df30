/*
 * Routes each device reply id to the window that handles it, with one table for text replies and
 * another for byte replies, and marks the replies whose arrival decides whether a command changed
 * the device. Every lookup scans its table from the top, so the first row with a matching id wins,
 * and an id that is not listed gives Nobody or false.
 */
#include "app/ReplyIds.h"

namespace {

// Text and byte ids are looked up in separate tables, so the same number can have different owners
// in each.
struct TTextRoute {
  TTextReplyId id;
  TReplyOwner owner;
};

struct TByteRoute {
  TByteReplyId id;
  TReplyOwner owner;
};

using enum TReplyOwner;

// Every text reply and who handles it; an id not listed is dropped.
constexpr TTextRoute kTextRoutes[] = {
    {TextIoDescription, Exchange},
    {TextValueProviders, Exchange},
    {TextMenuList, Exchange},
    {TextMenuItems, Exchange},
    {TextMenuValues, Exchange},
    {TextItemWritten, Exchange},
    {TextMenuSaved, Exchange},
    {TextEventCount, EventLog},
    {TextEvents, EventLog},
    {TextDayEventsDeleted, EventLog},
    {TextAllEventsDeleted, EventLog},
    {TextEventLogDescription, EventLog},
    {TextControlValues, Measurements},
    {TextRecorderStarted, Recorder},
    {TextRecordsCleared, Recorder},
    {TextRecordList, Recorder},
    {TextRecordConfig, Recorder},
    {TextChannelInfo, Recorder},
    {TextDeviceInfo, Exchange},
    {TextDeviceTime, Measurements},
    {TextTimeSet, Measurements},
    {TextMsrConfig, Measurements},
    {TextControlConfig, Measurements},
    {TextMsrValues, Measurements},
};

// Every byte reply and who handles it; an id not listed is dropped.
constexpr TByteRoute kByteRoutes[] = {
    {TByteReplyId(1), Exchange},  // identity steps 1..6
    {TByteReplyId(2), Exchange},
    {TByteReplyId(3), Exchange},
    {TByteReplyId(4), Exchange},
    {TByteReplyId(5), Exchange},
    {TByteReplyId(6), Exchange},
    {ByteModbusAddress, Exchange},
    {ByteItemRead, Exchange},
    {ByteItemWritten, Exchange},
    {ByteCommitEcho, Exchange},
    {ByteEventCommandBlock, EventLog},
    {ByteEventCommandWritten, EventLog},
    {ByteEventReadAccepted, EventLog},
    {ByteEventCount, EventLog},
    {ByteEventRecord, EventLog},
    {ByteDayDeleteAccepted, EventLog},
    {ByteAllDeleteAccepted, EventLog},
    {ByteSampleBlock, Recorder},
    {ByteListCommandEcho, Recorder},
    {ByteListEntry, Recorder},
    {ByteRecordSelected, Recorder},
    {ByteRecordConfig, Recorder},
    {ByteChannelSelected, Recorder},
    {ByteChannelInfo, Recorder},
    {ByteSamplesRewound, Recorder},
    {ByteNextSampleReady, Recorder},
    {ByteSample, Recorder},
    {ByteStartEcho, Recorder},
    {ByteClearEcho, Recorder},
    {ByteListStatus, Recorder},
    {ByteStartStatus, Recorder},
    {ByteMsrPresence, Measurements},
    {ByteCalcMsrPresence, Measurements},
    {ByteMsrCoefficient, Measurements},
    {ByteMsrSecondary, Measurements},
    {ByteMsrAngle, Measurements},
    {ByteChkPresence, Measurements},
    {ByteChkValue, Measurements},
    {ByteDeviceClock, Measurements},
    {ByteClockSetEcho, Measurements},
    {ByteBreakerOnInput, Measurements},
    {ByteBreakerOffInput, Measurements},
    {ByteSwitchItemValue, Measurements},
    {ByteBreakerCommandEcho, Measurements},
    {ByteSwitchItemWritten, Measurements},
    {ByteRelayLatchReset, Measurements},
    {ByteLedLatchReset, Measurements},
};

// Ties the numeric rows 1..6 to the identity range constants, so if those constants move the build
// stops instead of routing replies wrongly.
static_assert(ByteIdentityFirstText == 1 && ByteIdentityLastText == 6, "the identity rows above are ids 1..6");

// The replies that decide whether a command changed the device.
constexpr TTextReplyId kTextChangeReplies[] = {
    TextItemWritten,       TextMenuSaved,       TextDayEventsDeleted, TextAllEventsDeleted,
    TextRecorderStarted,   TextRecordsCleared,  TextTimeSet,
};
// Together with the text list above, these confirm a write, commit, delete, start, clear, clock
// set or latch reset; read replies are absent.
constexpr TByteReplyId kByteChangeReplies[] = {
    ByteItemWritten,   ByteCommitEcho,         ByteDayDeleteAccepted, ByteAllDeleteAccepted,
    ByteStartEcho,     ByteStartStatus,        ByteClearEcho,         ByteClockSetEcho,
    ByteBreakerCommandEcho, ByteSwitchItemWritten, ByteRelayLatchReset, ByteLedLatchReset,
};

// Linear search over a short table; a duplicate entry changes nothing.
template <typename Table>
bool Listed(const Table& table, std::uint16_t id) {
  for (const auto& listed : table)
    if (listed == id) return true;
  return false;
}

// With duplicate ids only the first row's owner is ever returned.
template <typename Table>
TReplyOwner OwnerIn(const Table& table, std::uint16_t id) {
  for (const auto& route : table)
    if (route.id == id) return route.owner;
  return Nobody;
}

}  // namespace

// The raw id is taken as a uint16_t, so a number straight from the link can be looked up without
// first being checked against the enum.
TReplyOwner TextReplyOwner(std::uint16_t id) { return OwnerIn(kTextRoutes, id); }
TReplyOwner ByteReplyOwner(std::uint16_t id) { return OwnerIn(kByteRoutes, id); }

// Any id outside the change lists counts as no change; TextMenuValues, for one, gives false.
bool TextReplyDecidesChange(std::uint16_t id) { return Listed(kTextChangeReplies, id); }
bool ByteReplyDecidesChange(std::uint16_t id) { return Listed(kByteChangeReplies, id); }
