/*
 * Builds the settings protocol or the MODBUS memory map from what the configuration window shows
 * now, and writes it to a file. CollectReportInput walks the visible menu pages and turns each
 * shown row panel into a TReportRow through RowOf. TMainWindowPort::FillInfoFromConfig picks the
 * identity values out of the configuration and information pages by row name. CreateModbusMap
 * chains these steps: it checks that a configuration is open, collects the input, copies four
 * identity values into SiteNames, asks for the file name, lays out the lines with ReportLines and
 * writes them in one step. Every outcome is reported through a message box.
 */
#include "settings/ModbusMap.h"

#include "settings/ArchiveFolders.h"

#include <QDateTime>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"
#include "settings/MainWindowPort.h"
#include "settings/MessageDialog.h"
#include "settings/ReportFileChoice.h"
#include "settings/RowValues.h"
#include "settings/UnitData.h"

namespace {

// Stands in for identity values the configuration does not hold.
const QString kNone = QStringLiteral("---");

std::filesystem::path ToPath(const QString& text) { return std::filesystem::path(text.toStdString()); }

// A plain message with no scope choice; the returned dialog code is passed back unchanged.
uint8_t Message(const QString& caption, const QString& text, uint8_t kind, uint8_t buttons) {
  return MessageDialog(caption.toStdString(), text.toStdString(), kind, buttons, false, false);
}

// Shown as far as the model is concerned: not hidden by the interrelations
// (the window itself may be off screen).
bool Shown(const QWidget* widget) { return widget && widget->isVisibleTo(widget->parentWidget()); }

// A missing label reads as an empty text.
QString TextOf(const QLabel* label) { return label ? label->text() : QString(); }

TReportRow RowOf(const TMenuPanel& panel) {
  TReportRow row;
  row.Num = TextOf(panel.NumLabel);
  row.Name = TextOf(panel.NameLabel);
  row.Step = TextOf(panel.StepLabel);
  row.MbAddr = panel.MbAddr;
  row.LineType = panel.GetLineType();
  if (panel.SelCombo) {
    // Every entry of the combo is kept, in order, so the map can list each entry's number beside
    // it.
    for (int i = 0; i < panel.SelCombo->count(); ++i) row.SelEntries << panel.SelCombo->itemText(i);
    row.SelText = panel.SelCombo->currentText();
  }
  if (panel.PhaseCombo2) row.Phase2Text = panel.PhaseCombo2->currentText();
  if (panel.PhaseCombo3) row.Phase3Text = panel.PhaseCombo3->currentText();
  if (panel.ValueEdit) row.ValueText = panel.ValueEdit->text();
  // Only bit edits that are shown contribute, concatenated in BitEdits order.
  for (const TBitEdit* bit : panel.BitEdits)
    if (Shown(bit)) row.Bits += bit->text();
  // A value the description does not cover is stated as the current-value
  // column shows it: the file and the device hold that value, not the entry
  // the editor falls back to.
  const auto stateKept = [&panel](QString& text, int phase) {
    const QString kept = StoredOutsideText(panel, phase);
    if (!kept.isEmpty()) text = kept;
  };
  // Phase rows replace phases 2 and 3 from StoredOutsideText phases 1 and 2, then fall through so
  // phase 1's SelText uses phase 0, like every other selection type.
  switch (row.LineType) {
    case Ffloat:
      stateKept(row.ValueText, 0);
      break;
    case Fbitfield:
      stateKept(row.Bits, 0);
      break;
    case Fphases:
      stateKept(row.Phase2Text, 1);
      stateKept(row.Phase3Text, 2);
      [[fallthrough]];
    default:
      stateKept(row.SelText, 0);
      break;
  }
  // Limits and digits feed the map's range column through ScaledInteger.
  row.PhaseCount = panel.PhaseCount;
  row.MinValue = panel.MinValue;
  row.MaxValue = panel.MaxValue;
  row.Digits = panel.Digits;
  return row;
}

// The configuration is fully there: menus exist and nothing is still
// being read into them.
bool ConfigurationOpen() {
  // Needs menu data present and no configuration build in progress on MainPort.
  return MenuCount > 0 && !MenuPages.empty() && !(MainPort && MainPort->ConfigurationBeingBuilt());
}

}  // namespace

// Null or hidden tabs are skipped. A page whose index has no MenuRows entry is still added, with
// no rows. Stamp and Identity stay empty here.
TReportInput CollectReportInput() {
  TReportInput input;
  for (std::size_t m = 0; m < MenuPages.size(); ++m) {
    const TTabSheet* sheet = MenuPages[m];
    if (!sheet || !sheet->TabVisible()) continue;
    TReportPage page;
    page.Caption = sheet->Caption();
    page.Hint = sheet->Hint();
    if (m < MenuRows.size())
      for (const TMenuPanel* panel : MenuRows[m])
        if (Shown(panel)) page.Rows.push_back(RowOf(*panel));
    input.Pages.push_back(std::move(page));
  }
  input.DiscSels = DiscSels;
  input.AnalogSelNames = AnalogSelNames;
  return input;
}

