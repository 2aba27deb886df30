#pragma once
// The event recorder's requests and the reading of its replies, for both
// protocols. Plain C++: the window sends what is built here and hands the
// replies back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/EventBook.h"

class TXmlDocument;

// Events of one "GETEVENTS" block at most.
inline constexpr std::uint16_t kEventBlock = 20;

// "GETEVENTSQTY" from the start (no newest event) or after the newest event.
std::string EventsCountCommand(const TLogData* newest);
// "GETEVENTS": blockSize events after the newest one, or from the start.
std::string EventsBlockCommand(const TLogData* newest, std::uint16_t blockSize);
// The block size of every "GETEVENTS" request of a reading of toRead events.
std::uint16_t EventBlockSize(std::uint16_t toRead);
// The number between "<EVENTS>" and the next "<"; nothing when the reply holds
// no such number (an "ERROR" reply arrives empty).
std::optional<std::uint16_t> ReadEventsCount(const std::string& reply);

// A reply as a document (the declaration put in front); a text the XML
// reader reports broken (cut short, say) gives an empty document.
std::unique_ptr<TXmlDocument> ParseEventReply(const std::string& reply);

// The events of an EVENTS document (a device reply or an event file).
struct TEventsDocument {
  std::vector<TLogData> Events;
  bool HasName = false;  // the root's "name" attribute
  std::string Name;
  // The last child of the root was an E element (false without root or children).
  bool LastIsEvent = false;
};
// act and lvl texts that are decimal numbers below the table's size become the table's words.
TEventsDocument ReadEventsDocument(const TXmlDocument& doc, const TLogMask& mask);

// MODBUS frames, built with a placeholder 0 in front for the slave address.
// The command block: times from (sec, msec, idx) to the end of time, and the command code.
std::vector<std::uint8_t> CommandBlockFrame(const TLogMask& m, std::uint32_t sec, std::uint16_t msec,
                                            std::uint16_t code, std::uint16_t idx);
std::vector<std::uint8_t> CommandWriteFrame(const TLogMask& m, std::uint16_t value);
std::vector<std::uint8_t> CommandReadFrame(const TLogMask& m);
// Function 4 at the data block: one register (the count) or one record.
std::vector<std::uint8_t> EventDataFrame(const TLogMask& m, bool countOnly);
// Registers of one record read: half the prm2 length (halves to even) plus its offset, in 8 bits.
std::uint8_t RecordRegisters(const TLogMask& m);

// One record reply (data from byte 3) decoded by the description; nothing
// when a field lies outside the bytes received.
std::optional<TLogData> DecodeModbusRecord(const std::vector<std::uint8_t>& reply, std::size_t lastIndex,
                                           const TLogMask& m);
