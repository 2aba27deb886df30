#include "settings/UnitData.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <optional>

#include "settings/Interrelations.h"
#include "settings/MainWindowPort.h"
#include "settings/MenuPanelValues.h"
#include "settings/PageControl.h"
#include "settings/RowValues.h"
#include "settings/SettingsFilePlace.h"
#include "settings/UnkeptContent.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

std::vector<TTabSheet*> MenuPages;
std::vector<TScrollBox*> MenuBoxes;
std::vector<std::vector<TMenuPanel*>> MenuRows;
std::vector<uint16_t> MenuItemCounts;
uint16_t MenuCount = 0;
uint16_t CurrentMenu = 0;
uint16_t CurrentItem = 0;
uint16_t NextRowTop = 0;
QFrame* MenuHeader = nullptr;
QString SettingsFileName;
bool ConfigChanged = false;

std::vector<TDiscSel> DiscSels;
std::vector<QString> AnalogSelNames;
uint16_t AnalogSelCount = 0;
QString DeviceName;
std::array<QString, 5> DeviceNames;
bool ReadNotSaved = false;
bool WheelEnabled = true;

namespace {

const QString kNone = QStringLiteral("Нет");
// The most menus the 16-bit menu numbers can count.
constexpr int kMaxMenus = 0xFFFF;

QString ToQ(const Utf8String& text) { return QString::fromStdString(text); }

// The row being filled from XmlItem.
TMenuPanel* CurrentRow() { return RowAt(CurrentMenu, CurrentItem); }

// The entry text at a position of a list, empty when there is no such entry.
QString EntryText(const TListEntries& list, int64_t position) {
  if (position < 0 || position >= static_cast<int64_t>(list.size())) return {};
  return list[static_cast<size_t>(position)].text;
}

QString ComboText(const QComboBox* combo) { return combo ? combo->currentText() : QString(); }

uint16_t ToU16(int64_t v) { return static_cast<uint16_t>(v); }

}  // namespace

// ---------------------------------------------------------------------------

TTabSheet::TTabSheet(QWidget* parent) : QWidget(parent) {
  Header = new QFrame(this);
  Header->setFrameShape(QFrame::NoFrame);
  Box = new TScrollBox(this);
  PlaceParts();
}

void TTabSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceParts();
}

void TTabSheet::PlaceParts() {
  Header->setGeometry(0, 0, width(), kHeaderHeight);
  Box->setGeometry(0, kHeaderHeight, width(), std::max(0, height() - kHeaderHeight));
}

int TTabSheet::TabIndex() const {
  QWidget* pane = parentWidget();
  TPageControl* tabs = pane ? qobject_cast<TPageControl*>(pane->parentWidget()) : nullptr;
  if (!tabs && MainPort) tabs = MainPort->PageControl();
  if (!tabs) return -1;
  // Pages are added at the end and never moved, so the place where the page
  // was found is checked first.
  if (tabIndex_ >= 0 && tabIndex_ < tabs->count() && tabs->widget(tabIndex_) == this) return tabIndex_;
  tabIndex_ = tabs->indexOf(this);
  return tabIndex_;
}

namespace {
TPageControl* PagesControl() { return MainPort ? MainPort->PageControl() : nullptr; }
}  // namespace

void TTabSheet::SetCaption(const QString& caption) {
  caption_ = caption;
  if (TPageControl* tabs = PagesControl(); tabs && TabIndex() >= 0) tabs->setTabText(TabIndex(), caption);
}

void TTabSheet::SetHint(const QString& hint) {
  hint_ = hint;
  if (TPageControl* tabs = PagesControl(); tabs && TabIndex() >= 0) tabs->setTabToolTip(TabIndex(), hint);
}

void TTabSheet::SetTabVisible(bool visible) {
  tabVisible_ = visible;
  if (TPageControl* tabs = PagesControl(); tabs && TabIndex() >= 0) tabs->setTabVisible(TabIndex(), visible);
}

// ---------------------------------------------------------------------------

