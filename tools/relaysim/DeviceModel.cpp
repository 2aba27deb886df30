/*
 * Turns a settings tree rooted at MENU into menus of typed items. Each item keeps its value as
 * text in its own copied element (the V or PLS field), so the tree stays the store. FromDocument
 * builds the model; items are found by name, by menu index and id, or by MODBUS address. Values
 * can be written as text through WriteValue, WriteText and WritePhases. WriteRegister decodes a
 * 16-bit word and then goes through those same text writes, so the range checks are shared.
 * ReadRegister encodes the stored text back into a word.
 */
#include "tools/relaysim/DeviceModel.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "tools/relaysim/SimText.h"

namespace relaysim {
namespace {

// Strips only spaces and tabs; line ends are kept.
std::string Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

// Shared by both readings: the position after sign and prefix, the base and the sign.
struct IntPrefix {
  std::string_view digits;
  int base = 10;
  bool negative = false;
};

// Skips leading spaces (not tabs), takes one sign, then a hex prefix "$", "x" or "0x". For
// example, "-$1F" gives negative, base 16 and digits "1F". A lone "0" stays base 10, because "0x"
// needs a second character. Trailing spaces stay in digits, so a full parse of them fails.
IntPrefix SplitIntPrefix(std::string_view text) {
  IntPrefix p;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) p.negative = text[i++] == '-';
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    p.base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    p.base = 16;
    i += 2;
  }
  p.digits = text.substr(i);
  return p;
}

// A missing field reads as an empty string.
std::string FieldText(const SimElement& e, std::string_view field) {
  const std::string* v = e.Field(field);
  return v ? *v : std::string();
}

std::int64_t FieldInt(const SimElement& e, std::string_view field) { return ParseIntLoose(FieldText(e, field)); }

double FieldNumber(const SimElement& e, std::string_view field) {
  return ParseNumberStrict(FieldText(e, field)).value_or(0.0);
}

// Accepts v if it lies between lo and hi, with a little slack. Both limits at 0 are read as no
// limits, and so is lo > hi.
bool InRange(double v, double lo, double hi) {
  if (lo == 0 && hi == 0) return true;  // no limits given
  if (lo > hi) return true;
  // A little room for values that went through a decimal text and back.
  double slack = 1e-9 * std::max(1.0, std::max(std::fabs(lo), std::fabs(hi)));
  return v >= lo - slack && v <= hi + slack;
}

// The item gets a copy of its element, and every later write changes that copy. Every L field is
// split on ';' and appended to the entries.
SimItem MakeItem(const SimElement& s) {
  SimItem item;
  item.element = s;
  item.type = ItemTypeFromWord(FieldText(s, "type"));
  item.name = Trim(FieldText(s, "name"));
  item.id = static_cast<std::uint32_t>(FieldInt(s, "id"));
  item.mbaddr = static_cast<std::uint16_t>(FieldInt(s, "mbaddr"));
  // Only an ro value of exactly 1 makes an item read-only.
  item.readOnly = static_cast<std::uint16_t>(FieldInt(s, "ro")) == 1;
  item.digits = static_cast<std::uint16_t>(FieldInt(s, "pr"));
  // digits is capped at 9, which keeps Pow10 at 1e9 or less.
  if (item.digits > 9) item.digits = 9;
  item.min = FieldNumber(s, "min");
  item.max = FieldNumber(s, "max");
  for (const auto& l : s.AllFields("L"))
    for (auto& entry : SplitList(l)) item.entries.push_back(std::move(entry));
  item.bits = static_cast<std::uint16_t>(FieldInt(s, "bits"));
  item.phaseCount = static_cast<std::uint16_t>(FieldInt(s, "PC"));
  // listCount counts the enumList children of list. WriteValue uses it as the option count of a
  // ListSel item.
  if (const SimElement* list = s.Child("list"))
    for (const auto& enumList : list->children)
      if (enumList.name == "enumList") ++item.listCount;
  // An order code is factory data: the program never writes it and neither may anyone else.
  if (item.type == ItemType::OrderCode) item.readOnly = true;
  return item;
}

