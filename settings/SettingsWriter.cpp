/*
 * Turns the menus shown on screen into a settings XML document and saves it. BuildSettingsXml sets
 * the order. TakeRowEdits first takes what is typed into value edits. BuildSettingsDocument then
 * reads the shared tables (DeviceName, AnalogSelNames, DiscSels, MenuPages, MenuStages, MenuRows)
 * into a MENU root with one SMENU per menu and one S per item. UnfitTextReason refuses the
 * document when any text would not survive code page 1251, and only then does SaveXmlFile write
 * it. Only a successful save clears the rows' change marks, ConfigChanged and ReadNotSaved.
 */
#include "settings/SettingsWriter.h"

#include <QComboBox>
#include <algorithm>
#include <optional>
#include <string_view>

#include "settings/Interrelations.h"
#include "settings/MainWindowPort.h"
#include "settings/MenuPanelValues.h"
#include "settings/RowValues.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsText.h"
#include "settings/UnitData.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }
std::string Dec(int64_t value) { return std::to_string(value); }

// Adds an element named name under parent, with valueUtf8 as its text.
void Child(TXmlNode* parent, std::string_view name, const std::string& valueUtf8) {
  parent->NewChildElement(name)->SetValueUtf8(valueUtf8);
}

// Identifiers, each followed by ";".
std::string IdList(const std::vector<uint32_t>& ids) {
  std::string text;
  // The last id is followed by ";" too: {3, 17} gives "3;17;".
  for (uint32_t id : ids) text += std::to_string(id) + ";";
  return text;
}

// Each entry's text followed by ";": entries "Нет", "Да" give "Нет;Да;".
std::string EntryList(const TListEntries& list) {
  std::string text;
  for (const TListEntry& entry : list) text += Utf8(entry.text) + ";";
  return text;
}


// The word of the "type" attribute; any other line type gives an empty word.
const char* TypeWord(TLineType type) {
  switch (type) {
    case Fsel: return "sel";
    case Ffloat: return "float";
    case Fstring: return "string";
    case Fbitfield: return "bitfield";
    case Fphases: return "phases";
    case Fdiscrete: return "discrete";
    case FmsrInp: return "msrInp";
    case FlistSel: return "listSel";
    case ForderCode: return "orderCode";
    default: return "";
  }
}

// The rows of a menu (0-based) that hold an item.
size_t RowsOf(size_t menu) {
  // The smaller of the item count and the rows present: 5 counted but 3 rows gives 3. A menu
  // outside either table has no rows.
  const size_t counted = menu < MenuItemCounts.size() ? MenuItemCounts[menu] : 0;
  return menu < MenuRows.size() ? std::min(counted, MenuRows[menu].size()) : 0;
}

// Menus are written only while the count, the pages and the stages all have an entry for them.
size_t MenusToWrite() { return std::min<size_t>({MenuCount, MenuPages.size(), MenuStages.size()}); }

// PV, PLI and PLS of a phases row. Every phase gets PV entries, so what is
// written always reads back: a phase whose list is shorter than phase 1's is
// filled with position 0.
void WritePhases(TXmlNode* s, const TMenuPanel& row) {
  // Capped at 3 because only three phase lists exist.
  const uint16_t phases = std::min<uint16_t>(row.PhaseCount, 3);
  const TListEntries* lists[3] = {&row.ListItems, &row.PhaseList2, &row.PhaseList3};
  // Only "Нет" in phase 1's list: one value per phase, the empty provider.
  const bool onlyNone = row.ListItems.size() <= 1;
  // Position 0 of phase 1's list is left out of the count: a list of 4 entries gives PV 3.
  const size_t values = onlyNone ? 1 : row.ListItems.size() - 1;
  std::string pli, pls;
  for (uint16_t p = 0; p < phases; ++p) {
    // The onlyNone form has no trailing ";": three phases give "0;0;0".
    if (onlyNone) {
      pli.append(p == 0 ? "0" : ";0");
      continue;
    }
    const TListEntries& list = *lists[p];
    // Each phase writes exactly values entries. With values 3 and a phase list of 2 entries, this
    // gives the provider index of entry 1, then "0;0;".
    for (size_t v = 1; v <= values; ++v)
      pli.append(v < list.size() ? Utf8(ProviderNameIndex(list[v].text)) : std::string("0")).append(";");
  }
  const std::array<uint16_t, 3> selected = RowPhases(row);
  // One selected position per phase, each followed by ";".
  for (uint16_t p = 0; p < phases; ++p) pls.append(Dec(selected[p])).append(";");
  Child(s, "phasesType", Dec(row.PhasesType));
  Child(s, "PC", Dec(row.PhaseCount));
  Child(s, "PV", Dec(int64_t(values)));
  Child(s, "PLI", pli);
  Child(s, "PLS", pls);
  if (!row.StngIDs.empty()) Child(s, "listOfValProvStngIDs", IdList(row.StngIDs));
  if (!row.ExcludeIDs.empty()) Child(s, "excludeListStngIDs", IdList(row.ExcludeIDs));
}