TMenuPanel* RowAt(uint16_t menu, uint16_t item) {
  if (menu == 0 || item == 0 || menu > MenuRows.size()) return nullptr;
  const auto& rows = MenuRows[menu - 1];
  return item <= rows.size() ? rows[item - 1] : nullptr;
}

bool IsPassedOver(const TXmlNode& node) {
  const TXmlNodeKind kind = node.NodeKind();
  return kind == xeComment || kind == xeInstruction || kind == xeStylesheet;
}

bool LoadMenusFromXml(TXmlDocument* doc, int mode) {
  const bool result = doc && LoadMenusFromDocument(*doc, mode);
  delete doc;
  return result;
}

bool LoadMenusFromDocument(const TXmlDocument& doc, int mode) {
  bool result = false;
  const TProgramFill filling;
  const TXmlNode* root = doc.RootElement();
  // Menus are counted in 16 bits: a document with more than the counters
  // hold is refused before anything is built.
  int menus = CurrentMenu;
  for (int i = 0; root && i < root->ChildCount(); ++i)
    if (const TXmlNode* child = root->ChildAt(i); child && child->NodeName() == "SMENU") ++menus;
  if (menus > kMaxMenus) root = nullptr;
  if (root) {
    if (mode > 0 && MainPort) MainPort->SetPageControlVisible(false);
    for (int i = 0; i < root->ChildCount(); ++i) {
      const TXmlNode* child = root->ChildAt(i);
      result = false;
      if (!child) break;
      if (IsPassedOver(*child)) {
        result = true;
        continue;
      }
      const Utf8String name = child->NodeName();
      if (name == "SMENU") {
        result = LoadMenuElement(*child);
      } else if (name == "name") {
        DeviceName = ToQ(child->ValueUtf8());
        DeviceNames[1] = DeviceName;
        result = true;
      } else if (name == "ANALOGSEL") {
        const TXmlNode* first = nullptr;
        for (int k = 0; k < child->ChildCount() && !first; ++k)
          if (const TXmlNode* part = child->ChildAt(k); part && !IsPassedOver(*part)) first = part;
        if (first && first->NodeName() == "L")
          result = ParseAnalogSel("<AnalogSel>" + ToQ(first->ValueUtf8()) + "</AnalogSel>");
      } else if (name == "DESCSEL") {
        result = LoadDescSel(*child);
      }
      if (!result) break;
    }
    if (result) {
      if (mode == 1) {
        if (CurrentMenu > 0) FitMenuRows(CurrentMenu - 1);
      } else if (mode == 2) {
        MenuCount = CurrentMenu;
        for (uint16_t m = 0; m < MenuCount; ++m) FitMenuRows(m);
      }
    }
  }
  return result;
}

