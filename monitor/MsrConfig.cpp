/*
 * Reads and writes the measurement description: three entry tables (measurements, calculated
 * measurements, checks) with their start addresses, and the control panel section.
 * LoadMsrConfigFile clears the shared tables, reads a Base64 or plain XML file and hands each
 * top-level section to its parser, which fills the global tables and counts directly. The entry
 * parsers append, so ResetMsrConfig must run before them; the panel parser clears its own table.
 * BuildMsrConfigDocument turns the same globals back into an MSRMASK document, and
 * SaveMsrConfigFiles writes it under the name the mode asks for.
 */
#include "monitor/MsrConfig.h"

#include <QString>
#include <charconv>
#include <exception>
#include <filesystem>

#include "monitor/XmlNamedNodes.h"
#include "platform/AtomicFile.h"
#include "settings/MessageDialog.h"
#include "settings/SettingsFiles.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

TMsrConfigState MsrConfig;

namespace {

// Read whole by ConfigNumber, then cut to 16 bits: "70000" becomes 4464, "x" becomes 0.
std::uint16_t Word(const TXmlNode& node) { return static_cast<std::uint16_t>(ConfigNumber(node.ValueUtf8())); }

// unit1 is the text before the first ";"; unit2 the text between the first and
// the second, empty when the second ";" is missing.
void SplitUnits(const std::string& text, TMsrMask& entry) {
  // An empty text leaves both units as they were.
  if (text.empty()) return;
  const std::size_t first = text.find(';');
  // "kV;A;" gives "kV" and "A"; "kV;A" gives unit2 empty; "kV" or "kV;" leaves unit2 untouched.
  entry.unit1 = text.substr(0, first);
  if (first == std::string::npos || first + 1 >= text.size()) return;
  const std::size_t second = text.find(';', first + 1);
  entry.unit2 = second == std::string::npos ? std::string() : text.substr(first + 1, second - first - 1);
}

// A section of "S" entries. The section's own values (addresses) go to
// sectionValue, which says whether it took the node; any other node must be an
// "S" that carries a name, else the whole section is refused. Every "name"
// starts a new entry and the fields after it fill that entry.
template <class Entry, class SectionValue, class EntryField>
bool ParseEntrySection(const TXmlNode& section, std::vector<Entry>& table, std::uint16_t& count,
                       SectionValue&& sectionValue, EntryField&& entryField) {
  // A section with no named nodes at all is refused.
  if (NamedCount(section) == 0) return false;
  bool ok = true;
  ForEachNamed(section, [&](const TXmlNode& child, std::string_view name) {
    if (!ok) return;
    if (sectionValue(child, name)) return;
    bool hasName = false;
    // Only an "S" is searched for a name, so any other node fails the section.
    if (name == "S") ForEachNamed(child, [&hasName](const TXmlNode&, std::string_view n) { hasName |= n == "name"; });
    if (!hasName) {
      ok = false;
      return;
    }
    ForEachNamed(child, [&](const TXmlNode& node, std::string_view field) {
      if (field == "name") {
        // Entries are appended and count follows the table's size, so count matches the file only
        // when the table started empty. Several names in one S give several entries.
        table.push_back(Entry{});
        table.back().name = node.ValueUtf8();
        count = static_cast<std::uint16_t>(table.size());
        return;
      }
      // In a later S, fields before its name fill the entry of the S before it.
      if (table.empty()) return;  // a value before the section's first name belongs to no entry
      entryField(table.back(), node, field);
    });
  });
  return ok;
}

bool ParseMeasurementSection(const TXmlNode& section, std::vector<TMsrMask>& table, std::uint16_t& count,
                             std::uint16_t& startAddr) {
  return ParseEntrySection(
      section, table, count,
      [&startAddr](const TXmlNode& node, std::string_view name) {
        // The section's own address is taken wherever it stands among the S children.
        if (name != "maddr") return false;
        startAddr = Word(node);
        return true;
      },
      [](TMsrMask& entry, const TXmlNode& node, std::string_view field) {
        // Unknown field names are ignored, not refused.
        if (field == "mfunc") entry.mfunc = Word(node);
        else if (field == "mbaddr_kt") entry.mbaddr_kt = Word(node);
        else if (field == "mbaddr") entry.mbaddr = Word(node);
        else if (field == "mbaddr_angl") entry.mbaddr_angl = Word(node);
        else if (field == "prec") entry.prec = Word(node);
        else if (field == "L") SplitUnits(node.ValueUtf8(), entry);
      });
}

TXmlNode* NewElement(TXmlNode* parent, std::string_view name) { return parent->NewChildElement(name); }

void Attr(TXmlNode* node, std::string_view name, const std::string& value) { node->WriteAttributeString(name, value, ""); }
void Attr(TXmlNode* node, std::string_view name, std::uint32_t value) { Attr(node, name, std::to_string(value)); }
void Child(TXmlNode* node, std::string_view name, const std::string& value) { node->PutChildValue(name, value, ""); }
void Child(TXmlNode* node, std::string_view name, std::uint32_t value) { Child(node, name, std::to_string(value)); }

void WriteMeasurements(TXmlNode* root, const char* sectionName, const std::vector<TMsrMask>& table,
                       std::uint16_t count, std::uint16_t startAddr) {
  // A table without entries writes no section.
  if (count == 0) return;
  TXmlNode* section = NewElement(root, sectionName);
  Attr(section, "maddr", startAddr);
  // At most count entries are written, even when the table holds more.
  for (std::size_t i = 0; i < table.size() && i < count; ++i) {
    const TMsrMask& e = table[i];
    TXmlNode* s = NewElement(section, "S");
    Attr(s, "name", e.name);
    Attr(s, "mfunc", e.mfunc);
    Attr(s, "mbaddr_kt", e.mbaddr_kt);
    Attr(s, "mbaddr", e.mbaddr);
    Attr(s, "mbaddr_angl", e.mbaddr_angl);
    Attr(s, "prec", e.prec);
    // Both units end in ";", so SplitUnits reads them back as the same two units.
    Child(s, "L", e.unit1 + ";" + e.unit2 + ";");
  }
}

struct FixedOption {
  const char* name;
  const char* but;
  const char* invert;
  const char* turnOn;
};

struct FixedItem {
  const char* type;
  const char* name;
  const char* status;
  const char* mbr;
  const char* mbw;
  const char* reverse;
  const char* but;
  const char* invert;
  std::vector<FixedOption> options;
};

// The control-panel section every written configuration carries.
const std::vector<FixedItem>& FixedSwitchItems() {
  // All values are text; an empty one reads back as 0 through ConfigNumber.
  static const std::vector<FixedItem> items = {
      {"sel", "Диспечерское управление", "", "3211", "3211", "", "", "",
       {{"Отключено", "3", "1", ""}, {"Включено с блокировками", "3", "0", ""},
        {"Включено без блокировок", "3", "0", "1"}}},
      {"str", "---Состояние Выключателя---", "", "", "", "", "", "", {}},
      {"ind", "Включение Разрешено", "0", "4451", "", "0", "1", "0", {}},
      {"ind", "Командное Отключение", "0", "4455", "", "", "", "", {}},
      {"ind", "Запрет Управления", "2", "4449", "", "0", "2", "1", {}},
      {"ind", "Неисправность Выключателя", "2", "4448", "", "", "", "", {}},
      {"ind", "Отказ Выключателя", "2", "4450", "", "", "", "", {}},
      {"ind", "Внешнее Отключение", "2", "4452", "", "", "", "", {}},
      {"ind", "Отключение от Защит", "2", "4453", "", "", "", "", {}},
      {"ind", "Отключение от УРОВ", "2", "4454", "", "", "", "", {}},
  };
  return items;
}

void WriteFixedSwitch(TXmlNode* root) {
  TXmlNode* section = NewElement(root, "SWITCH");
  Attr(section, "mrOn", std::string("4446"));
  Attr(section, "mrOff", std::string("4447"));
  Attr(section, "mwOn", std::string("48"));
  Attr(section, "mwOff", std::string("49"));
  for (const FixedItem& item : FixedSwitchItems()) {
    TXmlNode* s = NewElement(section, "S");
    Attr(s, "type", std::string(item.type));
    Attr(s, "name", std::string(item.name));
    Attr(s, "status", std::string(item.status));
    Attr(s, "mbr", std::string(item.mbr));
    Attr(s, "mbw", std::string(item.mbw));
    Attr(s, "reverse", std::string(item.reverse));
    Attr(s, "but", std::string(item.but));
    Attr(s, "invert", std::string(item.invert));
    for (const FixedOption& option : item.options) {
      TXmlNode* b = NewElement(s, "B");
      Attr(b, "name", std::string(option.name));
      Attr(b, "but", std::string(option.but));
      Attr(b, "invert", std::string(option.invert));
      Attr(b, "turnOn", std::string(option.turnOn));
    }
  }
}

// The control panel as the tables hold it (the device's own section).
void WriteSwitchTable(TXmlNode* root) {
  TXmlNode* section = NewElement(root, "SWITCH");
  // The addresses are numbers here and go through the uint32 overload.
  Attr(section, "mrOn", SwitchAddrs[SwitchReadOn]);
  Attr(section, "mrOff", SwitchAddrs[SwitchReadOff]);
  Attr(section, "mwOn", SwitchAddrs[SwitchWriteOn]);
  Attr(section, "mwOff", SwitchAddrs[SwitchWriteOff]);
  for (const TSWMask& item : SwitchTable) {
    TXmlNode* s = NewElement(section, "S");
    Attr(s, "type", item.type);
    Attr(s, "name", item.name);
    Attr(s, "status", item.status);
    Attr(s, "mbr", item.mbr);
    Attr(s, "turn", item.turn);
    Attr(s, "mbw", item.mbw);
    Attr(s, "invert", item.invert);
    for (const TBlock& option : item.B) {
      TXmlNode* b = NewElement(s, "B");
      Attr(b, "name", option.name);
      Attr(b, "but", option.but);
      Attr(b, "invert", option.invert);
      Attr(b, "turnOn", option.turnOn);
    }
  }
}

// Shown just before ParseSwitchSection reports the panel as too long.
void SwitchTooLong() {
  MessageDialog("Управление", "Длина данных больше максимально допустимой: 125", 4, 0, false, false);
}

}  // namespace

