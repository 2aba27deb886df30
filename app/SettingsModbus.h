#pragma once
// The settings exchange over MODBUS RTU: one register request per settings
// item (function 3 to read, 6 or 16 to write), the value encodings of every
// row type, the decoding of a read reply into its row, and the commit of the
// written settings (0x54FC to register 0x0089).
//
// Requests are built in TxFrame (address, function, data; the link appends
// the CRC), handed to the port settings window's engine and TxFrame is
// emptied again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

class TMenuPanel;

// Register address of a row that has none.
inline constexpr std::uint16_t kNoModbusRegister = 0xFFFF;
// The commit: this value written to this register stores the written settings.
inline constexpr std::uint16_t kCommitRegister = 0x0089;
inline constexpr std::uint16_t kCommitValue = 0x54FC;
// Registers of a text item (16 characters).
inline constexpr std::uint16_t kTextRegisters = 8;
inline constexpr std::size_t kTextBytes = 16;

// Where a finished request frame goes: by default SPort->SendModbusFrame.
// Tests put a recorder here.
using TModbusFrameSender =
    std::function<void(const std::vector<std::uint8_t>& frame, std::size_t lastIndex, std::uint16_t replyId)>;
extern TModbusFrameSender ModbusFrameSender;

// The slave address of the port settings as one byte; nothing when the text
// is not a number 1..247 (a broadcast or a wrapped number would reach the
// wrong devices).
std::optional<std::uint8_t> ModbusSlaveAddress();

// Builds `frame` (which must begin with a placeholder for the address) in
// TxFrame with the slave address in front and sends it awaiting replyId.
// With an unusable address nothing is sent: the exchange ends with an error
// message and the result is false.
bool SendModbusRequest(std::vector<std::uint8_t> frame, std::uint16_t replyId);

// --- frames and values (no sending; testable alone) ------------------------------
// A row takes part in a MODBUS exchange when it has a register and a type
// that has a value (not void).
bool RowHasModbusValue(const TMenuPanel& row);
// Text rows (text and order code) are 8 registers, the others one.
bool IsTextRow(const TMenuPanel& row);
std::vector<std::uint8_t> ItemReadFrame(std::uint8_t address, const TMenuPanel& row);
// The 16-bit register value a non-text row writes; nothing when the value
// does not fit the register (why then says so; never wrapped to 16 bits, a
// number never rounded to fewer places than it has).
std::optional<std::uint16_t> ItemRegisterValue(TMenuPanel& row, std::string* why = nullptr);
// The same, 0 for a value that does not fit.
std::uint16_t ItemWriteValue(TMenuPanel& row);
// Why a text cannot go into a text item's registers (empty when it can):
// longer than 16 bytes, a character outside code page 1251, a control
// character or the device's refusal word.
std::string ModbusTextRefusal(const QString& text);
// Function 16 with the 16 text bytes for text rows, else function 6 with
// ItemWriteValue.
std::vector<std::uint8_t> ItemWriteFrame(std::uint8_t address, TMenuPanel& row);
std::vector<std::uint8_t> CommitFrame(std::uint8_t address);
// The 16 bytes a text row sends: its first 16 characters in code page 1251,
// blanks after them.
std::vector<std::uint8_t> TextRegisterBytes(const TMenuPanel& row);

// The text of a read reply's data (from byte 3, `count` bytes, code page
// 1251, ended by a zero byte) without blanks and control characters at its ends. Only the first
// `length` bytes of the reply are looked at.
std::string ReplyText(const std::vector<std::uint8_t>& bytes, std::size_t length, std::uint16_t count);

// Puts the value of a read reply (address, 3, byte count, data, CRC) into the
// current row (CurrentMenu, CurrentItem). False when the reply is not a read
// reply of the row's size or the row refuses the value. Never reads past
// bytes[lastIndex].
bool DecodeItemModbus(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex);

// --- the exchange ------------------------------------------------------------------
// The first row after `from` of the current menu that is visible, (not
// read-only or includeReadOnly) and has a MODBUS value; 0 when none.
std::uint16_t NextModbusItem(std::uint16_t from, bool includeReadOnly);
// Reads all menus (kind 1, then kind 2) or the current menu, item by item.
void ReadSettingsModbus(bool allMenus);
// Reads / writes the current row (reply id 8 / 10).
void ReadItemModbus();
void WriteItemModbus();
// Writes the next item of the current menu; false when none is left.
bool SendItemValueModbus();
// The commit write (reply id 11).
void SaveSettingsCommandModbus();
// Number of rows a MODBUS exchange of all menus / of the current menu goes through.
int ModbusRowsToExchange(bool allMenus, bool includeReadOnly);
