/*
 * Turns the links declared between settings rows into dependent lists on the rows, then keeps the
 * linked rows in step whenever one of them changes. BuildInterrelations runs four passes in a
 * fixed order: pass 1 gathers every measuring input into ProviderList and links inputs to their
 * coefficient and list selections, pass 2 links inputs that exclude each other, pass 3 links stage
 * menus, counts, list selections, phases and floats menu by menu, and pass 4 applies phase
 * exclusions, rescales floats and unmarks every row. ItemRowChange then hands each changed row to
 * a Follow function that walks those lists. ProviderList is shared scratch state that SetProviders
 * refills before EnumListAvailable and ProviderHasText read it. A failed lookup throws
 * LinkFailure, which ends the build.
 */
#include "settings/Interrelations.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/CodePage.h"
#include "settings/MainWindowPort.h"
#include "settings/MenuPanelValues.h"
#include "settings/MessageDialog.h"
#include "settings/RowValues.h"
#include "settings/UnitData.h"

namespace {

// The only entry and the selection text an input gets in FollowListSel when its list selection
// points at no list, or at an empty one.
const QString kNone = QStringLiteral("Нет");

// One entry of the scratch list of the evaluation: an item and its place
// (zero-based menu and item index).
struct TProviderEntry {
  uint32_t id = 0;
  uint16_t menu = 0;
  uint16_t item = 0;
};
// Pass 1 fills this with every measuring input and pass 2 reads that copy. After that,
// SetProviders overwrites it with a single row's providers, so EnumListAvailable and
// ProviderHasText answer for whichever row was set last.
std::vector<TProviderEntry> ProviderList;

// Set once the links of the open configuration are being evaluated: before
// that, the change events of rows being filled have no links to follow, and a
// row hidden then would leave a gap among rows that do not exist yet.
bool LinksBuilt = false;

// Rows whose change is being followed right now, and how deep the changes
// are nested. A document with circular links would otherwise make the events
// re-enter without end.
std::set<const TMenuPanel*> RowsInChange;
// Raised and lowered around each followed change. A change nested kMaxChangeDepth (64) deep is
// dropped without a message.
int ChangeDepth = 0;
constexpr int kMaxChangeDepth = 64;

// A failed lookup of the evaluation: its error message has been shown.
struct LinkFailure {};

// Converts a zero-based place to the one-based place RowAt takes; for example (0, 2) asks RowAt(1,
// 3).
TMenuPanel* Row0(uint16_t menu, uint16_t item) {
  return RowAt(static_cast<uint16_t>(menu + 1), static_cast<uint16_t>(item + 1));
}

TMenuPanel* RowOf(const TProviderEntry& e) { return Row0(e.menu, e.item); }

// Rows of a menu that loops may index: the smaller of the counted items and the rows actually
// held, and 0 for a menu past MenuRows. For example, a count of 5 with 3 rows gives 3.
uint16_t ItemsIn(size_t menu) {
  if (menu >= MenuRows.size()) return 0;
  const size_t counted = menu < MenuItemCounts.size() ? MenuItemCounts[menu] : 0;
  return static_cast<uint16_t>(std::min(counted, MenuRows[menu].size()));
}

// Menus that loops may visit: the smaller of MenuCount and the menus held in MenuRows.
uint16_t MenusIn() { return static_cast<uint16_t>(std::min<size_t>(MenuCount, MenuRows.size())); }

// Box k (1..3) of a row, its value list, its last accepted text.
QComboBox* Box(const TMenuPanel* row, int k) {
  // Any k other than 1 to 3 gives nullptr, so BoxText, BoxPos and BoxCount return an empty text,
  // -1 and 0 for it.
  return k == 1 ? row->SelCombo : k == 2 ? row->PhaseCombo2 : k == 3 ? row->PhaseCombo3 : nullptr;
}
// Unlike Box, any k other than 1 or 2 falls to the third list; SelText does the same.
const TListEntries& BoxList(const TMenuPanel* row, int k) {
  return k == 1 ? row->ListItems : k == 2 ? row->PhaseList2 : row->PhaseList3;
}
QString& SelText(TMenuPanel* row, int k) {
  return k == 1 ? row->SelText1 : k == 2 ? row->SelText2 : row->SelText3;
}
// Callers build op as "+" or "-" followed by an entry text. Any k other than 1 to 3 does nothing.
void AddRem(TMenuPanel* row, int k, const QString& op) {
  if (k == 1) row->AddRemItem(op);
  else if (k == 2) row->AddRemItem2(op);
  else if (k == 3) row->AddRemItem3(op);
}
void SetNumItemOf(TMenuPanel* row, int k, uint16_t count, const QString& text) {
  if (k == 1) row->SetNumItem(count, text);
  else if (k == 2) row->SetNumItem2(count, text);
  else if (k == 3) row->SetNumItem3(count, text);
}

QString BoxText(const TMenuPanel* row, int k) {
  const QComboBox* box = Box(row, k);
  return box ? box->currentText() : QString();
}
int BoxPos(const TMenuPanel* row, int k) {
  const QComboBox* box = Box(row, k);
  return box ? box->currentIndex() : -1;
}
int BoxCount(const TMenuPanel* row, int k) {
  const QComboBox* box = Box(row, k);
  return box ? box->count() : 0;
}
QString RowText(const TMenuPanel* row) { return BoxText(row, 1); }
// Hidden by the interrelations, whether or not its page is on screen.
bool RowHidden(const TMenuPanel* row) { return !row->isVisibleTo(row->parentWidget()); }
int SelPos(const TMenuPanel* row) { return BoxPos(row, 1); }
// Capped at 3 because a row has only three phase boxes.
int PhaseBoxes(const TMenuPanel* row) { return std::min<int>(row->PhaseCount, 3); }

// Text that does not parse gives 0; PhaseCoefOf later turns a zero coefficient into 1.
float NumberOf(const QString& text) {
  return static_cast<float>(ParseDecimal(text.toStdString()).value_or(0.0));
}

// The list at a position of a list selection; nullptr when there is none.
const TEnumList* EnumListAt(const TMenuPanel* row, int position) {
  // The position is a list selection's Code, so a negative code or one past the end of EnumLists
  // gives nullptr.
  if (position < 0 || position >= static_cast<int>(row->EnumLists.size())) return nullptr;
  return &row->EnumLists[static_cast<size_t>(position)];
}

TListEntries EntriesOf(const TEnumList& list) {
  TListEntries entries;
  for (const TItems& it : list.items) entries.push_back({QString::fromStdString(it.label), it.idx});
  return entries;
}

// Finds the item with this identifier or shows the error of the link.
TMenuPanel* Require(uint32_t id, std::initializer_list<TLineType> kinds, const char* tag) {
  uint16_t m = 0, i = 0;
  const TLineType type = FindSetting(id, m, i);
  if (std::find(kinds.begin(), kinds.end(), type) == kinds.end()) {
    ShowInterrelationError(QString::fromUtf8(tag));
    throw LinkFailure{};
  }
  return Row0(m, i);
}

// The row's place as (menu, item), zero-based.
std::pair<uint16_t, uint16_t> PlaceOf(const TMenuPanel* row) {
  // MenuIndex and ItemIndex are stored one-based.
  return {static_cast<uint16_t>(row->MenuIndex - 1), static_cast<uint16_t>(row->ItemIndex - 1)};
}

// Replaces the shared ProviderList with this row's providers only, so the next EnumListAvailable
// or ProviderHasText call checks against them.
void SetProviders(const TMenuPanel* row) {
  ProviderList.clear();
  for (const TMenuPanel* p : row->Providers) {
    const auto [m, i] = PlaceOf(p);
    ProviderList.push_back({p->Id, m, i});
  }
}

// A float row shows its stored value scaled by its coefficient.
void Rescale(TMenuPanel* f) {
  // Only the shown text changes: Value stays as stored and is displayed times the new Coef. For
  // example, a stored 5 with a coefficient of 200 shows 1000.
  const auto [m, i] = PlaceOf(f);
  f->Coef = FloatCoef(m, i);
  if (!f->ValueEdit) return;
  f->ValueEdit->setText(QString::fromStdString(GeneralNumberText(f->Value * f->Coef)));
  f->NewVarControl();
  ShowKeptValue(*f);
}

// Removes the lists of a list selection that its providers cannot feed.
void TrimLists(TMenuPanel* listSel) {
  // Iterates a copy, so each list present at the start is checked once even when a removal changes
  // EnumLists. ProviderList is refilled with this row's providers before every check.
  const std::vector<TEnumList> lists = listSel->EnumLists;
  for (const TEnumList& e : lists) {
    SetProviders(listSel);
    if (!EnumListAvailable(e)) listSel->AddRemItem("-" + QString::fromStdString(e.name));
  }
}

// Goes through the main window when there is one; otherwise it applies the model rule directly.
// ItemVisible below does the same.
void MenuVisible(uint16_t menu, bool visible) {
  if (MainPort) MainPort->SetMenuVisible(menu, visible);
  else ApplyMenuVisible(menu, visible);
}

void ItemVisible(uint16_t menu, uint16_t item, bool visible) {
  if (MainPort) MainPort->SetItemVisible(menu, item, visible);
  else ApplyItemVisible(menu, item, visible);
}

// The first provider that is a measuring input showing text gives the coefficient. PhasesType 1
// takes the current coefficient and 2 the voltage one; 0 picks by the first letter of text ('I'
// current, 'U' voltage, anything else 1). A phases provider is searched recursively, and a result
// of 1 from it counts as not found, so the search goes on. For example, text "Ia" with PhasesType
// 0 and NomCoefI 300 gives 300.
float PhaseCoefOf(const QString& text, const TMenuPanel* p, std::set<const TMenuPanel*>& seen) {
  float result = 1.0f;
  if (!p || !seen.insert(p).second) return result;  // a phases row met again is a loop
  for (const TMenuPanel* q : p->Providers) {
    if (q->GetLineType() == FmsrInp && RowText(q) == text) {
      switch (p->PhasesType) {
        case 1: result = q->NomCoefI; break;
        case 2: result = q->NomCoefU; break;
        case 0:
          result = text.startsWith(QLatin1Char('I')) ? q->NomCoefI
                   : text.startsWith(QLatin1Char('U')) ? q->NomCoefU : 1.0f;
          break;
        default: result = 1.0f; break;  // no kind beyond voltages is known
      }
      if (result == 0.0f) result = 1.0f;
      return result;
    }
    if (q->GetLineType() == Fphases) {
      result = PhaseCoefOf(text, q, seen);
      if (result != 1.0f) return result;
    }
  }
  return result;
}

// --- the four passes of the evaluation -----------------------------------

void LinkPass1(uint16_t m, uint16_t i, TMenuPanel* r) {
  // The row is registered in every stage with that index, packed as menu << 16 | item; for example
  // menu 2, item 5 gives 0x00020005. ApplyMenuVisible unpacks it. A row linked to no existing
  // stage is hidden.
  if (r->LinkedMenuIdx != 0) {
    bool found = false;
    for (TIndexStage& rec : MenuStages)
      if (rec.index == r->LinkedMenuIdx) {
        rec.LinkedRows.push_back((uint32_t(m) << 16) | i);
        found = true;
      }
    if (!found) ItemVisible(m, i, false);
  }
  switch (r->GetLineType()) {
    case ForderCode:
      ApplyOrderCode(m, i, true);
      break;
    // The input joins ProviderList for pass 2. It also joins the dependents of both coefficient
    // selections, so FollowSel can update NomCoefI and NomCoefU later.
    case FmsrInp: {
      ProviderList.push_back({r->Id, m, i});
      TMenuPanel* s = Require(r->NomCoefIID, {Fsel}, "nfloat Sel");
      r->NomCoefI = NumberOf(RowText(s));
      s->CoefIDependents.push_back(r);
      s = Require(r->NomCoefUID, {Fsel}, "nfloat Sel");
      r->NomCoefU = NumberOf(RowText(s));
      s->CoefUDependents.push_back(r);
      // Each list selection with a non-empty current list replaces the input's value list, so with
      // several selections the last one wins; the current edit then shows the resulting text.
      for (uint32_t id : std::vector<uint32_t>(r->StngIDs)) {
        if (id == 0) continue;
        TMenuPanel* l = Require(id, {FlistSel}, "ListSel");
        l->ValueListDependents.push_back(r);
        const TEnumList* list = EnumListAt(l, l->Code);
        if (list && !list->items.empty()) {
          r->ListItems = EntriesOf(*list);
          r->SetNumItem(0, ListTextByCode(r->Code, r->ListItems));
          r->CurrentEdit->setText(RowText(r));
        }
      }
      break;
    }
    // Every other discrete row of the same menu becomes a provider. When this row has an entry
    // picked (position above 0), that entry is withdrawn from each of them.
    case Fdiscrete: {
      for (uint16_t k = 0; k < ItemsIn(m); ++k) {
        TMenuPanel* d = MenuRows[m][k];
        if (d == r || d->GetLineType() != Fdiscrete) continue;
        r->Providers.push_back(d);
        if (SelPos(r) > 0) d->AddRemItem("-" + RowText(r));
      }
      break;
    }
    default:
      break;
  }
}

// Reads a copy of the inputs pass 1 collected. Excluded ids are matched against that list rather
// than looked up, so an id that names no input is skipped without an error. The excluded input's
// current text is withdrawn from this input.
void LinkPass2() {
  const std::vector<TProviderEntry> inputs = ProviderList;
  for (const TProviderEntry& e : inputs) {
    TMenuPanel* r = RowOf(e);
    if (!r) continue;
    for (uint32_t x : std::vector<uint32_t>(r->ExcludeIDs)) {
      if (x == r->Id) continue;
      for (const TProviderEntry& q : inputs) {
        if (q.id != x) continue;
        TMenuPanel* qr = RowOf(q);
        if (!qr) continue;
        r->ExcludedInputs.push_back(qr);
        r->AddRemItem("-" + RowText(qr));
      }
    }
  }
}

void LinkPass3Menu(uint16_t m) {
  // The menu is shown only while the stage selection's position exceeds the menu's stage; for
  // example, stage 1 is shown at positions 2 and above. StageMenus keeps one-based menu numbers,
  // which FollowSel converts back.
  const TIndexStage& rec = MenuStages[m];
  if (rec.maxStageStngID != 0) {
    TMenuPanel* s = Require(rec.maxStageStngID, {Fsel}, "Sel");
    s->StageMenus.push_back(static_cast<uint16_t>(m + 1));
    if (s->SelCombo) MenuVisible(m, SelPos(s) > MenuStages[m].stage);
  }
  for (uint16_t i = 0; i < ItemsIn(m); ++i) {
    TMenuPanel* r = MenuRows[m][i];
    switch (r->GetLineType()) {
      // Each count source gets this row as a dependent and calls SetNumItem with its position plus
      // one (position 2 gives 3). FollowSel repeats this call on every change of the source.
      case Fsel:
        for (uint32_t id : std::vector<uint32_t>(r->StngIDs)) {
          if (id == 0) continue;
          TMenuPanel* t = Require(id, {Fsel}, "Sel");
          t->CountDependents.push_back(r);
          if (r->SelCombo && t->SelCombo) r->SetNumItem(static_cast<uint16_t>(SelPos(t) + 1), QString());
        }
        break;
      // The inputs named become providers, and TrimLists then withdraws the lists they cannot
      // feed.
      case FlistSel:
        if (r->StngIDs.empty()) break;
        for (uint32_t id : std::vector<uint32_t>(r->StngIDs)) {
          if (id == 0) continue;
          TMenuPanel* p = Require(id, {FmsrInp}, "msrInp");
          p->ListSelDependents.push_back(r);
          r->Providers.push_back(p);
        }
        TrimLists(r);
        break;
      case Fphases: {
        if (r->StngIDs.empty()) break;
        for (uint32_t id : std::vector<uint32_t>(r->StngIDs)) {
          if (id == 0) continue;
          TMenuPanel* p = Require(id, {FmsrInp, Fphases}, "msrInp");
          p->PhaseDependents.push_back(r);
          r->Providers.push_back(p);
        }
        // For each phase box, entries from position 1 on that no provider shows as its current
        // text are withdrawn. Position 0 is never withdrawn, and n is bounded by both the box
        // count and the list size.
        for (int k = 1; k <= PhaseBoxes(r); ++k) {
          const TListEntries list = BoxList(r, k);
          const int n = std::min<int>(BoxCount(r, k), static_cast<int>(list.size()));
          for (int p = 1; p < n; ++p) {
            SetProviders(r);
            if (!ProviderHasText(list[size_t(p)].text)) AddRem(r, k, "-" + list[size_t(p)].text);
          }
        }
        break;
      }
      // Only ids that resolve to phases rows are linked; other kinds or missing ids are skipped
      // without an error. FloatCoef uses the provider only when there is exactly one.
      case Ffloat:
        for (uint32_t id : r->StngIDs) {
          if (id == 0) continue;
          uint16_t pm = 0, pi = 0;
          if (FindSetting(id, pm, pi) != Fphases) continue;
          TMenuPanel* p = Row0(pm, pi);
          p->CoefDependents.push_back(r);
          r->Providers.push_back(p);
        }
        break;
      default:
        break;
    }
  }
}

// Runs after every link exists, so exclusions and rescaling see complete provider lists. UnChange
// at the end unmarks each row, so edits made during the build are not counted as changes.
void LinkPass4(uint16_t m, uint16_t i, TMenuPanel* r) {
  switch (r->GetLineType()) {
    case Fphases:
      // For each excluding phases row, whatever it has picked in a box is withdrawn from the same
      // box of this row.
      for (uint32_t x : std::vector<uint32_t>(r->ExcludeIDs)) {
        if (x == 0 || x == r->Id) continue;
        TMenuPanel* p = Require(x, {Fphases}, "Phases");
        p->PhaseExcluders.push_back(r);
        for (int k = 1; k <= 3; ++k)
          if (Box(p, k) && BoxPos(p, k) > 0) AddRem(r, k, "-" + BoxText(p, k));
      }
      break;
    case Ffloat:
      Rescale(r);
      break;
    case Fsel:
      // A selection offering a single choice is hidden; FollowSel shows it again once it has two
      // or more.
      if (BoxCount(r, 1) == 1) ItemVisible(m, i, false);
      break;
    default:
      break;
  }
  r->UnChange();
}

// --- following one change ------------------------------------------------

void FollowSel(TMenuPanel* r, uint16_t menu, uint16_t item) {
  // menu and item arrive one-based from ItemRowChange, hence the minus one. Stage menus, count
  // dependents and this row's own visibility follow the new position; then every coefficient
  // dependent is updated and each float fed through its phases is rescaled.
  for (uint16_t n : std::vector<uint16_t>(r->StageMenus))
    if (n >= 1 && n <= MenuStages.size()) MenuVisible(n - 1, SelPos(r) > MenuStages[n - 1].stage);
  for (TMenuPanel* x : std::vector<TMenuPanel*>(r->CountDependents))
    x->SetNumItem(static_cast<uint16_t>(SelPos(r) + 1), QString());
  if (RowHidden(r) && BoxCount(r, 1) >= 2) ItemVisible(menu - 1, item - 1, true);
  if (BoxCount(r, 1) == 1) ItemVisible(menu - 1, item - 1, false);
  for (int kind = 0; kind < 2; ++kind) {
    // Pass 0 covers the inputs whose current coefficient this row gives; pass 1 covers those whose
    // voltage coefficient it gives.
    const auto inputs = kind == 0 ? r->CoefIDependents : r->CoefUDependents;
    for (TMenuPanel* in : inputs) {
      (kind == 0 ? in->NomCoefI : in->NomCoefU) = NumberOf(RowText(r));
      for (TMenuPanel* p : std::vector<TMenuPanel*>(in->PhaseDependents))
        for (TMenuPanel* f : std::vector<TMenuPanel*>(p->CoefDependents)) Rescale(f);
    }
  }
}

void FollowMsrInp(TMenuPanel* r) {
  // SelText1 holds the text last followed; while it is empty, no change of this input is followed
  // at all.
  if (r->SelText1.isEmpty()) return;
  // An input that gives what it gave before (the entry it showed picked)
  // takes nothing from the phases it feeds.
  const bool moved = RowText(r) != r->SelText1;
  for (TMenuPanel* p : std::vector<TMenuPanel*>(r->PhaseDependents)) {
    if (p->PhaseCount < 1 || !moved) continue;
    for (int k = 1; k <= PhaseBoxes(p); ++k) {
      AddRem(p, k, "+" + RowText(r));
      AddRem(p, k, "-" + r->SelText1);
    }
  }
  // Inputs excluded by this one get the previous text offered back and the new text withdrawn.
  for (TMenuPanel* q : std::vector<TMenuPanel*>(r->ExcludedInputs)) {
    q->AddRemItem("+" + r->SelText1);
    q->AddRemItem("-" + RowText(r));
  }
  r->SelText1 = RowText(r);
  // A text not in ListItems gives 0xFFFF, which becomes -1 as int16_t. The list selections fed by
  // this input are then reset and trimmed against the new code.
  r->Code = static_cast<int16_t>(ListCodeByText(RowText(r), r->ListItems));
  for (TMenuPanel* l : std::vector<TMenuPanel*>(r->ListSelDependents)) {
    l->SetNumItem(0, ListTextByCode(l->Code, l->ListItems));
    TrimLists(l);
  }
}

void FollowListSel(TMenuPanel* r) {
  // An unknown text keeps the old Code. Each input fed by this selection gets the list at Code, or
  // only the none entry, and then has the current text of every other input withdrawn, found by a
  // scan of all rows.
  const uint16_t code = ListCodeByText(RowText(r), r->ListItems);
  if (code != 0xFFFF) r->Code = static_cast<int16_t>(code);
  for (TMenuPanel* m : std::vector<TMenuPanel*>(r->ValueListDependents)) {
    const TEnumList* list = EnumListAt(r, r->Code);
    if (list && !list->items.empty()) {
      m->ListItems = EntriesOf(*list);
      m->SetNumItem(0, ListTextByCode(m->Code, m->ListItems));
    } else {
      m->ListItems = {{kNone, 0}};
      m->SetNumItem(0, kNone);
    }
    const uint16_t own = ListCodeByText(RowText(m), m->ListItems);
    if (own != 0xFFFF) m->Code = static_cast<int16_t>(own);
    for (uint16_t mm = 0; mm < MenusIn(); ++mm)
      for (uint16_t ii = 0; ii < ItemsIn(mm); ++ii) {
        const TMenuPanel* x = MenuRows[mm][ii];
        if (x->GetLineType() == FmsrInp && x->Id != m->Id) m->AddRemItem("-" + RowText(x));
      }
  }
}

// With two or more phases, only the first box whose text changed is checked. If its code differs
// from that of any other box that has a pick, the box is set back to its previous text; for
// example, box 1 at code 1 and box 2 changed to code 2 puts box 2 back.
void FollowPhases(TMenuPanel* r) {
  const int boxes = PhaseBoxes(r);
  if (r->PhaseCount >= 2) {
    for (int k = 1; k <= boxes; ++k) {
      if (BoxText(r, k) == SelText(r, k)) continue;
      if (BoxPos(r, k) > 0) {
        const uint16_t code = ListCodeByText(BoxText(r, k), BoxList(r, k));
        for (int j = 1; j <= boxes; ++j) {
          if (j == k || BoxPos(r, j) <= 0) continue;
          if (ListCodeByText(BoxText(r, j), BoxList(r, j)) != code) {
            // A phase may only take the same kind of value as the others.
            SetNumItemOf(r, k, static_cast<uint16_t>(BoxCount(r, k)), SelText(r, k));
            break;
          }
        }
      }
      break;
    }
  }
  // For each excluding row, the previous text is offered back only when some provider of this row
  // still shows it; the new text is withdrawn.
  for (TMenuPanel* p : std::vector<TMenuPanel*>(r->PhaseExcluders)) {
    for (int k = 1; k <= 3; ++k) {
      if (!Box(p, k) || !Box(r, k)) continue;
      const QString old = SelText(r, k);
      const bool heldElsewhere = std::any_of(r->Providers.begin(), r->Providers.end(),
                                             [&](const TMenuPanel* q) { return Box(q, k) && BoxText(q, k) == old; });
      if (heldElsewhere) AddRem(p, k, "+" + old);
      AddRem(p, k, "-" + BoxText(r, k));
    }
  }
  for (TMenuPanel* q : std::vector<TMenuPanel*>(r->PhaseDependents)) {
    if (q->GetLineType() != Fphases) continue;
    for (int k = 1; k <= 3; ++k) {
      if (!Box(q, k) || !Box(r, k)) continue;
      AddRem(q, k, "+" + BoxText(r, k));
      AddRem(q, k, "-" + SelText(r, k));
    }
  }
  // SelText is updated last because the steps above need the previous texts.
  for (int k = 1; k <= 3; ++k)
    if (Box(r, k)) SelText(r, k) = BoxText(r, k);
  for (TMenuPanel* f : std::vector<TMenuPanel*>(r->CoefDependents)) Rescale(f);
}

// The previous pick is offered back to the other discrete rows of the menu, and the new one is
// withdrawn from them.
void FollowDiscrete(TMenuPanel* r) {
  for (TMenuPanel* s : std::vector<TMenuPanel*>(r->Providers)) {
    s->AddRemItem("+" + r->SelText1);
    s->AddRemItem("-" + RowText(r));
  }
  r->SelText1 = RowText(r);
}

}  // namespace

