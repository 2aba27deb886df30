/*
 * Derives what a settings row stores and shows from its editors and from the value it keeps.
 * EditorCode and EditorPhases read the editors alone; RowCode and RowPhases prefer the kept value
 * while ValueKept or PhaseKept holds. ShowKeptValue marks a kept value the editors cannot show, in
 * both the current-value edit and the new-value box, and sets OutsideShown. StoredOutsideText and
 * NewValueText read that flag and the boxes' kept text, so their marked texts appear only after
 * ShowKeptValue has run for the row.
 */
#include "settings/RowValues.h"

#include <QComboBox>
#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <optional>

#include "settings/Interrelations.h"
#include "settings/MenuPanelValues.h"
#include "settings/UnitData.h"

namespace {

// A missing combo reads as an empty text.
QString ComboText(const QComboBox* combo) { return combo ? combo->currentText() : QString(); }

const QComboBox* PhaseBox(const TMenuPanel& row, int phase) {
  // Phase 0 is the selection combo; any phase other than 0 or 1 falls to the third box.
  return phase == 0 ? row.SelCombo : phase == 1 ? row.PhaseCombo2 : row.PhaseCombo3;
}

QLineEdit* PhaseEdit(const TMenuPanel& row, int phase) {
  return phase == 0 ? row.CurrentEdit : phase == 1 ? row.PhaseEdit2 : row.PhaseEdit3;
}

// A phase count outside 1..3 is clamped: 0 gives 1, 5 gives 3.
int PhasesOf(const TMenuPanel& row) { return std::clamp<int>(row.PhaseCount, 1, 3); }

uint32_t BitMask(const TMenuPanel& row) {
  // Widths above 8 are capped: BitCount 3 gives mask 0x7, and BitCount 8 or more gives 0xFF.
  const int bits = std::min<int>(row.BitCount, 8);
  return (1u << bits) - 1u;
}

// The code of a text in a list as a signed code; nothing when absent.
std::optional<int64_t> ListCode(const QString& text, const TListEntries& list) {
  const uint16_t code = ListCodeByText(text, list);
  // 0xFFFF is the lookup's answer for a text in no entry.
  if (code == 0xFFFF) return std::nullopt;
  // Codes of 0x8000 and above turn negative through the 16-bit cast: 0xFFFE gives -2.
  return static_cast<int16_t>(code);
}

// Shows value, marked as outside the description when it is. The mark goes
// when the box cannot show it beside the number: the number is what must be
// seen, and the colour and the tip still mark it.
void Mark(QLineEdit* edit, const QString& value, bool outside) {
  if (!edit) return;
  const QString marked = OutsideText(value);
  // The marked text is used only when the edit can hold it whole; otherwise the plain number
  // stays.
  edit->setText(outside && CurrentEditHolds(*edit, marked) ? marked : value);
  // A value outside the description gets the explanation as its tip. Otherwise the tip carries the
  // full text only when the edit is too narrow to show it.
  edit->setToolTip(outside                                       ? QStringLiteral("Значение ") + value + QStringLiteral(" вне описания пункта")
                   : CurrentEditHolds(*edit, edit->text()) ? QString()
                                                           : edit->text());
  QPalette palette = edit->palette();
  // The normal colour comes from the application palette for this edit, so a row no longer outside
  // loses its red in all three groups.
  const QPalette normal = QApplication::palette(edit);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Text, outside ? QColor(Qt::red) : normal.color(group, QPalette::Text));
  edit->setPalette(palette);
}

// The new-value box of a row that keeps a value the box has no entry for
// shows that value, marked as the current-value box marks it (the mark goes
// when the box has no room for it beside the number); otherwise its entry.
void MarkBox(TRowCombo* box, const QString& value, bool outside) {
  if (!box) return;
  if (!outside) {
    // A box that was showing a kept text goes back to showing its entry.
    if (!box->KeptText().isEmpty()) box->ShowKeptText({});
    return;
  }
  const QString marked = OutsideText(value);
  box->ShowKeptText(box->Holds(marked) ? marked : value,
                    QStringLiteral("Значение ") + value + QStringLiteral(" вне описания пункта"));
}

