/*
 * Answers one USB command line at a time. Handle trims the line and takes its command word. GETID
 * logs in through Access, the event log gets the next chance to answer, and the remaining read
 * commands build XML or semicolon lists from the DeviceModel. The SET commands parse an item
 * address and write through the model only when Access allows writing. Every refusal is the one
 * reply "ERROR".
 */
#include "tools/relaysim/UsbProtocol.h"

#include <map>
#include <vector>

#include "tools/relaysim/SimText.h"

namespace relaysim {
namespace {

// Only spaces are trimmed; tabs and line ends stay part of the text.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

SimElement Leaf(std::string name, std::string text) {
  SimElement e;
  e.name = std::move(name);
  e.text = std::move(text);
  return e;
}

// The stage is zero-based, so stage 1 turns "I>?" into "I>2". A pattern without "?" comes back
// unchanged.
std::string ReplaceFirstMark(const std::string& pattern, std::uint16_t stage) {
  std::size_t mark = pattern.find('?');
  if (mark == std::string::npos) return pattern;
  return pattern.substr(0, mark) + std::to_string(stage + 1) + pattern.substr(mark + 1);
}

// The program names a signal of a multi-stage function by putting the stage number
// (stage + 1) in place of the first "?" of the function's name. Recover such a name
// from the signals it produced; when nothing fits, the first name as it stands.
std::string NamePattern(const std::vector<const DiscSelEntry*>& entries) {
  const DiscSelEntry& first = *entries.front();
  auto fits = [&](const std::string& pattern) {
    for (const auto* e : entries)
      if (ReplaceFirstMark(pattern, e->S) != e->L) return false;
    return true;
  };
  // A single signal whose name holds no "?" fits itself, so its name is returned as it stands
  // rather than as a pattern.
  if (entries.size() == 1 && fits(first.L)) return first.L;
  std::string number = std::to_string(first.S + 1);
  // Tries each place of the first signal's number from the right. With "I>1 start" (S 0) and "I>2
  // start" (S 1), the "1" at position 2 gives "I>? start", which fits both. The loop stops after
  // position 0, where pos - 1 would wrap around.
  for (std::size_t pos = first.L.rfind(number); pos != std::string::npos;
       pos = pos == 0 ? std::string::npos : first.L.rfind(number, pos - 1)) {
    std::string pattern = first.L.substr(0, pos) + "?" + first.L.substr(pos + number.size());
    if (fits(pattern)) return pattern;
  }
  return first.L;
}

// rest is a view into the caller's arguments and is valid only while they are.
struct Command {
  std::uint16_t index = 0;
  std::uint32_t id = 0;
  std::string_view rest;
};

// "INDEX 1 ID rest...": the menu index, the constant 1 and the item id.
std::optional<Command> ParseItemAddress(std::string_view arguments) {
  // For "5 1 300 12.5" this gives index 5, id 300 and rest "12.5". Each field is the text up to
  // the next blank. The middle number must parse, but its value is never checked.
  Command c;
  std::string_view text = arguments;  // the rest after each number
  std::int64_t numbers[3];
  for (auto& n : numbers) {
    text = TrimBlanks(text);
    std::size_t end = text.find(' ');
    auto value = ParseIntStrict(text.substr(0, end));
    if (!value) return std::nullopt;
    n = *value;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  // The index must fit 16 bits and the id 32 bits; the parsed values are 64-bit, so larger or
  // negative numbers are refused here rather than truncated.
  if (numbers[0] < 0 || numbers[0] > 0xFFFF || numbers[2] < 0 || numbers[2] > 0xFFFFFFFFLL) return std::nullopt;
  c.index = static_cast<std::uint16_t>(numbers[0]);
  c.id = static_cast<std::uint32_t>(numbers[2]);
  c.rest = TrimBlanks(text);
  return c;
}

}  // namespace

std::string_view UsbProtocol::CommandWord(std::string_view line) {
  line = TrimBlanks(line);
  return line.substr(0, line.find(' '));
}

std::string UsbProtocol::Handle(std::string_view line) {
  line = TrimBlanks(line);
  std::string_view word = CommandWord(line);
  // A line that is only the command word gets empty arguments.
  std::string_view arguments = line.size() > word.size() ? TrimBlanks(line.substr(word.size())) : std::string_view();
  // GETID is answered before the event log is asked, so a login always reaches Access.
  if (word == "GETID") return Identify(arguments);
  if (events_)
    if (auto reply = events_->HandleUsb(word, arguments, access_.MayWrite())) return *reply;
  if (!arguments.empty() && (word == "GETINFO" || word == "GETDESCSEL" || word == "GETANALOGSEL" ||
                             word == "GETMAIN" || word == "SAVE"))
    return "ERROR";
  if (word == "GETINFO") return InfoReply();
  if (word == "GETDESCSEL") return DescSelReply();
  if (word == "GETANALOGSEL") return AnalogSelReply();
  if (word == "GETMAIN") return MenuListReply();
  if (word == "GETSUBITEMS") return SubItems(arguments);
  if (word == "SETSVAL") return SetValue(arguments);
  if (word == "SETSSTR") return SetString(arguments);
  if (word == "SETPHASES") return SetPhases(arguments);
  // SAVE stores nothing here; it only reports whether the current login may write.
  if (word == "SAVE") return access_.MayWrite() ? "OK" : "ERROR";
  return "ERROR";
}

std::string UsbProtocol::Identify(std::string_view argument) {
  int level;
  if (argument.empty()) {
    level = access_.Anonymous();
  } else {
    // The program sends the password in double quotes, and without them when it
    // searches the ports; both are the same login.
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
      argument = argument.substr(1, argument.size() - 2);
    level = access_.Login(std::string(argument));
  }
  // The reply is the device name with the granted level in angle brackets; a failed login still
  // gets this form with whatever level Login returned.
  return model_.DeviceName() + "<" + std::to_string(level) + ">";
}

std::string UsbProtocol::InfoReply() const {
  Identity id = model_.GetIdentity();
  SimElement root;
  root.name = "INFO";
  // An empty modification falls back to the device name.
  root.children.push_back(Leaf("VariantPRK", id.modification.empty() ? model_.DeviceName() : id.modification));
  root.children.push_back(Leaf("OrderCode", id.orderCode));
  root.children.push_back(Leaf("SerialNmbr", id.serial));
  root.children.push_back(Leaf("VersionFW", id.firmware));
  root.children.push_back(Leaf("Object", id.object));
  root.children.push_back(Leaf("Substation", id.substation));
  root.children.push_back(Leaf("Connection", id.connection));
  root.children.push_back(Leaf("ModBusAddr", std::to_string(modbusAddress_)));
  return ToXml(root);
}

// The settings file keeps the signal list as the program built it; the device describes
// the same signals by protection functions (name, menu index, base code) and by the
// inputs and outputs of its cards. This turns the one back into the other.
std::string UsbProtocol::DescSelReply() const {
  const auto& signals = model_.DiscSels();
  const auto& menus = model_.Menus();
  SimElement root;
  root.name = "DESCSEL";
  SimElement io;
  io.name = "IO";
  SimElement protect;
  protect.name = "PROTECT";
  if (!signals.empty()) {
    // The first entry's Tab tells where the card signals begin, clamped to 1..size. Entries before
    // that index, except entry 0, are protection signals. With Tab 5 and 20 entries, 1..4 are
    // protection signals and 5..19 card signals.
    std::size_t firstGroup = std::min<std::size_t>(std::max<std::uint16_t>(signals.front().Tab, 1), signals.size());
    std::vector<std::uint16_t> order;
    std::map<std::uint16_t, std::vector<const DiscSelEntry*>> functions;
    for (std::size_t i = 1; i < firstGroup; ++i) {
      // Signals are grouped by M, and order keeps the first-seen order of the groups, which the
      // map alone would lose.
      auto& group = functions[signals[i].M];
      if (group.empty()) order.push_back(signals[i].M);
      group.push_back(&signals[i]);
    }
    for (std::uint16_t number : order) {
      const auto& group = functions[number];
      const DiscSelEntry& first = *group.front();
      // The function's menu is menus[Tab - 1]; a group whose Tab is 0 or past the menu list is
      // left out.
      if (first.Tab < 1 || first.Tab > menus.size()) continue;  // no menu to name it by
      SimElement p;
      p.name = "P";
      p.children.push_back(Leaf("M", std::to_string(menus[first.Tab - 1].index)));
      p.children.push_back(Leaf("L", NamePattern(group)));
      p.children.push_back(
          Leaf("mbus", std::to_string(static_cast<std::uint16_t>(first.mbus - 256 * first.S))));
      protect.children.push_back(std::move(p));
    }
    // slot is reassigned right after each emplace_back, since adding a card can move the cards
    // already in io.
    SimElement* slot = nullptr;
    for (std::size_t i = firstGroup; i < signals.size(); ++i) {
      const DiscSelEntry& e = signals[i];
      // A new SLOT starts whenever Tab differs from the current card's index, so a card whose
      // signals are not adjacent appears twice.
      if (!slot || ParseIntLoose(slot->children.front().text) != e.Tab) {
        io.children.emplace_back();
        slot = &io.children.back();
        slot->name = "SLOT";
        slot->children.push_back(Leaf("index", std::to_string(e.Tab)));
      }
      std::string name = e.L;
      std::string suffix = std::to_string(e.Tab);
      // The card number is cut from the end of the name: "IN3" on card 3 becomes "IN". A name that
      // is only the number, or any name on card 0, is kept.
      if (e.Tab != 0 && name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
      SimElement signal;
      // S 2 marks an output; every other S value is an input.
      signal.name = e.S == 2 ? "OUTPUT" : "INPUT";
      signal.children.push_back(Leaf("index", std::to_string(e.M)));
      signal.children.push_back(Leaf("name", name));
      slot->children.push_back(std::move(signal));
    }
  }
  // The program refuses an IO element without cards, and a description without
  // children at all; PROTECT may be empty.
  if (!io.children.empty()) root.children.push_back(std::move(io));
  root.children.push_back(std::move(protect));
  return ToXml(root);
}

std::string UsbProtocol::AnalogSelReply() const {
  std::string reply = "<AnalogSel>";
  // Every name is followed by ";", the last one too: names a and b give
  // "<AnalogSel>a;b;</AnalogSel>".
  for (const auto& name : model_.AnalogNames()) reply += name + ";";
  return reply + "</AnalogSel>";
}

std::string UsbProtocol::MenuListReply() const {
  std::string reply = "<MENU>";
  for (const auto& menu : model_.Menus())
    reply += std::to_string(menu.index) + " " + std::to_string(menu.stage) + ";";
  return reply + "</MENU>";
}

std::string UsbProtocol::SubItemsReply(const SimMenu& menu) const {
  SimElement element = menu.element;
  // The reply is a copy of the menu's element with each item's element added after any children it
  // already has.
  for (const auto& item : menu.items) element.children.push_back(item.element);
  return ToXml(element);
}

std::string UsbProtocol::SubItems(std::string_view arguments) const {
  auto tokens = Words(arguments);
  // Exactly three numbers; the third must parse but does not change the reply.
  if (tokens.size() != 3) return "ERROR";
  auto index = ParseIntStrict(tokens[0]);
  auto stage = ParseIntStrict(tokens[1]);
  auto first = ParseIntStrict(tokens[2]);
  if (!index || !stage || !first || *index < 0 || *index > 0xFFFF || *stage < 0 || *stage > 0xFFFF) return "ERROR";
  const SimMenu* menu = model_.FindMenu(static_cast<std::uint16_t>(*index), static_cast<std::uint16_t>(*stage));
  if (!menu) return "ERROR";
  return SubItemsReply(*menu);
}

std::string UsbProtocol::SetValue(std::string_view arguments) {
  auto c = ParseItemAddress(arguments);
  // The value must be one word. Write access is checked with the syntax, so a malformed line and a
  // refused write give the same reply.
  if (!c || c->rest.empty() || c->rest.find(' ') != std::string_view::npos || !access_.MayWrite()) return "ERROR";
  SimItem* item = model_.FindItem(c->index, c->id);
  if (!item) return "ERROR";
  return model_.WriteValue(*item, c->rest) == WriteStatus::Ok ? "OK" : "ERROR";
}

std::string UsbProtocol::SetString(std::string_view arguments) {
  auto c = ParseItemAddress(arguments);
  // Only the outer quotes are stripped, and quotes inside stay in the text; a bare "" writes an
  // empty string.
  if (!c || c->rest.size() < 2 || c->rest.front() != '"' || c->rest.back() != '"' || !access_.MayWrite())
    return "ERROR";
  SimItem* item = model_.FindItem(c->index, c->id);
  if (!item) return "ERROR";
  std::string_view text = c->rest.substr(1, c->rest.size() - 2);
  return model_.WriteText(*item, text) == WriteStatus::Ok ? "OK" : "ERROR";
}

std::string UsbProtocol::SetPhases(std::string_view arguments) {
  auto c = ParseItemAddress(arguments);
  if (!c || !access_.MayWrite()) return "ERROR";
  std::vector<std::int64_t> codes;
  // An empty rest gives an empty code list, which still goes to WritePhases; any word that is not
  // a number refuses the whole command.
  for (auto token : Words(c->rest)) {
    auto code = ParseIntStrict(token);
    if (!code) return "ERROR";
    codes.push_back(*code);
  }
  SimItem* item = model_.FindItem(c->index, c->id);
  if (!item) return "ERROR";
  return model_.WritePhases(*item, codes) == WriteStatus::Ok ? "OK" : "ERROR";
}

}  // namespace relaysim
