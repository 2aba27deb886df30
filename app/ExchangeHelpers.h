#pragma once
// Small routines shared by every device exchange: text out of reply bytes,
// the device name by source, the progress percentage and the exchange trace
// file. The device archive folders are settings/ArchiveFolders.h.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The characters of buf[start .. start+count-1] (code page 1251) as UTF-8.
// A zero byte ends the text when stopAtZero is set and is skipped otherwise;
// bytes beyond the buffer are not there.
std::string BufToStr(const std::vector<std::uint8_t>& buf, std::uint16_t start, std::uint16_t count,
                     bool stopAtZero);

// DeviceNames[index] when it is not empty; else the first non-empty other
// entry 1..4; empty when all are.
QString GetDeviceName(std::uint16_t index);

// The percentage shown after a progress step from position to position + 1
// of maximum: rounded to the nearest integer, halves to even. Nothing when
// the bar is already full.
// The position on a bar of newMaximum that shows at least the share that
// position showed on a bar of oldMaximum.
int CarriedProgress(int position, int oldMaximum, int newMaximum);

std::optional<int> ProgressStepPercent(int position, int maximum);

// Ends the exchange trace: in service mode ArchiveDir + "Debug.txt" is
// written anew with TraceText; in every mode the trace is then switched off
// and emptied. False when the file could not be written.
bool DumpDebugLog();
