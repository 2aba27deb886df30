// The measurement memory map from the measurement window: the configuration
// it needs (in memory, from its file or fetched over USB), the save dialog in
// the device's archive folder, and the file.
#include <QAction>

#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "settings/MainWindowPort.h"
#include "app/ReplyIds.h"
#include "app/UnitInfo.h"
#include "link/PortProblems.h"
#include "link/PortSettings.h"
#include "monitor/MsrConfig.h"
#include "monitor/MsrMemoryMap.h"
#include "monitor/UnitMsr.h"
#include "platform/AtomicFile.h"
#include "settings/ArchiveFolders.h"
#include "settings/MessageDialog.h"
#include "settings/ReportFileChoice.h"
#include "xml/XmlConvert.h"

namespace {

const char* const kMapCaption = "Создание карты памяти";

std::uint8_t Message(const char* caption, const std::string& text, std::uint8_t kind, std::uint8_t buttons = 0) {
  return MessageDialog(caption, text, kind, buttons, false, false);
}

}  // namespace

void TMsr::SaveRepMClick() {
  // The configuration may have to be fetched from the relay: only on an idle
  // link (the item is disabled otherwise).
  if (!MayStartExchange()) return;
  if (MenuCount == 0) {
    Message(kMapCaption, "Нет открытой конфигурации", 3);
    return;
  }
  // The report is made from whole tables only: a configuration missing a
  // section is read again from its file.
  if ((MsrCount != 0 && CalcMsrCount != 0 && ChkCount != 0) || LoadMsrConfigFile(ExeDir, RirevMode)) {
    ExportModbusMap();
    return;
  }
  if (PortSettings.ModbusMode != 0) {
    Message("Сохранение карты памяти",
            "Не найден файл конфигурации измерения: PRK10M.smr\nФайл можно считать с устройства по USB", 3);
    return;
  }
  const std::string name = ExchangeHost && ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string();
  if (name.empty()) {
    Message("Поиск устройства",
            NoDeviceText("Устройство не подключено") + "\nНевозможно считать файл конфигурации измерения: PRK10M.smr", 3);
    if (ExchangeHost) ExchangeHost->StartOperation(OpIdle);
    return;
  }
  DeviceName = QString::fromStdString(name);
  if (ExchangeHost) ExchangeHost->EnableControls(false);
  ButStartMsr->setEnabled(false);
  AutoReadM->setEnabled(false);
  SetAutoLed(true);
  if (RirevMode) TraceOn = true;
  MsrConfigPurpose = 2;
  if (ExchangeHost && ExchangeHost->CommandSender) ExchangeHost->CommandSender("GETALLMSR", TextMsrConfig);
}

void TMsr::ExportModbusMap() {
  if (!MainPort) return;
  if (Info) Info->FillFromConfig();
  SiteNames[SiteObject] = InfoValues.Fil[5];
  SiteNames[SiteSubstation] = InfoValues.Fil[6];
  SiteNames[SiteConnection] = InfoValues.Fil[7];
  SiteNames[SiteSerial] = InfoValues.Fil[3];
  TMapIdentity identity;
  for (std::size_t k = 1; k <= 8; ++k) identity[k] = InfoValues.Fil[k];
  if (Info) Info->ClearInfo();
  else InfoValues.Clear();

  const std::optional<QString> chosen = ChooseReportFile(DeviceName + QStringLiteral("_Msr_ModBus.txt"));
  if (!chosen) return;
  const QString name = *chosen;
  const TClockTexts now = ClockTextsOfSeconds(LocalSeconds ? LocalSeconds() : 0);
  const std::string text = BuildMsrModbusMap(identity, now.date + "  " + now.time + " ");
  if (!platform::WriteFileAtomically(name.toStdString(), Utf8ToAnsi(text, 1251))) {
    Message(kMapCaption, "Невозможно создать или сохранить карту памяти на диск", 4);
    return;
  }
  const std::string base = ArchiveBaseOf(name.toStdString());
  if (!base.empty()) MainPort->SetArchiveDir(QString::fromStdString(base));
  Message(kMapCaption, "Карта памяти успешно создана", 1);
}