bool LoadMenuElement(const TXmlNode& node) {
  bool result = false;
  bool pageMade = false;
  std::optional<QString> name, note;
  // Menu numbers that come before the page exists are kept until it does,
  // so they never land in the previous menu's record.
  std::optional<int64_t> index, stage, maxStage, menuId;
  auto storeNumbers = [&] {
    TIndexStage& rec = MenuStages[CurrentMenu - 1];
    if (index) rec.index = ToU16(*index);
    if (stage) rec.stage = ToU16(*stage);
    if (maxStage) rec.maxStageStngID = static_cast<uint32_t>(*maxStage);
    if (menuId) rec.menuID = ToU16(*menuId);
    index.reset(), stage.reset(), maxStage.reset(), menuId.reset();
  };

  for (int c = 0; c < node.ChildCount(); ++c) {
    const TXmlNode* child = node.ChildAt(c);
    if (!child) break;
    const Utf8String what = child->NodeName();
    if (what == "name" || what == "note") {
      if (pageMade) continue;
      (what == "name" ? name : note) = ToQ(child->ValueUtf8());
      if (name && note) {
        if (CurrentMenu >= kMaxMenus) return false;
        AddMenuPage(*name, *note);
        CurrentItem = 0;
        NextRowTop = 3;
        pageMade = true;
        result = true;
        storeNumbers();
      }
    } else if (what == "index" || what == "stage" || what == "maxStageStngID" || what == "menuID") {
      const int64_t v = ItemTextToInt(child->ValueUtf8());
      if (what == "index") index = v;
      else if (what == "stage") stage = v;
      else if (what == "maxStageStngID") maxStage = v;
      else menuId = v;
      if (pageMade) storeNumbers();
    } else if (what == "S") {
      // An item before the menu's name and note has no page to go to.
      if (!pageMade) return false;
      ReadItemElement(*child);
      AddItemRow();
      TMenuPanel* row = CurrentRow();
      if (!row) return false;
      // A row read again keeps its number: the interrelations number the
      // shown rows, and messages name items by it.
      if (row->GetLineType() == Fvoid) row->NumLabel->setText(QString::number(CurrentItem));
      row->NameLabel->setText(ToQ(XmlItem.name));
      row->Id = XmlItem.id;
      row->MbAddr = XmlItem.mbaddr;
      row->LinkedMenuIdx = XmlItem.linkedMenuIdx;
      row->Ro = XmlItem.ro;
      bool filled = false;
      const Utf8String& type = XmlItem.type;
      if (type == "sel") filled = SetRowSel(false);
      else if (type == "float") filled = SetRowFloat(false);
      else if (type == "string") filled = SetRowString(false);
      else if (type == "bitfield") filled = SetRowBitfield(false);
      else if (type == "phases") filled = SetRowPhases();
      else if (type == "discrete") filled = SetRowDiscrete(false);
      else if (type == "msrInp") filled = SetRowMsrInp(false);
      else if (type == "listSel") filled = SetRowListSel(false);
      else if (type == "orderCode") filled = SetRowOrderCode();
      NextRowTop = static_cast<uint16_t>(NextRowTop + row->height() + 2);
      if (!filled) return false;
      MenuItemCounts[CurrentMenu - 1] = CurrentItem;
      if (row->Ro == 1) row->Active(false);
      if (auto* content = row->parentWidget())
        content->resize(std::max(content->width(), row->x() + row->width()), NextRowTop + 1);
    }
  }
  if (pageMade && CurrentItem == 0) MenuStages[CurrentMenu - 1].kind = MenuKindEmpty;
  return result;
}

namespace {
// Every new widget posts itself a request to be polished. They wait in one
// queue while the load runs, and a widget with a request waiting searches
// that whole queue when it posts one more of a kind that is merged or is
// deleted, so the cost per page would grow with the pages before it. The
// polish requests are taken out now and then instead: a widget is polished
// anyway before it is first shown. Taking them out closes their places in
// the queue, where handing them out would leave it as long; nothing else of
// the queue (calls between objects, deletions, layouts) is touched.
void DropPolishRequests() {
  QCoreApplication::removePostedEvents(nullptr, QEvent::PolishRequest);
}
}  // namespace

void AddMenuPage(const QString& name, const QString& note) {
  if (CurrentMenu % 64 == 63) DropPolishRequests();
  ++CurrentMenu;
  if (MenuStages.size() < CurrentMenu) MenuStages.resize(CurrentMenu);
  bool created = false;
  if (MenuPages.size() < CurrentMenu) {
    TPageControl* tabs = PagesControl();
    auto* page = new TTabSheet(nullptr);
    if (tabs) tabs->addTab(page, QString());
    MenuHeader = page->Header;
    MenuPages.resize(CurrentMenu, nullptr);
    MenuBoxes.resize(CurrentMenu, nullptr);
    MenuRows.resize(CurrentMenu);
    MenuItemCounts.resize(CurrentMenu, 0);
    MenuPages[CurrentMenu - 1] = page;
    MenuBoxes[CurrentMenu - 1] = page->Box;
    created = true;
  }
  TTabSheet* page = MenuPages[CurrentMenu - 1];
  // A menu read again from the device keeps its page as it is.
  if (created || !page->Caption().contains(name)) {
    page->Tag = CurrentMenu;
    page->SetCaption(QString::number(CurrentMenu) + ". " + name);
    page->SetHint(note);
    uint16_t kind = MenuKindOther;
    if (name.contains(QStringLiteral("НАСТРОЙКА"))) {
      kind = MenuKindService;
      if (!(MainPort && MainPort->RirevMode())) page->SetTabVisible(false);
    } else if (name.contains(QStringLiteral("КОНФИГУРАЦИЯ"))) {
      kind = MenuKindConfiguration;
    }
    MenuStages[CurrentMenu - 1].kind = kind;
  }
}

