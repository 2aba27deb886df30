// The breaker control panel of the measurement window (MODBUS): the picture
// of the breaker, the indicators and selectors of the configuration's
// SWITCH section, select-then-command for on and off, the latch resets, and
// the panel step of every MODBUS reading.
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/ReplyIds.h"
#include "app/SettingsModbus.h"
#include "monitor/MsrConfig.h"
#include "monitor/MsrDiagram.h"
#include "monitor/UnitMsr.h"
#include "settings/MessageDialog.h"

namespace {

// Special values of the pending command (below them: a selector write).
constexpr std::uint16_t kSelectArmed = 0xFFFD;
constexpr std::uint16_t kOffSent = 0xFFFE;
constexpr std::uint16_t kOnSent = 0xFFFF;
constexpr int kPictureLeft = 30, kPictureTop = 13, kPictureWidth = 89, kPictureHeight = 239;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
QColor FromBgr(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

void Message(const char* caption, const char* text, std::uint8_t kind) { MessageDialog(caption, text, kind, 0, false, false); }

void SendRequest(std::uint8_t function, std::uint16_t start, std::uint16_t value, std::uint16_t replyId) {
  SendModbusRequest({0, function, std::uint8_t(start >> 8), std::uint8_t(start & 0xFF), std::uint8_t(value >> 8),
                     std::uint8_t(value & 0xFF)},
                    replyId);
}

bool IsPanelModel(const QString& name) {
  for (const char* model : {"ПРК-10М.В2", "ПРК-10М.В3", "ПРК-10М.В4"})
    if (name == QString::fromUtf8(model)) return false;
  return true;
}

// The value of a read reply: a register (function 3, two bytes) or the
// first input byte (function 2, one byte).
bool ItemValue(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception, std::uint16_t& value) {
  const std::vector<std::uint8_t> data = ReplyData(bytes, lastIndex);
  if (exception || bytes.size() < 3) return false;
  if (bytes[1] == 3 && bytes[2] == 2 && data.size() == 2) {
    value = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    return true;
  }
  if (bytes[1] == 2 && bytes[2] == 1 && data.size() == 1) {
    value = data[0];
    return true;
  }
  return false;
}

// The width a control needs for its text in the bold or the plain form of
// its font, with `room` around the text; never below `usual`.
int WidthFor(const QWidget* control, const QString& text, bool bold, int room, int usual) {
  QFont font = control->font();
  font.setBold(bold);
  return std::max(usual, QFontMetrics(font).horizontalAdvance(text) + room);
}

// Room around a push button's text: its margins and frame.
int ButtonRoom(const QPushButton* button) {
  const QStyle* style = button->style();
  return 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
              style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button)) + 4;
}

// The select window is open: the panel step has ended with the breaker
// read, and operation 13 waits for on or off (or the window to run out).
bool SelectWindowOpen() { return PendingSwitchCommand == kSelectArmed && SelectCountdown > 0 && ReplyId == 0; }

// An indicator is lit on 1, or on 0 when its input is inverted.
bool IsLit(std::uint16_t value, std::uint16_t turn) { return (value == 1 && turn == 0) || (value == 0 && turn == 1); }

}  // namespace

