#pragma once
// The value a settings row stores, whatever fills it or reads it back.
//
// A row keeps the value the device or the file gave it and hands it on
// unchanged (to the device, to a settings file) until the user edits the
// row; a value that the item's description does not cover (a code outside
// its list, bits above the field's width, a number outside its limits or
// with more places than the item keeps) is shown marked in the current-value
// column instead of as some entry it is not. The settings writer and the
// settings exchange over both links take their values from here.
#include <QString>
#include <array>
#include <cstdint>

#include "settings/MenuPanel.h"

// The code the row's editor shows: the selected entry's code (-1 when the
// text is in no entry), the internal logic signal's code, the bits of a
// bitfield row with the bits above its width taken from the value read.
int64_t EditorCode(const TMenuPanel& row);
// The code the row stores: the kept one until the user edits the row.
int64_t RowCode(const TMenuPanel& row);
// Phase provider positions of a phases row, by editor and as stored.
std::array<uint16_t, 3> EditorPhases(const TMenuPanel& row);
std::array<uint16_t, 3> RowPhases(const TMenuPanel& row);

// A code read from a file or a device for a row type whose codes are signed
// 16-bit numbers: a register value of 0x8000..0xFFFF is the negative code.
int64_t SignedCode(int64_t raw);

// "<value> (вне описания)".
QString OutsideText(const QString& value);

// Shows the row's kept value in its current-value column: marked when its
// editor cannot show it, as the editor shows it otherwise. A number row shows
// the value read times its present coefficient, with every place it has.
void ShowKeptValue(TMenuPanel& row);
// The same for every row of the open configuration.
void ShowKeptValues();

// The marked text the row's current-value column shows for phase 0..2 when
// the row stores a value its editor cannot show; an empty text when the
// editor shows what the row stores. The settings protocol states these
// values as the screen does, never as the editor's stand-in entry.
QString StoredOutsideText(const TMenuPanel& row, int phase);

// The new value as the row shows it, which is what a write sends: a number
// times the row's coefficient, the text of a text row, the entry (or the
// kept value, marked) of each selection box, the bits as the bit edits show
// them (a kept value their width cannot show, marked).
QString NewValueText(const TMenuPanel& row);