void AddItemRow() {
  ++CurrentItem;
  if (CurrentMenu == 0 || CurrentMenu > MenuRows.size()) return;
  auto& rows = MenuRows[CurrentMenu - 1];
  if (rows.size() >= CurrentItem) return;  // a row read again is reused
  auto* row = new TMenuPanel(MenuBoxes[CurrentMenu - 1]->Content());
  const int width = (MainPort ? MainPort->MainWidth() : 1000) - 50;
  row->setGeometry(3, NextRowTop, width, row->height());
  row->OnListDrop = ItemRowFlag;
  row->OnChanged = ItemRowChange;
  row->MenuIndex = CurrentMenu;
  row->ItemIndex = CurrentItem;
  rows.push_back(row);
}

void FitMenuRows(uint16_t m) {
  if (m >= MenuItemCounts.size() || MenuItemCounts[m] == 0) return;
  MenuBoxes[m]->FitRows();
}

// ---------------------------------------------------------------------------
// Fills of the current row.

namespace {

// The end of a fill whose value is a code shown in the first selection box:
// the box's text becomes the current value, the row is unchanged and keeps
// the code, marked when the box has no entry for it.
bool ShowSelectedCode(TMenuPanel& row, int64_t code) {
  row.CurrentEdit->setText(ComboText(row.SelCombo));
  row.UnChange();
  row.KeepCode(code);
  ShowKeptValue(row);
  return true;
}

// The end of a fill of a text row: the value ("---" when there is none) in
// the editor and as the current value, the row unchanged.
bool ShowTextValue(TMenuPanel& row) {
  const QString value = XmlItem.V.empty() ? QStringLiteral("---") : ToQ(XmlItem.V);
  row.ValueEdit->setText(value);
  row.CurrentEdit->setText(value);
  row.UnChange();
  return true;
}

}  // namespace

bool SetRowSel(bool valueOnly) {
  TMenuPanel* row = CurrentRow();
  if (!row) return false;
  if (!valueOnly) {
    row->SetLineType(Fsel);
    row->ListItems.clear();
    for (size_t i = 0; i < XmlItem.L.size(); ++i)
      row->ListItems.push_back({ToQ(XmlItem.L[i]), static_cast<int16_t>(i)});
    row->DefaultValue = static_cast<double>(ItemTextToInt(XmlItem.D));
    row->StngIDs = XmlItem.StngIDs;
  }
  if (!row->SelCombo) return false;
  // A value outside the list selects the first entry; the row keeps the
  // value and shows it marked.
  const int64_t code = SignedCode(ItemTextToInt(XmlItem.V));
  row->SetNumItem(ToU16(row->SelCombo->count()), EntryText(row->ListItems, code));
  return ShowSelectedCode(*row, code);
}

bool SetRowFloat(bool valueOnly) {
  TMenuPanel* row = CurrentRow();
  if (!row) return false;
  if (!valueOnly) {
    row->SetLineType(Ffloat);
    row->Digits = XmlItem.pr;
    row->StepLabel->setText(QString::fromStdString(GeneralNumberText(std::pow(10.0, -double(XmlItem.pr)))));
    row->MinValue = XmlItem.min;
    row->MaxValue = XmlItem.max;
    row->DefaultValue = ItemTextToFloat(XmlItem.D);
    row->StngIDs = XmlItem.StngIDs;
  }
  if (!row->ValueEdit) return false;
  row->Value = ItemTextToFloat(XmlItem.V);
  row->ReadValue = row->Value;
  row->ValueEdit->setText(QString::fromStdString(GeneralNumberText(row->Value * row->Coef)));
  row->NewVarControl();
  row->UnChange();
  ShowKeptValue(*row);
  return true;
}