// ---------------------------------------------------------------------------

TLineType FindSetting(uint32_t id, uint16_t& menuIndex, uint16_t& itemIndex) {
  // Only menus whose menuID equals the upper 16 bits of id are searched; id 0x00030007 looks only
  // in menus with menuID 3. itemIndex is the starting item in the first menu only, and later menus
  // start at 0. Both outputs stay untouched when nothing is found.
  const uint16_t menus = MenusIn();
  if (menus == 0) return Fvoid;
  uint16_t from = itemIndex;
  for (uint16_t m = menuIndex; m < menus; ++m, from = 0) {
    if (m >= MenuStages.size() || MenuStages[m].menuID != (id >> 16) || ItemsIn(m) == 0) continue;
    for (uint16_t i = from; i < ItemsIn(m); ++i) {
      const TMenuPanel* row = MenuRows[m][i];
      if (row->Id == id) {
        menuIndex = m;
        itemIndex = i;
        return row->GetLineType();
      }
    }
  }
  return Fvoid;
}

void ForgetInterrelations() {
  LinksBuilt = false;
  ProviderList.clear();
}

// The passes must run in this order: pass 2 needs every input from pass 1, and pass 4 needs the
// links of pass 3. ShowKeptValues runs on both the success and the failure path.
bool BuildInterrelations() {
  LinksBuilt = true;
  ProviderList.clear();
  // Lists are put in place for the values just loaded; that edits no row.
  const TProgramFill filling;
  try {
    for (uint16_t m = 0; m < MenusIn(); ++m)
      for (uint16_t i = 0; i < ItemsIn(m); ++i) LinkPass1(m, i, MenuRows[m][i]);
    LinkPass2();
    for (uint16_t m = 0; m < MenusIn(); ++m) LinkPass3Menu(m);
    for (uint16_t m = 0; m < MenusIn(); ++m)
      for (uint16_t i = 0; i < ItemsIn(m); ++i) LinkPass4(m, i, MenuRows[m][i]);
  } catch (const LinkFailure&) {
    ShowKeptValues();
    return false;
  }
  ShowKeptValues();
  return true;
}

