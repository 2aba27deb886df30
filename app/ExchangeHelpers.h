#pragma once
// Small routines shared by every device exchange: text out of reply bytes,
// the device archive folders, the device name by source, the progress
// percentage and the exchange trace file.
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

// A name that came from a device, a file or the user, made fit to be one
// folder level: '/', '\' and NUL become '_', and a name of dots only ("."
// "..") has each dot replaced by '_', so it never leaves its parent folder.
std::string SafeFolderName(const std::string& name);

// True when the folder path + name exists or was created now (one level).
// A name that SafeFolderName would change (it could leave path) is refused.
bool ForceSubDir(const std::string& path, const std::string& name);

// The device archive folder under base (which ends in '/'): object,
// substation and connection ("---" and levels that cannot be created are left
// out), then DeviceName + "-" + the last four characters of the serial number
// ("0000" when it is shorter). Empty SiteNames entries become "---". Every
// level is made safe with SafeFolderName. Missing folders are created. The
// result ends in '/'.
std::string BuildArchivePath(const std::string& base);

// DeviceNames[index] when it is not empty; else the first non-empty other
// entry 1..4; empty when all are.
QString GetDeviceName(std::uint16_t index);

// The percentage shown after a progress step from position to position + 1
// of maximum: rounded to the nearest integer, halves to even. Nothing when
// the bar is already full.
std::optional<int> ProgressStepPercent(int position, int maximum);

// Ends the exchange trace: in service mode ArchiveDir + "Debug.txt" is
// written anew with TraceText; in every mode the trace is then switched off
// and emptied. False when the file could not be written.
bool DumpDebugLog();
