#pragma once
// The list of disturbance records as plain data (OscCells, OscRecords): rows
// from the device merged with rows found on disk, and the disk scan. The
// window shows these cells; it is told of every change.
#include <functional>
#include <string>
#include <vector>

#include "monitor/OscState.h"

// Called after rows changed: the row (from 1) when only it changed, 0 when
// the whole list may have (the window redraws that much of its grid).
extern std::function<void(std::uint16_t row)> OscListChanged;

// Tells the window that a row (0: the whole list) changed, unless a batch is
// open, which then tells it once, for the whole list, when it closes.
void OscRowsChanged(std::uint16_t row);

// While one lives, changes of the list are shown once, when the last closes:
// a long list is drawn once instead of once per row.
class OscListBatch {
 public:
  OscListBatch();
  ~OscListBatch();
  OscListBatch(const OscListBatch&) = delete;
  OscListBatch& operator=(const OscListBatch&) = delete;
};

// Empty while the list holds every row; otherwise the note that says how
// many rows are shown.
std::string OscListCutNote();

// The first row (from 1) whose time column equals key; 0 when none.
std::uint16_t OscFindRow(const std::string& key);

// A row from the device: T seconds since 1970, M milliseconds, the start
// reason. A row with the same key keeps its place ("На диске" becomes
// "Считана"); otherwise a new row "Новая" is added. Either way the row takes
// the device's T and M and the reason. A new row for a full list is left out
// (OscListCut).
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

// Empties the list and fills it with the records saved on disk
// (OscAddDiskRecords).
void OscLoadDiskList();

// Adds to the list the records saved in the device folder's "Осциллограммы":
// every .CFG with a .DAT beside it whose trigger time line has the expected
// shape, once per key (a key the list has already adds nothing), in the order
// of their names, as rows "На диске"; the scan ends when the list is full
// (OscListCut).
void OscAddDiskRecords();

// One file of a record's set and its text (UTF-8).
struct TOscRecordFile {
  std::string name;
  std::string text;
  bool optional = false;  // the set is saved without it when it cannot be written
};
// An optional file of a saved set that was not written.
struct TOscSkippedFile {
  std::string name;
  bool unfitText = false;  // its text is not all in code page 1251
};
// Why a set was not saved: empty file when it was.
struct TOscSetFailure {
  std::string file;                   // the file that could not be written
  bool unfitText = false;             // its text is not all in code page 1251
  std::vector<std::string> leftNew;   // files replaced whose old content could not be put back
  std::vector<TOscSkippedFile> skipped;  // of a saved set: the optional files not written
  explicit operator bool() const { return !file.empty(); }
};
// Writes the files of one record into the device folder's "Осциллограммы"
// (created as needed; text UTF-8, written in code page 1251, where a text
// holding a character the code page has not would be written with "?" and is
// refused instead) as one set: no old file is replaced unless every new one
// is written whole, and when a
// replacement fails the files already replaced get their old content back
// (leftNew names any that could not). An optional file that cannot be written
// is left out (skipped names it), and an old file of its name, which would
// describe another record beside the new set, is removed with the set; the
// set fails when that file cannot be removed.
TOscSetFailure OscSaveRecordSet(const std::vector<TOscRecordFile>& files);