void TMsr::BuildSwitchControls(QWidget* parent) {
  BevelSw = new QFrame(parent);
  BevelSw->setFrameStyle(QFrame::Box | QFrame::Raised);
  BevelSw->setGeometry(kPictureLeft - 3, kPictureTop - 3, kPictureWidth + 6, kPictureHeight + 6);
  BevelSw->lower();
  ButSel = new QPushButton(QString::fromUtf8("Выбор"), parent);
  ButOn = new QPushButton(QString::fromUtf8("Включить"), parent);
  ButOff = new QPushButton(QString::fromUtf8("Отключить"), parent);
  ButSel->setGeometry(135, 40, 95, 26);
  ButOn->setGeometry(135, 100, 95, 26);
  ButOff->setGeometry(135, 140, 95, 26);
  DelayLab = new QLabel(parent);
  DelayLab->setGeometry(135, 72, 95, 20);
  for (QPushButton* button : {ButSel, ButOn, ButOff}) button->setCursor(Qt::PointingHandCursor);
  connect(ButSel, &QPushButton::clicked, this, [this] { ButSelClick(); });
  connect(ButOn, &QPushButton::clicked, this, [this] { ButOnClick(); });
  connect(ButOff, &QPushButton::clicked, this, [this] { ButOffClick(); });
  connect(ButConfirmRel, &QPushButton::clicked, this, [this] { ButConfirmRelClick(); });
  connect(ButConfirmLed, &QPushButton::clicked, this, [this] { ButConfirmLedClick(); });
  ButConfirmRel->setToolTip(QString::fromUtf8("Сброс фиксации срабатывания выходных реле"));
  ButConfirmLed->setToolTip(QString::fromUtf8("Сброс фиксации срабатывания светодиодных индикаторов"));
  // 130 pixels each, or what their captions need.
  const int relWidth = WidthFor(ButConfirmRel, ButConfirmRel->text(), false, ButtonRoom(ButConfirmRel), 130);
  ButConfirmRel->setGeometry(8, 38, relWidth, 24);
  ButConfirmLed->setGeometry(8 + relWidth + 4, 38,
                             WidthFor(ButConfirmLed, ButConfirmLed->text(), false, ButtonRoom(ButConfirmLed), 130), 24);
  ShowSwitchControls(false);
}

void TMsr::ShowSwitchControls(bool on) {
  for (QWidget* control : std::initializer_list<QWidget*>{ButOn, ButOff, ButSel, DelayLab, BevelSw, ButConfirmRel,
                                                          ButConfirmLed})
    control->setVisible(on);
  for (TSWData& item : SwitchItems)
    for (QWidget* w : std::initializer_list<QWidget*>{item.group, item.indicator, item.caption})
      if (w) w->setVisible(on);
  if (on) {
    Graph->setGeometry(kPictureLeft, kPictureTop, kPictureWidth, kPictureHeight);
    arrowContent_->resize(std::max(240, ArrowBox->viewport()->width()), std::max(MsrUnit.NextItemTop + 10, 280));
    FitSwitchPanel();
  } else {
    ArrowPanel->setMinimumWidth(kArrowPanelWidth);
  }
}

void TMsr::FitSwitchPanel() {
  int items = 240;
  for (const TSWData& item : SwitchItems)
    for (const QWidget* w : std::initializer_list<const QWidget*>{item.group, item.indicator, item.caption})
      if (w) items = std::max(items, w->geometry().right() + 1 + 5);
  const int box = items + 2 * ArrowBox->frameWidth() + ArrowBox->verticalScrollBar()->sizeHint().width();
  ArrowPanel->setMinimumWidth(std::max({kArrowPanelWidth, ButConfirmLed->geometry().right() + 1 + 8, box}));
  arrowContent_->resize(std::max(items, arrowContent_->width()), arrowContent_->height());
  FitSizeToPanels();
}

void TMsr::ClearSwitchItems() {
  // The select window is open (the panel step has ended, operation 13 waits
  // for on or off): the panel goes, so the operation ends and the port is let go.
  const bool selectOpen = SelectWindowOpen();
  for (TSWData& item : SwitchItems) {
    delete item.group;
    delete item.indicator;
    delete item.caption;
  }
  SwitchItems.clear();
  MsrUnit.SwitchState = 0;
  MsrUnit.NextItemTop = 270;
  PendingSwitchCommand = 0;
  for (int button = 1; button <= 3; ++button) SetSwitchButton(button, false);
  if (DelayLab) DelayLab->clear();
  if (ButConfirmRel) ButConfirmRel->setEnabled(false);
  if (ButConfirmLed) ButConfirmLed->setEnabled(false);
  if (ArrowPanel && !ArrowPanel->isHidden()) RedrawPicture();
  if (selectOpen) {
    SelectCountdown = 0;
    SwitchControlTail();
  }
}

void TMsr::RereadSwitchPanel() {
  // Until a reading says otherwise the breaker shows as not read, and its
  // commands wait for that reading.
  MsrUnit.SwitchState = 0;
  for (int button = 1; button <= 3; ++button) SetSwitchButton(button, false);
  if (DelayLab) DelayLab->clear();
  // A panel not shown (its window closed meanwhile included) is read when it is shown.
  if (ArrowPanel->isHidden() || !isVisible()) return;
  RedrawPicture();
  // The next automatic reading reads the panel anyway; otherwise the panel
  // step takes its turn as soon as the link is free.
  if (!ExchangeHost || MsrUnit.VectorMode || MsrAutoRead) return;
  ExchangeHost->StartOperation(OpSwitchPanelStep);
}