bool SetRowString(bool valueOnly) {
  TMenuPanel* row = CurrentRow();
  if (!row) return false;
  if (!valueOnly) {
    row->SetLineType(Fstring);
    row->IsText = true;
    if (row->ValueEdit) row->ValueEdit->setMaxLength(13);
    row->DefaultText = ToQ(XmlItem.D);
  }
  if (!row->ValueEdit) return false;
  return ShowTextValue(*row);
}

bool SetRowBitfield(bool valueOnly) {
  TMenuPanel* row = CurrentRow();
  if (!row) return false;
  if (!valueOnly && row->GetLineType() == Fvoid) {
    row->BitCount = std::min<uint16_t>(XmlItem.bits, 8);
    row->LSBFirst = static_cast<uint8_t>(XmlItem.LSBFirst);
    row->SetLineType(Fbitfield);
    if (!XmlItem.L.empty() && row->BitsCaption) row->BitsCaption->setText(ToQ(XmlItem.L.front()));
    row->DefaultValue = static_cast<double>(ItemTextToInt(XmlItem.D));
  }
  if (row->GetLineType() != Fbitfield) return false;
  std::string v = XmlItem.V;
  if (v.find('x') != std::string::npos && v.size() >= 2) v = "$" + v.substr(2);
  const int64_t bits = ItemTextToInt(v);
  row->LoadBits(ToU16(bits));
  row->UnChange();
  row->KeepCode(bits);
  ShowKeptValue(*row);
  return true;
}

bool SetRowPhases() {
  TMenuPanel* row = CurrentRow();
  if (!row) return false;
  const TXMLdata& it = XmlItem;
  // A row has three phase boxes at most, and every index must name a
  // value provider that exists.
  if (it.PC > 3) return false;
  if (it.PLI.size() != size_t(it.PC) * it.PV || it.PLS.size() != it.PC) return false;
  // A selection outside the names is a value the row keeps and shows marked.
  const auto known = [](uint16_t i) { return i < AnalogSelNames.size(); };
  if (!std::all_of(it.PLI.begin(), it.PLI.end(), known)) return false;

  row->PhaseCount = it.PC;
  row->PhasesType = it.phasesType;
  row->StngIDs = it.StngIDs;
  row->ExcludeIDs = it.excludeListStngIDs;
  row->SetLineType(Fphases);
  if (row->GetLineType() != Fphases) return false;
  size_t next = 0;
  for (uint16_t p = 1; p <= it.PC; ++p) {
    TListEntries list{{kNone, 0}};
    for (uint16_t v = 1; v <= it.PV; ++v) list.push_back({AnalogSelNames[it.PLI[next++]], static_cast<int16_t>(v)});
    const QString selected = known(it.PLS[p - 1]) ? AnalogSelNames[it.PLS[p - 1]] : QString();
    if (p == 1 && row->SelCombo) {
      row->ListItems = list;
      row->SetNumItem(ToU16(row->SelCombo->count()), selected);
      row->CurrentEdit->setText(ComboText(row->SelCombo));
    } else if (p == 2 && row->PhaseCombo2) {
      row->PhaseList2 = list;
      row->SetNumItem2(ToU16(row->PhaseCombo2->count()), selected);
      row->PhaseEdit2->setText(ComboText(row->PhaseCombo2));
    } else if (p == 3 && row->PhaseCombo3) {
      row->PhaseList3 = list;
      row->SetNumItem3(ToU16(row->PhaseCombo3->count()), selected);
      row->PhaseEdit3->setText(ComboText(row->PhaseCombo3));
    } else {
      return false;  // the row was built earlier with fewer phases
    }
  }
  row->UnChange();
  std::array<uint16_t, 3> kept{0, 0, 0};
  for (uint16_t p = 0; p < it.PC; ++p) kept[p] = it.PLS[p];
  row->KeepPhases(kept);
  ShowKeptValue(*row);
  return true;
}