namespace {

// Whether a row of the open configuration is still marked as edited (rows
// live only on the pages of the open configuration).
bool AnyRowChanged() { return TMenuPanel::ChangedRows() > 0; }

}  // namespace

void ItemRowChange(bool changed, uint16_t menu, uint16_t item) {
  // A row going back to its loaded value unmarks only itself: the
  // configuration stays changed while another row is.
  ConfigChanged = changed || AnyRowChanged();
  if (!changed || !LinksBuilt) return;
  TMenuPanel* r = RowAt(menu, item);
  // A row already being followed (a circular link) or a nesting 64 deep drops the event;
  // ConfigChanged has already been set above.
  if (!r || RowsInChange.count(r) || ChangeDepth >= kMaxChangeDepth) return;
  RowsInChange.insert(r);
  ++ChangeDepth;
  switch (r->GetLineType()) {
    case Fstring: {
      // Matched by the row's label text, not by its id.
      const QString name = r->NameLabel->text();
      if (name == QStringLiteral("Объект") || name == QStringLiteral("Подстанция") ||
          name == QStringLiteral("Присоединение"))
        SettingsFileName.clear();  // the next save asks for a name
      break;
    }
    case ForderCode:
      ApplyOrderCode(static_cast<uint16_t>(menu - 1), static_cast<uint16_t>(item - 1), false);
      break;
    case Fsel: FollowSel(r, menu, item); break;
    case FmsrInp: FollowMsrInp(r); break;
    case FlistSel: FollowListSel(r); break;
    case Fphases: FollowPhases(r); break;
    case Fdiscrete: FollowDiscrete(r); break;
    default: break;
  }
  --ChangeDepth;
  RowsInChange.erase(r);
  // The nested changes may have marked rows; the last event decides.
  ConfigChanged = true;
}

