/*
 * Builds what a settings exchange sends. It counts the rows that take part, for the progress
 * maximum, and turns a row's value into the device's codes. It also trims and checks text values
 * and builds the USB text commands that write one row or read one menu. TakesPart and VisibleRows
 * are the filter behind both counts. ItemWriteCommand picks its command by the row's line type and
 * uses TakeTextValue and TextRefusal, so a refused text yields no command. Text goes out converted
 * to the wire's code page by Wire.
 */
#include "app/SettingsExchangeValues.h"

#include <algorithm>

#include "settings/Interrelations.h"
#include "settings/MenuPanelValues.h"
#include "settings/RowValues.h"
#include "settings/UnitData.h"
#include "xml/XmlConvert.h"
#include "settings/XmlData.h"

namespace {

// Every text is converted to this code page before it goes on the link, and TextRefusal checks
// against the same page, so a text it passes converts without substitutes.
constexpr int kWireCodePage = 1251;

// Position counts from 0 here, unlike the menu numbers from 1 used elsewhere. A position past any
// of the three lists or past MenuCount never takes part.
bool TakesPart(std::size_t position) {
  if (position >= MenuStages.size() || position >= MenuPages.size() || position >= MenuCount) return false;
  const TTabSheet* page = MenuPages[position];
  const std::uint16_t kind = MenuStages[position].kind;
  return page && page->TabVisible() && (kind == MenuKindConfiguration || kind == MenuKindOther);
}

// Hidden rows never count, and with writableOnly the read-only rows (Ro 1) are left out too. A
// position without a row list counts 0.
int VisibleRows(std::size_t position, bool writableOnly) {
  if (position >= MenuRows.size()) return 0;
  int count = 0;
  for (const TMenuPanel* row : MenuRows[position])
    if (row && !row->isHidden() && (!writableOnly || row->Ro != 1)) ++count;
  return count;
}

TLineType TypeOf(const TMenuPanel& row) {
  // Bit 7 of a stored line type is a flag, not part of the type.
  return static_cast<TLineType>(row.GetLineType() & 0x7F);
}

std::string Wire(const QString& text) { return Utf8ToAnsi(text.toStdString(), kWireCodePage, nullptr); }

}  // namespace

// Sums the rows over every page that takes part: two such pages with 5 and 3 visible rows give 8.
int ExchangeRowCount(bool writableOnly) {
  int count = 0;
  for (std::size_t k = 0; k < MenuPages.size(); ++k)
    if (TakesPart(k)) count += VisibleRows(k, writableOnly);
  return count;
}

// Menu 0 stands for no menu and counts 0; menu 3 is position 2.
int MenuRowCount(std::uint16_t menu, bool writableOnly) {
  return menu == 0 ? 0 : VisibleRows(menu - 1u, writableOnly);
}

std::int64_t SelectionCode(const TMenuPanel& row) { return RowCode(row); }

// A phase count of 0 still sends one phase, and a count of 5 sends three.
int PhasesSent(const TMenuPanel& row) { return std::clamp<int>(row.PhaseCount, 1, 3); }

// Zeroing the unsent phases keeps the code of a phase the row lacks out of both the text command
// and the MODBUS register: a row with 2 phases gives {a, b, 0}.
std::array<std::uint16_t, 3> PhaseCodes(const TMenuPanel& row) {
  std::array<std::uint16_t, 3> codes = RowPhases(row);
  for (int p = PhasesSent(row); p < 3; ++p) codes[std::size_t(p)] = 0;
  return codes;
}

QString TakeTextValue(TMenuPanel& row) {
  if (!row.ValueEdit) return QStringLiteral("---");
  QString text = row.ValueEdit->text().trimmed();
  if (text.isEmpty()) text = QStringLiteral("---");
  // The edit is set only when trimming or the placeholder changed the text, so the user sees
  // exactly what is sent.
  if (text != row.ValueEdit->text()) row.ValueEdit->setText(text);
  return text;
}

// The first failure found is returned, in this order: a quote or control character, then the
// refusal word, then the code-page conversion. The converted text is thrown away; only defaultUsed
// counts.
std::string TextRefusal(const QString& text) {
  for (const QChar c : text) {
    if (c == QLatin1Char('"')) return "двойная кавычка в тексте";
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return "управляющий символ в тексте";
  }
  // A reply that holds the refusal word is taken for a refusal as a whole:
  // the text could never be read back.
  if (text.contains(QStringLiteral("ERROR"))) return "слово ERROR в тексте";
  bool defaultUsed = false;
  Utf8ToAnsi(text.toStdString(), kWireCodePage, &defaultUsed);
  if (defaultUsed) return "символ текста не передается устройству";
  return {};
}

std::string ItemWriteCommand(const TIndexStage& menu, TMenuPanel& row, std::string* refusal) {
  // The head is the menu index, 1, the row's Id and a space: index 4 and Id 12 give "4 1 12 "
  // before the value.
  const std::string head = std::to_string(menu.index) + " 1 " + std::to_string(row.Id) + " ";
  switch (TypeOf(row)) {
    case Fsel:
      return "SETSVAL " + head + std::to_string(SelectionCode(row));
    case Ffloat:
      // NewVarControl runs first, so Value holds the checked number that the row shows after its
      // check.
      row.NewVarControl();
      return "SETSVAL " + head + GeneralNumberText(row.Value);
    case Fstring: {
      const QString text = TakeTextValue(row);
      const std::string why = TextRefusal(text);
      if (!why.empty()) {
        if (refusal) *refusal = why;
        return {};
      }
      // The value goes in double quotes, which is why TextRefusal refuses a double quote.
      return "SETSSTR " + head + "\"" + Wire(text) + "\"";
    }
    case Fbitfield:
      return "SETSVAL " + head + std::to_string(RowCode(row));
    case Fphases: {
      const auto codes = PhaseCodes(row);
      std::string command = "SETPHASES " + head + std::to_string(codes[0]);
      // Only PhasesSent codes are added: a two-phase row sends SETPHASES, the head, a and b.
      for (int p = 1; p < PhasesSent(row); ++p) command += " " + std::to_string(codes[std::size_t(p)]);
      return command;
    }
    case Fdiscrete:
    case FmsrInp:
    case FlistSel:
      return "SETSVAL " + head + std::to_string(RowCode(row));
    default:
      // Other line types yield an empty command, which the caller takes as a row to pass over.
      return {};
  }
}

std::string MenuReadCommand(const TIndexStage& menu) {
  return "GETSUBITEMS " + std::to_string(menu.index) + " " + std::to_string(menu.stage) + " 0";
}
