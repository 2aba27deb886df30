/*
 * Fills the global XmlItem from one item element and supplies the text conversions the settings
 * loader uses. ReadItemElement clears the record and passes each attribute and child element, in
 * document order, to ReadField. ReadField routes each by name: a scalar field, a ";" list, or the
 * nested readers for value lists (list) and order-code cells (Config). The nested readers append
 * to the last list, cell or letter, so a child that comes before its group's name, position or
 * character is dropped. Numbers pass through ItemTextToInt and are cut to their field's width, and
 * unknown names are ignored.
 */
#include "settings/XmlData.h"

#include <cctype>
#include <charconv>
#include <algorithm>

#include "settings/MenuPanelValues.h"
#include "xml/XmlConvert.h"
#include "xml/XmlNode.h"

TXMLdata XmlItem;
std::vector<TIndexStage> MenuStages;

namespace {

// Only space, tab, CR and LF count as blanks.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// "70000" stored in a uint16_t becomes 4464 (70000 - 65536), and "-1" becomes 65535.
template <class T>
T ToField(std::string_view text) {
  // Stored in the field's width: the low bits of the number.
  return static_cast<T>(static_cast<uint64_t>(ItemTextToInt(text)));
}

// Empty entries convert to 0, so "1;;2" appends 1, 0, 2.
template <class T>
void AppendNumbers(std::string_view text, std::vector<T>& list) {
  for (const Utf8String& part : SplitItemList(text)) list.push_back(ToField<T>(part));
}

// The children of a node that carry a name: its attributes and child
// elements, in document order.
template <class Visit>
void ForEachNamedChild(const TXmlNode& node, Visit&& visit) {
  const int count = node.ChildCount();
  for (int i = 0; i < count; ++i) {
    const TXmlNode* child = node.ChildAt(i);
    if (!child) continue;
    const TXmlNodeKind kind = child->NodeKind();
    if (kind != xeElement && kind != xeAttribute) continue;
    visit(*child, child->NameView());
  }
}

// The first character of a value as one code page 1251 byte; false when
// the value is empty.
bool FirstCharacter1251(std::string_view utf8, char& out) {
  // The lead byte sets the sequence length (0xF0 and up four, 0xE0 three, 0xC0 two, otherwise
  // one), capped at the bytes present. Only that first character is converted, and an empty
  // conversion result gives false.
  if (utf8.empty()) return false;
  size_t length = 1;
  const auto lead = static_cast<unsigned char>(utf8.front());
  if (lead >= 0xF0)
    length = 4;
  else if (lead >= 0xE0)
    length = 3;
  else if (lead >= 0xC0)
    length = 2;
  length = std::min(length, utf8.size());
  const AnsiString ansi = Utf8ToAnsi(utf8.substr(0, length), 1251);
  if (ansi.empty()) return false;
  out = ansi.front();
  return true;
}

void ReadValueLists(const TXmlNode& list) {
  // Only enumList children are read. Inside one, each "name" starts a new list and each "item"
  // joins the latest list, across enumList elements too.
  ForEachNamedChild(list, [](const TXmlNode& enumList, std::string_view name) {
    if (name != "enumList") return;
    ForEachNamedChild(enumList, [](const TXmlNode& part, std::string_view partName) {
      if (partName == "name") {
        XmlItem.Lists.push_back({part.ValueUtf8(), {}});
      } else if (partName == "item") {
        // An item before any list name has no list to join.
        if (XmlItem.Lists.empty()) return;
        // An idx or label the item lacks stays 0 or empty.
        TItems entry;
        ForEachNamedChild(part, [&entry](const TXmlNode& field, std::string_view fieldName) {
          if (fieldName == "idx")
            entry.idx = ToField<int16_t>(field.ValueUtf8());
          else if (fieldName == "label")
            entry.label = field.ValueUtf8();
        });
        XmlItem.Lists.back().items.push_back(std::move(entry));
      }
    });
  });
}

void ReadLetter(const TXmlNode& letterNode, TCell& cell) {
  // Points at the letter the next StngVal pairs join. It is taken after the push, and after an
  // unreadable chr it is reset, so pairs up to the next good chr are dropped.
  TLetter* letter = nullptr;
  ForEachNamedChild(letterNode, [&](const TXmlNode& part, std::string_view name) {
    if (name == "chr") {
      char chr = 0;
      if (!FirstCharacter1251(part.ValueUtf8(), chr)) {
        letter = nullptr;  // a letter without a character is left out
        return;
      }
      cell.letters.push_back({chr, {}});
      letter = &cell.letters.back();
    } else if (name == "StngVal") {
      if (!letter) return;
      TStngVal pair;
      ForEachNamedChild(part, [&pair](const TXmlNode& field, std::string_view fieldName) {
        if (fieldName == "stngID")
          pair.stngID = ToField<uint32_t>(field.ValueUtf8());
        else if (fieldName == "val")
          pair.val = ToField<uint16_t>(field.ValueUtf8());
      });
      letter->vals.push_back(pair);
    }
  });
}

void ReadCells(const TXmlNode& config) {
  ForEachNamedChild(config, [](const TXmlNode& cellNode, std::string_view name) {
    if (name != "Cell") return;
    ForEachNamedChild(cellNode, [](const TXmlNode& part, std::string_view partName) {
      if (partName == "pos") {
        // Each pos starts a new cell, and letters that follow join it.
        XmlItem.Cells.push_back({ToField<uint16_t>(part.ValueUtf8()), {}});
      } else if (partName == "Letter") {
        // A letter before any position has no cell to join.
        if (XmlItem.Cells.empty()) return;
        ReadLetter(part, XmlItem.Cells.back());
      }
    });
  });
}

void ReadField(const TXmlNode& node, std::string_view name) {
  TXMLdata& item = XmlItem;
  // list and Config carry nested elements; every other name is read as its value text.
  if (name == "list") return ReadValueLists(node);
  if (name == "Config") return ReadCells(node);
  const Utf8String value = node.ValueUtf8();
  // Only the name is trimmed; other texts are kept as written.
  if (name == "name") item.name = Utf8String(Trim(value));
  else if (name == "id") item.id = ToField<uint32_t>(value);
  else if (name == "type") item.type = value;
  else if (name == "mbaddr") item.mbaddr = ToField<uint16_t>(value);
  else if (name == "linkedMenuIdx") item.linkedMenuIdx = ToField<uint16_t>(value);
  else if (name == "ro") item.ro = ToField<uint16_t>(value);
  else if (name == "D") item.D = value;
  else if (name == "V") item.V = value;
  else if (name == "L") {
    // L entries accumulate across repeated L fields, while scalar fields such as type, D and V
    // take the last value met.
    for (Utf8String& part : SplitItemList(value)) item.L.push_back(std::move(part));
  }
  else if (name == "pr") item.pr = ToField<uint16_t>(value);
  else if (name == "min") item.min = ItemTextToFloat(value);
  else if (name == "max") item.max = ItemTextToFloat(value);
  else if (name == "PC") item.PC = ToField<uint16_t>(value);
  else if (name == "PV") item.PV = ToField<uint16_t>(value);
  else if (name == "phasesType") item.phasesType = ToField<uint16_t>(value);
  else if (name == "PLI") AppendNumbers(value, item.PLI);
  else if (name == "PLS") AppendNumbers(value, item.PLS);
  else if (name == "maxItemIdxStngID" || name == "paseSelStngID" ||
           name == "listOfValProvStngIDs" || name == "msrValListProvStngID")
    ParseIdList(value);
  else if (name == "excludeListStngIDs") AppendNumbers(value, item.excludeListStngIDs);
  else if (name == "bits") item.bits = ToField<uint16_t>(value);
  else if (name == "LSBFirst") item.LSBFirst = ToField<uint16_t>(value);
  else if (name == "nomCoefIStngID") item.nomCoefIStngID = ToField<uint32_t>(value);
  else if (name == "nomCoefUStngID") item.nomCoefUStngID = ToField<uint32_t>(value);
}

}  // namespace