void WriteItem(TXmlNode* menu, const TMenuPanel& row) {
  const TLineType type = row.GetLineType();
  TXmlNode* s = menu->NewChildElement("S");
  QString name = row.NameLabel->text();
  // A bitfield's name gets its bit numbers appended: "Name" with 3 bits becomes "Name123".
  if (type == Fbitfield)
    for (uint16_t bit = 1; bit <= row.BitCount; ++bit) name += QString::number(bit);
  s->AddAttribute("name", Utf8(name));
  s->AddAttribute("id", Dec(row.Id));
  s->AddAttribute("type", TypeWord(type));
  // An address of 0xFFFF is written as "-1".
  s->AddAttribute("mbaddr", row.MbAddr == 0xFFFF ? std::string("-1") : Dec(row.MbAddr));
  s->AddAttribute("linkedMenuIdx", Dec(row.LinkedMenuIdx));
  s->AddAttribute("ro", Dec(row.Ro));

  // Each type writes its own children. The common "V" is the row's code from RowCode, except for
  // float rows, which write the number, and string and order-code rows, which write the edit's
  // text. Without an edit, the text is empty.
  switch (type) {
    case Fsel:
      Child(s, "L", EntryList(row.ListItems));
      Child(s, "D", SettingsNumberText(row.DefaultValue));
      Child(s, "V", Dec(RowCode(row)));
      if (!row.StngIDs.empty()) Child(s, "maxItemIdxStngID", IdList(row.StngIDs));
      break;
    case Ffloat:
      Child(s, "pr", Dec(row.Digits));
      Child(s, "min", SettingsNumberText(row.MinValue));
      Child(s, "max", SettingsNumberText(row.MaxValue));
      Child(s, "D", SettingsNumberText(row.DefaultValue));
      Child(s, "V", SettingsNumberText(row.Value));
      if (!row.StngIDs.empty()) Child(s, "paseSelStngID", IdList(row.StngIDs));
      break;
    case Fstring:
      Child(s, "D", Utf8(row.DefaultText));
      Child(s, "V", Utf8(row.ValueEdit ? row.ValueEdit->text() : QString()));
      break;
    case Fbitfield:
      Child(s, "bits", Dec(row.BitCount));
      Child(s, "LSBFirst", Dec(row.LSBFirst));
      Child(s, "L", Utf8(row.BitsCaption ? row.BitsCaption->text() : QString()));
      Child(s, "D", SettingsNumberText(row.DefaultValue));
      Child(s, "V", Dec(RowCode(row)));
      break;
    case Fphases:
      WritePhases(s, row);
      break;
    case Fdiscrete:
      Child(s, "pr", Dec(row.Digits));
      Child(s, "min", SettingsNumberText(row.MinValue));
      Child(s, "max", SettingsNumberText(row.MaxValue));
      Child(s, "D", SettingsNumberText(row.DefaultValue));
      Child(s, "V", Dec(RowCode(row)));
      break;
    case FmsrInp:
      // Written even when the id list is empty, unlike the optional id lists of the other types.
      Child(s, "paseSelStngID", IdList(row.StngIDs));
      Child(s, "nomCoefIStngID", Dec(row.NomCoefIID));
      Child(s, "nomCoefUStngID", Dec(row.NomCoefUID));
      Child(s, "V", Dec(RowCode(row)));
      if (!row.ExcludeIDs.empty()) Child(s, "excludeListStngIDs", IdList(row.ExcludeIDs));
      break;
    case FlistSel: {
      Child(s, "V", Dec(RowCode(row)));
      TXmlNode* lists = s->NewChildElement("list");
      // Each enum list becomes an enumList element with one item per entry, carrying idx and
      // label.
      for (const TEnumList& list : row.EnumLists) {
        TXmlNode* e = lists->NewChildElement("enumList");
        e->AddAttribute("name", list.name);
        for (const TItems& item : list.items) {
          TXmlNode* i = e->NewChildElement("item");
          i->AddAttribute("idx", Dec(item.idx));
          i->AddAttribute("label", item.label);
        }
      }
      if (!row.StngIDs.empty()) Child(s, "listOfValProvStngIDs", IdList(row.StngIDs));
      break;
    }
    case ForderCode: {
      Child(s, "D", Utf8(row.DefaultText));
      Child(s, "V", Utf8(row.ValueEdit ? row.ValueEdit->text() : QString()));
      TXmlNode* config = s->NewChildElement("Config");
      for (const TCell& cell : row.Cells) {
        TXmlNode* c = config->NewChildElement("Cell");
        c->AddAttribute("pos", Dec(cell.pos));
        for (const TLetter& letter : cell.letters) {
          TXmlNode* l = c->NewChildElement("Letter");
          // The letter is one byte of code page 1251, turned into UTF-8 for the attribute.
          l->AddAttribute("chr", AnsiToUtf8(std::string(1, letter.chr), 1251));
          for (const TStngVal& pair : letter.vals) {
            TXmlNode* v = l->NewChildElement("StngVal");
            v->AddAttribute("stngID", Dec(pair.stngID));
            v->AddAttribute("val", Dec(pair.val));
          }
        }
      }
      break;
    }
    default:
      break;
  }
}

