#pragma once
// Parsers of the device's own description, read over the USB link before its
// menus: the list of menus ("GETMAIN"), the inputs, outputs and protection
// signals ("GETDESCSEL", from which the DESCSEL list is built) and the event
// count ("GETEVENTSQTY"). The value-provider names ("GETANALOGSEL") are read
// by the settings model's ParseAnalogSel.
//
// Replies come as the device sends them (code page 1251).
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class TXmlDocument;
class TXmlNode;

// One input or output of an IO card.
struct TSlot {
  QString Name;
  std::uint16_t Index = 0;
  std::uint16_t Kind = 0;  // 1 input, 2 output, 0 other
};

// One IO card.
struct TDiscrete {
  std::vector<TSlot> Slots;
  std::uint16_t Index = 0;  // card number
};

// One protection function signal.
struct TProtect {
  QString L;              // name; a "?" stands for the stage number
  std::uint16_t M = 0;    // device menu id of the function's menus
  std::uint16_t mbus = 0; // MODBUS base code
};

extern std::vector<TDiscrete> IoDiscretes;
extern std::vector<TProtect> IoProtects;

// "<MENU>" then "index stage;" per menu, then "</MENU>": one MenuStages record
// per entry, counted on from MenuCount. False (nothing changed) when the
// reply does not start with "<MENU>"; false also when the list does not end
// within 254 entries (the records read stay; the caller drops them).
bool ParseMenuList(const std::string& reply);

// The IO and PROTECT description. Starts from empty IO arrays; on failure
// they are left empty.
bool ParseIoConfig(const TXmlDocument& doc);
bool ParseIoSlots(const TXmlNode& io);
bool ParseIoParams(const TXmlNode& protect);

// DESCSEL list: "Нет", the protection signals for every menu of their
// function, then the card signals. Empties IoProtects and IoDiscretes.
void BuildDiscSelList();
