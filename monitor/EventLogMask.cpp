/*
 * Reads the event recorder's description into a TLogMask and writes one back in the same shape;
 * the description is an EVENTLOG document with an MBCOMMANDS and an MBEVENTDATA section.
 * ParseEventLogConfig walks each section's attributes and elements and hands each one to
 * CommandsChild or DataChild. These fill in the register offsets, function numbers, command codes
 * and word tables. EventLogMaskFits then checks the offsets against the sizes of the event record
 * and the command block. LoadEventLogConfig clears the mask, picks the file, reads it (as Base64
 * unless the name ends in "xml") and parses it, setting Loaded only on success.
 */
#include "monitor/EventLogMask.h"

#include <charconv>
#include <string_view>

#include "monitor/DocumentRead.h"
#include "platform/AtomicFile.h"
#include "settings/SettingsFiles.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

// The code page used by the saved description files.
constexpr int kFileCodePage = 1251;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A decimal number; anything else (and a number that does not fit) is 0.
std::uint16_t Number(std::string_view text) {
  text = Trim(text);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Blanks around the number are allowed. "+5", "-1", "7x", an empty text and 70000 all give 0, so
  // a bad number cannot be told apart from a real 0.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return 0;
  return static_cast<std::uint16_t>(value);
}

// Attributes and child elements count alike, in document order; text and
// white space between elements are no children here.
bool IsValueNode(const TXmlNode* node) {
  return node && (node->NodeKind() == xeElement || node->NodeKind() == xeAttribute);
}

// The parts of one UNIT. An offset or length that is missing or is not a number stays 0.
struct TUnit {
  std::string name, type, V, L;
  std::uint16_t offset = 0, length = 0;
};

TUnit ReadUnit(const TXmlNode& unit) {
  TUnit u;
  // Each part may come as an attribute or as a child element; a later one with the same name
  // overwrites an earlier one.
  for (int i = 0; i < unit.ChildCount(); ++i) {
    const TXmlNode* c = unit.ChildAt(i);
    if (!IsValueNode(c)) continue;
    const std::string name = c->NodeName();
    const std::string value = c->ValueUtf8();
    if (name == "name") u.name = value;
    else if (name == "type") u.type = value;
    else if (name == "offset") u.offset = Number(value);
    else if (name == "length") u.length = Number(value);
    else if (name == "V") u.V = value;
    else if (name == "L") u.L = value;
  }
  return u;
}

// The pairs of a V list and an L list, cut at ";"; a V that runs out gives 0.
std::vector<TWordStr> Pairs(std::string V, std::string L) {
  // A closing ";" is added when missing, so every piece, the last one included, ends at a ";".
  if (V.empty() || V.back() != ';') V += ';';
  if (L.empty() || L.back() != ';') L += ';';
  std::vector<TWordStr> pairs;
  std::size_t v = 0, l = 0;
  // L sets the number of pairs. Example: V "1;2" with L "A;B;C" gives (1,A), (2,B) and C with the
  // default code. An empty L becomes ";" and yields one pair with an empty text.
  while (l < L.size()) {
    const std::size_t lEnd = L.find(';', l);
    TWordStr entry;
    entry.Text = L.substr(l, lEnd - l);
    l = lEnd + 1;
    if (v < V.size()) {
      const std::size_t vEnd = V.find(';', v);
      entry.Code = Number(std::string_view(V).substr(v, vEnd - v));
      v = vEnd + 1;
    }
    pairs.push_back(std::move(entry));
  }
  return pairs;
}

bool CommandsChild(const TXmlNode& c, TLogMask& m) {
  const std::string name = c.NodeName();
  // Attributes and non-UNIT elements may only be mbfunc or base. Any other name returns false,
  // which stops the walk of the commands section.
  if (c.NodeKind() == xeAttribute || name != "UNIT") {
    if (name == "mbfunc") m.CmdFunc = Number(c.ValueUtf8());
    else if (name == "base") m.CmdBase = Number(c.ValueUtf8());
    else return false;
    return true;
  }
  const TUnit u = ReadUnit(c);
  if (u.name == "time_from" && u.type == "time1") {
    m.TimeFromOffset = u.offset;
    return true;
  }
  if (u.name == "time_to" && u.type == "time1") {
    m.TimeToOffset = u.offset;
    return true;
  }
  if (u.name == "command" && u.type == "enum16") {
    m.CommandOffset = u.offset;
    for (const TWordStr& p : Pairs(u.V, u.L)) {
      if (p.Text == "ReadEvent") m.ReadEventCode = p.Code;
      else if (p.Text == "DeleteDate") m.DeleteDateCode = p.Code;
      else if (p.Text == "DeleteAll") m.DeleteAllCode = p.Code;
    }
    // The unit is accepted only when all three command codes in the mask are nonzero. In a cleared
    // mask, a label missing from L or paired with 0 leaves its code at 0. Labels other than these
    // three are ignored.
    return m.ReadEventCode != 0 && m.DeleteDateCode != 0 && m.DeleteAllCode != 0;
  }
  // Any other UNIT name or type fails.
  return false;
}

