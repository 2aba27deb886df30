/*
 * Builds and runs the measurement window's alarm and channel dialogs, with their checks kept as
 * plain functions. TAlarmDialog lays out one row per threshold: a check, an edit and a sound box.
 * It keeps each edit's enabled state, colour and sound box in step with the checks, normalises the
 * text when an edit is left, and on "Да" closes only when ThresholdOrderError finds the enabled
 * thresholds in order. Mask, Thresholds and Sounds read the result back from the widgets.
 * TChannelDialog shows one check box per row in a scroll area, with a check that sets them all.
 */
#include "monitor/MsrDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <charconv>
#include <cmath>

#include "monitor/MsrFormat.h"
#include "settings/MessageDialog.h"

namespace {

// The texts here are UTF-8, so they are converted as such.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The edit backgrounds of the four thresholds in kThresholdNames order, as 0xBBGGRR: red, yellow,
// cyan and blue.
const std::uint32_t kThresholdColours[4] = {0x0000FF, 0x00FFFF, 0xFFFF00, 0xFF0000};

void Colour(QLineEdit* edit, bool enabled, std::uint32_t bgr) {
  QPalette palette = edit->palette();
  // A disabled edit turns white, so a colour shows only for active thresholds.
  palette.setColor(QPalette::Base, enabled ? QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF))
                                           : QColor(Qt::white));
  edit->setPalette(palette);
}

QPushButton* Button(QDialog* dialog, const char* caption, int left, int top) {
  auto* button = new QPushButton(QString::fromUtf8(caption), dialog);
  button->setGeometry(left, top, 70, 25);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// Each enabled threshold is compared with every enabled one after it, skipping disabled ones, and
// equal values also fail. With ErrUp 10, WarUp off and WarDown 12, the pair ErrUp/WarDown is
// reported.
std::string ThresholdOrderError(const std::array<bool, 4>& enabled, const std::array<double, 4>& values) {
  for (int upper = 0; upper < 3; ++upper) {
    if (!enabled[std::size_t(upper)]) continue;
    for (int lower = upper + 1; lower < 4; ++lower)
      if (enabled[std::size_t(lower)] && values[std::size_t(lower)] >= values[std::size_t(upper)])
        return std::string(kThresholdNames[upper]) + "\nменьше\n" + kThresholdNames[lower];
  }
  return {};
}

std::string NormaliseThreshold(const std::string& text, double entered) {
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  // from_chars takes no leading '+', so one is dropped here; a '-' stays and parses.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole trimmed text must be one finite number. Empty text, "1.2.3", "-" and "inf" all fall
  // back to entered.
  if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(value))
    value = entered;
  // The value is rounded to three decimals: "  +1.23456 " becomes 1.235.
  return GeneralNumber(std::nearbyint(value * 1000) / 1000);
}

const std::vector<std::string>& AlarmSoundNames() {
  // The program sounds an alarm with the system's beep; that is all it can
  // play on every desktop, so that is all the boxes offer.
  static const std::vector<std::string> names = {kSystemBeepName};
  return names;
}

std::string AlarmSoundShown(const std::string& stored) {
  const std::vector<std::string>& names = AlarmSoundNames();
  for (const std::string& name : names)
    if (name == stored) return name;
  // Names kept by other systems (".Default", "SystemHand", "WindowsUAC") and
  // unknown ones sound as the system beep.
  return names.front();
}

