// The measurement window's row menu, alarm and channel dialogs, the "Всё"
// check box and the colours of the rows and of the diagram's background.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <optional>

#include "link/ConfigIni.h"
#include "monitor/MsrDialogs.h"
#include "monitor/MsrDiagram.h"
#include "monitor/UnitMsr.h"

namespace {

QColor FromBgr(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
std::uint32_t ToBgr(const QColor& c) {
  return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

}  // namespace

void TMsr::BuildPopups() {
  AlarmPopup = new QMenu(this);
  AP1 = AlarmPopup->addAction(QString::fromUtf8("Выбор каналов"));
  AP2 = AlarmPopup->addAction(QString::fromUtf8("Сигнализация"));
  connect(AP1, &QAction::triggered, this, [this] { ChannelDialog(); });
  connect(AP2, &QAction::triggered, this, [this] { AlarmDialog(popupRow_); });
  ColorPopup = new QMenu(this);
  CP1 = ColorPopup->addAction(QString::fromUtf8("Изменить цвет фона"));
  CP2 = ColorPopup->addAction(QString::fromUtf8("Цвет фона по умолчанию"));
  connect(CP1, &QAction::triggered, this, [this] { CP1Click(); });
  connect(CP2, &QAction::triggered, this, [this] { CP2Click(); });
  Graph->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Graph, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ColorPopup->popup(Graph->mapToGlobal(at)); });
  connect(CheckAll, &QCheckBox::clicked, this, [this] { CheckAllClick(); });
  RunDialog = [](QDialog& dialog) { return dialog.exec(); };
  ChooseColor = [this](std::uint32_t current) -> std::optional<std::uint32_t> {
    const QColor chosen = QColorDialog::getColor(FromBgr(current), this);
    if (!chosen.isValid()) return std::nullopt;
    return ToBgr(chosen);
  };
}

void TMsr::MsrMouseDown(int row, bool onPrimaryBox, const QPoint& globalPos) {
  AP1->setEnabled(!MsrRows.empty());
  AP2->setEnabled(onPrimaryBox);
  popupRow_ = row;
  AlarmPopup->popup(globalPos);
}

void TMsr::AlarmDialog(int row) {
  if (row < 1 || static_cast<std::size_t>(row) > MsrRows.size()) return;
  std::string name, unit;
  std::optional<TAlarmDialog> dialog;
  {
    // The row is only read here: a reading may clear the rows while the
    // dialog is open.
    const TMsrData& data = MsrRows[std::size_t(row) - 1];
    name = data.name->text().toStdString();
    unit = data.unit1->text().toStdString();
    const TAlarmThresholds& t = data.thresholds;
    dialog.emplace(this, name, unit, std::array<double, 4>{t.ErrUp, t.WarUp, t.WarDown, t.ErrDown}, data.sounds,
                   data.mask);
  }
  dialog->PlaySound = [this](const std::string& alias) {
    if (PlaySoundAlias) PlaySoundAlias(alias);
  };
  if (RunDialog(*dialog) != 6) return;
  const std::uint16_t mask = dialog->Mask();
  const std::array<double, 4> values = dialog->Thresholds();
  const std::array<std::string, 4> sounds = dialog->Sounds();
  // The measurement's settings entry keeps the answer, so a row built for it
  // later alarms by it.
  if (const std::size_t k = FindMsrSetting(name, unit)) {
    TColorCheck& entry = MsrSettings[k - 1];
    entry.ErrUp = values[0];
    entry.WarUp = values[1];
    entry.WarDown = values[2];
    entry.ErrDown = values[3];
    entry.sErrUp = sounds[0];
    entry.sWarUp = sounds[1];
    entry.sWarDown = sounds[2];
    entry.sErrDown = sounds[3];
    entry.Mask = mask;
  }
  // A reading may have cleared the rows, or built them anew, while the
  // dialog was open: the row is looked for again.
  const std::size_t found = FindMsrRow(name, unit);
  if (found == 0) return;
  const std::size_t index = found - 1;
  TMsrData& data = MsrRows[index];
  // The row starts over: no alarm until its next value.
  if (index < 64) {
    BlinkMask &= ~(std::uint64_t{1} << index);
    SteadyMask &= ~(std::uint64_t{1} << index);
  }
  data.state = 0;
  SetIndicator(int(index) + 1, false);
  data.mask = mask;
  data.thresholds = {values[0], values[1], values[2], values[3]};
  data.sounds = sounds;
}

