/*
 * Two widgets bound to a serial port. TSerialComboBox lists the texts of one line setting, selects
 * the value the bound port has now, and with AutoApply writes the user's choice back to the port;
 * if the port refuses a value, the list goes back to the port's real value. TSerialLed shows an on
 * or an off picture for its kind. Bound to a TSerialPort, it registers a link whose callbacks
 * drive its state from the chosen signal. Every state change goes through ChangeState, which fires
 * OnChange and repaints.
 */
#include "link/SerialPortCtl.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

// ---- list control -------------------------------------------------------------

TSerialComboBox::TSerialComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);  // a drop-down list: no free typing
  // currentIndexChanged also fires for changes made in code. Unless signals are blocked, the
  // setCurrentIndex in SelectPortValue reaches SelectionChanged, and with AutoApply it writes that
  // entry back to the port.
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { SelectionChanged(i); });
}

void TSerialComboBox::SetSerialProperty(TSerialProperty kind) {
  select_.Kind = kind;
  Fill();
}

void TSerialComboBox::SetSerialPort(TCustomSerialPort* port) {
  // The old port's destroyed hook is dropped first, so destroying that port cannot clear the newly
  // bound one.
  if (portGone_) disconnect(portGone_);
  select_.Port = port;
  if (port != nullptr) {
    // Removing the port unbinds it and selects the first entry.
    portGone_ = connect(port, &QObject::destroyed, this, [this] {
      select_.Port = nullptr;
      if (count() > 0) setCurrentIndex(0);
    });
  }
  SelectPortValue();
}

void TSerialComboBox::Fill() {
  // clear, addItem and setCurrentIndex(-1) would each emit changes with passing indices. Blocked,
  // they never reach SelectionChanged, and after unblock SelectPortValue emits once for the final
  // entry.
  QSignalBlocker block(this);
  clear();
  select_.Items.clear();
  switch (select_.Kind) {
    case cpPort: ListSerialPorts(select_.Items); break;
    case cpBaudRate: select_.Items = BaudRateTexts(); break;
    case cpDataBits: select_.Items = DataBitsTexts(); break;
    case cpStopBits: select_.Items = StopBitsTexts(); break;
    case cpParity: select_.Items = ParityTexts(); break;
    case cpFlowControl: select_.Items = FlowControlTexts(); break;
    case cpNone: break;
  }
  for (const std::string& item : select_.Items) addItem(QString::fromStdString(item));
  // Adding the first item makes entry 0 current. Resetting to -1 makes the next setCurrentIndex(0)
  // a real change, so it still emits. With cpNone the list stays empty and SelectPortValue returns
  // at count 0.
  setCurrentIndex(-1);
  block.unblock();
  SelectPortValue();
}

// Precondition: select_.Port is not null, because it is dereferenced without a check.
// SelectPortValue only calls it after its own check. cpNone gives "".
std::string TSerialComboBox::PortValueText() const {
  TCustomSerialPort* p = select_.Port;
  switch (select_.Kind) {
    case cpPort: return p->Port();
    case cpBaudRate: return BaudRateToText(p->BaudRate());
    case cpDataBits: return DataBitsToText(p->DataBits());
    case cpStopBits: return StopBitsToText(p->StopBits());
    case cpParity: return ParityToText(p->Parity().Bits());
    case cpFlowControl: return FlowControlToText(p->FlowControl().FlowControl());
    case cpNone: break;
  }
  return std::string();
}

// With no port, or a port value missing from the list, entry 0 is chosen. For example, a port
// speed not in BaudRateTexts shows the first speed, and with AutoApply that speed is then written
// to the port.
void TSerialComboBox::SelectPortValue() {
  if (count() == 0) return;
  int index = 0;
  if (select_.Port) {
    int found = findText(QString::fromStdString(PortValueText()));
    index = found >= 0 ? found : 0;
  }
  setCurrentIndex(index);
}

std::string TSerialComboBox::Text() const {
  // With no selection (-1) this gives "" rather than currentText.
  return currentIndex() < 0 ? std::string() : currentText().toStdString();
}