// The wheel is disabled while a drop-down is open, and the main window is told of the change.
void ItemRowFlag(bool dropped) {
  WheelEnabled = !dropped;
  if (MainPort) MainPort->SetWheelEnabled(WheelEnabled);
}

// Each cell names a one-based position in the code text; letters are mapped through the code page
// 1251 table, or taken as bytes when there is no table. For example, with the code "AB3", a cell
// at position 2 compares against 'B'. Each matching letter sets the selections it names to entry
// val. Pass 1 passes updateCurrent, which also unmarks the target and keeps its value.
void ApplyOrderCode(uint16_t menuIndex, uint16_t itemIndex, bool updateCurrent) {
  TMenuPanel* row = Row0(menuIndex, itemIndex);
  if (!row || !row->ValueEdit) return;
  const QString code = row->ValueEdit->text();
  const platform::SingleByteTable* cp1251 = platform::SingleByteTableFor(1251);
  const std::vector<TCell> cells = row->Cells;
  for (const TCell& cell : cells) {
    if (cell.pos < 1 || cell.pos > code.size()) continue;
    const QChar at = code[cell.pos - 1];
    for (const TLetter& letter : cell.letters) {
      const char16_t chr = cp1251 ? cp1251->toWide[static_cast<uint8_t>(letter.chr)]
                                  : static_cast<char16_t>(static_cast<uint8_t>(letter.chr));
      if (at.unicode() != chr) continue;
      for (const TStngVal& pair : letter.vals) {
        uint16_t m = 0, i = 0;
        const TLineType type = FindSetting(pair.stngID, m, i);
        if (type != Fsel && type != FlistSel) continue;
        TMenuPanel* target = Row0(m, i);
        // Targets that are not selections, that have no combo, or whose val lies outside ListItems
        // are skipped without an error.
        if (!target->SelCombo || pair.val >= target->ListItems.size()) continue;
        target->SetNumItem(static_cast<uint16_t>(target->SelCombo->count()), target->ListItems[pair.val].text);
        if (updateCurrent) {
          target->CurrentEdit->setText(RowText(target));
          target->UnChange();
          // The device's order code gives this value: it is the one the row holds.
          target->KeepCode(EditorCode(*target));
        }
      }
    }
  }
}