TAlarmDialog::TAlarmDialog(QWidget* parent, const std::string& name, const std::string& unit,
                           const std::array<double, 4>& thresholds, const std::array<std::string, 4>& sounds,
                           std::uint16_t mask)
    : QDialog(parent) {
  setWindowTitle(Q("Сигнализация для " + name + ", " + unit));
  // The default beeps whatever name it is given; a test can replace it.
  PlaySound = [](const std::string&) { QApplication::beep(); };
  SoundCheck = new QCheckBox(QString::fromUtf8("Проигрывать звук"), this);
  SoundCheck->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10));
  // In the mask, AlarmSound marks the sound check and bit i+1 marks threshold i, so ErrUp is bit 1
  // and ErrDown bit 4. Mask rebuilds the same layout.
  SoundCheck->setChecked(mask & AlarmSound);
  for (std::size_t i = 0; i < 4; ++i) {
    auto* check = new QCheckBox(QString::fromUtf8(kThresholdNames[i]), this);
    check->setFont(QFont(QStringLiteral("Arial"), 10));
    check->setChecked(mask & (1u << (i + 1)));
    LimitChecks[i] = check;
    auto* edit = new QLineEdit(Q(GeneralNumber(thresholds[i])), this);
    edit->setFont(QFont(QStringLiteral("Arial"), 8));
    // The edit takes at most 13 characters of signs, digits and points. The validator does not
    // check their order; NormaliseThreshold deals with that.
    edit->setMaxLength(13);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+0-9.]*")), edit));
    ThresholdEdits[i] = edit;
    auto* box = new QComboBox(this);
    box->setFont(QFont(QStringLiteral("Arial"), 8));
    for (const std::string& sound : AlarmSoundNames()) box->addItem(Q(sound));
    // A stored name is shown as the offered sound it plays as; if findText fails, the box falls
    // back to the first entry.
    box->setCurrentIndex(std::max(0, box->findText(Q(AlarmSoundShown(sounds[i])))));
    // The stored name and the starting value are kept apart from the widgets: Sounds uses the
    // name, and an unreadable edit reverts to the value.
    stored_[i] = sounds[i];
    SoundBoxes[i] = box;
    entered_[i] = thresholds[i];
  }
  // LayOut must run before the connections below, since it creates ButYes and ButCancel.
  // SoundCheck must already exist here, because LClick reads it.
  LayOut();
  for (std::size_t i = 0; i < 4; ++i) {
    const int index = int(i);
    QComboBox* box = SoundBoxes[i];
    connect(LimitChecks[i], &QCheckBox::clicked, this, [this, index] { LClick(index); });
    connect(ThresholdEdits[i], &QLineEdit::editingFinished, this, [this, index] { VExit(index); });
    connect(box, &QComboBox::activated, this, [this, box] {
      if (PlaySound) PlaySound(box->currentText().toStdString());
    });
    // Sets each row's starting enabled state and colour from the mask.
    LClick(index);
  }
  connect(SoundCheck, &QCheckBox::clicked, this, [this] { L0Click(); });
  connect(ButYes, &QPushButton::clicked, this, [this] { ButLimitClick(1); });
  connect(ButCancel, &QPushButton::clicked, this, [this] { ButLimitClick(0); });
}

void TAlarmDialog::LayOut() {
  // The usual places, moved apart when the captions or sound names on the
  // fonts at hand need more room than they give.
  int checkWidth = 200, boxWidth = 100;
  for (std::size_t i = 0; i < 4; ++i) {
    checkWidth = std::max(checkWidth, LimitChecks[i]->sizeHint().width());
    boxWidth = std::max(boxWidth, SoundBoxes[i]->sizeHint().width());
  }
  // Edits are 90 px wide and start 5 px after the checks, and the boxes start 20 px after the
  // edits. With the usual widths of 200 and 100 this puts the edits at 225 and the boxes at 335,
  // for a width of exactly 450.
  const int editLeft = 20 + checkWidth + 5;
  const int boxLeft = editLeft + 90 + 20;
  const int width = std::max(450, boxLeft + boxWidth + 15);
  setFixedSize(width, 270);
  for (std::size_t i = 0; i < 4; ++i) {
    const int top = 20 + 25 * int(i);
    LimitChecks[i]->setGeometry(20, top, checkWidth, 22);
    // Edits and boxes sit 3 px higher than their check to line up with its text.
    ThresholdEdits[i]->setGeometry(editLeft, top - 3, 90, 21);
    SoundBoxes[i]->setGeometry(boxLeft, top - 3, boxWidth, 21);
  }
  SoundCheck->setGeometry(25, 150, std::max(180, SoundCheck->sizeHint().width()), 22);
  // height() is read after setFixedSize, so both buttons sit 40 px above the 270 px bottom.
  ButYes = Button(this, "Да", 100, height() - 40);
  ButCancel = Button(this, "Отмена", width - 170, height() - 40);
}

void TAlarmDialog::LClick(int index) {
  const auto i = std::size_t(index);
  const bool on = LimitChecks[i]->isChecked();
  ThresholdEdits[i]->setEnabled(on);
  Colour(ThresholdEdits[i], on, kThresholdColours[i]);
  // A sound box is usable only while its threshold is on and sound is enabled; L0Click applies the
  // same rule to all four boxes.
  SoundBoxes[i]->setEnabled(on && SoundCheck->isChecked());
}

void TAlarmDialog::L0Click() {
  // Each edit's enabled state stands in for its threshold check here, since LClick keeps the two
  // equal.
  for (std::size_t i = 0; i < 4; ++i) SoundBoxes[i]->setEnabled(SoundCheck->isChecked() && ThresholdEdits[i]->isEnabled());
}

void TAlarmDialog::VExit(int index) {
  const auto i = std::size_t(index);
  const std::string text = NormaliseThreshold(ThresholdEdits[i]->text().toStdString(), entered_[i]);
  ThresholdEdits[i]->setText(Q(text));
  // The shown value becomes the fallback, so the next unreadable entry in this edit reverts to it
  // rather than to the opening value.
  entered_[i] = NumberOrZero(text);
}

