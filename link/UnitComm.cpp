/*
 * The port settings dialog TSPort and the push of its MODBUS values into the open configuration.
 * The constructor builds fixed-geometry controls, loads the configuration and selects the stored
 * link mode. RefreshPortLists refills the lists from PortSettings and ListPorts, and FitToTexts
 * then widens the window to fit. "Да" validates the address and writes every control into
 * PortSettings. "Нет", Escape and closing the window all go through RevertControls, which restores
 * the controls from PortSettings. The MODBUS values reach the open configuration's rows through
 * ApplyModbusSettingsToOpenConfig.
 */
#include "link/UnitComm.h"

#include "link/ConfigIni.h"
#include "link/ModbusFrame.h"
#include "link/PortSettings.h"
#include "link/SerialPort.h"
#include "platform/SerialPorts.h"
#include "settings/ConfigurationItems.h"
#include "settings/UnitData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

// The destructor clears it when it points to the window being destroyed.
TSPort* SPort = nullptr;

// False while no settings window exists.
bool LinkAwaitsQuietLine() { return SPort && SPort->Engine.QuietLineWaitRuns(); }

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Selects the entry equal to text, or the first entry when there is none.
void SelectOrFirst(QComboBox* box, const std::string& text) {
  int i = box->findText(Q(text));
  // An empty box gets -1, meaning no selection.
  box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
}

// Port lists carry the port's name as item data: a configured port that is not
// on the machine (adapter unplugged) is listed with a note and stays chosen
// until the user picks another, so the setting is never swapped silently.
const char* const kMissingPortNote = " (нет в системе)";

// Chooses the entry of a port name, or the first entry when there is none.
void SelectPort(QComboBox* box, const std::string& port) {
  // Matches by item data, not by text, so a missing port shown with its note is still found under
  // its bare name.
  const int i = box->findData(Q(port));
  box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
}

// Example: ports {A, B} with configured C give the items A, B and "C" plus the note, whose data is
// C, and C is selected. An empty configured name adds nothing and selects the first entry.
void FillPortList(QComboBox* box, const std::vector<std::string>& ports, const std::string& configured) {
  box->clear();
  for (const auto& p : ports) box->addItem(Q(p), Q(p));
  if (!configured.empty() && std::find(ports.begin(), ports.end(), configured) == ports.end())
    box->addItem(Q(configured + kMissingPortNote), Q(configured));
  SelectPort(box, configured);
}

// The port name of the chosen entry (without the note of a missing port).
std::string ChosenPort(const QComboBox* box) { return S(box->currentData().toString()); }

QLabel* Label(QWidget* parent, const char* text, int left, int top) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  // Width 60 is only the start; FitToTexts widens the captions to fit.
  l->setGeometry(left, top, 60, 21);
  return l;
}

// A field of a group's row at top, disabled until its link mode is chosen.
template <class Field>
Field* RowField(QWidget* group, int top) {
  auto* field = new Field(group);
  field->setGeometry(80, top, 130, 22);
  field->setEnabled(false);
  return field;
}

// The width a list needs to show its longest entry whole.
int WidthForEntries(const QComboBox* box) {
  int widest = 0;
  // The widest entry text; the style then adds the arrow and frame margins through
  // sizeFromContents.
  for (int i = 0; i < box->count(); ++i) widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
  QStyleOptionComboBox option;
  option.initFrom(box);
  option.editable = box->isEditable();
  option.frame = box->hasFrame();
  return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, box->fontMetrics().height()), box)
             .width();
}

}  // namespace

bool ApplyModbusSettingsToOpenConfig(const std::string& address, const std::string& baud, const std::string& parity,
                                     const TRequestEngine::AskFunction& ask) {
  // With no open configuration there is nothing to update, which counts as success.
  if (MenuCount == 0) return true;
  std::size_t page = 0;
  while (page < MenuPages.size() && (MenuPages[page] == nullptr || MenuPages[page]->Tag != 4)) ++page;
  // Also guards against MenuRows being shorter than MenuPages.
  if (page == MenuPages.size() || page >= MenuRows.size()) return true;
  for (TMenuPanel* row : MenuRows[page]) {
    if (row == nullptr) continue;
    if (row->Id == kModbusAddressItemId) {
      if (row->ValueEdit) row->ValueEdit->setText(Q(address));
    } else if (row->Id == kModbusBaudItemId) {
      if (!row->SelCombo) continue;
      const int i = row->SelCombo->findText(Q(baud));
      if (i < 0) {
        // The previous selection stays; the device cannot take this speed.
        if (ask) ask("Изменение битрейта", "Выбраный битрейт не поддерживается устройством", 4, 0);
        // Rows are handled in order, so rows met before the speed row, such as the address, have
        // already taken their new values.
        return false;
      }
      row->SelCombo->setCurrentIndex(i);
    } else if (row->Id == kModbusParityItemId) {
      // A parity text not in the row's list gives index -1, which leaves that row with no
      // selection.
      if (row->SelCombo) row->SelCombo->setCurrentIndex(row->SelCombo->findText(Q(parity)));
    }
  }
  return true;
}