// Only a float with exactly one provider is scaled. The first phase box of that provider with a
// pick (position above 0) decides through PhaseCoef; otherwise the result is 1.
float FloatCoef(uint16_t menuIndex, uint16_t itemIndex) {
  const TMenuPanel* f = Row0(menuIndex, itemIndex);
  if (!f || f->Providers.size() != 1) return 1.0f;
  const TMenuPanel* p = f->Providers.front();
  for (int k = 1; k <= PhaseBoxes(p); ++k)
    if (BoxPos(p, k) > 0) return PhaseCoef(BoxText(p, k), p);
  return 1.0f;
}

float PhaseCoef(const QString& text, const TMenuPanel* phasesRow) {
  std::set<const TMenuPanel*> seen;
  return PhaseCoefOf(text, phasesRow, seen);
}

// Each item needs some provider whose Code equals its idx; one unfed item fails the whole list,
// and an empty list counts as available.
bool EnumListAvailable(const TEnumList& list) {
  for (const TItems& it : list.items) {
    const bool fed = std::any_of(ProviderList.begin(), ProviderList.end(), [&](const TProviderEntry& e) {
      const TMenuPanel* row = RowOf(e);
      return row && row->Code == it.idx;
    });
    if (!fed) return false;
  }
  return true;
}

bool ProviderHasText(const QString& text) {
  return std::any_of(ProviderList.begin(), ProviderList.end(), [&](const TProviderEntry& e) {
    const TMenuPanel* row = RowOf(e);
    return row && RowText(row) == text;
  });
}