// The first text below node (attribute values and element text, at any
// depth) that a settings file cannot keep as it is.
std::optional<QString> FirstUnfitIn(const TXmlNode& node) {
  // Depth first, in child order. Elements are searched through; attribute values and character
  // data are tested. The first text that does not fit ends the search.
  for (int i = 0; i < node.ChildCount(); ++i) {
    const TXmlNode* child = node.ChildAt(i);
    if (!child) continue;
    if (child->NodeKind() == xeElement) {
      if (auto text = FirstUnfitIn(*child)) return text;
    } else if (child->NodeKind() == xeAttribute || child->NodeKind() == xeCharData) {
      const QString text = QString::fromStdString(child->ValueUtf8());
      if (!FitsSettingsFile(text)) return text;
    }
  }
  return std::nullopt;
}

QString Quoted(const std::string& utf8) { return ShortQuote(QString::fromStdString(utf8)); }

// The first text of a settings document that a settings file cannot keep,
// said with the menu and item it belongs to; empty when there is none.
QString UnfitTextReason(const TXmlDocument& doc) {
  // A document without a root has nothing to refuse.
  const TXmlNode* root = doc.RootElement();
  if (!root) return {};
  std::optional<QString> text;
  QString where;
  // The search stops at the first text found, so the reason names one place only.
  for (int i = 0; i < root->ChildCount() && !text; ++i) {
    const TXmlNode* child = root->ChildAt(i);
    if (!child) continue;
    // The root's attributes hold the device name.
    if (child->NodeKind() == xeAttribute) {
      if (const QString value = QString::fromStdString(child->ValueUtf8()); !FitsSettingsFile(value)) {
        text = value;
        where = QStringLiteral("имя устройства");
      }
    } else if (child->NodeName() == "SMENU") {
      const QString menu = QStringLiteral("меню ") + Quoted(child->AttributeValueUtf8("name"));
      for (int k = 0; k < child->ChildCount() && !text; ++k) {
        const TXmlNode* part = child->ChildAt(k);
        if (!part) continue;
        if (part->NodeKind() == xeAttribute) {
          if (const QString value = QString::fromStdString(part->ValueUtf8()); !FitsSettingsFile(value)) {
            text = value;
            where = menu;
          }
        } else if (part->NodeKind() == xeElement && (text = FirstUnfitIn(*part))) {
          where = menu + QStringLiteral(", пункт ") + Quoted(part->AttributeValueUtf8("name"));
        }
      }
    } else if (child->NodeKind() == xeElement && (text = FirstUnfitIn(*child))) {
      where = QStringLiteral("описание ") + QString::fromStdString(child->NodeName());
    }
  }
  if (!text) return {};
  return QStringLiteral("Текст ") + ShortQuote(*text) + QStringLiteral(" (") + where +
         QStringLiteral(")\nсодержит символы, которые нельзя сохранить в файле уставок.");
}

}  // namespace

