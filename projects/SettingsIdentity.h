#pragma once
// The small part of a device's settings file that Tabrin reads and rewrites:
// the identity settings (object, substation, connection, serial number, order
// code) and the characters allowed at the cells of the order code. Files are
// read and written by the settings model's own routines, so a file Tabrin
// writes is the ".rvk" form Ravik reads.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class TXmlDocument;

namespace tabrin {

// One cell of the order code: its 1-based position and the characters allowed there.
struct TCell {
  int32_t Pos = 0;
  QString Chars;
};

struct TOrderData {
  QString OrderCode;
  std::vector<TCell> OrderCodeCells;
  // True when the file held an order code item (OrderCode is then its value).
  bool Found = false;
};

// Reads the order code and its cells from the "НАСТРОЙКА" menu of a settings
// file. A file without them gives an empty record. A cell position that is no
// decimal number gives 0, which no cell has.
TOrderData ReadOrderCodeInfo(const QString& fileName);

// The identity written into a settings file.
struct TIdentity {
  // Object, substation, connection and device folder names ("---" for a
  // level the device does not have); the serial number takes the device
  // folder name's last four characters.
  std::array<QString, 4> Dirs;
  // The order code to write; none leaves the file's own one as it is.
  std::optional<QString> OrderCode;
};

enum class TUpdateResult {
  Saved,
  NotSettings,  // Source is missing, unreadable or no settings document
  NoIdentity,   // Source holds none of the identity settings
  NotEncodable, // a name, or other text of the file, has characters its code page cannot hold
  WriteFailed,  // Dest could not be written; an old Dest is intact
};

// Rewrites the identity settings of Source into Dest, always in the ".rvk"
// form whatever Dest's ending; every other setting is copied unchanged.
TUpdateResult UpdateSettingsFile(const QString& source, const QString& dest, const TIdentity& identity);

// The same two on a document in memory. UpdateIdentity changes doc and
// gives Saved when it held identity settings (nothing is written).
TOrderData OrderCodeInfoOf(TXmlDocument& doc);
TUpdateResult UpdateIdentity(TXmlDocument& doc, const TIdentity& identity);

// Creates the folder when it is missing (its parent must exist); true when it
// exists afterwards as a folder.
bool EnsureDir(const QString& folder);

}  // namespace tabrin