// A negative high or an empty list checks nothing and gives 0xFFFF.
uint16_t ListCodeByText(const QString& text, const TListEntries& list, int high) {
  const int last = std::min(high, static_cast<int>(list.size()) - 1);
  for (int i = 0; i <= last; ++i)
    if (list[size_t(i)].text == text) return static_cast<uint16_t>(list[size_t(i)].code);
  return 0xFFFF;
}

uint16_t ListCodeByText(const QString& text, const TListEntries& list) {
  return ListCodeByText(text, list, static_cast<int>(list.size()) - 1);
}

QString ListTextByCode(int code, const TListEntries& list, int high) {
  const int last = std::min(high, static_cast<int>(list.size()) - 1);
  for (int i = 0; i <= last; ++i)
    if (list[size_t(i)].code == code) return list[size_t(i)].text;
  return {};
}

QString ListTextByCode(int code, const TListEntries& list) {
  return ListTextByCode(code, list, static_cast<int>(list.size()) - 1);
}

// Position 0 is never matched, so "0" means not found as well as found only at 0; a name at
// position 3 gives "3".
QString ProviderNameIndex(const QString& name) {
  for (size_t i = AnalogSelNames.size(); i-- > 1;)
    if (AnalogSelNames[i] == name) return QString::number(i);
  return QStringLiteral("0");
}