void TSerialComboBox::SetText(const std::string& text) {
  int found = findText(QString::fromStdString(text));
  // Text not in the list leaves the selection as it was.
  if (found >= 0) setCurrentIndex(found);
}

void TSerialComboBox::SelectionChanged(int index) {
  // -1 comes from clearing or deselecting and carries no value.
  if (index < 0) return;
  std::string text = itemText(index).toStdString();
  // The choice is stored in select_ first, so Selection() reports it even when there is no port or
  // AutoApply is off.
  switch (select_.Kind) {
    case cpPort: select_.PortName = text; break;
    case cpBaudRate: select_.BaudRate = BaudRateFromText(text); break;
    case cpDataBits: select_.DataBits = DataBitsFromText(text); break;
    case cpStopBits: select_.StopBits = StopBitsFromText(text); break;
    case cpParity: select_.Parity = ParityFromText(text); break;
    case cpFlowControl: select_.FlowControl = FlowControlFromText(text); break;
    case cpNone: return;
  }
  TCustomSerialPort* p = select_.Port;
  if (!select_.AutoApply || p == nullptr) return;
  try {
    switch (select_.Kind) {
      case cpPort: p->SetPort(select_.PortName); break;
      case cpBaudRate: p->SetBaudRate(select_.BaudRate); break;
      case cpDataBits: p->SetDataBits(select_.DataBits); break;
      case cpStopBits: p->SetStopBits(select_.StopBits); break;
      case cpParity: p->Parity().SetBits(select_.Parity); break;
      case cpFlowControl: p->FlowControl().SetFlowControl(select_.FlowControl); break;
      case cpNone: break;
    }
  } catch (const ESerialPort&) {
    // A value the device refused: the list shows what the port really has.
    QSignalBlocker block(this);
    // The blocker keeps this reselection from re-entering SelectionChanged and writing again.
    // select_ still holds the refused value.
    SelectPortValue();
  }
}

// ---- indicator light --------------------------------------------------------------

QImage SerialLedPicture(TLedKind kind, TLedState state) {
  // lkCustom has no built picture; the caller supplies its images.
  if (kind == lkCustom) return QImage();
  static const QColor kColours[] = {QColor(255, 0, 0), QColor(0, 220, 0), QColor(40, 80, 255),
                                    QColor(255, 230, 0), QColor(200, 0, 220), QColor(255, 250, 200)};
  // Indexed by kind: lkRedLight..lkBulb are 0..5, matching the six colours. lkCustom has returned
  // above.
  QColor colour = kColours[kind];
  // darker(300) gives a third of the brightness, so the off picture is a dim version of the same
  // colour.
  if (state == lsOff) colour = colour.darker(300);
  QImage image(15, 15, QImage::Format_ARGB32);
  // Transparent fill lets the widget background show around the round shape.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QColor(64, 64, 64));
  painter.setBrush(colour);
  if (kind == lkBulb) {
    // Bulb: an ellipse over x 3..11, y 1..10, with a grey base rectangle over y 10..13 below it.
    painter.drawEllipse(3, 1, 8, 9);          // the glass
    painter.setBrush(QColor(128, 128, 128));  // the base
    painter.drawRect(5, 10, 4, 3);
  } else {
    painter.drawEllipse(1, 1, 12, 12);
  }
  painter.end();
  return image;
}

TSerialLed::TSerialLed(QWidget* parent) : QWidget(parent) {
  resize(25, 25);
  // The timer repeats, but its handler stops it at the first timeout, so each ring lights the lamp
  // for one interval. A new ring calls start(), which restarts the full interval.
  ringTimer_.setInterval(1000);
  ringTimer_.setSingleShot(false);
  connect(&ringTimer_, &QTimer::timeout, this, [this] {
    ringTimer_.stop();
    ChangeState(lsOff);
  });
  // Every link callback is installed, and each acts only when signal_ matches. This lets
  // SetLedSignal switch signals without rebinding.
  auto follow = [this](TSerialLedSignal which) {
    return [this, which](bool on) {
      if (signal_ == which) ChangeState(on ? lsOn : lsOff);
    };
  };
  link_.OnConn = follow(lsConn);
  link_.OnCTS = follow(lsCTS);
  link_.OnDSR = follow(lsDSR);
  link_.OnRLSD = follow(lsRLSD);
  link_.OnRx = follow(lsRx);
  link_.OnTx = follow(lsTx);
  // A ring has no off event, so the ring timer turns the light off.
  link_.OnRing = [this] {
    if (signal_ != lsRing) return;
    ChangeState(lsOn);
    ringTimer_.start();
  };
  // Builds the pictures of the default kind, lkRedLight.
  LoadPictures();
}