double Pow10(int digits) {
  double p = 1;
  for (int i = 0; i < digits; ++i) p *= 10;
  return p;
}

// The 16 bytes of a text register block: code page 1251, filled up with `fill`.
std::string TextBlock(std::string_view utf8, char fill) {
  // The UTF-8 text is converted to code page 1251, cut to 16 bytes, then padded with `fill`.
  std::string bytes = Utf8ToCp1251(utf8);
  if (bytes.size() > 16) bytes.resize(16);
  bytes.resize(16, fill);
  return bytes;
}

}  // namespace

ItemType ItemTypeFromWord(std::string_view word) {
  if (word == "sel") return ItemType::Sel;
  if (word == "float") return ItemType::Float;
  if (word == "string") return ItemType::String;
  if (word == "bitfield") return ItemType::Bitfield;
  if (word == "phases") return ItemType::Phases;
  if (word == "discrete") return ItemType::Discrete;
  if (word == "msrInp") return ItemType::MsrInp;
  if (word == "listSel") return ItemType::ListSel;
  if (word == "orderCode") return ItemType::OrderCode;
  return ItemType::Unknown;
}

// Unlike ParseIntStrict, anything that does not parse to its last character, including an empty
// text or an overflow, gives 0.
std::int64_t ParseIntLoose(std::string_view text) {
  IntPrefix p = SplitIntPrefix(text);
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(p.digits.data(), p.digits.data() + p.digits.size(), v, p.base);
  if (ec != std::errc() || ptr != p.digits.data() + p.digits.size()) return 0;
  return p.negative ? -v : v;
}

// Returns nothing for empty digits or any leftover character. Trailing spaces are not trimmed, so
// "12 " fails.
std::optional<std::int64_t> ParseIntStrict(std::string_view text) {
  IntPrefix p = SplitIntPrefix(text);
  if (p.digits.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(p.digits.data(), p.digits.data() + p.digits.size(), v, p.base);
  if (ec != std::errc() || ptr != p.digits.data() + p.digits.size()) return std::nullopt;
  return p.negative ? -v : v;
}

// Trims spaces and tabs and drops one leading '+', which from_chars would reject. Infinite, NaN
// and partly parsed texts give nothing. For example, "1e3" gives 1000.
std::optional<double> ParseNumberStrict(std::string_view text) {
  std::string t = Trim(text);
  std::string_view s = t;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// to_chars writes the shortest form that reads back to the same value, so 100.0 becomes "100" and
// 0.1 becomes "0.1".
std::string FormatNumber(double value) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

// A trailing ';' adds no empty entry ("a;b;" gives a and b), but ";;" in the middle does add one.
// This lets WritePhases end every entry with ';'.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t semi = text.find(';', start);
    if (semi == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      break;
    }
    out.emplace_back(text.substr(start, semi - start));
    start = semi + 1;
  }
  return out;
}

std::string SimItem::Value() const { return FieldText(element, "V"); }

// A Sel item shows the entry text at its code; for example, entries {Off, On} with V "1" show
// "On". An out-of-range code, or any other type, shows V as it is.
std::string SimItem::DisplayText() const {
  if (type == ItemType::Sel) {
    std::int64_t code = ParseIntLoose(Value());
    if (code >= 0 && static_cast<std::size_t>(code) < entries.size()) return entries[static_cast<std::size_t>(code)];
  }
  return Value();
}