void ShowInterrelationError(const QString& tag) {
  MessageDialog("Вычисление взаимосвязей",
                "Ошибка вычисления взаимосвязей\nуставка: \"" + tag.toStdString() + "\"", 4, 0, false, false);
}

// The first entry's Tab also caps how many entries are read. Entries whose Tab equals the
// one-based menu number are offered to, or withdrawn from, every discrete row.
void UpdateMenuVisibility(uint16_t menuIndex, bool visible) {
  if (DiscSels.empty()) return;
  const size_t n = std::min<size_t>(DiscSels.front().Tab, DiscSels.size());
  const QString sign = visible ? QStringLiteral("+") : QStringLiteral("-");
  for (uint16_t m = 0; m < MenusIn(); ++m)
    for (uint16_t i = 0; i < ItemsIn(m); ++i) {
      TMenuPanel* row = MenuRows[m][i];
      if (row->GetLineType() != Fdiscrete) continue;
      for (size_t j = 0; j < n; ++j)
        if (DiscSels[j].Tab == menuIndex + 1) row->AddRemItem(sign + DiscSels[j].L);
    }
}

// Does nothing when the menu is out of range or its page already has this visibility. Hiding
// resets a two-choice first row to position 0, and linked rows follow the page. Visible pages from
// this one on are then renumbered, continuing from the nearest visible page before it; the caption
// keeps the text from its first dot. For example, after Tag 2, "5.Inputs" becomes "3.Inputs".
void ApplyMenuVisible(uint16_t menu, bool visible) {
  if (menu + 1 > MenuCount || menu >= MenuPages.size()) return;
  TTabSheet* page = MenuPages[menu];
  if (page->TabVisible() == visible) return;
  page->SetTabVisible(visible);
  if (!visible && ItemsIn(menu) > 0) {
    TMenuPanel* first = MenuRows[menu][0];
    if (first->SelCombo && first->SelCombo->count() == 2) first->SelCombo->setCurrentIndex(0);
  }
  if (menu < MenuStages.size())
    for (uint32_t linked : std::vector<uint32_t>(MenuStages[menu].LinkedRows))
      ItemVisible(static_cast<uint16_t>(linked >> 16), static_cast<uint16_t>(linked & 0xFFFF), visible);
  UpdateMenuVisibility(menu, visible);
  int number = 0;
  for (int p = int(menu) - 1; p >= 0; --p)
    if (MenuPages[size_t(p)]->TabVisible()) {
      number = MenuPages[size_t(p)]->Tag;
      break;
    }
  for (size_t p = menu; p < MenuPages.size(); ++p) {
    TTabSheet* sheet = MenuPages[p];
    if (!sheet->TabVisible()) continue;
    sheet->Tag = ++number;
    const QString caption = sheet->Caption();
    const qsizetype dot = caption.indexOf(QLatin1Char('.'));
    sheet->SetCaption(QString::number(number) + (dot < 0 ? QString() : caption.mid(dot)));
  }
}