TSPort::TSPort(QWidget* parent, std::unique_ptr<TReplyTimer> timer)
    : QDialog(parent), Engine(timer ? std::move(timer) : MakeQtReplyTimer()) {
  setWindowTitle(QString::fromUtf8("Настройка порта"));
  // 240 × 434 is the starting size; FitToTexts may widen it.
  setFixedSize(240, 434);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  ModeSel = new QGroupBox(QString::fromUtf8("Тип подключения"), this);
  ModeSel->setGeometry(8, 8, 224, 50);
  USBmode = new QRadioButton("USB", ModeSel);
  USBmode->setGeometry(16, 22, 80, 20);
  USBmode->setChecked(true);
  ModBusmode = new QRadioButton("MODBUS", ModeSel);
  ModBusmode->setGeometry(120, 22, 90, 20);

  ModeUSB = new QGroupBox("USB", this);
  ModeUSB->setGeometry(8, 64, 224, 116);
  AutoPort = new QCheckBox(QString::fromUtf8("Автопоиск порта"), ModeUSB);
  AutoPort->setGeometry(16, 22, 190, 20);
  AutoPort->setChecked(true);
  captions_.push_back(Label(ModeUSB, "Порт:", 16, 50));
  USBnameBox = RowField<QComboBox>(ModeUSB, 50);
  captions_.push_back(Label(ModeUSB, "Битрейт:", 16, 80));
  USBbaudBox = RowField<QComboBox>(ModeUSB, 80);

  ModeModBus = new QGroupBox("MODBUS", this);
  ModeModBus->setGeometry(8, 186, 224, 196);
  captions_.push_back(Label(ModeModBus, "Адрес:", 16, 24));
  ModBusAddress = RowField<QLineEdit>(ModeModBus, 24);
  captions_.push_back(Label(ModeModBus, "Порт:", 16, 60));
  ModBusNameBox = RowField<QComboBox>(ModeModBus, 60);
  captions_.push_back(Label(ModeModBus, "Битрейт:", 16, 96));
  ModBusBaudBox = RowField<QComboBox>(ModeModBus, 96);
  captions_.push_back(Label(ModeModBus, "Четность:", 16, 132));
  ModBusParityBox = RowField<QComboBox>(ModeModBus, 132);

  ButOk = new QPushButton(QString::fromUtf8("Да"), this);
  ButOk->setGeometry(30, 395, 75, 27);
  ButNo = new QPushButton(QString::fromUtf8("Нет"), this);
  ButNo->setGeometry(135, 395, 75, 27);
  // With neither button auto-default, Enter in a field does not press "Да" or "Нет".
  ButOk->setAutoDefault(false);
  ButNo->setAutoDefault(false);

  connect(USBmode, &QRadioButton::clicked, this, [this] { USBmodeClick(); });
  connect(ModBusmode, &QRadioButton::clicked, this, [this] { ModBusmodeClick(); });
  connect(AutoPort, &QCheckBox::clicked, this, [this] { AutoPortClick(); });
  connect(ButOk, &QPushButton::clicked, this, [this] { ButOkClick(); });
  connect(ButNo, &QPushButton::clicked, this, [this] { ButNoClick(); });

  // The default port source; other code may replace the hook.
  ListPorts = [] {
    std::vector<std::string> ports;
    ::ListSerialPorts(ports);
    return ports;
  };
  // Lets the engine refresh this window's port lists.
  Engine.RefreshPortLists = [this] { RefreshPortLists(); };
  // Reads the window's texts at call time, not at construction.
  ApplyModbusSettingsToMenu = [this] {
    return ApplyModbusSettingsToOpenConfig(S(ModBusAddress->text()), S(ModBusBaudBox->currentText()),
                                           S(ModBusParityBox->currentText()), Engine.Ask);
  };

  LoadConfigIni();
  // RefreshPortLists selects entries from PortSettings, so it runs after the configuration is
  // loaded.
  RefreshPortLists();
  Engine.ClosePortPending = false;
  // setChecked does not emit clicked, so the mode handlers are called directly to enable the
  // matching group.
  if (PortSettings.ModbusMode != 0) {
    ModBusmode->setChecked(true);
    ModBusmodeClick();
  } else {
    USBmode->setChecked(true);
    USBmodeClick();
  }
}

TSPort::~TSPort() {
  if (SPort == this) SPort = nullptr;
}

