/*
 * Reads two device descriptions into global tables and merges them into the DiscSels selection
 * list. ParseMenuList appends (index, stage) pairs from a "<MENU>" text reply to MenuStages.
 * ParseIoConfig reads an XML description into IoDiscretes (cards with their inputs and outputs)
 * and IoProtects (protection signals). BuildDiscSelList needs both results, so it runs after both
 * parsers; it then empties the two IO lists.
 */
#include "app/DescriptionParsers.h"

#include <charconv>
#include <string_view>

#include "settings/UnitData.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

// Filled by ParseIoConfig; emptied by a failed parse or by BuildDiscSelList.
std::vector<TDiscrete> IoDiscretes;
std::vector<TProtect> IoProtects;

namespace {

// Decimal integer filling the whole text (blanks around it allowed); 0 when
// unreadable or outside 0..65535.
std::uint32_t Number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // A leading '+' is skipped because from_chars rejects it, while '-' still fails, so " +42 "
  // gives 42 and "-1" gives 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters or values above 65535 also give 0: "12a" and "70000" both read as 0.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return 0;
  return static_cast<std::uint32_t>(value);
}

std::uint16_t NumberValue(const TXmlNode& node) { return static_cast<std::uint16_t>(Number(node.ValueUtf8())); }
QString TextValue(const TXmlNode& node) { return QString::fromStdString(node.ValueUtf8()); }

bool IsElement(const TXmlNode* node) { return node && node->NodeKind() == xeElement; }

bool HasElementChildren(const TXmlNode& node) {
  for (int i = 0; i < node.ChildCount(); ++i)
    if (IsElement(node.ChildAt(i))) return true;
  return false;
}

// Calls f for every element child of node, in order, while f returns true.
template <typename F>
void ForEachElement(const TXmlNode& node, F f) {
  // A false from f stops the walk, and text and attribute children are passed over.
  for (int i = 0; i < node.ChildCount(); ++i) {
    const TXmlNode* child = node.ChildAt(i);
    if (IsElement(child) && !f(*child)) return;
  }
}

// Fields of a record: child elements and attributes alike, by name.
template <typename F>
void ForEachField(const TXmlNode& node, F f) {
  // Every child is visited, so a field may come either as a child element or as an attribute.
  for (int i = 0; i < node.ChildCount(); ++i) {
    const TXmlNode* child = node.ChildAt(i);
    if (child && (child->NodeKind() == xeElement || child->NodeKind() == xeAttribute)) f(*child);
  }
}

}  // namespace

// MenuCount is not reset here: new records are appended after those already held.
bool ParseMenuList(const std::string& reply) {
  static constexpr std::string_view head = "<MENU>";
  static constexpr std::string_view tail = "</MENU>";
  if (!std::string_view(reply).starts_with(head)) return false;
  std::string_view rest = std::string_view(reply).substr(head.size());
  // At most 255 records are read; a rest that never equals the closing tag exactly uses them all
  // and gives false.
  int allowance = 255;
  do {
    TIndexStage record;
    // An entry without its blank or ";" reads as 0 and removes nothing.
    if (const auto blank = rest.find(' '); blank != std::string_view::npos) {
      record.index = static_cast<std::uint16_t>(Number(rest.substr(0, blank)));
      rest.remove_prefix(blank + 1);
    }
    if (const auto semi = rest.find(';'); semi != std::string_view::npos) {
      record.stage = static_cast<std::uint16_t>(Number(rest.substr(0, semi)));
      rest.remove_prefix(semi + 1);
    }
    ++MenuCount;
    if (MenuStages.size() < MenuCount) MenuStages.resize(MenuCount);
    MenuStages[MenuCount - 1] = record;
    --allowance;
  } while (rest != tail && allowance > 0);
  return allowance > 0;
}