// The whole text must be a decimal number that fits 32 bits: "12" gives 12, while "12 ", "-1", ""
// and "5000000000" give 0.
std::uint32_t ConfigNumber(std::string_view text) {
  std::uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() ? value : 0;
}

// The panel table is not touched here; ParseSwitchSection clears it itself.
void ResetMsrConfig() {
  MsrTable.clear();
  CalcMsrTable.clear();
  ChkTable.clear();
  MsrCount = CalcMsrCount = ChkCount = 0;
  MsrStartAddr = CalcMsrStartAddr = ChkStartAddr = ChkTimeAddr = 0;
}

bool ParseMsrSection(const TXmlNode& section) {
  return ParseMeasurementSection(section, MsrTable, MsrCount, MsrStartAddr);
}

bool ParseCalcMsrSection(const TXmlNode& section) {
  return ParseMeasurementSection(section, CalcMsrTable, CalcMsrCount, CalcMsrStartAddr);
}

bool ParseChkSection(const TXmlNode& section) {
  return ParseEntrySection(
      section, ChkTable, ChkCount,
      [](const TXmlNode& node, std::string_view name) {
        if (name == "maddr") ChkStartAddr = Word(node);
        else if (name == "timeaddr") ChkTimeAddr = Word(node);
        else return false;
        return true;
      },
      [](TCtrMask& entry, const TXmlNode& node, std::string_view field) {
        if (field == "id") entry.id = ConfigNumber(node.ValueUtf8());
        else if (field == "mfunc") entry.mfunc = Word(node);
        else if (field == "type") entry.type = node.ValueUtf8();
        else if (field == "mbaddr") entry.mbaddr = Word(node);
        else if (field == "L") entry.L = node.ValueUtf8();
        else if (field == "pr") entry.pr = Word(node);
        else if (field == "bits") entry.bits = Word(node);
        else if (field == "LSBFirst") entry.LSBFirst = Word(node);
      });
}