TSerialLed::~TSerialLed() {
  if (port_) {
    try {
      // Undoes the RegisterLink made in SetSerialPort. An ESerialPort is swallowed so destruction
      // continues.
      port_->UnregisterLink(&link_);
    } catch (const ESerialPort&) {
    }
  }
}

void TSerialLed::LoadPictures() {
  // A custom kind keeps whatever SetGlyphOn/SetGlyphOff stored.
  if (kind_ == lkCustom) return;
  glyphOn_ = SerialLedPicture(kind_, lsOn);
  glyphOff_ = SerialLedPicture(kind_, lsOff);
}

void TSerialLed::SetKind(TLedKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  // Switching to lkCustom keeps the previous kind's pictures until custom glyphs are set.
  LoadPictures();
  update();
}

void TSerialLed::SetGlyphOn(const QImage& image) {
  if (kind_ != lkCustom) return;
  glyphOn_ = image;
  update();
}

void TSerialLed::SetGlyphOff(const QImage& image) {
  if (kind_ != lkCustom) return;
  glyphOff_ = image;
  update();
}

void TSerialLed::SetState(TLedState state) {
  if (port_) throw ESerialPort(SE_LedStateFailed, -1);
  ChangeState(state);
}

void TSerialLed::ChangeState(TLedState state) {
  // OnChange fires only on a real change, not when the same state is set again.
  if (state == state_) return;
  state_ = state;
  if (OnChange) OnChange(this, state_);
  update();
}

void TSerialLed::SetSerialPort(TSerialPort* port) {
  if (port == port_) return;
  if (port_) {
    try {
      port_->UnregisterLink(&link_);
    } catch (const ESerialPort&) {
    }
    // Drops the old port's destroyed hook.
    disconnect(port_, nullptr, this, nullptr);
  }
  port_ = port;
  if (!port_) {
    // Unbinding turns the light off.
    ChangeState(lsOff);
    return;
  }
  port_->RegisterLink(&link_);
  // port_ is a QPointer and becomes null by itself. This hook only turns the light off.
  connect(port_, &QObject::destroyed, this, [this] { ChangeState(lsOff); });
  // Sets the light from the port's current state right away, instead of waiting for the next
  // callback.
  FollowPort();
}

void TSerialLed::FollowPort() {
  // A port that is not connected leaves the state as it is.
  if (!port_ || !port_->Connected()) return;
  bool on = false;
  switch (signal_) {
    case lsConn: on = true; break;
    case lsCTS: on = port_->ModemSignals().Has(ssCTS); break;
    case lsDSR: on = port_->ModemSignals().Has(ssDSR); break;
    case lsRLSD: on = port_->ModemSignals().Has(ssRLSD); break;
    // Ring, Rx and Tx have no steady level to read, so they start off.
    default: break;
  }
  ChangeState(on ? lsOn : lsOff);
}

void TSerialLed::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void TSerialLed::paintEvent(QPaintEvent*) {
  // Loads pictures when both are empty. For lkCustom without glyphs, nothing is loaded and nothing
  // is painted.
  if (glyphOn_.isNull() && glyphOff_.isNull()) LoadPictures();
  // A disabled light shows the off picture. changeEvent repaints when the enabled state flips.
  const QImage& picture = (state_ == lsOn && isEnabled()) ? glyphOn_ : glyphOff_;
  if (picture.isNull()) return;
  QPainter painter(this);
  // Centred: a 25-wide widget and a 15-wide picture give (25-15)/2 = 5. If the picture is larger
  // than the widget, it is pinned to 0.
  int left = std::max(0, (width() - picture.width()) / 2);
  int top = std::max(0, (height() - picture.height()) / 2);
  painter.drawImage(left, top, picture);
}
