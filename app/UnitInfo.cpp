/*
 * Shows the device identity beside the open configuration's identity in a fixed dialog of eight
 * plain-text rows, all mirroring InfoValues. ShowValues copies InfoValues into the labels, and
 * while the dialog is shown a 200 ms timer repeats it, so values written by the reply dispatchers
 * appear without a call. Showing the dialog starts the device-information operation;
 * ReadDeviceInfo disables the controls, fills the file column with FillFromConfig and then asks
 * the device through RequestInfo, over MODBUS or with GETINFO. The first window built becomes Info
 * and lends FillFromConfig to a port settings window that has no such hook.
 */
#include "app/UnitInfo.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/InfoModbus.h"
#include "app/InfoReply.h"
#include "settings/MessageDialog.h"
#include "link/PortProblems.h"
#include "link/PortSettings.h"
#include "app/ReplyIds.h"
#include "link/UnitComm.h"
#include "settings/UnitData.h"

TInfo* Info = nullptr;

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Captions of rows 1..8; index 0 is empty so that one row number indexes this table and all three
// label arrays.
const char* const kCaptions[9] = {"",           "Модификация ПРК", "Код заказа",    "Серийный номер", "Версия ПО",
                                  "Объект",     "Подстанция",      "Присоединение", "ModBus адрес"};

// The value a row shows: its edit, else its selection box, else its current value.
QString RowValueText(const TMenuPanel& row) {
  // An edit box wins over a selection box, which wins over the current-value edit; a row with none
  // of them gives an empty text.
  if (row.ValueEdit) return row.ValueEdit->text();
  if (row.SelCombo) return row.SelCombo->currentText();
  if (row.CurrentEdit) return row.CurrentEdit->text();
  return {};
}

// A blank or whitespace-only text shows as "---", the same mark ShowValues uses for an empty
// value.
std::string Shown(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? std::string("---") : trimmed.toStdString();
}

}  // namespace

TInfo::TInfo(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q("Информация"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(422, 241);
  QFont bold = font();
  bold.setBold(true);
  DevName = new QLabel(Q("Устройство"), this);
  DevName->setGeometry(150, 10, 130, 18);
  DevName->setFont(bold);
  FilName = new QLabel(Q("Файл"), this);
  FilName->setGeometry(286, 10, 130, 18);
  FilName->setFont(bold);
  for (int n = 1; n <= 8; ++n) {
    const int top = 34 + (n - 1) * 21;
    Param[n] = new QLabel(Q(kCaptions[n]), this);
    Param[n]->setGeometry(12, top, 134, 18);
    // The identity texts come from the device and the file: plain text only.
    Dev[n] = new QLabel(this);
    Dev[n]->setTextFormat(Qt::PlainText);
    Dev[n]->setGeometry(150, top, 132, 18);
    Fil[n] = new QLabel(this);
    Fil[n]->setTextFormat(Qt::PlainText);
    Fil[n]->setGeometry(286, top, 132, 18);
  }
  ButClose = new QPushButton(Q("Да"), this);
  ButClose->setGeometry(173, 206, 75, 25);
  connect(ButClose, &QPushButton::clicked, this, [this] { ButCloseClick(); });
  follow_ = new QTimer(this);
  follow_->setInterval(200);
  connect(follow_, &QTimer::timeout, this, [this] { ShowValues(); });
  ShowValues();
  if (!Info) Info = this;
  // The port settings window shows the open configuration's MODBUS settings.
  if (SPort && !SPort->FillFromConfig) {
    SPort->FillFromConfig = [this] { FillFromConfig(); };
    portHooked_ = SPort;
  }
}

TInfo::~TInfo() {
  // The hook is cleared only if SPort is still the window it was given to, so a replaced port
  // window keeps its own hook.
  if (portHooked_ && SPort == portHooked_) SPort->FillFromConfig = nullptr;
  if (Info == this) Info = nullptr;
}

void TInfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShowValues();
  follow_->start();
  if (ExchangeHost) ExchangeHost->StartOperation(OpReadDeviceInfo);
}

void TInfo::hideEvent(QHideEvent* event) {
  follow_->stop();
  QDialog::hideEvent(event);
}

void TInfo::ShowValues() {
  for (int n = 1; n <= 8; ++n) {
    // Labels are set only when their text changes, since this runs every 200 ms while the window
    // is shown.
    const auto text = [](const std::string& v) { return QString::fromStdString(v.empty() ? "---" : v); };
    if (Dev[n]->text() != text(InfoValues.Dev[n])) Dev[n]->setText(text(InfoValues.Dev[n]));
    if (Fil[n]->text() != text(InfoValues.Fil[n])) Fil[n]->setText(text(InfoValues.Fil[n]));
  }
}