bool ParseSwitchSection(const TXmlNode& section) {
  // Cleared first, so a failed section leaves an empty or partial panel, never the one read
  // before.
  SwitchTable.clear();
  SwitchAddrs.fill(0);
  // Counted before any entry is read: more than kMaxSwitchNodes named nodes fail the section with
  // the message.
  if (NamedCount(section) > kMaxSwitchNodes) {
    SwitchTooLong();
    return false;
  }
  bool ok = true;
  ForEachNamed(section, [&](const TXmlNode& child, std::string_view name) {
    if (!ok) return;
    if (name == "mrOn") SwitchAddrs[SwitchReadOn] = Word(child);
    else if (name == "mrOff") SwitchAddrs[SwitchReadOff] = Word(child);
    else if (name == "mwOn") SwitchAddrs[SwitchWriteOn] = Word(child);
    else if (name == "mwOff") SwitchAddrs[SwitchWriteOff] = Word(child);
    else if (name == "S" && NamedCount(child) > 0) {
      TSWMask entry;
      ForEachNamed(child, [&](const TXmlNode& node, std::string_view field) {
        if (!ok) return;
        if (field == "type") entry.type = node.ValueUtf8();
        else if (field == "name") entry.name = node.ValueUtf8();
        else if (field == "status") entry.status = Word(node);
        else if (field == "mbr") entry.mbr = Word(node);
        else if (field == "mbw" || field == "but") entry.mbw = Word(node);
        else if (field == "turn") entry.turn = Word(node);
        else if (field == "invert") entry.invert = Word(node);
        else if (field == "B" && NamedCount(node) > 0) {
          // An option with too many parts stops the reading of this S at once.
          if (NamedCount(node) > kMaxSwitchNodes) {
            ok = false;
            return;
          }
          TBlock option;
          ForEachNamed(node, [&option](const TXmlNode& part, std::string_view partName) {
            if (partName == "name") option.name = part.ValueUtf8();
            else if (partName == "but") option.but = Word(part);
            else if (partName == "invert") option.invert = Word(part);
            else if (partName == "turnOn") option.turnOn = Word(part);
          });
          // An option naming none of the four parts is still kept, its fields left at their
          // defaults.
          entry.B.push_back(std::move(option));
        }
      });
      // Only this path shows the message and empties the panel; an unknown child stops the reading
      // but keeps the entries read so far.
      if (!ok) {
        SwitchTooLong();
        SwitchTable.clear();
        SwitchAddrs.fill(0);
        return;
      }
      SwitchTable.push_back(std::move(entry));
    } else {
      // Any other child, including an "S" with no named nodes, fails the section.
      ok = false;
    }
  });
  return ok;
}