// Children other than ANALOGSEL, DESCSEL and SMENU are ignored. In an SMENU, S children become
// items and all other children stay in the menu's element. A later ANALOGSEL replaces the names of
// an earlier one.
std::optional<DeviceModel> DeviceModel::FromDocument(const SimElement& root, std::string* error) {
  if (root.name != "MENU") {
    if (error) *error = "the settings document's root is not MENU";
    return std::nullopt;
  }
  DeviceModel model;
  model.deviceName_ = FieldText(root, "name");
  for (const auto& child : root.children) {
    if (child.name == "ANALOGSEL") {
      if (const SimElement* l = child.Child("L")) model.analogNames_ = SplitList(l->text);
    } else if (child.name == "DESCSEL") {
      for (const auto& p : child.children) {
        if (p.name != "P") continue;
        DiscSelEntry e;
        e.L = FieldText(p, "L");
        e.M = static_cast<std::uint16_t>(FieldInt(p, "M"));
        e.S = static_cast<std::uint16_t>(FieldInt(p, "S"));
        e.Tab = static_cast<std::uint16_t>(FieldInt(p, "Tab"));
        e.mbus = static_cast<std::uint16_t>(FieldInt(p, "mbus"));
        model.discSels_.push_back(std::move(e));
      }
    } else if (child.name == "SMENU") {
      SimMenu menu;
      menu.element.name = child.name;
      menu.element.attributes = child.attributes;
      for (const auto& sub : child.children) {
        if (sub.name == "S") menu.items.push_back(MakeItem(sub));
        else menu.element.children.push_back(sub);
      }
      menu.name = Trim(FieldText(child, "name"));
      menu.note = FieldText(child, "note");
      menu.index = static_cast<std::uint16_t>(FieldInt(child, "index"));
      menu.stage = static_cast<std::uint16_t>(FieldInt(child, "stage"));
      model.menus_.push_back(std::move(menu));
    }
  }
  return model;
}

// Searches menus in document order and returns the first item with an exact name match, as a
// pointer into the model.
const SimItem* DeviceModel::FindItemByName(std::string_view name) const {
  for (const auto& menu : menus_)
    for (const auto& item : menu.items)
      if (item.name == name) return &item;
  return nullptr;
}

Identity DeviceModel::GetIdentity() const {
  // Tries each name in turn; the first item found gives the text, and an empty string means none
  // was found.
  auto text = [this](std::initializer_list<std::string_view> names) {
    for (auto name : names)
      if (const SimItem* item = FindItemByName(name)) return item->DisplayText();
    return std::string();
  };
  Identity id;
  id.modification = text({"Модиф.ПРК", "Модификация", "Модиф.КАРН"});
  id.orderCode = text({"Код заказа"});
  id.serial = text({"Серийн.номер"});
  id.firmware = text({"Версия ПО"});
  id.object = text({"Объект"});
  id.substation = text({"Подстанция"});
  id.connection = text({"Присоединение"});
  return id;
}

std::optional<int> DeviceModel::ConfiguredModbusAddress() const {
  const SimItem* item = FindItemByName("Modbus адрес");
  if (!item) return std::nullopt;
  // A fractional value is cut toward zero, so "12.7" gives 12. Values outside 1 to 247 give
  // nothing.
  auto v = ParseNumberStrict(item->DisplayText());
  if (!v || *v < 1 || *v > 247) return std::nullopt;
  return static_cast<int>(*v);
}

const SimMenu* DeviceModel::FindMenu(std::uint16_t index, std::uint16_t stage) const {
  for (const auto& menu : menus_)
    if (menu.index == index && menu.stage == stage) return &menu;
  return nullptr;
}

// Looks at every menu with this index, whatever its stage, and returns the first item with the id.
SimItem* DeviceModel::FindItem(std::uint16_t menuIndex, std::uint32_t id) {
  for (auto& menu : menus_) {
    if (menu.index != menuIndex) continue;
    for (auto& item : menu.items)
      if (item.id == id) return &item;
  }
  return nullptr;
}