void TSPort::ShowPortDialog() {
  // Refreshing before exec makes ports plugged in or pulled out since the last showing appear in
  // the lists.
  if (FillFromConfig) FillFromConfig();
  RefreshPortLists();
  exec();
}

void TSPort::RefreshPortLists() {
  // A null ListPorts counts as no ports on the machine.
  const std::vector<std::string> ports = platform::PortListShowingLinks(
      ListPorts ? ListPorts() : std::vector<std::string>{}, {PortSettings.UsbPortName, PortSettings.ModbusPortName});
  if (!ports.empty()) {
    PortsPresent = true;
    FillPortList(USBnameBox, ports, PortSettings.UsbPortName);
    FillPortList(ModBusNameBox, ports, PortSettings.ModbusPortName);
    // Both speed lists are rebuilt on each refresh and then reselected from PortSettings.
    for (QComboBox* box : {USBbaudBox, ModBusBaudBox}) {
      box->clear();
      for (const auto& t : BaudRateTexts()) box->addItem(Q(t));
    }
    ModBusParityBox->clear();
    for (const char* t : kParityTexts) ModBusParityBox->addItem(QString::fromUtf8(t));
    SelectOrFirst(USBbaudBox, PortSettings.UsbBaudRate);
    SelectOrFirst(ModBusBaudBox, PortSettings.ModbusBaudRate);
    SelectOrFirst(ModBusParityBox, PortSettings.ModbusParity);
    ModBusAddress->setText(Q(PortSettings.ModbusAddress));
    const bool modbus = PortSettings.ModbusMode != 0;
    // The summary uses the chosen entry's port name, without the missing-port note.
    ConnectionText = ConnectionSummary(modbus, ChosenPort(modbus ? ModBusNameBox : USBnameBox),
                                       S(ModBusAddress->text()), false);
  } else {
    PortsPresent = false;
    ConnectionText = "---";
    // With no ports at all, every control is disabled, and ButOkClick does nothing.
    EnableModeControls(0);
  }
  // The prefix applies in both branches, for example "RirevMode, ---".
  if (RirevMode) ConnectionText = "RirevMode, " + ConnectionText;
  FitToTexts();
}

void TSPort::FitToTexts() {
  // The usual 240 px window, wider when a caption or a port's whole path
  // (/dev/serial/by-id/...) needs more on the fonts at hand.
  int captionWidth = 60;
  for (const QLabel* caption : captions_) captionWidth = std::max(captionWidth, caption->sizeHint().width());
  int boxWidth = 130;
  for (const QComboBox* box : {USBnameBox, USBbaudBox, ModBusNameBox, ModBusBaudBox, ModBusParityBox})
    boxWidth = std::max(boxWidth, WidthForEntries(box));
  // With the minimum caption width of 60 this gives 80, matching the left edge set by RowField.
  const int boxLeft = 16 + captionWidth + 4;
  // By default 80 + 130 + 14 = 224, the group width set in the constructor. Longer texts or a
  // wider AutoPort caption raise it.
  const int groupWidth = std::max({224, boxLeft + boxWidth + 14, AutoPort->x() + AutoPort->sizeHint().width() + 8});
  const int width = groupWidth + 16;
  setFixedSize(width, 434);
  for (QGroupBox* group : {ModeSel, ModeUSB, ModeModBus}) group->resize(groupWidth, group->height());
  for (QLabel* caption : captions_) caption->resize(captionWidth, caption->height());
  for (QWidget* field : std::initializer_list<QWidget*>{USBnameBox, USBbaudBox, ModBusAddress, ModBusNameBox,
                                                         ModBusBaudBox, ModBusParityBox})
    field->setGeometry(boxLeft, field->y(), boxWidth, field->height());
  // At width 240 these give 30 and 135, the positions set in the constructor.
  ButOk->move(width / 2 - 90, ButOk->y());
  ButNo->move(width / 2 + 15, ButNo->y());
}