void TMsr::ChannelDialog() {
  // The measurement each box is about: a reading may build the rows anew,
  // in another order or with others, while the dialog is open.
  std::vector<std::pair<std::string, std::string>> asked;
  std::vector<std::pair<std::string, bool>> rows;
  for (const TMsrData& row : MsrRows) {
    asked.push_back({row.name->text().toStdString(), row.unit1->text().toStdString()});
    rows.push_back({asked.back().first + " (" + asked.back().second + ")", row.visible});
  }
  TChannelDialog dialog(this, rows);
  if (RunDialog(dialog) != 6) return;
  std::vector<bool> shown;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    shown.push_back(dialog.ChannelBoxes[i]->isChecked());
    if (const std::size_t k = FindMsrSetting(asked[i].first, asked[i].second)) MsrSettings[k - 1].Visible = shown[i];
  }
  MsrBox->verticalScrollBar()->setValue(0);
  MsrUnit.VisibleRowCount = 0;
  std::vector<bool> used(asked.size(), false);
  for (TMsrData& row : MsrRows) {
    // Each row takes the first box of its name and unit not yet taken; a row
    // the dialog did not show keeps its state.
    const std::pair<std::string, std::string> identity{row.name->text().toStdString(),
                                                       row.unit1->text().toStdString()};
    for (std::size_t i = 0; i < asked.size(); ++i) {
      if (used[i] || asked[i] != identity) continue;
      used[i] = true;
      row.visible = shown[i];
      break;
    }
    PlaceMsrRow(row);
  }
  RedrawPicture();
}

void TMsr::CheckAllClick() {
  for (TMsrData& row : MsrRows) row.check->setChecked(CheckAll->isChecked());
}

void TMsr::CP1Click() {
  if (!ChooseColor) return;
  if (const std::optional<std::uint32_t> colour = ChooseColor(MsrUnit.DiagramColor)) {
    MsrUnit.DiagramColor = *colour;
    RedrawPicture();
  }
}

void TMsr::CP2Click() {
  MsrUnit.DiagramColor = ToBgr(palette().color(QPalette::Button));
  RedrawPicture();
}

void TMsr::SelectColor(int row) {
  if (row < 1 || static_cast<std::size_t>(row) > MsrRows.size() || !ChooseColor) return;
  // The row is only read here: a reading may clear the rows while the
  // dialog is open.
  const TMsrData& asked = MsrRows[std::size_t(row) - 1];
  const std::string name = asked.name->text().toStdString(), unit = asked.unit1->text().toStdString();
  const std::optional<std::uint32_t> colour = ChooseColor(asked.colourValue);
  if (!colour) return;
  // The measurement's settings entry keeps the colour, so a row built for it
  // later carries it.
  if (const std::size_t k = FindMsrSetting(name, unit)) MsrSettings[k - 1].Color = static_cast<std::int32_t>(*colour);
  if (const std::size_t index = FindMsrRow(name, unit)) {
    TMsrData& data = MsrRows[index - 1];
    data.colourValue = *colour;
    QPalette palette = data.colour->palette();
    palette.setColor(QPalette::Window, FromBgr(*colour));
    data.colour->setPalette(palette);
  }
  RedrawPicture();
}

std::size_t TMsr::FindMsrRow(const std::string& name, const std::string& unit) const {
  for (std::size_t i = 0; i < MsrRows.size(); ++i)
    if (MsrRows[i].name->text().toStdString() == name && MsrRows[i].unit1->text().toStdString() == unit) return i + 1;
  return 0;
}

void TMsr::RedrawPicture() {
  QPalette palette = ArrowBox->palette();
  palette.setColor(QPalette::Window, FromBgr(MsrUnit.DiagramColor));
  ArrowBox->setPalette(palette);
  if (MsrUnit.VectorMode) DrawVectorDiagram();
  else DrawSwitch(false);
}
