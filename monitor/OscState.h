#pragma once
// State of the signal recorder's unit: the list of records (merged from the
// device and the disk), the record being downloaded with its channel table,
// and the samples collected for its files. One struct holds all of it, so a
// test resets the unit in one call; the names below refer into it.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The device's key of one list row: seconds since 1970 and milliseconds, as
// decimal texts. Rows found only on disk have both empty.
struct TOscData {
  std::string T;
  std::string M;
};

// One channel of a record. Type: 1 analog, 2 discrete, 3 protection.
struct TChCfg {
  std::uint16_t Type = 0;
  std::string Desc;
  std::string ValueDesc;
  std::string Mull;
  std::string Min;
  std::string Max;
};

// The record being downloaded.
struct TOscCfg {
  std::uint16_t ChannelCount = 0;
  std::uint16_t CurrentChannel = 0;
  std::vector<TChCfg> Channels;
  std::uint16_t LineFreq = 0;
  std::uint16_t SampleFreq = 0;
  std::uint32_t SampleCount = 0;
  // Over MODBUS these two hold the key of the last list entry between list reads.
  std::uint32_t FirstTime = 0;
  std::uint16_t FirstTimeMs = 0;
  std::uint32_t TriggerTime = 0;
  std::uint16_t TriggerTimeMs = 0;
  std::uint32_t DiscreteMask = 0;
  std::uint32_t ProtectMask = 0;
  // Counted while the channel descriptions arrive.
  std::uint16_t AnalogCount = 0;
  std::uint16_t DiscreteCount = 0;
  std::uint16_t ProtectCount = 0;
};

// Columns of the list.
enum TOscColumn : int {
  OscColNumber = 0,
  OscColTime = 1,
  OscColReason = 2,
  OscColStatus = 3,
  OscColFile = 4,
  OscColDevice = 5,
  OscColObject = 6,
  OscColSubstation = 7,
  OscColConnection = 8,
  OscColumnCount = 9,
};
using TOscRow = std::array<std::string, OscColumnCount>;

// Row statuses.
inline constexpr const char* kOscNew = "Новая";
inline constexpr const char* kOscRead = "Считана";
inline constexpr const char* kOscOnDisk = "На диске";
inline constexpr const char* kOscGone = "Удалена из ПРК";

// The most rows the list holds (its row numbers are 16-bit); rows past it
// are left out and the list says so.
inline constexpr std::uint16_t kOscLongestList = 65535;

struct TOscUnit {
  std::vector<TOscData> OscRecords;  // row r at index r - 1
  std::vector<TOscRow> OscCells;     // the list's cells, row r at index r - 1 (UTF-8)
  std::uint16_t OscRowCount = 0;
  // Row of each key in column 1 (the first row with it), so rows are found
  // without walking the list.
  std::unordered_map<std::string, std::uint16_t> OscRowByKey;
  // Rows were left out because the list was full.
  bool OscListCut = false;
  std::uint16_t OscCurrentRow = 0;
  bool OscReadAll = false;
  TOscCfg OscConfig;
  std::uint32_t OscSampleCount = 0;
  std::string OscSampleText;
  std::uint16_t OscBlockSize = 0;
  std::uint16_t SampleRetries = 0;
  std::string OscFileBase;
  std::string OscDeviceDir;
  int OscHoverCol = 0;
  int OscHoverRow = 0;
  bool OscHoverLink = false;
  // "Busy" answers in a row to the same request (a device that stays busy
  // must not keep the exchange forever).
  std::uint16_t BusyRepeats = 0;
};

extern TOscUnit OscUnit;

inline std::vector<TOscData>& OscRecords = OscUnit.OscRecords;
inline std::vector<TOscRow>& OscCells = OscUnit.OscCells;
inline std::uint16_t& OscRowCount = OscUnit.OscRowCount;
inline std::uint16_t& OscCurrentRow = OscUnit.OscCurrentRow;
inline bool& OscReadAll = OscUnit.OscReadAll;
inline TOscCfg& OscConfig = OscUnit.OscConfig;
inline std::uint32_t& OscSampleCount = OscUnit.OscSampleCount;
inline std::string& OscSampleText = OscUnit.OscSampleText;
inline std::uint16_t& OscBlockSize = OscUnit.OscBlockSize;
inline std::uint16_t& SampleRetries = OscUnit.SampleRetries;
inline std::string& OscFileBase = OscUnit.OscFileBase;
inline std::string& OscDeviceDir = OscUnit.OscDeviceDir;

// Back to the state at start-up.
void ResetOscUnit();