bool DataChild(const TXmlNode& c, TLogMask& m) {
  const std::string name = c.NodeName();
  if (c.NodeKind() == xeAttribute || name != "UNIT") {
    if (name == "mbfunc") m.DataFunc = Number(c.ValueUtf8());
    else if (name == "base") m.DataBase = Number(c.ValueUtf8());
    else return false;
    return true;
  }
  const TUnit u = ReadUnit(c);
  if (u.name == "events_count" && u.type == "uint16") m.CountOffset = u.offset;
  else if (u.name == "event_time" && u.type == "time1") m.TimeOffset = u.offset;
  else if (u.name == "act" && u.type == "enum16") {
    m.ActOffset = u.offset;
    // A unit without both lists leaves its table as it is. Words are appended, so a repeated act
    // or lvl unit adds further entries.
    if (!u.V.empty() && !u.L.empty())
      for (TWordStr& p : Pairs(u.V, u.L)) m.ActTable.push_back(std::move(p));
  } else if (u.name == "lvl" && u.type == "enum16") {
    m.LvlOffset = u.offset;
    if (!u.V.empty() && !u.L.empty())
      for (TWordStr& p : Pairs(u.V, u.L)) m.LvlTable.push_back(std::move(p));
  } else if (u.name == "name" && u.type == "string") {
    m.NameOffset = u.offset;
    m.NameLength = u.length;
  } else if (u.name == "prm1" && u.type == "string") {
    m.Prm1Offset = u.offset;
    m.Prm1Length = u.length;
  } else if (u.name == "prm2" && u.type == "string") {
    m.Prm2Offset = u.offset;
    m.Prm2Length = u.length;
  } else {
    return false;
  }
  return true;
}

void PutNumber(TXmlNode& node, const char* name, std::uint16_t value) {
  node.WriteAttributeString(name, std::to_string(value));
}

// Name, type and offset are written as attributes, which ReadUnit reads back just as it reads
// child elements.
void PutUnit(TXmlNode& parent, const char* name, const char* type, std::uint16_t offset) {
  TXmlNode* unit = parent.NewChildElement("UNIT");
  unit->WriteAttributeString("name", name);
  unit->WriteAttributeString("type", type);
  PutNumber(*unit, "offset", offset);
}

void PutStringUnit(TXmlNode& parent, const char* name, std::uint16_t length, std::uint16_t offset) {
  TXmlNode* unit = parent.NewChildElement("UNIT");
  unit->WriteAttributeString("name", name);
  unit->WriteAttributeString("type", "string");
  PutNumber(*unit, "length", length);
  PutNumber(*unit, "offset", offset);
}

void PutTable(TXmlNode& parent, const char* name, std::uint16_t offset, const std::vector<TWordStr>& table) {
  TXmlNode* unit = parent.NewChildElement("UNIT");
  unit->WriteAttributeString("name", name);
  unit->WriteAttributeString("type", "enum16");
  PutNumber(*unit, "offset", offset);
  std::string V, L;
  for (const TWordStr& w : table) {
    // Example: codes 1 and 2 with the words "On" and "Off" give V "1;2;" and L "On;Off;", the
    // shape that Pairs cuts apart.
    V += std::to_string(w.Code) + ";";
    L += w.Text + ";";
  }
  // An empty table writes neither list.
  if (!V.empty()) unit->PutChildValue("V", V);
  if (!L.empty()) unit->PutChildValue("L", L);
}

}  // namespace

void ClearEventLogMask(TLogMask& mask) { mask = TLogMask{}; }

bool EventLogMaskFits(const TLogMask& m) {
  const auto inside = [](std::uint32_t offset, std::uint32_t bytes) {
    // Offsets count 16-bit registers, so a field at offset o starts at byte 2o and must end within
    // the event record. Example: a time at offset 3 takes bytes 6 to 13.
    return 2 * offset + bytes <= kEventRecordBytes;
  };
  if (!inside(m.TimeOffset, 8) || !inside(m.ActOffset, 2) || !inside(m.LvlOffset, 2) ||
      !inside(m.NameOffset, m.NameLength) || !inside(m.Prm1Offset, m.Prm1Length) ||
      !inside(m.Prm2Offset, m.Prm2Length))
    return false;
  // The command block ends with the command register (at most 123 registers
  // in one write); the two times lie before it.
  const std::uint32_t blockRegisters = m.CommandOffset + 1u;
  // Example: CommandOffset 8 with time_from at 0 and time_to at 4 passes (0 + 4 ≤ 8, 4 + 4 ≤ 8,
  // and 9 registers ≤ 123). The sums are 32-bit, so 16-bit offsets cannot wrap.
  return blockRegisters <= 123 && m.TimeFromOffset + 4u <= m.CommandOffset &&
         m.TimeToOffset + 4u <= m.CommandOffset;
}