WriteStatus DeviceModel::WriteValue(SimItem& item, std::string_view text) {
  if (item.readOnly) return WriteStatus::ReadOnly;
  switch (item.type) {
    case ItemType::Float: {
      auto v = ParseNumberStrict(text);
      // The value the relay holds is taken back as it is, whatever its description says.
      if (v && ParseNumberStrict(item.Value()) == v) return WriteStatus::Ok;
      if (!v || !InRange(*v, item.min, item.max)) return WriteStatus::BadValue;
      // The value is stored in the form FormatNumber gives, so "1.50" is kept as "1.5".
      item.element.SetField("V", FormatNumber(*v));
      return WriteStatus::Ok;
    }
    case ItemType::Sel:
    case ItemType::ListSel:
    case ItemType::Bitfield:
    case ItemType::Discrete:
    case ItemType::MsrInp: {
      auto v = ParseIntStrict(text);
      if (!v) return WriteStatus::BadValue;
      std::int64_t code = *v;
      // Sel counts its entries and ListSel counts its enumList children; the other types here do
      // not use count.
      std::size_t count = item.type == ItemType::Sel ? item.entries.size() : item.listCount;
      // As for Float, a code equal to the one held is accepted before any range check.
      if (ParseIntStrict(item.Value()) == v) return WriteStatus::Ok;
      if (item.type == ItemType::Sel || item.type == ItemType::ListSel) {
        if (code < 0 || static_cast<std::size_t>(code) >= count) return WriteStatus::BadValue;
      } else if (item.type == ItemType::Bitfield) {
        // bits from 1 to 15 allow codes up to 2^bits - 1; for example, bits 3 allows 0 to 7. 0 or
        // 16 and more allow the full 16 bits.
        std::int64_t limit = item.bits > 0 && item.bits < 16 ? (std::int64_t{1} << item.bits) : 0x10000;
        if (code < 0 || code >= limit) return WriteStatus::BadValue;
      } else if (item.type == ItemType::Discrete) {
        if (code < 0 || code > 0xFFFF) return WriteStatus::BadValue;
      } else if (code < -32768 || code > 32767) {  // measurement input: signed 16-bit code
        return WriteStatus::BadValue;
      }
      item.element.SetField("V", std::to_string(code));
      return WriteStatus::Ok;
    }
    default:
      return WriteStatus::WrongType;
  }
}

WriteStatus DeviceModel::WriteText(SimItem& item, std::string_view utf8) {
  if (item.readOnly) return WriteStatus::ReadOnly;
  if (item.type != ItemType::String) return WriteStatus::WrongType;
  // The limit counts code page 1251 bytes, so 16 Cyrillic letters fit even though they take 32
  // bytes in UTF-8.
  if (Utf8ToCp1251(utf8).size() > 16) return WriteStatus::BadValue;  // what the register block holds
  item.element.SetField("V", std::string(utf8));
  return WriteStatus::Ok;
}

WriteStatus DeviceModel::WritePhases(SimItem& item, const std::vector<std::int64_t>& codes) {
  if (item.readOnly) return WriteStatus::ReadOnly;
  if (item.type != ItemType::Phases) return WriteStatus::WrongType;
  // At most three codes, and no more than phaseCount (which counts as at least 1).
  if (codes.empty() || codes.size() > 3 || static_cast<int>(codes.size()) > std::max(item.phaseCount, 1))
    return WriteStatus::BadValue;
  std::vector<std::string> pls = SplitList(FieldText(item.element, "PLS"));
  std::size_t count = static_cast<std::size_t>(std::max(item.phaseCount, 1));
  // PLS is padded with "0" up to the phase count, so every position in it can be set.
  pls.resize(std::max(pls.size(), count), "0");
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // A phase code is a position in the value-provider list, and MODBUS has 5 bits for it.
    if (i < pls.size() && ParseIntStrict(pls[i]) == codes[i]) continue;  // as held
    if (codes[i] < 0 || codes[i] > 31) return WriteStatus::BadValue;
    // When analog names are known, a new code must be a position within them.
    if (!analogNames_.empty() && static_cast<std::size_t>(codes[i]) >= analogNames_.size()) return WriteStatus::BadValue;
    pls[i] = std::to_string(codes[i]);
  }
  std::string text;
  // Each entry is written with a ';' after it; SplitList drops the final empty piece when this is
  // read back.
  for (const auto& p : pls) text += p + ";";
  item.element.SetField("PLS", text);
  return WriteStatus::Ok;
}

