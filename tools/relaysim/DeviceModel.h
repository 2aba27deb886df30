#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/relaysim/SimElement.h"

namespace relaysim {

enum class ItemType { Unknown, Sel, Float, String, Bitfield, Phases, Discrete, MsrInp, ListSel, OrderCode };

ItemType ItemTypeFromWord(std::string_view word);

// Number readings of the settings document: blanks, sign, and "$", "x" or "0x" for
// hexadecimal. The loose form gives 0 for bad text (as the program reads files);
// the strict form, used for values that come in a command, refuses it.
std::int64_t ParseIntLoose(std::string_view text);
std::optional<std::int64_t> ParseIntStrict(std::string_view text);
std::optional<double> ParseNumberStrict(std::string_view text);
std::string FormatNumber(double value);  // shortest text with "." that reads back exactly

// One setting of the relay: the S element as the settings file gave it, with its
// value fields (V, and PLS for phases) kept current as the program writes them.
struct SimItem {
  SimElement element;
  ItemType type = ItemType::Unknown;
  std::string name;  // trimmed caption
  std::uint32_t id = 0;
  std::uint16_t mbaddr = 0xFFFF;  // 0xFFFF: no register
  bool readOnly = false;
  int digits = 0;
  double min = 0, max = 0;
  std::vector<std::string> entries;  // "sel" entries
  int bits = 0;
  int phaseCount = 0;
  std::size_t listCount = 0;  // "listSel": number of named lists

  bool IsText() const { return type == ItemType::String || type == ItemType::OrderCode; }
  int RegisterCount() const { return mbaddr == 0xFFFF ? 0 : IsText() ? 8 : 1; }
  std::string Value() const;
  std::string DisplayText() const;  // the value as a user reads it (list entries by name)
};

struct SimMenu {
  SimElement element;  // the SMENU element without its items
  std::string name, note;
  std::uint16_t index = 0, stage = 0;
  std::vector<SimItem> items;
};

struct DiscSelEntry {
  std::string L;
  std::uint16_t M = 0, S = 0, Tab = 0, mbus = 0;
};

struct Identity {
  std::string modification, orderCode, serial, firmware, object, substation, connection;
};

enum class WriteStatus { Ok, NoSuchItem, ReadOnly, WrongType, BadValue };

// What the relay knows about itself: its name, its value-provider names, its internal
// logic signals and its menus of settings, all taken from a settings document.
class DeviceModel {
 public:
  // Builds the model from the root element of a settings document (root MENU).
  static std::optional<DeviceModel> FromDocument(const SimElement& root, std::string* error);

  const std::string& DeviceName() const { return deviceName_; }
  const std::vector<std::string>& AnalogNames() const { return analogNames_; }
  const std::vector<DiscSelEntry>& DiscSels() const { return discSels_; }
  const std::vector<SimMenu>& Menus() const { return menus_; }

  Identity GetIdentity() const;
  // The MODBUS address given by the configuration menu's "Modbus адрес" row, if any.
  std::optional<int> ConfiguredModbusAddress() const;

  const SimMenu* FindMenu(std::uint16_t index, std::uint16_t stage) const;
  SimItem* FindItem(std::uint16_t menuIndex, std::uint32_t id);
  const SimItem* FindItemByName(std::string_view name) const;

  // Text protocol writes (SETSVAL, SETSSTR, SETPHASES).
  WriteStatus WriteValue(SimItem& item, std::string_view text);
  WriteStatus WriteText(SimItem& item, std::string_view utf8);
  WriteStatus WritePhases(SimItem& item, const std::vector<std::int64_t>& codes);

  // MODBUS holding registers of the settings.
  struct RegisterRef {
    SimItem* item;
    int offset;  // register within the item (0..7 for text items)
  };
  std::optional<RegisterRef> FindRegister(std::uint16_t address);
  std::uint16_t ReadRegister(const SimItem& item, int offset) const;
  WriteStatus WriteRegister(SimItem& item, int offset, std::uint16_t value);

 private:
  std::string deviceName_;
  std::vector<std::string> analogNames_;
  std::vector<DiscSelEntry> discSels_;
  std::vector<SimMenu> menus_;
};

// Splits a ";" list; the final ";" may be missing; an empty text gives no entries.
std::vector<std::string> SplitList(std::string_view text);

}  // namespace relaysim