void TMsr::CountDownSwitchSelection() {
  if (SelectCountdown == 0) return;
  --SelectCountdown;
  if (SelectCountdown % 2 == 0 && SelectCountdown != 0)
    DelayLab->setText(DelayLab->text().chopped(DelayLab->text().isEmpty() ? 0 : 1));
  if (SelectCountdown != 0) return;
  DelayLab->clear();
  SetSwitchButton(1, false);
  SetSwitchButton(2, false);
  if (PendingSwitchCommand == 0) return;
  // The selected command was never confirmed: the panel's exchange ends here.
  PendingSwitchCommand = 0;
  if (!MsrAutoRead) {
    if (TraceOn) DumpDebugLog();
    if (ExchangeHost) ExchangeHost->EnableControls(true);
    ButStartMsr->setEnabled(true);
    AutoReadM->setEnabled(true);
  }
  if (ExchangeHost) ExchangeHost->StartOperation(OpIdle);
}

void TMsr::SetSwitchButton(int button, bool enabled) {
  QPushButton* target = button == 1 ? ButOn : button == 2 ? ButOff : button == 3 ? ButSel : nullptr;
  if (target) target->setEnabled(enabled);
}

void TMsr::DrawSwitch(bool) {
  QPixmap picture(kPictureWidth, kPictureHeight);
  picture.fill(FromBgr(MsrUnit.DiagramColor));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // The frame: busbar, the breaker's body and the line below.
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(10, 10, 79, 10);
  p.drawLine(44, 10, 44, 84);
  p.drawLine(44, 135, 44, 229);
  p.drawRect(19, 84, 51, 51);
  // The state in the breaker's body.
  const std::uint16_t state = MsrUnit.SwitchState;
  const QRect body(20, 85, 49, 49);
  switch (state) {
    case 1:  // on: closed, red
      p.fillRect(body, QColor(0xFF, 0, 0));
      p.setPen(QPen(Qt::white, 4));
      p.drawLine(44, 90, 44, 129);
      break;
    case 3:  // off: open, green
      p.fillRect(body, QColor(0, 0x80, 0));
      p.setPen(QPen(Qt::white, 4));
      p.drawLine(28, 109, 61, 109);
      break;
    case 2:  // both signals: on with a warning
    case 4:  // neither signal
      p.fillRect(body, QColor(0xFF, 0xFF, 0));
      p.setPen(QPen(Qt::black, 3));
      if (state == 2) p.drawLine(44, 90, 44, 129);
      else p.drawLine(28, 109, 61, 109);
      p.drawText(body, Qt::AlignRight | Qt::AlignTop, QStringLiteral("!"));
      break;
    default:  // not read yet
      p.setPen(Qt::black);
      p.drawText(body, Qt::AlignCenter, QStringLiteral("?"));
  }
  p.end();
  Graph->ShowPicture(picture);
}