// A hidden row is also disabled. Rows from item on are restacked 2 pixels apart below the nearest
// visible row above, or from top 3 with number 1 when there is none, and renumbered. For example,
// a row above at y 40, height 20, number 4 puts the next row at 62 as 5.
void ApplyItemVisible(uint16_t menu, uint16_t item, bool visible) {
  if (menu >= MenuRows.size() || item >= MenuRows[menu].size()) return;
  const auto& rows = MenuRows[menu];
  TMenuPanel* row = rows[item];
  if (!RowHidden(row) == visible) return;
  row->setVisible(visible);
  row->setEnabled(visible);
  int top = 3, number = 1;
  for (int j = int(item) - 1; j >= 0; --j) {
    const TMenuPanel* above = rows[size_t(j)];
    if (RowHidden(above)) continue;
    top = above->y() + above->height() + 2;
    number = above->NumLabel->text().toInt() + 1;
    break;
  }
  for (size_t j = item; j < rows.size(); ++j) {
    TMenuPanel* r = rows[j];
    if (RowHidden(r)) continue;
    r->move(r->x(), top);
    r->NumLabel->setText(QString::number(number++));
    top += r->height() + 2;
  }
  // A row shown again is inside its page and can be scrolled to, also while
  // the page is out of sight; a hidden one leaves no room behind.
  if (menu < MenuBoxes.size() && MenuBoxes[menu]) MenuBoxes[menu]->RowsMoved();
}