void TInfo::ReadDeviceInfo() {
  if (ExchangeHost) ExchangeHost->EnableControls(false);
  FillFromConfig();
  RequestInfo();
}

void TInfo::FillFromConfig() {
  const QString configuration = Q("КОНФИГУРАЦИЯ   УСТРОЙСТВА");
  const QString information = Q("ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ");
  // A value the configuration does not hold must not stay from the last one.
  InfoValues.Fil.fill("---");
  for (std::size_t k = 0; k < MenuPages.size() && k < MenuRows.size(); ++k) {
    const TTabSheet* page = MenuPages[k];
    if (!page) continue;
    // A page whose caption holds the configuration heading is read as configuration even if it
    // also holds the information heading.
    const bool isConfiguration = page->Caption().contains(configuration);
    const bool isInformation = !isConfiguration && page->Caption().contains(information);
    if (!isConfiguration && !isInformation) continue;
    for (const TMenuPanel* row : MenuRows[k]) {
      if (!row || !row->NameLabel) continue;
      const QString name = row->NameLabel->text().trimmed();
      const std::string value = Shown(RowValueText(*row));
      if (isInformation) {
        if (name == Q("Модиф.ПРК") || name == Q("Модификация") || name == Q("Модиф.КАРН")) InfoValues.Fil[1] = value;
        else if (name == Q("Код заказа")) InfoValues.Fil[2] = value;
        else if (name == Q("Серийн.номер")) InfoValues.Fil[3] = value;
        else if (name == Q("Версия ПО")) InfoValues.Fil[4] = value;
        continue;
      }
      if (name == Q("Объект")) {
        InfoValues.Fil[5] = value;
      } else if (name == Q("Подстанция")) {
        InfoValues.Fil[6] = value;
      } else if (name == Q("Присоединение")) {
        InfoValues.Fil[7] = value;
      } else if (name == Q("Modbus адрес")) {
        InfoValues.Fil[8] = value;
        // The open configuration's MODBUS parameters become the link's.
        PortSettings.ModbusAddress = RowValueText(*row).trimmed().toStdString();
      } else if (name == Q("Modbus бод/с")) {
        PortSettings.ModbusBaudRate = RowValueText(*row).trimmed().toStdString();
      } else if (name == Q("Modbus четн.")) {
        PortSettings.ModbusParity = RowValueText(*row).trimmed().toStdString();
      }
    }
  }
  ShowValues();
}

void TInfo::RequestInfo() {
  const std::string name = ExchangeHost && ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string();
  // An empty name from IdentifyDevice, or no ExchangeHost at all, counts as no device: the column
  // says so and no identity request goes out.
  InfoValues.Dev[1] = name.empty() ? "Не подключено" : name;
  ShowValues();
  if (!name.empty()) {
    if (RirevMode) TraceOn = true;
    // Any nonzero MODBUS mode asks through RequestInfoModbus(1); otherwise GETINFO is sent to
    // await reply TextDeviceInfo.
    if (PortSettings.ModbusMode != 0) RequestInfoModbus(1);
    else if (ExchangeHost && ExchangeHost->CommandSender) ExchangeHost->CommandSender("GETINFO", TextDeviceInfo);
    return;
  }
  // The trace keeps the identification that went unanswered.
  if (TraceOn) DumpDebugLog();
  // The information window's own request tells only a device that refused to
  // identify itself: "Не подключено" would say no device answered.
  const bool refused = LastDeviceRefusal.Step == TRefusedStep::Identity;
  // The no-device message appears only when an operation waited for the identity or the device
  // refused it; in either case the pending action is dropped.
  if (PendingAction != PendingNone || refused) {
    PendingAction = PendingNone;
    MessageDialog("Поиск устройства", NoDeviceText("Устройство не подключено"), 3, 0, false, false);
  }
  if (ExchangeHost) {
    ExchangeHost->EnableControls(true);
    ExchangeHost->StartOperation(OpIdle);
  }
}

bool TInfo::ParseInfoReply(const TXmlDocument& doc) {
  const bool valid = ::ParseInfoReply(doc, InfoValues);
  ShowValues();
  return valid;
}

void TInfo::ClearInfo() {
  InfoValues.Clear();
  ShowValues();
}

void TInfo::ButCloseClick() {
  // Closing clears InfoValues itself, not just the labels, so no earlier identity remains for
  // later readers.
  ClearInfo();
  close();
}