void TMsr::AddSwitchItem(std::size_t index, std::uint16_t value) {
  if (index >= SwitchTable.size()) return;
  const TSWMask& entry = SwitchTable[index];
  if (SwitchItems.size() <= index) SwitchItems.resize(index + 1);
  TSWData& item = SwitchItems[index];
  item.value = value;
  const bool shown = !MsrUnit.VectorMode && !ArrowPanel->isHidden();
  if (entry.type == "str") {
    if (!item.caption) {
      item.caption = new QLabel(Q(entry.name), arrowContent_);
      item.caption->adjustSize();
      item.caption->move(std::max(5, 117 - item.caption->width() / 2), MsrUnit.NextItemTop);
      MsrUnit.NextItemTop += item.caption->height() + 10;
      item.caption->setVisible(shown);
    }
  } else if (entry.type == "sel") {
    if (!item.group) {
      item.group = new QGroupBox(Q(entry.name), arrowContent_);
      // The options are 200 pixels wide, or what the widest needs when
      // chosen (its caption is then bold).
      int optionWidth = 200;
      for (std::size_t k = 0; k < entry.B.size(); ++k) {
        auto* button = new QPushButton(Q(entry.B[k].name), item.group);
        optionWidth = std::max(optionWidth, WidthFor(button, button->text(), true, ButtonRoom(button), 200));
        button->setCursor(Qt::PointingHandCursor);
        const int tag = int(index) * 128 + int(k);
        button->setProperty("tag", tag);
        connect(button, &QPushButton::clicked, this, [this, tag] { BoxButClick(tag); });
        item.options.push_back(button);
      }
      for (std::size_t k = 0; k < item.options.size(); ++k)
        item.options[k]->setGeometry(10, 24 + 26 * int(k), optionWidth, 24);
      const int height = 24 + 26 * int(entry.B.size()) + 4;
      const int titleRoom = 4 * item.group->fontMetrics().averageCharWidth();
      item.group->setGeometry(5, MsrUnit.NextItemTop,
                              std::max(optionWidth + 20, WidthFor(item.group, item.group->title(), false, titleRoom, 220)),
                              height);
      MsrUnit.NextItemTop += height + 5;
      item.group->setVisible(shown);
    }
    for (std::size_t k = 0; k < item.options.size(); ++k) {
      QPushButton* button = item.options[k];
      button->setEnabled(true);
      const bool selected = k == value;
      button->setFlat(selected);
      QFont font = button->font();
      font.setBold(selected);
      button->setFont(font);
      QPalette palette = button->palette();
      palette.setColor(QPalette::ButtonText, selected ? QColor(0, 0, 0x80) : QColor(0x80, 0x80, 0x80));
      button->setPalette(palette);
    }
    MsrUnit.InterlockOverride = value < entry.B.size() && entry.B[value].turnOn != 0;
  } else if (entry.type == "ind") {
    if (!item.indicator) {
      item.indicator = new QLabel(Q(entry.name), arrowContent_);
      item.indicator->setFrameStyle(QFrame::Panel | QFrame::Raised);
      item.indicator->setAlignment(Qt::AlignCenter);
      item.indicator->setAutoFillBackground(true);
      // Lit, its caption is bold.
      const int room = 2 * item.indicator->frameWidth() + 2 * item.indicator->fontMetrics().averageCharWidth();
      item.indicator->setGeometry(5, MsrUnit.NextItemTop, WidthFor(item.indicator, item.indicator->text(), true, room, 220),
                                  24);
      MsrUnit.NextItemTop += 24 + 5;
      item.indicator->setVisible(shown);
    }
    QPalette palette = item.indicator->palette();
    QFont font = item.indicator->font();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    palette.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
    font.setBold(false);
    if (IsLit(value, entry.turn) && entry.status <= 2) {
      const std::uint32_t background[3] = {0x008000, 0x00FFFF, 0x0000FF};
      const std::uint32_t text[3] = {0xFFFFFF, 0x808080, 0xFFFFFF};
      palette.setColor(QPalette::Window, FromBgr(background[entry.status]));
      palette.setColor(QPalette::WindowText, FromBgr(text[entry.status]));
      font.setBold(true);
    }
    item.indicator->setPalette(palette);
    item.indicator->setFont(font);
  }
  arrowContent_->resize(arrowContent_->width(), std::max(MsrUnit.NextItemTop + 10, 280));
  if (!MsrUnit.VectorMode) FitSwitchPanel();
}

void TMsr::UpdateSwitchItem(bool select) {
  for (std::size_t i = 0; i < SwitchTable.size() && i < SwitchItems.size(); ++i) {
    const TSWMask& entry = SwitchTable[i];
    const std::uint16_t v = SwitchItems[i].value;
    if (entry.type == "ind") {
      const std::uint16_t b = entry.mbw;
      const bool applies = (select && b == 3) || (!select && (b == 1 || b == 2) && !MsrUnit.InterlockOverride);
      const bool lit = IsLit(v, entry.turn);
      const bool blocks = entry.invert == 0 ? !lit : lit;
      if (applies && blocks) SetSwitchButton(b, false);
    } else if (entry.type == "sel" && v < entry.B.size()) {
      const TBlock& option = entry.B[v];
      if ((select && option.but == 3) || (!select && (option.but == 1 || option.but == 2)))
        SetSwitchButton(option.but, option.invert == 0);
    }
  }
}

