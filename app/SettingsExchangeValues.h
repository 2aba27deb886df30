#pragma once
// What a settings exchange with the device sends, whatever the link: which
// rows take part, and the value codes of a row as the device stores them.
// The USB text commands are built here; the MODBUS requests use the same
// codes.
#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "settings/MenuPanel.h"

struct TIndexStage;

// Visible rows of the visible pages of kind 1 or 2; with writableOnly only
// the rows that are not read-only. The progress maximum of a whole exchange.
int ExchangeRowCount(bool writableOnly);
// The same for one menu (from 1).
int MenuRowCount(std::uint16_t menu, bool writableOnly);
// The code a selection-like or bitfield row sends: the value read until the
// user edits the row, else the selected entry's code (-1 when the text is in
// no entry), the internal logic signal's code or the bits.
std::int64_t SelectionCode(const TMenuPanel& row);
// Codes of the phases' provider names (positions in the provider list), as
// read until the user edits the row; phases beyond the row's phase count are 0.
std::array<std::uint16_t, 3> PhaseCodes(const TMenuPanel& row);
// Number of phases a phases row sends: 1..3.
int PhasesSent(const TMenuPanel& row);

// The text a text row sends: trimmed, "---" for an empty text; both are also
// put back into the edit.
QString TakeTextValue(TMenuPanel& row);
// Why a text cannot go to the device in a text command (empty when it can):
// a double quote or a control character would end the quoted text or the
// command line, a character without a code in the wire's code page would
// arrive changed, and the device's refusal word "ERROR" would turn every
// later reply that holds the text into a refusal.
std::string TextRefusal(const QString& text);

// The write command of a row over the USB link, in code page 1251; empty
// when the row has no command (line types 0 and 9) or its text is refused
// (refusal then says why). A number row is validated first, a text row
// trimmed, as the user would see after leaving the field.
std::string ItemWriteCommand(const TIndexStage& menu, TMenuPanel& row, std::string* refusal = nullptr);

// "GETSUBITEMS index stage 0".
std::string MenuReadCommand(const TIndexStage& menu);