std::string SettingsNumberText(double value) { return GeneralNumberText(value); }

// Float rows commit their typed value through NewVarControl. String rows lose surrounding spaces,
// and the edit is set only when trimming changed it.
void TakeRowEdits() {
  for (size_t m = 0; m < MenusToWrite(); ++m)
    for (size_t i = 0; i < RowsOf(m); ++i) {
      TMenuPanel* row = MenuRows[m][i];
      if (!row || !row->ValueEdit) continue;
      if (row->GetLineType() == Ffloat) {
        row->NewVarControl();
      } else if (row->GetLineType() == Fstring) {
        const QString trimmed = row->ValueEdit->text().trimmed();
        if (trimmed != row->ValueEdit->text()) row->ValueEdit->setText(trimmed);
      }
    }
}

std::unique_ptr<TXmlDocument> BuildSettingsDocument() {
  // The file code page is set to 1251 here, so that is the code page the text must fit.
  auto doc = TXmlDocument::CreateWithRoot("MENU");
  TXmlNode* root = doc->RootElement();
  root->AddAttribute("name", Utf8(DeviceName));
  doc->SetFileCodePage(1251);

  // Names are written only when AnalogSelCount is positive, but then every entry of AnalogSelNames
  // is written.
  if (AnalogSelCount > 0) {
    std::string names;
    for (const QString& name : AnalogSelNames) names += Utf8(name) + ";";
    Child(root->NewChildElement("ANALOGSEL"), "L", names);
  }
  if (!DiscSels.empty()) {
    TXmlNode* list = root->NewChildElement("DESCSEL");
    for (const TDiscSel& sel : DiscSels) {
      TXmlNode* p = list->NewChildElement("P");
      Child(p, "L", Utf8(sel.L));
      Child(p, "M", Dec(sel.M));
      Child(p, "S", Dec(sel.S));
      Child(p, "Tab", Dec(sel.Tab));
      Child(p, "mbus", Dec(sel.mbus));
    }
  }
  for (size_t m = 0; m < MenusToWrite(); ++m) {
    const TTabSheet* page = MenuPages[m];
    const TIndexStage& stage = MenuStages[m];
    TXmlNode* menu = root->NewChildElement("SMENU");
    const QString caption = page->Caption();
    // The caption after its first space: "3 Защита" gives "Защита". A caption without a space is
    // kept whole, since indexOf gives -1.
    menu->AddAttribute("name", Utf8(caption.mid(caption.indexOf(QLatin1Char(' ')) + 1)));
    menu->AddAttribute("note", Utf8(page->Hint()));
    menu->AddAttribute("index", Dec(stage.index));
    menu->AddAttribute("stage", Dec(stage.stage));
    menu->AddAttribute("maxStageStngID", Dec(stage.maxStageStngID));
    menu->AddAttribute("menuID", Dec(stage.menuID));
    for (size_t i = 0; i < RowsOf(m); ++i) {
      const TMenuPanel* row = MenuRows[m][i];
      // A row without an item has nothing the reader could take back; it is
      // left out rather than making the whole file unreadable.
      if (row && row->GetLineType() != Fvoid) WriteItem(menu, *row);
    }
  }
  return doc;
}

bool BuildSettingsXml(const QString& fileName, QString* reason) {
  // Edits are taken first, so the document holds trimmed strings and committed float values.
  TakeRowEdits();
  const std::unique_ptr<TXmlDocument> doc = BuildSettingsDocument();
  // Written as "?", such text would come back as another text than the one
  // shown: nothing is saved, and the message names where it is.
  if (const QString unfit = UnfitTextReason(*doc); !unfit.isEmpty()) {
    if (reason) *reason = unfit;
    return false;
  }
  // A failed save leaves the change flags and caption as they were, so the configuration still
  // counts as unsaved.
  if (!SaveXmlFile(*doc, fileName, reason)) return false;
  // Every row in MenuRows is marked unchanged, including rows beyond RowsOf that were not written.
  for (size_t m = 0; m < MenuRows.size(); ++m)
    for (TMenuPanel* row : MenuRows[m])
      if (row) row->UnChange();
  ConfigChanged = false;
  ReadNotSaved = false;
  // Shows the file now behind the configuration, as the device name and file name joined by " - ".
  if (MainPort) MainPort->SetCaption(DeviceName + " - " + fileName);
  return true;
}