// ---------------------------------------------------------------------------
// The panel step.

void TMsr::SwitchOperation(std::uint16_t code) {
  if (!ExchangeHost) return;
  if (code == OpSwitchPanelStep) {
    // Started on its own (not as a step of a reading): the device must
    // answer, and a command needs its access.
    if (!CheckAccess()) {
      PendingSwitchCommand = 0;
      if (!MsrAutoRead) {
        ExchangeHost->EnableControls(true);
        EnableReadControls(true);
      }
      ExchangeHost->StartOperation(OpIdle);
      return;
    }
    if (!MsrAutoRead) {
      ExchangeHost->EnableControls(false);
      EnableReadControls(false);
    }
    SetAutoLed(true);
    PollSwitchPanel();
    return;
  }
  if (!CheckAccess()) {
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  ExchangeHost->EnableControls(false);
  SetAutoLed(true);
  SendRequest(5, code == OpResetRelayLatch ? 0x0010 : 0x0011, 0x0000, code == OpResetRelayLatch ? ByteRelayLatchReset : ByteLedLatchReset);
}

void TMsr::PollSwitchPanel() {
  ShowBoxes(true, false);
  if (ArrowPanel->isHidden()) {
    FinishSwitchPoll();
    return;
  }
  if (MsrUnit.VectorMode) {
    DrawVectorDiagram();
    FinishSwitchPoll();
    return;
  }
  if (!IsPanelModel(DeviceName)) {
    if (SwichM->isChecked()) PanelLayout(1, true);
    ButSwich->setEnabled(false);
    SwichM->setEnabled(false);
    FinishSwitchPoll();
    return;
  }
  // A selector option waits to be written (the special codes of the
  // breaker commands are no item numbers).
  if (PendingSwitchCommand > 0 && PendingSwitchCommand < kSelectArmed) {
    const std::uint16_t command = static_cast<std::uint16_t>(PendingSwitchCommand - 1);
    const std::size_t item = command / 128;
    const std::uint16_t option = command % 128;
    if (!CheckAccess() || item >= SwitchTable.size()) {
      PendingSwitchCommand = 0;
      SwitchControlTail();
      return;
    }
    if (!MsrAutoRead) {
      ExchangeHost->EnableControls(false);
      EnableReadControls(false);
    }
    ArrowPanel->setEnabled(true);
    PendingSwitchCommand = static_cast<std::uint16_t>(item);
    if (SwitchTable[item].mbw != 0) {
      SetAutoLed(true);
      pendingItem_ = item;
      SendRequest(6, SwitchTable[item].mbw, option, ByteSwitchItemWritten);
      return;
    }
    Message("Измерение", "Ошибка маски данных для управления", 4);
    if (item < SwitchItems.size())
      for (QPushButton* button : SwitchItems[item].options) button->setEnabled(true);
    PendingSwitchCommand = 0;
    SwitchControlTail();
    return;
  }
  MsrUnit.Poll.PollEntry = 0;
  ReadSwitchItems();
}

// Adds the "str" entries from PollEntry on and reads the next item; after
// the last one the breaker's inputs.
void TMsr::ReadSwitchItems() {
  std::uint16_t& entry = MsrUnit.Poll.PollEntry;
  while (entry < SwitchTable.size() && SwitchTable[entry].type == "str") {
    AddSwitchItem(entry, SwitchItems.size() > entry ? SwitchItems[entry].value : 0);
    ++entry;
  }
  if (entry >= SwitchTable.size()) {
    if (!SwitchTable.empty() && SwitchAddrs[SwitchReadOn] != 0) {
      SendRequest(2, SwitchAddrs[SwitchReadOn], 1, ByteBreakerOnInput);
      return;
    }
    Message("Измерение", "Ошибка маска данных для управления", 4);
    FinishSwitchPoll();
    return;
  }
  const TSWMask& item = SwitchTable[entry];
  if (item.mbr == 0) {
    Message("Измерение", "Ошибка маска данных для управления", 4);
    FinishSwitchPoll();
    return;
  }
  if (item.type == "sel") SendRequest(3, item.mbr, 1, ByteSwitchItemValue);
  else if (item.type == "ind") SendRequest(2, item.mbr, 1, ByteSwitchItemValue);
  else FinishSwitchPoll();
}

void TMsr::FinishSwitchPoll() {
  if (CtrPanel->isVisibleTo(this)) {
    MsrUnit.Poll.PollTable = 2;
    SendModbusRequest({0, 2, std::uint8_t(ChkStartAddr >> 8), std::uint8_t(ChkStartAddr & 0xFF),
                       std::uint8_t((ChkCount + 1) >> 8), std::uint8_t((ChkCount + 1) & 0xFF)},
                      ByteChkPresence);
    return;
  }
  EndReading();
}

void TMsr::SwitchControlTail() {
  SetAutoLed(false);
  if (TraceOn) DumpDebugLog();
  if (!ExchangeHost) return;
  if (!MsrAutoRead) {
    ExchangeHost->EnableControls(true);
    ButStartMsr->setEnabled(true);
    AutoReadM->setEnabled(true);
    EnableReadControls(true);
  }
  ExchangeHost->StartOperation(OpIdle);
}

void TMsr::SwitchReply(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception) {
  const std::uint8_t function = exception || bytes.size() < 2 ? 0 : bytes[1];
  const auto readFailed = [this] {
    Message("Управление", "Ошибка считывания даных управления", 4);
    FinishSwitchPoll();
  };
  switch (id) {
    case ByteSwitchItemValue: {
      std::uint16_t value = 0;
      if (!ItemValue(bytes, lastIndex, exception, value)) return readFailed();
      AddSwitchItem(MsrUnit.Poll.PollEntry, value);
      ++MsrUnit.Poll.PollEntry;
      ReadSwitchItems();
      return;
    }
    case ByteBreakerOnInput:
    case ByteBreakerOffInput: {
      std::uint16_t value = 0;
      if (function != 2 || !ItemValue(bytes, lastIndex, exception, value)) return readFailed();
      if (id == ByteBreakerOnInput) {
        MsrUnit.SwitchOnInput = static_cast<std::uint8_t>(value);
        if (SwitchAddrs[SwitchReadOff] != 0) {
          SendRequest(2, SwitchAddrs[SwitchReadOff], 1, ByteBreakerOffInput);
          return;
        }
        Message("Измерение", "Ошибка маска данных для управления", 4);
        FinishSwitchPoll();
        return;
      }
      const bool on = MsrUnit.SwitchOnInput != 0, off = value != 0;
      MsrUnit.SwitchState = !on && !off ? 4 : !on ? 3 : !off ? 1 : 2;
      DrawSwitch(true);
      UpdateSwitchItem(true);
      ButConfirmRel->setEnabled(true);
      ButConfirmLed->setEnabled(true);
      if (PendingSwitchCommand == kSelectArmed) {
        SetAutoLed(false);
        ArrowPanel->setEnabled(true);  // the panel's buttons work while the rest waits
        SetSwitchButton(1, true);
        SetSwitchButton(2, true);
        UpdateSwitchItem(false);
        DelayLab->setText(QStringLiteral(".........."));
        SelectCountdown = 20;
        return;  // the exchange stays open for the command
      }
      FinishSwitchPoll();
      return;
    }
    case ByteBreakerCommandEcho:
      if (function == 5) {
        PendingSwitchCommand = 0;
        PollSwitchPanel();
        return;
      }
      Message("Управление", breakerCommandOn_ ? "Ошибка Включения выключателя" : "Ошибка Отключения выключателя", 4);
      PendingSwitchCommand = 0;
      SwitchControlTail();
      return;
    case ByteSwitchItemWritten:
      if (function == 6) {
        PendingSwitchCommand = 0;
        PollSwitchPanel();
        return;
      }
      if (pendingItem_ < SwitchItems.size())
        for (QPushButton* button : SwitchItems[pendingItem_].options) button->setEnabled(true);
      PendingSwitchCommand = 0;
      Message("Управление", "Ошибка изменения значения", 4);
      SwitchControlTail();
      return;
    case ByteRelayLatchReset:
    case ByteLedLatchReset: {
      SetAutoLed(false);
      const bool relays = id == ByteRelayLatchReset;
      if (function == 5) {
        Message("Управление", relays ? "Фиксация сброшена" : "Индикация сброшена", 1);
      } else {
        if (TraceOn) DumpDebugLog();
        Message("Управление",
                relays ? "Ошибка сброса фиксации срабатывания выходных реле"
                       : "Ошибка сброса фиксации срабатывания светодиодных индикаторов",
                4);
      }
      if (!ExchangeHost) return;
      ExchangeHost->EnableControls(true);
      ExchangeHost->StartOperation(OpIdle);
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Buttons.

void TMsr::ButSelClick() {
  if (!ExchangeHost) return;
  // Once sent, a selector write cannot be called back (its pending value is
  // then the item's index, 0 for the first): its answer ends the exchange.
  if (ReplyId == ByteSwitchItemWritten) return;
  if (PendingSwitchCommand > 0 && PendingSwitchCommand < kSelectArmed) {
    // A selector option still waits for the link: it is cancelled before it
    // goes out, and its buttons are given back.
    const std::size_t item = std::size_t(PendingSwitchCommand - 1) / 128;
    if (item < SwitchItems.size())
      for (QPushButton* button : SwitchItems[item].options) button->setEnabled(true);
    PendingSwitchCommand = 0;
  }
  if (PendingSwitchCommand == 0) {
    // Nothing goes out over a running exchange: the measurement window's
    // automatic reading takes the select in at its panel step, and otherwise
    // the scheduler keeps it until the link is free.
    PendingSwitchCommand = kSelectArmed;
    SetSwitchButton(3, false);
    if (!MsrAutoRead) ExchangeHost->StartOperation(OpSwitchPanelStep);
    return;
  }
  if (PendingSwitchCommand == kOnSent || PendingSwitchCommand == kOffSent) {
    // The command is on its way and cannot be called back: it is cancelled
    // on the panel, and its answer, still awaited before anything else may
    // go out, ends the exchange (the breaker read again, or its refusal).
    PendingSwitchCommand = 0;
    SelectCountdown = 0;
    DelayLab->clear();
    SetSwitchButton(1, false);
    SetSwitchButton(2, false);
    return;
  }
  if (PendingSwitchCommand != kSelectArmed) return;
  SelectCountdown = 0;
  PendingSwitchCommand = 0;
  DelayLab->clear();
  SetSwitchButton(1, false);
  SetSwitchButton(2, false);
  SwitchControlTail();
}

void TMsr::BreakerCommand(bool on) {
  // Only inside the select window, and never over a request that runs.
  if (!SelectWindowOpen()) return;
  SelectCountdown = 0;
  DelayLab->clear();
  SetSwitchButton(1, false);
  SetSwitchButton(2, false);
  const std::uint16_t coil = SwitchAddrs[on ? SwitchWriteOn : SwitchWriteOff];
  if (coil != 0) {
    SetAutoLed(true);
    PendingSwitchCommand = on ? kOnSent : kOffSent;
    breakerCommandOn_ = on;
    SendRequest(5, coil, 0xFF00, ByteBreakerCommandEcho);
    return;
  }
  PendingSwitchCommand = 0;
  Message("Измерение", "Ошибка маска данных для управления", 4);
  SwitchControlTail();
}

void TMsr::ButOnClick() { BreakerCommand(true); }
void TMsr::ButOffClick() { BreakerCommand(false); }

void TMsr::BoxButClick(int tag) {
  if (!ExchangeHost || PendingSwitchCommand != 0 || tag < 0) return;
  // As the select: written at the next panel step, which waits for its turn.
  const std::size_t item = std::size_t(tag) / 128;
  if (item < SwitchItems.size())
    for (QPushButton* button : SwitchItems[item].options) button->setEnabled(false);
  PendingSwitchCommand = static_cast<std::uint16_t>(tag + 1);
  if (!MsrAutoRead) ExchangeHost->StartOperation(OpSwitchPanelStep);
}

// A reset clicked while the link is taken (a reading, the select window)
// waits for its turn and is carried out then.
void TMsr::ButConfirmRelClick() {
  if (ExchangeHost) ExchangeHost->StartOperation(OpResetRelayLatch);
}

void TMsr::ButConfirmLedClick() {
  if (ExchangeHost) ExchangeHost->StartOperation(OpResetIndication);
}