bool ParseIoSlots(const TXmlNode& io) {
  bool result = false;
  ForEachElement(io, [&](const TXmlNode& slot) {
    if (slot.NodeName() != "SLOT") return true;
    ForEachElement(slot, [&](const TXmlNode& child) {
      const Utf8String name = child.NodeName();
      // Each index starts a new card; the INPUT and OUTPUT elements after it go to the last card,
      // even across SLOT elements.
      if (name == "index") {
        TDiscrete card;
        card.Index = NumberValue(child);
        IoDiscretes.push_back(card);
        result = true;
        return true;
      }
      if ((name == "INPUT" || name == "OUTPUT") && HasElementChildren(child)) {
        // Inputs and outputs before the card's index have no card to go to:
        // the card description is malformed.
        if (IoDiscretes.empty()) {
          result = false;
          return false;
        }
        TSlot signal;
        signal.Kind = name == "INPUT" ? 1 : 2;
        ForEachField(child, [&](const TXmlNode& field) {
          if (field.NodeName() == "index") signal.Index = NumberValue(field);
          else if (field.NodeName() == "name") signal.Name = TextValue(field);
        });
        IoDiscretes.back().Slots.push_back(signal);
        result = true;
        return true;
      }
      // Any other element, or an INPUT or OUTPUT without element children, stops this slot only; a
      // later SLOT sets the result anew.
      result = false;
      return false;
    });
    return true;
  });
  // The last element child that was handled decides the result, and it is false when no SLOT held
  // any.
  return result;
}

bool ParseIoParams(const TXmlNode& protect) {
  bool result = true;
  ForEachElement(protect, [&](const TXmlNode& p) {
    // The first child that is not a P with element children fails the whole part, and an empty
    // PROTECT succeeds.
    if (p.NodeName() != "P" || !HasElementChildren(p)) {
      result = false;
      return false;
    }
    TProtect signal;
    ForEachField(p, [&](const TXmlNode& field) {
      const Utf8String name = field.NodeName();
      if (name == "M") signal.M = NumberValue(field);
      else if (name == "L") signal.L = TextValue(field);
      else if (name == "mbus") signal.mbus = NumberValue(field);
    });
    IoProtects.push_back(signal);
    return true;
  });
  return result;
}

bool ParseIoConfig(const TXmlDocument& doc) {
  // A description read earlier and never used (an exchange that broke off)
  // must not add its signals to this one.
  IoDiscretes.clear();
  IoProtects.clear();
  const TXmlNode* root = doc.RootElement();
  if (!root || !HasElementChildren(*root)) return false;
  bool result = true;
  ForEachElement(*root, [&](const TXmlNode& child) {
    const Utf8String name = child.NodeName();
    if (name == "IO") result = ParseIoSlots(child);
    else if (name == "PROTECT") result = ParseIoParams(child);
    else result = false;
    return result;
  });
  // On failure nothing read is kept, so BuildDiscSelList never sees a half-read description.
  if (!result) {
    IoDiscretes.clear();
    IoProtects.clear();
  }
  return result;
}

// The IO lists are emptied at the end, so a second call without a new parse leaves only the "Нет"
// entry.
void BuildDiscSelList() {
  DiscSels.clear();
  // The Tab of "Нет" starts at 1 and grows by one for each protection entry added below.
  DiscSels.push_back(TDiscSel{QStringLiteral("Нет"), 0, 0, 0, 1});
  for (std::size_t p = 0; p < IoProtects.size(); ++p) {
    const TProtect& protect = IoProtects[p];
    for (std::uint16_t k = 0; k < MenuCount && k < MenuStages.size(); ++k) {
      const TIndexStage& menu = MenuStages[k];
      if (menu.index != protect.M) continue;
      TDiscSel entry;
      entry.L = protect.L;
      // The first '?' becomes the 1-based stage: "Stage ?" at stage 2 reads "Stage 3".
      if (const qsizetype mark = entry.L.indexOf(QLatin1Char('?')); mark >= 0)
        entry.L.replace(mark, 1, QString::number(menu.stage + 1));
      entry.M = static_cast<std::uint16_t>(p + 1);
      entry.S = menu.stage;
      // Each stage shifts the register by 256, so mbus 10 at stage 2 gives 522.
      entry.mbus = static_cast<std::uint16_t>(protect.mbus + 256 * menu.stage);
      entry.Tab = static_cast<std::uint16_t>(k + 1);
      DiscSels.push_back(entry);
      ++DiscSels.front().Tab;
    }
  }
  for (const TDiscrete& card : IoDiscretes) {
    for (const TSlot& signal : card.Slots) {
      TDiscSel entry;
      // Card index 0 shows the bare name, and card 2 turns "In" into "In2".
      entry.L = card.Index == 0 ? signal.Name : signal.Name + QString::number(card.Index);
      entry.M = signal.Index;
      entry.S = signal.Kind;
      entry.mbus = 0;
      entry.Tab = card.Index;
      DiscSels.push_back(entry);
    }
  }
  IoProtects.clear();
  IoDiscretes.clear();
}