bool SetRowDiscrete(bool valueOnly) {
  TMenuPanel* row = CurrentRow();
  if (!row) return false;
  if (!valueOnly) {
    row->SetLineType(Fdiscrete);
    row->Digits = XmlItem.pr;
    row->MinValue = XmlItem.min;
    row->MaxValue = XmlItem.max;
    row->DefaultValue = ItemTextToFloat(XmlItem.D);
    row->ListItems.clear();
    for (size_t i = 0; i < DiscSels.size(); ++i)
      row->ListItems.push_back({DiscSels[i].L, static_cast<int16_t>(i + 1)});
  }
  if (!row->SelCombo) return false;
  const int64_t code = ItemTextToInt(XmlItem.V);
  row->Code = static_cast<int16_t>(code);
  row->SetNumItem(ToU16(row->SelCombo->count()), DiscSelName(static_cast<uint16_t>(row->Code)));
  return ShowSelectedCode(*row, code);
}

bool SetRowMsrInp(bool valueOnly) {
  TMenuPanel* row = CurrentRow();
  if (!row) return false;
  if (!valueOnly) {
    row->SetLineType(FmsrInp);
    row->StngIDs = XmlItem.StngIDs;
    row->ExcludeIDs = XmlItem.excludeListStngIDs;
    row->NomCoefIID = XmlItem.nomCoefIStngID;
    row->NomCoefUID = XmlItem.nomCoefUStngID;
  }
  if (!row->SelCombo) return false;
  const int64_t kept = SignedCode(ItemTextToInt(XmlItem.V));
  const auto c = static_cast<int16_t>(kept);
  if (row->ListItems.empty()) {
    row->ListItems = {{kNone, 0}};
    row->Code = c;
    row->SetNumItem(0, kNone);
  } else if (c != row->Code) {
    row->Code = c;
    // Without a list selection to draw from, the choice is left as it is.
    if (!row->StngIDs.empty()) {
      uint16_t m = 0, i = 0;
      if (FindSetting(row->StngIDs.front(), m, i) != Fvoid)
        row->SetNumItem(ToU16(row->SelCombo->count()), ListTextByCode(c, row->ListItems));
    }
  }
  return ShowSelectedCode(*row, kept);
}

bool SetRowListSel(bool valueOnly) {
  TMenuPanel* row = CurrentRow();
  if (!row) return false;
  if (!valueOnly) {
    row->SetLineType(FlistSel);
    row->ListItems.clear();
    for (size_t i = 0; i < XmlItem.Lists.size(); ++i)
      row->ListItems.push_back({ToQ(XmlItem.Lists[i].name), static_cast<int16_t>(i)});
    row->EnumLists = XmlItem.Lists;
    row->StngIDs = XmlItem.StngIDs;
  }
  if (!row->SelCombo) return false;
  const int64_t code = SignedCode(ItemTextToInt(XmlItem.V));
  row->Code = static_cast<int16_t>(code);
  row->SetNumItem(ToU16(row->SelCombo->count()), EntryText(row->ListItems, code));
  return ShowSelectedCode(*row, code);
}

bool SetRowOrderCode() {
  TMenuPanel* row = CurrentRow();
  if (!row) return false;
  row->SetLineType(ForderCode);
  if (!row->ValueEdit) return false;
  row->Cells = XmlItem.Cells;
  row->IsText = true;
  row->ValueEdit->setMaxLength(13);
  row->DefaultText = ToQ(XmlItem.D);
  row->Ro = 1;  // an order code is never written to the device
  return ShowTextValue(*row);
}

// ---------------------------------------------------------------------------
// Internal logic signals and value providers.

