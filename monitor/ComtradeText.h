#pragma once
// The pieces of a saved disturbance record that need no window: the sample
// block of the text protocol and its check, the data lines, the COMTRADE
// configuration text, the information text, the file names and the keys the
// list shows. Texts here are UTF-8; the files take them in code page 1251.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/OscState.h"

// CRC-16 with polynomial 0x1021, initial value 0xFFFF, most significant bit
// first, no reflection, no final exclusive-or.
std::uint16_t BlockCrc16(const std::uint8_t* bytes, std::size_t count);

// The check of a sample block bytes[0..high]: the CRC of all bytes but the
// last three equals the third-last (low) and second-last (high) byte. A
// block shorter than three bytes never checks.
bool CheckBlockCrc(const std::uint8_t* bytes, std::size_t high);

// Bytes of one sample: 2 per analog channel, 2 for the discrete word when the
// record has discrete channels, 2 for the protection word likewise.
std::uint16_t BytesPerSample(const TOscCfg& cfg);

// Samples per "GETSMPLS" block and the progress maximum for a record: more
// than 100 samples go in blocks of round(300 / bytes per sample), fewer in
// one block. Neither is ever 0 (a block of nothing would be asked for again
// and again).
struct TSamplePlan {
  std::uint16_t blockSize = 1;
  int progressMax = 1;
};
TSamplePlan PlanSampleBlocks(std::uint32_t sampleCount, std::uint16_t bytesPerSample);

// Appends one data line ("n,t,analog...,bits...\r\n") for sample number n
// (from 1). analog holds cfg.AnalogCount values.
void AppendDataLine(std::string& out, std::uint32_t n, const TOscCfg& cfg, const std::int16_t* analog,
                    std::uint16_t discreteWord, std::uint16_t protectWord);

// Appends the samples of a checked block bytes[0..high] to text, counting
// them in sampleCount. False, with nothing appended, when the check fails, the
// samples do not fill the block exactly, or there are none or more than
// maxSamples.
bool AppendSampleBlock(const TOscCfg& cfg, const std::uint8_t* bytes, std::size_t high, std::uint32_t maxSamples,
                       std::uint32_t& sampleCount, std::string& text);

// "mm/dd/yy,hh:nn:ss.mmm000" of seconds since 1970 and milliseconds.
std::string FormatComtradeTime(std::uint32_t seconds, std::uint16_t milliseconds);

// The key the list shows for a record: "dd.mm.yyyy  hh:nn:ss.mmm" (the
// milliseconds text as given).
std::string OscListKey(std::uint32_t seconds, const std::string& milliseconds);

// The milliseconds text padded with leading "0" to three characters.
std::string PadMilliseconds(std::string m);

// The base of a record's file names: "ddmmyyyy_hhnnss" and the milliseconds
// text; characters of it other than digits become "_", so a name never
// leaves the record folder.
std::string RecordFileBase(std::uint32_t seconds, const std::string& milliseconds);

// A decimal text as a number; 0 when it is not one (or does not fit).
std::uint32_t DecimalOrZero(std::string_view text);

// A channel factor as the configuration text writes it, the same text
// whichever link brought it: the shortest plain decimal that reads back as
// the same number, without exponent or trailing zeros ("0.01", "0.00125").
// Over MODBUS the factor is a single-precision number; over the text protocol
// it is the device's text, kept as it is when it is not a number.
std::string FactorText(float value);
std::string FactorText(std::string_view deviceText);

// The configuration (.CFG) text of a record, CR LF line ends.
std::string BuildCfgText(const TOscCfg& cfg, const std::string& stationName, const std::string& deviceName);

// The information (.INF) text.
std::string BuildInfText(const std::string& deviceName, const std::string& reason);

// The list key of a saved configuration text, from its trigger time line
// (the line before the closing "ASCII"); nothing when it has no such shape.
std::optional<std::string> CfgRecordKey(std::string_view cfgText);

// The start reason of an information text: of each line that begins with
// "Record_Information", what follows its second ",".
std::optional<std::string> InfReason(std::string_view infText);