void TSPort::ButOkClick() {
  if (!PortsPresent) return;
  // The open configuration takes the address text before the check below, so it may already hold
  // an address the check then rejects. A refused speed keeps the window open with nothing saved.
  if (ApplyModbusSettingsToMenu && !ApplyModbusSettingsToMenu()) return;
  const QString typed = ModBusAddress->text();
  if (typed.isEmpty() || typed.startsWith('-')) ModBusAddress->setText("-");
  int address = 0;
  switch (CheckModbusAddress(S(ModBusAddress->text()), address)) {
    case ModbusAddressCheck::NotANumber:
      if (Engine.Ask) Engine.Ask("Настройка порта", "Ошибка ввода MODBUS адреса", 4, 0);
      // Not a number clears the field. Out of range keeps the text and moves the focus to it.
      ModBusAddress->clear();
      return;
    case ModbusAddressCheck::OutOfRange:
      if (Engine.Ask) Engine.Ask("Настройка порта", "Диапазон MODBUS адреса 1 .. 247", 3, 0);
      ModBusAddress->setFocus();
      return;
    case ModbusAddressCheck::Ok:
      break;
  }
  // The address is stored as the parsed number, not as the typed text.
  PortSettings.ModbusAddress = std::to_string(address);
  PortSettings.ModbusMode = USBmode->isChecked() ? 0 : 1;
  PortSettings.AutoSearch = AutoPort->isChecked();
  // ChosenPort reads item data, so a missing port marked with its note is saved under its bare
  // name.
  PortSettings.UsbPortName = ChosenPort(USBnameBox);
  PortSettings.UsbBaudRate = S(USBbaudBox->currentText());
  PortSettings.ModbusPortName = ChosenPort(ModBusNameBox);
  PortSettings.ModbusBaudRate = S(ModBusBaudBox->currentText());
  PortSettings.ModbusParity = S(ModBusParityBox->currentText());
  const bool modbus = PortSettings.ModbusMode != 0;
  ConnectionText = ConnectionSummary(modbus, modbus ? PortSettings.ModbusPortName : PortSettings.UsbPortName,
                                     PortSettings.ModbusAddress, RirevMode);
  // The listener learns the mode before the dialog closes.
  if (LinkModeChosen) LinkModeChosen(modbus);
  accept();
}

void TSPort::ButNoClick() { RevertControls(); }

void TSPort::FormKeyPress(char key) {
  // 27 is the ASCII Escape code.
  if (key == 27) RevertControls();
}

void TSPort::keyPressEvent(QKeyEvent* event) {
  // Escape is routed through FormKeyPress so that it reverts the controls before the window
  // closes.
  if (event->key() == Qt::Key_Escape) {
    FormKeyPress(27);
    return;
  }
  QDialog::keyPressEvent(event);
}

// QDialog sends the title-bar close button here as well, so every way of cancelling reverts the
// controls.
void TSPort::reject() { RevertControls(); }

// Mode 1 enables the USB group and mode 2 the MODBUS group; 0, used when there are no ports,
// disables everything.
void TSPort::USBmodeClick() { EnableModeControls(1); }
void TSPort::ModBusmodeClick() { EnableModeControls(2); }

void TSPort::AutoPortClick() {
  USBnameBox->setEnabled(!AutoPort->isChecked());
  USBbaudBox->setEnabled(!AutoPort->isChecked());
}

void TSPort::EnableModeControls(int mode) {
  USBmode->setEnabled(mode != 0);
  ModBusmode->setEnabled(mode != 0);
  AutoPort->setEnabled(mode == 1);
  // With automatic search on, the port and speed are not chosen by hand.
  USBnameBox->setEnabled(mode == 1 && !AutoPort->isChecked());
  USBbaudBox->setEnabled(mode == 1 && !AutoPort->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{ModBusAddress, ModBusNameBox, ModBusBaudBox, ModBusParityBox})
    w->setEnabled(mode == 2);
}

void TSPort::RevertControls() {
  AutoPort->setChecked(PortSettings.AutoSearch);
  SelectPort(USBnameBox, PortSettings.UsbPortName);
  SelectOrFirst(USBbaudBox, PortSettings.UsbBaudRate);
  SelectPort(ModBusNameBox, PortSettings.ModbusPortName);
  SelectOrFirst(ModBusBaudBox, PortSettings.ModbusBaudRate);
  SelectOrFirst(ModBusParityBox, PortSettings.ModbusParity);
  ModBusAddress->setText(Q(PortSettings.ModbusAddress));
  if (PortSettings.ModbusMode != 0) {
    ModBusmode->setChecked(true);
    ModBusmodeClick();
  } else {
    USBmode->setChecked(true);
    USBmodeClick();
  }
  // Calls the base class directly, because this class's reject calls RevertControls and would
  // recurse.
  QDialog::reject();
}

// Entries are returned in list order.
std::vector<std::string> TSPort::UsbPortList() const {
  std::vector<std::string> list;
  // The automatic search tries the ports that are there, not a missing configured one.
  for (int i = 0; i < USBnameBox->count(); ++i)
    if (USBnameBox->itemText(i) == USBnameBox->itemData(i).toString()) list.push_back(S(USBnameBox->itemText(i)));
  return list;
}

void TSPort::ConnectDevice(std::string& Id) {
  // Both lambdas read the checkbox and the list when identification calls them, not when they are
  // built.
  TIdentifyPorts ports{[this] { return AutoPort->isChecked(); }, [this] { return UsbPortList(); }};
  // Id receives the identification result, which is empty when no device answered.
  Id = ::ConnectDevice(Engine, ports);
}