QString ProviderText(uint16_t code) {
  return code < AnalogSelNames.size() ? AnalogSelNames[code] : QString::number(code);
}

}  // namespace

// 0x8000 gives -32768 and 0xFFFF gives -1; values outside that range, such as 0x10000, are
// returned unchanged.
int64_t SignedCode(int64_t raw) { return raw >= 0x8000 && raw <= 0xFFFF ? raw - 0x10000 : raw; }

QString OutsideText(const QString& value) { return value + QStringLiteral(" (вне описания)"); }

int64_t EditorCode(const TMenuPanel& row) {
  switch (row.GetLineType()) {
    case Fsel:
      // A text that is in no entry gives -1.
      return ListCode(ComboText(row.SelCombo), row.ListItems).value_or(-1);
    case Fdiscrete:
      return DiscSelCode(ComboText(row.SelCombo));
    case FmsrInp:
    case FlistSel:
      // These types hold their code in the row's Code itself.
      return row.Code;
    case Fbitfield: {
      // The bits above the width cannot be edited; they stay as read.
      const int64_t above = row.KeptCode & ~static_cast<int64_t>(BitMask(row));
      // With width 4 and KeptCode 0x1A5, the bits above are 0x1A0, and the low four come from the
      // bit edits.
      return above | row.SaveBits().toLongLong();
    }
    default:
      return 0;
  }
}

int64_t RowCode(const TMenuPanel& row) { return row.ValueKept ? row.KeptCode : EditorCode(row); }

std::array<uint16_t, 3> EditorPhases(const TMenuPanel& row) {
  std::array<uint16_t, 3> codes{0, 0, 0};
  for (int p = 0; p < PhasesOf(row); ++p)
    codes[size_t(p)] = static_cast<uint16_t>(ProviderNameIndex(ComboText(PhaseBox(row, p))).toUInt());
  return codes;
}

std::array<uint16_t, 3> RowPhases(const TMenuPanel& row) {
  std::array<uint16_t, 3> codes = EditorPhases(row);
  for (int p = 0; p < 3; ++p)
    if (row.PhaseKept(p)) codes[size_t(p)] = row.KeptPhases[size_t(p)];
  return codes;
}

void ShowKeptValue(TMenuPanel& row) {
  switch (row.GetLineType()) {
    case Ffloat: {
      // Unlike the other types, a number row is checked and marked whether or not a value is kept.
      const QString text = QString::fromStdString(ScaledValueText(row.ReadValue, row.Coef));
      // Outside the limits, or with more places than the item keeps.
      const bool outside = (FloatLimitsApply(row.MinValue, row.MaxValue) &&
                            (row.ReadValue < row.MinValue || row.ReadValue > row.MaxValue)) ||
                           HasMorePlaces(row.Digits, row.ReadValue);
      Mark(row.CurrentEdit, text, outside);
      row.OutsideShown = outside;
      return;
    }
    case Fsel:
    case Fdiscrete:
    case FmsrInp:
    case FlistSel: {
      if (!row.ValueKept) return;
      const QString text = ComboText(row.SelCombo);
      bool shown = false;
      // A text in no list entry gives no code, which never equals the kept one.
      if (row.GetLineType() == Fdiscrete) shown = DiscSelCode(text) == row.KeptCode;
      else shown = ListCode(text, row.ListItems) == std::optional<int64_t>(row.KeptCode);
      // Where it was marked before and is now shown, the plain entry text replaces the mark.
      if (!shown) Mark(row.CurrentEdit, QString::number(row.KeptCode), true);
      else if (row.OutsideShown) Mark(row.CurrentEdit, text, false);
      MarkBox(row.SelCombo, QString::number(row.KeptCode), !shown);
      row.OutsideShown = !shown;
      return;
    }
    case Fbitfield:
      if (!row.ValueKept) return;
      // A negative code, or set bits above the width, is shown in hex: at width 4, KeptCode 0x1F
      // shows "0x1F".
      if (row.KeptCode < 0 || (row.KeptCode & ~static_cast<int64_t>(BitMask(row))) != 0) {
        Mark(row.CurrentEdit, QStringLiteral("0x") + QString::number(row.KeptCode, 16).toUpper(), true);
        row.OutsideShown = true;
      }
      return;
    case Fphases: {
      if (!row.ValueKept) return;
      const std::array<uint16_t, 3> editor = EditorPhases(row);
      bool any = false;
      for (int p = 0; p < PhasesOf(row); ++p) {
        // A phase picked from since holds its entry; its current value stays as shown.
        if (!row.PhaseKept(p)) continue;
        const bool shown = editor[size_t(p)] == row.KeptPhases[size_t(p)];
        if (!shown) Mark(PhaseEdit(row, p), ProviderText(row.KeptPhases[size_t(p)]), true);
        else if (row.OutsideShown) Mark(PhaseEdit(row, p), ComboText(PhaseBox(row, p)), false);
        MarkBox(row.PhaseBox(p), ProviderText(row.KeptPhases[size_t(p)]), !shown);
        any = any || !shown;
      }
      row.OutsideShown = any;
      return;
    }
    default:
      return;
  }
}