bool LoadDescSel(const TXmlNode& node) {
  for (int c = 0; c < node.ChildCount(); ++c) {
    const TXmlNode* p = node.ChildAt(c);
    if (!p || p->NodeName() != "P") continue;
    TDiscSel sel;
    bool hasL = false;
    for (int k = 0; k < p->ChildCount(); ++k) {
      const TXmlNode* field = p->ChildAt(k);
      if (!field) continue;
      const Utf8String name = field->NodeName();
      const Utf8String value = field->ValueUtf8();
      if (name == "L") {
        sel.L = ToQ(value);
        hasL = true;
      } else if (name == "M") {
        sel.M = ToU16(ItemTextToInt(value));
      } else if (name == "S") {
        sel.S = ToU16(ItemTextToInt(value));
      } else if (name == "Tab") {
        sel.Tab = ToU16(ItemTextToInt(value));
      } else if (name == "mbus") {
        sel.mbus = ToU16(ItemTextToInt(value));
      }
    }
    if (!hasL) {
      DiscSels.clear();
      return false;
    }
    DiscSels.push_back(sel);
  }
  return true;
}

namespace {
// Size of the first group of signals, never beyond the list.
size_t FirstGroupSize() {
  return DiscSels.empty() ? 0 : std::min<size_t>(DiscSels.front().Tab, DiscSels.size());
}
}  // namespace

uint16_t DiscSelCode(const QString& name) {
  const size_t g = DiscSels.empty() ? 0 : DiscSels.front().Tab;
  for (size_t i = 1; i <= DiscSels.size(); ++i) {
    const TDiscSel& e = DiscSels[i - 1];
    if (e.L != name) continue;
    if (i == 1) return 0;
    if (i <= g) return static_cast<uint16_t>(((e.S << 8) | e.M) << 3);
    return static_cast<uint16_t>((((e.M << 4) | e.Tab) << 3) | e.S);
  }
  return 0;
}

QString DiscSelName(uint16_t code) {
  if (DiscSels.empty()) return kNone;
  const size_t g = FirstGroupSize();
  const unsigned k = code & 7u;
  if (k != 0) {
    const unsigned tab = (code >> 3) & 15u, m = (code >> 7) & 63u;
    for (size_t i = g; i < DiscSels.size(); ++i) {
      const TDiscSel& e = DiscSels[i];
      if (e.S == k && e.Tab == tab && e.M == m) return e.L;
    }
  } else {
    const unsigned m = (code >> 3) & 255u, s = (code >> 11) & 15u;
    for (size_t i = 0; i < g; ++i) {
      const TDiscSel& e = DiscSels[i];
      if (e.M == m && e.S == s) return e.L;
    }
  }
  return kNone;
}

bool ParseAnalogSel(const QString& reply) {
  static const QString head = QStringLiteral("<AnalogSel>");
  static const QString tail = QStringLiteral("</AnalogSel>");
  if (!reply.startsWith(head)) return false;
  QString rest = reply.mid(head.size());
  int allowance = 255;
  do {
    const qsizetype cut = rest.indexOf(QLatin1Char(';'));
    // An entry without its ";" reads as an empty name and removes nothing.
    AnalogSelNames.push_back(cut < 0 ? QString() : rest.left(cut));
    ++AnalogSelCount;
    if (cut >= 0) rest.remove(0, cut + 1);
    --allowance;
  } while (rest != tail && allowance > 0);
  return allowance > 0;
}

void CloseConfiguration() {
  ForgetInterrelations();
  // A widget deleted with a request still waiting searches the whole queue.
  DropPolishRequests();
  for (auto it = MenuPages.rbegin(); it != MenuPages.rend(); ++it) delete *it;
  DiscSels.clear();
  AnalogSelNames.clear();
  MenuStages.clear();
  MenuItemCounts.clear();
  MenuRows.clear();
  MenuBoxes.clear();
  MenuPages.clear();
  MenuHeader = nullptr;
  MenuCount = CurrentMenu = CurrentItem = 0;
  AnalogSelCount = 0;
  ConfigChanged = false;
  ReadNotSaved = false;
  if (MainPort) {
    MainPort->SetHeadPanelVisible(false);
    MainPort->SetCurTabName(QString());
    MainPort->SetCaption(QStringLiteral("Ravik"));
  }
  SettingsFileName.clear();
  RememberSettingsFile({});
  DeviceNames[1].clear();
  ForgetUnkeptOnSave();
}