bool ParseMsrMask(const TXmlDocument& doc) {
  const TXmlNode* root = doc.RootElement();
  if (!root) return false;
  // any makes a root without sections fail.
  bool any = false;
  bool ok = true;
  ForEachNamed(*root, [&](const TXmlNode& child, std::string_view name) {
    if (!ok) return;  // the first section that does not read ends the reading
    any = true;
    if (name == "MSR") ok = ParseMsrSection(child);
    else if (name == "calcMSR") ok = ParseCalcMsrSection(child);
    else if (name == "CHK") ok = ParseChkSection(child);
    else if (name == "SWITCH") ok = ParseSwitchSection(child);
    else ok = false;
  });
  return ok && any;
}

bool LoadMsrConfigFile(const std::string& programDir, bool serviceMode) {
  // Tables from an earlier load never mix with this one.
  ResetMsrConfig();
  std::error_code ec;
  std::string file = programDir + kMsrConfigFile;
  // The Base64 file wins; the XML file is tried only in service mode and only when the first is
  // missing.
  if (!std::filesystem::is_regular_file(file, ec)) {
    file = programDir + kMsrConfigXmlFile;
    if (!serviceMode || !std::filesystem::is_regular_file(file, ec)) return false;
  }
  // The file's kind is known by the last three characters of its name.
  auto doc = TXmlDocument::Create();
  if (file.size() >= 3 && file.compare(file.size() - 3, 3, "smr") == 0) {
    std::string text;
    if (!platform::ReadWholeFile(file, text)) return false;
    // A text that is not Base64 makes DecodeBase64 throw, hence the catch.
    try {
      doc->ParseText(DecodeBase64(text));
    } catch (const std::exception&) {
      return false;  // not Base64
    }
  } else if (!doc->LoadDocumentFile(file)) {
    return false;
  }
  // The file needs no document type; one would only bring entities.
  if (doc->HasDocType()) return false;
  // The SWITCH section may be absent, but each of the three entry tables must hold an entry.
  return ParseMsrMask(*doc) && MsrCount != 0 && CalcMsrCount != 0 && ChkCount != 0;
}