// Only spaces and tabs are skipped in front. Trailing characters, trailing blanks included, make
// the text bad, so "12 " gives 0. "$FF" gives 255 and "-0x10" gives -16.
int64_t ItemTextToInt(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
    base = 16;
    text.remove_prefix(1);
  }
  // Rejects a second sign, a blank after the prefix, or a prefix with nothing after it, such as
  // "x".
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text.front()))) return 0;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  // Identifiers use the whole unsigned 32-bit range; larger numbers are no
  // numbers of ours.
  if (negative) {
    if (magnitude > 2147483648ull) return 0;
    return -static_cast<int64_t>(magnitude);
  }
  if (magnitude > 4294967295ull) return 0;
  return static_cast<int64_t>(magnitude);
}

double ItemTextToFloat(std::string_view text) { return ParseDecimal(text).value_or(0); }

// "a;;b;" gives "a", "", "b": the final ";" adds no empty entry. A lone ";" gives one empty entry.
std::vector<Utf8String> SplitItemList(std::string_view text) {
  std::vector<Utf8String> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  while (start < text.size()) {
    const size_t cut = text.find(';', start);
    if (cut == std::string_view::npos) {
      parts.emplace_back(text.substr(start));  // the missing final ";"
      break;
    }
    parts.emplace_back(text.substr(start, cut - start));
    start = cut + 1;
  }
  return parts;
}

void ClearItemRecord() { XmlItem = TXMLdata{}; }

void ParseIdList(std::string_view text) {
  // Only the exact text "0" is skipped; "0;" still appends one 0.
  if (text == "0") return;
  AppendNumbers(text, XmlItem.StngIDs);
}

void ReadItemElement(const TXmlNode& element) {
  // Clearing first keeps fields this element lacks from holding the previous item's values.
  ClearItemRecord();
  ForEachNamedChild(element, [](const TXmlNode& child, std::string_view name) {
    ReadField(child, name);
  });
}