// Returns the first item whose register block holds the address, with the offset inside that
// block. Items with a count of 0 are skipped.
std::optional<DeviceModel::RegisterRef> DeviceModel::FindRegister(std::uint16_t address) {
  for (auto& menu : menus_)
    for (auto& item : menu.items) {
      int count = item.RegisterCount();
      if (count > 0 && address >= item.mbaddr && address < item.mbaddr + count)
        return RegisterRef{&item, address - item.mbaddr};
    }
  return std::nullopt;
}

std::uint16_t DeviceModel::ReadRegister(const SimItem& item, int offset) const {
  switch (item.type) {
    case ItemType::String:
    case ItemType::OrderCode: {
      // Two code page 1251 bytes per register, high byte first, padded with spaces. For example,
      // "AB" at offset 0 reads 0x4142.
      std::string block = TextBlock(item.Value(), ' ');
      auto hi = static_cast<std::uint8_t>(block[2 * offset]);
      auto lo = static_cast<std::uint8_t>(block[2 * offset + 1]);
      return static_cast<std::uint16_t>(hi << 8 | lo);
    }
    case ItemType::Float: {
      // The value is scaled by 10^digits and rounded. For example, V "12.5" with pr 1 gives 125,
      // and -1.5 gives -15, read as 0xFFF1. Non-finite values and values beyond 1e15 read as 0.
      double v = ParseNumberStrict(item.Value()).value_or(0.0) * Pow10(item.digits);
      if (!std::isfinite(v) || std::fabs(v) > 1e15) return 0;
      return static_cast<std::uint16_t>(static_cast<std::int64_t>(std::nearbyint(v)) & 0xFFFF);
    }
    case ItemType::Phases: {
      std::vector<std::string> pls = SplitList(FieldText(item.element, "PLS"));
      std::uint16_t r = 0;
      // Three 5-bit codes, the first in bits 0-4. For example, PLS "1;2;3" gives 1 | 2<<5 | 3<<10
      // = 3137.
      for (std::size_t i = 0; i < pls.size() && i < 3; ++i)
        r |= static_cast<std::uint16_t>((ParseIntLoose(pls[i]) & 31) << (5 * i));
      return r;
    }
    default:
      // Other types read the integer in V cut to 16 bits; a V that does not parse reads as 0.
      return static_cast<std::uint16_t>(ParseIntLoose(item.Value()) & 0xFFFF);
  }
}

WriteStatus DeviceModel::WriteRegister(SimItem& item, int offset, std::uint16_t value) {
  if (item.readOnly) return WriteStatus::ReadOnly;
  switch (item.type) {
    case ItemType::String: {
      // Only the addressed two bytes of the padded block change. The text then ends at the first
      // NUL byte, so writing 0x0000 at offset 0 clears it.
      std::string block = TextBlock(item.Value(), ' ');
      block[2 * offset] = static_cast<char>(value >> 8);
      block[2 * offset + 1] = static_cast<char>(value & 0xFF);
      std::size_t zero = block.find('\0');
      if (zero != std::string::npos) block.resize(zero);
      while (!block.empty() && block.back() == ' ') block.pop_back();
      item.element.SetField("V", Cp1251ToUtf8(block));
      return WriteStatus::Ok;
    }
    case ItemType::Float: {
      // Negative settings travel as the low 16 bits of a negative number.
      double raw = item.min < 0 ? static_cast<std::int16_t>(value) : value;
      return WriteValue(item, FormatNumber(raw / Pow10(item.digits)));
    }
    case ItemType::Phases: {
      std::vector<std::int64_t> codes;
      // Unpacks one to three 5-bit codes, the reverse of ReadRegister. Each code is checked in
      // WritePhases.
      for (int i = 0; i < std::max(item.phaseCount, 1) && i < 3; ++i) codes.push_back((value >> (5 * i)) & 31);
      return WritePhases(item, codes);
    }
    case ItemType::MsrInp:
      return WriteValue(item, std::to_string(static_cast<std::int16_t>(value)));
    default:
      // The word is written as unsigned decimal text. Types that WriteValue does not handle, such
      // as OrderCode or an unknown type, are refused there.
      return WriteValue(item, std::to_string(value));
  }
}

}  // namespace relaysim