void ShowKeptValues() {
  // Null rows are skipped.
  for (const auto& rows : MenuRows)
    for (TMenuPanel* row : rows)
      if (row) ShowKeptValue(*row);
}

QString StoredOutsideText(const TMenuPanel& row, int phase) {
  if (!row.OutsideShown) return {};
  switch (row.GetLineType()) {
    case Ffloat:
      // Until an edit the row stores the number as read.
      if (phase != 0 || row.Changed) return {};
      return OutsideText(QString::fromStdString(ScaledValueText(row.ReadValue, row.Coef)));
    case Fsel:
    case Fdiscrete:
    case FmsrInp:
    case FlistSel:
      // Only phase 0 has a stored text for these types.
      return phase == 0 && row.ValueKept ? OutsideText(QString::number(row.KeptCode)) : QString();
    case Fbitfield:
      return phase == 0 && row.ValueKept
                 ? OutsideText(QStringLiteral("0x") + QString::number(row.KeptCode, 16).toUpper())
                 : QString();
    case Fphases: {
      // Phases outside the row's count, or no longer kept, have none.
      if (phase < 0 || phase >= PhasesOf(row) || !row.PhaseKept(phase)) return {};
      const uint16_t kept = row.KeptPhases[size_t(phase)];
      // Empty once the editor again shows the kept provider.
      return EditorPhases(row)[size_t(phase)] == kept ? QString() : OutsideText(ProviderText(kept));
    }
    default:
      return {};
  }
}

QString NewValueText(const TMenuPanel& row) {
  switch (row.GetLineType()) {
    case Ffloat:
      return QString::fromStdString(ScaledValueText(row.Value, row.Coef));
    case Fstring:
    case ForderCode:
      return row.ValueEdit ? row.ValueEdit->text() : QString();
    case Fsel:
    case Fdiscrete:
    case FmsrInp:
    case FlistSel:
      // ShownText includes a kept text that MarkBox put in the box.
      return row.SelCombo ? row.SelCombo->ShownText() : QString();
    case Fphases: {
      QStringList phases;
      for (int p = 0; p < PhasesOf(row); ++p)
        if (const TRowCombo* box = row.PhaseBox(p)) phases << box->ShownText();
      return phases.join(QStringLiteral(", "));
    }
    case Fbitfield: {
      // A marked kept value takes the place of the bits.
      if (const QString kept = StoredOutsideText(row, 0); !kept.isEmpty()) return kept;
      QString bits;
      // The bits are joined from position 1 upward; missing bit edits are skipped.
      for (int position = 1; position <= std::min<int>(row.BitCount, 8); ++position)
        if (const TBitEdit* bit = row.BitEdits[size_t(position - 1)]) bits += bit->text();
      return bits;
    }
    default:
      return {};
  }
}
