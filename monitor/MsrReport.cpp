// The measurement memory map from the measurement window: the configuration
// it needs (in memory, from its file or fetched over USB), the save dialog in
// the device's archive folder, and the file.
#include <QAction>
#include <filesystem>

#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "app/UnitInfo.h"
#include "app/UnitMain.h"
#include "link/PortSettings.h"
#include "monitor/MsrConfig.h"
#include "monitor/MsrMemoryMap.h"
#include "monitor/UnitMsr.h"
#include "platform/AtomicFile.h"
#include "settings/ArchiveFolders.h"
#include "settings/MainWindowPort.h"
#include "settings/MessageDialog.h"
#include "xml/XmlConvert.h"

namespace {

const char* const kMapCaption = "Создание карты памяти";

std::uint8_t Message(const char* caption, const std::string& text, std::uint8_t kind, std::uint8_t buttons = 0) {
  return MessageDialog(caption, text, kind, buttons, false, false);
}

QString WithSeparator(const QString& folder) { return folder.endsWith('/') ? folder : folder + '/'; }

}  // namespace

void TMsr::SaveRepMClick() {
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
  const std::string name = Main && Main->IdentifyDevice ? Main->IdentifyDevice() : std::string();
  if (name.empty()) {
    Message("Поиск устройства", "Устройство не подключено\nНевозможно считать файл конфигурации измерения: PRK10M.smr", 3);
    if (Main) Main->StartOperation(0);
    return;
  }
  DeviceName = QString::fromStdString(name);
  if (Main) Main->EnableControls(false);
  ButStartMsr->setEnabled(false);
  AutoReadM->setEnabled(false);
  SetAutoLed(true);
  if (RirevMode) TraceOn = true;
  MsrConfigPurpose = 2;
  if (Main && Main->CommandSender) Main->CommandSender("GETALLMSR", 23);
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

  const QString archive = MainPort->ArchiveDir();
  if (!ForceSubDir(archive.toStdString(), "Проекты")) {
    Message("Ошибка сохранения файла", "Ошибка!\nВозможно диск защищен от записи", 4);
    return;
  }
  TFileDialogRequest request;
  request.Save = true;
  request.Folder =
      QString::fromStdString(BuildArchivePath((WithSeparator(archive) + QStringLiteral("Проекты/")).toStdString()));
  if (ForceSubDir(request.Folder.toStdString(), "Протокол"))
    request.Folder = WithSeparator(request.Folder) + QStringLiteral("Протокол/");
  request.FileName = DeviceName + QStringLiteral("_Msr_ModBus.txt");
  request.Filter = QStringLiteral("*.txt|*.txt");
  QString name;
  for (;;) {
    const TFileDialogResult chosen = MainPort->RunFileDialog(request);
    if (!chosen.Accepted) return;
    name = chosen.FileName;
    if (!name.endsWith(QLatin1String("txt"))) name += QStringLiteral(".txt");
    std::error_code ec;
    if (!std::filesystem::exists(name.toStdString(), ec)) break;
    const std::uint8_t answer = Message("Ошибка сохранения файла",
                                        "Файл: " + name.toStdString() + " уже существует.\nПерезаписать?", 3, 4);
    if (answer == 1) break;
    if (answer != 2) return;
    const qsizetype cut = name.lastIndexOf('/');
    request.Folder = name.left(cut + 1);
    request.FileName = name.mid(cut + 1);
  }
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
