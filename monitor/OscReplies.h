#pragma once
// The device's answers about its records, read into the unit's state: the
// XML replies of the text protocol and the register blocks of MODBUS. Plain
// C++; no window.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/OscState.h"

class TXmlDocument;

// The reply text as a document: the declaration in front of it.
bool ParseReplyDocument(const std::string& reply, TXmlDocument& doc);

// "GETRECLIST": children T, M and L in order; each L adds a row with the T
// and M met last. True when at least one L was met.
bool ParseRecordList(const TXmlDocument& doc);

// "GETRECCFG": the ten fields of the record; true when all ten were there.
// The channel counts are set to 0.
bool ParseRecordConfig(const TXmlDocument& doc, TOscCfg& cfg);

// "GETCHANNELINFO": the channel at cfg.CurrentChannel, counted into its kind.
// True when all six fields were there, Type (1-3) before Mull. False, with
// nothing changed, when the channel is not in the record's table.
bool ParseChannelInfo(const TXmlDocument& doc, TOscCfg& cfg);

// MODBUS replies (bytes[0..high], CRC included). Each is false when the frame
// is not of its length: list entry 29, configuration 53, channel 37, sample 47.
// A list entry whose key equals the previous one (kept in cfg.FirstTime and
// FirstTimeMs) is the end of the list: false.
bool DecodeListEntry(const std::vector<std::uint8_t>& bytes, std::size_t high);
bool DecodeRecordConfig(const std::vector<std::uint8_t>& bytes, std::size_t high, TOscCfg& cfg);
bool DecodeChannelInfo(const std::vector<std::uint8_t>& bytes, std::size_t high, TOscCfg& cfg);
// Also false when the status low byte is not 0 or the record has more analog
// channels than a sample frame holds; otherwise one data line is appended.
bool DecodeSample(const std::vector<std::uint8_t>& bytes, std::size_t high, const TOscCfg& cfg,
                  std::uint32_t& sampleCount, std::string& text);

// Most analog channels one MODBUS sample carries.
inline constexpr std::uint16_t kModbusSampleAnalogs = 17;
