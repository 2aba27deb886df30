#pragma once
// The event-recorder description: where the MODBUS command block and event
// record keep their fields, and the words for the event state and priority
// codes. Read from the device once (text protocol), kept in the program
// folder as "PRK10M.sme" (Base64) or, in service mode, "PRK10M_sme.xml".
// Plain C++: no window.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TXmlDocument;

// One entry of a code table.
struct TWordStr {
  std::uint16_t Code = 0;
  std::string Text;  // UTF-8
  bool operator==(const TWordStr&) const = default;
};

// Offsets count 16-bit registers from the base of their block; lengths count bytes.
struct TLogMask {
  bool Loaded = false;
  std::uint16_t CmdFunc = 0;
  std::uint16_t CmdBase = 0;
  std::uint16_t TimeFromOffset = 0;
  std::uint16_t TimeToOffset = 0;
  std::uint16_t CommandOffset = 0;
  std::uint16_t ReadEventCode = 0;
  std::uint16_t DeleteDateCode = 0;
  std::uint16_t DeleteAllCode = 0;
  std::uint16_t PendingCommand = 0;  // the command code last written; 0 none
  bool CountRequested = false;       // the next read-back is followed by the count read
  std::uint16_t DataFunc = 0;
  std::uint16_t DataBase = 0;
  std::uint16_t CountOffset = 0;
  std::uint16_t TimeOffset = 0;
  std::uint16_t ActOffset = 0;
  std::vector<TWordStr> ActTable;
  std::uint16_t LvlOffset = 0;
  std::vector<TWordStr> LvlTable;
  std::uint16_t NameOffset = 0, NameLength = 0;
  std::uint16_t Prm1Offset = 0, Prm1Length = 0;
  std::uint16_t Prm2Offset = 0, Prm2Length = 0;
  bool operator==(const TLogMask&) const = default;
};

// Bytes of one event record as the device sends it over MODBUS.
inline constexpr std::size_t kEventRecordBytes = 66;

// Names of the description files in the program folder.
inline constexpr const char* kEventDescFile = "PRK10M.sme";
inline constexpr const char* kEventDescXmlFile = "PRK10M_sme.xml";

void ClearEventLogMask(TLogMask& mask);

// Fills mask from an EVENTLOG document (the caller clears it before). Values
// may stand as attributes or as child elements; numbers that are not numbers
// read as 0. False when a child breaks the rules, or when a field of the
// record or of the command block lies outside it (such a description would
// make every decode read past the record).
bool ParseEventLogConfig(const TXmlDocument& doc, TLogMask& mask);

// True when every field of the record lies inside the 66-byte record and the
// time fields of the command block lie before the end of the block.
bool EventLogMaskFits(const TLogMask& mask);

// The EVENTLOG document of mask, code page 1251.
std::unique_ptr<TXmlDocument> BuildEventLogDocument(const TLogMask& mask);

// Reads a description file: ".sme" Base64 of the XML, ".xml" the text. A file
// that cannot be read or decoded gives an empty document.
std::unique_ptr<TXmlDocument> ReadEventLogFile(const std::string& path);

// Loads the description from folder (ending in '/'): "PRK10M.sme", or in
// service mode "PRK10M_sme.xml" when the first is missing. Sets Loaded.
bool LoadEventLogConfig(const std::string& folder, bool rirevMode, TLogMask& mask);

// Writes mask to folder: "PRK10M_sme.xml" when readable is set, else "PRK10M.sme".
bool SaveEventLogConfig(const std::string& folder, bool readable, const TLogMask& mask);
