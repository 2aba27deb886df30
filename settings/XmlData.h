#pragma once
// The record of one settings item (an `S` element of a menu) while it is being
// read, the value lists hanging off it, and the per-menu record of the open
// configuration.
//
// Texts are UTF-8. The one exception is the character of an order-code letter,
// which is a single byte in code page 1251, because order codes are compared
// position by position as single-byte text.
#include <cstdint>
#include <string_view>
#include <vector>

#include "xml/XmlTypes.h"

class TXmlNode;

// One entry of a value list: the text shown and its code.
struct TItems {
  Utf8String label;
  int16_t idx = 0;
};

// One named value list of a list-selection item.
struct TEnumList {
  Utf8String name;
  std::vector<TItems> items;
};

// One (item identifier, value) pair of an order-code letter: choosing the
// letter gives that item that value.
struct TStngVal {
  uint32_t stngID = 0;
  uint16_t val = 0;
};

// One allowed character of an order-code position.
struct TLetter {
  char chr = 0;  // code page 1251 byte
  std::vector<TStngVal> vals;
};

// One position of an order code and the characters allowed there.
struct TCell {
  uint16_t pos = 0;  // counted from 1
  std::vector<TLetter> letters;
};

// One settings item as read from its element. Field names follow the element
// and attribute names that fill them.
struct TXMLdata {
  Utf8String name;             // caption, surrounding blanks trimmed
  uint32_t id = 0;             // identifier in the device
  Utf8String type;             // type word: "sel", "float", ...
  uint16_t mbaddr = 0;         // MODBUS register, 0xFFFF = none
  uint16_t linkedMenuIdx = 0;  // index of the menu this item's row goes with
  uint16_t ro = 0;             // 1 = read-only
  Utf8String D;                // default value as text
  Utf8String V;                // current value as text
  std::vector<Utf8String> L;   // list entries or caption line
  uint16_t pr = 0;             // digits after the decimal point
  double min = 0;
  double max = 0;
  uint16_t PC = 0;             // phases (1..3)
  uint16_t PV = 0;             // selectable values per phase
  uint16_t phasesType = 0;     // 1 currents, 2 voltages, 0 by the selected text
  std::vector<uint16_t> PLI;   // per phase, PV indexes of value-provider names
  std::vector<uint16_t> PLS;   // per phase, the selected provider
  std::vector<uint32_t> StngIDs;             // items this item depends on
  std::vector<uint32_t> excludeListStngIDs;  // items that exclude list entries
  uint16_t bits = 0;           // bits of a bitfield
  uint16_t LSBFirst = 0;       // 1 = least significant bit shown first
  uint32_t nomCoefIStngID = 0;
  uint32_t nomCoefUStngID = 0;
  std::vector<TEnumList> Lists;  // named value lists of a listSel item
  std::vector<TCell> Cells;      // order-code cells
};

// Menu kinds of TIndexStage::kind.
inline constexpr uint16_t MenuKindEmpty = 0;
inline constexpr uint16_t MenuKindConfiguration = 1;  // "КОНФИГУРАЦИЯ"
inline constexpr uint16_t MenuKindOther = 2;
inline constexpr uint16_t MenuKindService = 100;      // "НАСТРОЙКА", service mode only

// One menu of the open configuration.
struct TIndexStage {
  uint16_t kind = 0;
  uint16_t index = 0;           // the menu's number in device commands
  uint16_t stage = 0;           // second number of the item-list request
  uint32_t maxStageStngID = 0;  // selection item that governs the menu's tab, 0 = none
  uint16_t menuID = 0;          // upper 16 bits of the identifiers of its items
  std::vector<uint32_t> LinkedRows;  // (menu index << 16) | item index
};

// The item being read; cleared before each item element.
extern TXMLdata XmlItem;
// One record per menu, menu N at position N-1.
extern std::vector<TIndexStage> MenuStages;

// Empties every text and list of XmlItem and zeroes every number.
void ClearItemRecord();

// Appends the numbers of a ";" list of identifiers to XmlItem.StngIDs.
// A value that is exactly "0" adds nothing.
void ParseIdList(std::string_view text);

// Clears XmlItem and fills it from one item element: its attributes and its
// child elements alike, in document order, by name.
void ReadItemElement(const TXmlNode& element);

// Integer text of an item value: leading blanks skipped, optional sign, and
// "$", "x", "X", "0x" or "0X" before hexadecimal digits. Empty or bad text,
// and numbers outside -2147483648..4294967295, give 0. Callers store the
// result in their field's width.
int64_t ItemTextToInt(std::string_view text);

// Decimal number with "." as the separator; empty or bad text gives 0.
double ItemTextToFloat(std::string_view text);

// Cuts a ";" list into its entries: a missing final ";" is tolerated, empty
// entries between two ";" are kept, entries are not trimmed. An empty value
// gives no entries.
std::vector<Utf8String> SplitItemList(std::string_view text);