std::unique_ptr<TXmlDocument> BuildMsrConfigDocument() {
  auto doc = TXmlDocument::CreateWithRoot("MSRMASK");
  // Written in code page 1251.
  doc->SetFileCodePage(1251);
  TXmlNode* root = doc->RootElement();
  WriteMeasurements(root, "MSR", MsrTable, MsrCount, MsrStartAddr);
  WriteMeasurements(root, "calcMSR", CalcMsrTable, CalcMsrCount, CalcMsrStartAddr);
  // Each entry's type picks the child values that follow: bitfield writes bits, LSBFirst and L;
  // sel only L; float only pr; counter L and pr; any other type none.
  if (ChkCount > 0) {
    TXmlNode* section = NewElement(root, "CHK");
    Attr(section, "maddr", ChkStartAddr);
    Attr(section, "timeaddr", ChkTimeAddr);
    for (std::size_t i = 0; i < ChkTable.size() && i < ChkCount; ++i) {
      const TCtrMask& e = ChkTable[i];
      TXmlNode* s = NewElement(section, "S");
      Attr(s, "name", e.name);
      Attr(s, "id", e.id);
      Attr(s, "mfunc", e.mfunc);
      Attr(s, "type", e.type);
      Attr(s, "mbaddr", e.mbaddr);
      if (e.type == "bitfield") {
        Child(s, "bits", e.bits);
        Child(s, "LSBFirst", e.LSBFirst);
        Child(s, "L", e.L);
      } else if (e.type == "sel") {
        Child(s, "L", e.L);
      } else if (e.type == "float") {
        Child(s, "pr", e.pr);
      } else if (e.type == "counter") {
        Child(s, "L", e.L);
        Child(s, "pr", e.pr);
      }
    }
  }
  // The panel the device described is kept; without one the standard panel is written.
  if (SwitchTable.empty()) WriteFixedSwitch(root);
  else WriteSwitchTable(root);
  return doc;
}

bool SaveMsrConfigFiles(const std::string& programDir, bool serviceMode) {
  auto doc = BuildMsrConfigDocument();
  // The XML name is used only in service mode with MsrConfigPurpose 1; every other case writes
  // kMsrConfigFile.
  const char* name = serviceMode && MsrConfigPurpose == 1 ? kMsrConfigXmlFile : kMsrConfigFile;
  return SaveXmlFile(*doc, QString::fromStdString(programDir + name));
}
