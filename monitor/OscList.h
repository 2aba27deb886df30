#pragma once
// The list of disturbance records as plain data (OscCells, OscRecords): rows
// from the device merged with rows found on disk, and the disk scan. The
// window shows these cells; it is told of every change.
#include <functional>
#include <string>

#include "monitor/OscState.h"

// Called after the rows changed (the window redraws its grid).
extern std::function<void()> OscListChanged;

// The first row (from 1) whose time column equals key; 0 when none.
std::uint16_t OscFindRow(const std::string& key);

// A row from the device: T seconds since 1970, M milliseconds, the start
// reason. A row with the same key keeps its place ("На диске" becomes
// "Считана"); otherwise a new row "Новая" is added. Either way the row takes
// the device's T and M and the reason.
void OscAddListRow(const std::string& t, const std::string& m, const std::string& reason);

// Every row removed; the list key of MODBUS and the time fields cleared.
void OscClearList();

// Sets the status of every row.
void OscMarkAllRows(const char* status);

// The folder of the archive (ArchiveDir, else the program folder), ending in '/'.
std::string OscArchiveBase();

// The device folder the disk scan looks in, from SiteNames and DeviceName;
// ends in '/'. Nothing is created.
std::string OscScanDeviceDir();

// Empties the list and fills it with the records saved in the device folder's
// "Осциллограммы": every .CFG with a .DAT beside it whose trigger time line
// has the expected shape, once per key.
void OscLoadDiskList();

// Writes one file of a record into the device folder's "Осциллограммы"
// (created as needed; text UTF-8, written in code page 1251, atomically).
// False when a folder cannot be made or the file cannot be written.
bool OscSaveRecordFile(const std::string& fileName, const std::string& text);