std::uint16_t TAlarmDialog::Mask() const {
  std::uint16_t mask = SoundCheck->isChecked() ? AlarmSound : 0;
  for (std::size_t i = 0; i < 4; ++i)
    if (LimitChecks[i]->isChecked()) mask = static_cast<std::uint16_t>(mask | (1u << (i + 1)));
  return mask;
}

std::array<double, 4> TAlarmDialog::Thresholds() const {
  std::array<double, 4> values{};
  for (std::size_t i = 0; i < 4; ++i)
    values[i] = NumberOrZero(NormaliseThreshold(ThresholdEdits[i]->text().toStdString(), entered_[i]));
  return values;
}

std::array<std::string, 4> TAlarmDialog::Sounds() const {
  std::array<std::string, 4> names;
  for (std::size_t i = 0; i < 4; ++i) {
    // A stored name stays as it is unless another sound was chosen for it.
    const std::string shown = SoundBoxes[i]->currentText().toStdString();
    // A stored "SystemHand" that is shown as the system beep therefore stays "SystemHand" when the
    // dialog is confirmed.
    names[i] = shown == AlarmSoundShown(stored_[i]) ? stored_[i] : shown;
  }
  return names;
}

void TAlarmDialog::ButLimitClick(int tag) {
  // Any tag but 1 closes with 2 without any check.
  if (tag != 1) {
    done(2);
    return;
  }
  std::array<bool, 4> enabled{};
  for (std::size_t i = 0; i < 4; ++i) enabled[i] = LimitChecks[i]->isChecked();
  // Disabled thresholds take no part in the order check, whatever their edits hold.
  const std::string error = ThresholdOrderError(enabled, Thresholds());
  if (!error.empty()) {
    // The method returns without closing, so the dialog stays open for the values to be corrected.
    MessageDialog("Проверка значений", error, 3, 0, false, false);
    return;
  }
  done(6);
}

TChannelDialog::TChannelDialog(QWidget* parent, const std::vector<std::pair<std::string, bool>>& rows)
    : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Выбор каналов"));
  auto* content = new QWidget;
  int widest = 0;
  for (const auto& [caption, checked] : rows) {
    auto* box = new QCheckBox(Q(caption), content);
    box->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10));
    box->setChecked(checked);
    widest = std::max(widest, box->sizeHint().width());
    ChannelBoxes.push_back(box);
  }
  // The usual 200 px, wider when a row's name needs it on the fonts at hand.
  ChannelScroll = new QScrollArea(this);
  // The width allows for the 15 px indent, the widest caption, the vertical scroll bar and the
  // frame, and is never under 200 px.
  const int scrollBar = ChannelScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ChannelScroll);
  const int frame = 2 * ChannelScroll->frameWidth();
  setFixedSize(std::max(200, 15 + widest + 5 + scrollBar + frame + 10), 270);
  ChannelScroll->setGeometry(5, 5, width() - 10, height() - 82);
  // The boxes fill the visible width inside the scroll area, or match the widest caption when that
  // is wider.
  const int boxWidth = std::max(widest, width() - 10 - frame - scrollBar - 20);
  for (std::size_t i = 0; i < ChannelBoxes.size(); ++i) ChannelBoxes[i]->setGeometry(15, 20 * int(i) + 10, boxWidth, 20);
  // The content takes 20 px per row plus margins, so the area scrolls once the rows exceed its 188
  // px height.
  content->resize(boxWidth + 20, 20 * int(rows.size()) + 20);
  ChannelScroll->setWidget(content);
  ChannelAllCheck = new QCheckBox(QString::fromUtf8("Все"), this);
  QFont bold(QStringLiteral("Arial"), 8);
  bold.setBold(true);
  ChannelAllCheck->setFont(bold);
  ChannelAllCheck->setGeometry(22, height() - 75, 120, 22);
  QPalette palette = ChannelAllCheck->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
  ChannelAllCheck->setPalette(palette);
  ButYes = Button(this, "Да", 15, height() - 40);
  ButCancel = Button(this, "Отмена", width() - 85, height() - 40);
  connect(ButYes, &QPushButton::clicked, this, [this] { ButEnterClick(1); });
  connect(ButCancel, &QPushButton::clicked, this, [this] { ButEnterClick(0); });
  connect(ChannelAllCheck, &QCheckBox::clicked, this, [this] { ChSel0Click(); });
}

// 1 closes with 6 and any other tag closes with 2, as the alarm dialog does.
void TChannelDialog::ButEnterClick(int tag) { done(tag == 1 ? 6 : 2); }

void TChannelDialog::ChSel0Click() {
  // Every row takes the state of "Все"; checking single rows does not change "Все" in turn.
  for (QCheckBox* box : ChannelBoxes) box->setChecked(ChannelAllCheck->isChecked());
}