// Slots 1..4 come from the information page, 5..8 from the configuration page; slot 0 is never
// set. Names are compared after trimming; a later row with the same name overwrites an earlier
// one. The value is taken from ValueEdit, else SelCombo, else CurrentEdit.
std::array<QString, 9> TMainWindowPort::FillInfoFromConfig() {
  const QString configuration = QStringLiteral("КОНФИГУРАЦИЯ   УСТРОЙСТВА");
  const QString information = QStringLiteral("ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ");
  std::array<QString, 9> values;
  for (std::size_t m = 0; m < MenuPages.size() && m < MenuRows.size(); ++m) {
    const TTabSheet* page = MenuPages[m];
    if (!page) continue;
    const bool isConfiguration = page->Caption().contains(configuration);
    // A caption containing both texts counts as configuration only.
    const bool isInformation = !isConfiguration && page->Caption().contains(information);
    if (!isConfiguration && !isInformation) continue;
    for (const TMenuPanel* row : MenuRows[m]) {
      if (!row || !row->NameLabel) continue;
      const QString name = row->NameLabel->text().trimmed();
      const QString value = row->ValueEdit   ? row->ValueEdit->text()
                            : row->SelCombo  ? row->SelCombo->currentText()
                            : row->CurrentEdit ? row->CurrentEdit->text()
                                               : QString();
      int slot = 0;
      if (isInformation) {
        if (name == QStringLiteral("Модиф.ПРК") || name == QStringLiteral("Модификация") ||
            name == QStringLiteral("Модиф.КАРН"))
          slot = 1;
        else if (name == QStringLiteral("Код заказа")) slot = 2;
        else if (name == QStringLiteral("Серийн.номер")) slot = 3;
        else if (name == QStringLiteral("Версия ПО")) slot = 4;
      } else if (name == QStringLiteral("Объект")) {
        slot = 5;
      } else if (name == QStringLiteral("Подстанция")) {
        slot = 6;
      } else if (name == QStringLiteral("Присоединение")) {
        slot = 7;
      } else if (name == QStringLiteral("Modbus адрес")) {
        slot = 8;
      }
      if (slot > 0) values[std::size_t(slot)] = value.trimmed();
    }
  }
  // Starts at 1, so slot 0 stays empty while every empty slot from 1 to 8 shows "---".
  for (std::size_t n = 1; n < values.size(); ++n)
    if (values[n].isEmpty()) values[n] = kNone;
  return values;
}

void CreateModbusMap(bool map) {
  const QString title = map ? QStringLiteral("Создание карты памяти") : QStringLiteral("Создание протокола");
  // MainPort is needed both for the identity and for the exchange-scope callback below.
  if (!MainPort || !ConfigurationOpen()) {
    Message(title, QStringLiteral("Нет открытой конфигурации"), 3, 0);
    return;
  }
  TReportInput input = CollectReportInput();
  input.Identity = MainPort->FillInfoFromConfig();
  // Identity slots 5, 6, 7 and 3 (object, substation, connection, serial number) go into SiteNames
  // before the file is chosen.
  SiteNames[SiteObject] = input.Identity[5].toStdString();
  SiteNames[SiteSubstation] = input.Identity[6].toStdString();
  SiteNames[SiteConnection] = input.Identity[7].toStdString();
  SiteNames[SiteSerial] = input.Identity[3].toStdString();

  // Default name is DeviceName plus "_ModBus.txt" for the map or ".txt" for the protocol. The
  // callback maps answer 1 to scope 1, 2 to 2 and anything else to 3.
  const std::optional<QString> chosen =
      ChooseReportFile(DeviceName + (map ? QStringLiteral("_ModBus.txt") : QStringLiteral(".txt")),
                       [](uint8_t answer) { MainPort->SetExchangeScope(answer == 1 ? 1 : answer == 2 ? 2 : 3); });
  // No file chosen: return quietly, with no message.
  if (!chosen) return;
  const QString name = *chosen;

  // Day.month.year, two spaces, the time, and a trailing space.
  input.Stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy  hh:mm:ss "));
  const QStringList lines = ReportLines(input, map);
  // The information window's values were only borrowed for the header.
  MainPort->ClearInfo();
  // On a failed write an error (kind 4) is shown and the archive folder is left as it was.
  if (!platform::WriteFileAtomically(ToPath(name), ReportFileBytes(lines))) {
    Message(title,
            map ? QStringLiteral("Невозможно создать или сохранить карту памяти на диск")
                : QStringLiteral("Невозможно создать или сохранить протокол на диск"),
            4, 0);
    return;
  }
  // The archive folder moves only when ArchiveBaseOf finds a non-empty base in the chosen path.
  if (const std::string base = ArchiveBaseOf(name.toStdString()); !base.empty())
    MainPort->SetArchiveDir(QString::fromStdString(base));
  Message(title, map ? QStringLiteral("Карта памяти успешно создана") : QStringLiteral("Протокол успешно создан"), 1,
          0);
}