bool ParseEventLogConfig(const TXmlDocument& doc, TLogMask& m) {
  const TXmlNode* root = doc.RootElement();
  // A missing root, or one with no children, fails at once.
  if (!root || root->ChildCount() == 0) return false;
  bool ok = false;
  for (int i = 0; i < root->ChildCount(); ++i) {
    const TXmlNode* child = root->ChildAt(i);
    if (!IsValueNode(child)) continue;
    // ok is reset for each value child of the root. Any child other than the two section names, a
    // root attribute included, therefore ends the walk with false.
    ok = false;
    const std::string name = child->NodeName();
    if (name == "MBCOMMANDS") {
      for (int k = 0; k < child->ChildCount(); ++k) {
        const TXmlNode* c = child->ChildAt(k);
        if (!IsValueNode(c)) continue;
        ok = CommandsChild(*c, m);
        // In the commands section, the first child that fails stops the walk.
        if (!ok) break;
      }
    } else if (name == "MBEVENTDATA") {
      for (int k = 0; k < child->ChildCount(); ++k) {
        const TXmlNode* c = child->ChildAt(k);
        if (!IsValueNode(c)) continue;
        ok = DataChild(*c, m);
      }
    }
    if (!ok) break;
  }
  // A section with no value children leaves ok false. Offsets that pass parsing must still fit.
  return ok && EventLogMaskFits(m);
}

std::unique_ptr<TXmlDocument> BuildEventLogDocument(const TLogMask& m) {
  auto doc = TXmlDocument::CreateWithRoot("EVENTLOG");
  doc->SetFileCodePage(kFileCodePage);
  TXmlNode* root = doc->RootElement();
  TXmlNode* commands = root->NewChildElement("MBCOMMANDS");
  PutNumber(*commands, "mbfunc", m.CmdFunc);
  PutNumber(*commands, "base", m.CmdBase);
  PutUnit(*commands, "time_from", "time1", m.TimeFromOffset);
  PutUnit(*commands, "time_to", "time1", m.TimeToOffset);
  // The command unit always writes its three codes in this fixed order, next to their labels;
  // CommandsChild matches them by label when reading.
  TXmlNode* command = commands->NewChildElement("UNIT");
  command->WriteAttributeString("name", "command");
  command->WriteAttributeString("type", "enum16");
  PutNumber(*command, "offset", m.CommandOffset);
  command->PutChildValue("V", std::to_string(m.ReadEventCode) + ";" + std::to_string(m.DeleteDateCode) + ";" +
                                  std::to_string(m.DeleteAllCode) + ";");
  command->PutChildValue("L", "ReadEvent;DeleteDate;DeleteAll;");
  TXmlNode* data = root->NewChildElement("MBEVENTDATA");
  PutNumber(*data, "mbfunc", m.DataFunc);
  PutNumber(*data, "base", m.DataBase);
  PutUnit(*data, "events_count", "uint16", m.CountOffset);
  PutUnit(*data, "event_time", "time1", m.TimeOffset);
  // An empty table writes neither V nor L, and DataChild then leaves the table empty, so empty
  // tables survive a save and a load.
  PutTable(*data, "act", m.ActOffset, m.ActTable);
  PutTable(*data, "lvl", m.LvlOffset, m.LvlTable);
  PutStringUnit(*data, "name", m.NameLength, m.NameOffset);
  PutStringUnit(*data, "prm1", m.Prm1Length, m.Prm1Offset);
  PutStringUnit(*data, "prm2", m.Prm2Length, m.Prm2Offset);
  return doc;
}

std::unique_ptr<TXmlDocument> ReadEventLogFile(const std::string& path) {
  auto doc = TXmlDocument::Create();
  const std::string ending = path.size() >= 3 ? path.substr(path.size() - 3) : std::string();
  // Any ending other than "xml" is read as Base64. A failed read throws away whatever was parsed
  // and returns an empty document, so ParseEventLogConfig then fails for lack of a root.
  if (!ReadDocumentFile(*doc, path, ending != "xml")) doc = TXmlDocument::Create();
  return doc;
}

bool LoadEventLogConfig(const std::string& folder, bool rirevMode, TLogMask& mask) {
  // Cleared first, so nothing from an earlier description survives. A parse that fails partway may
  // leave some fields set, but Loaded stays false.
  ClearEventLogMask(mask);
  std::error_code ec;
  std::string path = folder + kEventDescFile;
  // The error_code form turns a filesystem error into a plain false. The compact file is tried
  // first; the readable name is tried only in rirevMode.
  if (!std::filesystem::is_regular_file(path, ec)) {
    path = folder + kEventDescXmlFile;
    if (!rirevMode || !std::filesystem::is_regular_file(path, ec)) return false;
  }
  auto doc = ReadEventLogFile(path);
  if (!ParseEventLogConfig(*doc, mask)) return false;
  mask.Loaded = true;
  return true;
}

bool SaveEventLogConfig(const std::string& folder, bool readable, const TLogMask& mask) {
  auto doc = BuildEventLogDocument(mask);
  // A description saved as readable is found by LoadEventLogConfig only in rirevMode, and only
  // when no file with the compact name exists.
  return SaveXmlFile(*doc, QString::fromStdString(folder + (readable ? kEventDescXmlFile : kEventDescFile)));
}
