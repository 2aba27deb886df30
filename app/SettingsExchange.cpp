#include "app/SettingsExchange.h"

#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "settings/MainWindowPort.h"
#include "settings/PageControl.h"
#include "settings/MessageDialog.h"
#include "link/PortSettings.h"
#include "app/ReplyIds.h"
#include "app/SettingsExchangeValues.h"
#include "settings/SettingsFiles.h"
#include "app/SettingsModbus.h"
#include "settings/UnitData.h"
#include "app/UnitInfo.h"

namespace {

bool ModbusLink() { return PortSettings.ModbusMode != 0; }

const char* const kWriteCaption = "Запись текущего меню";

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Menu number (from 1) of the page shown in the page control; 0 when none.
std::uint16_t ActiveMenu() {
  if (!MainPort || !MainPort->PageControl()) return 0;
  const QWidget* page = MainPort->PageControl()->currentWidget();
  for (std::size_t k = 0; k < MenuPages.size(); ++k)
    if (MenuPages[k] == page) return static_cast<std::uint16_t>(k + 1);
  return 0;
}

std::string PageCaption(std::uint16_t menu) {
  if (menu == 0 || menu > MenuPages.size() || !MenuPages[menu - 1]) return {};
  return MenuPages[menu - 1]->Caption().toStdString();
}

std::string RowTitle(const TMenuPanel& row) {
  std::string title;
  if (row.NumLabel) title += row.NumLabel->text().toStdString();
  if (row.NameLabel) title += " " + row.NameLabel->text().toStdString();
  return title;
}

// Leaves the exchange: trace written, message, status and progress cleared,
// controls enabled, scheduler idle.
void Abandon(const std::string& caption, const std::string& text, std::uint8_t kind) {
  WriteInProgress = false;
  if (!ExchangeHost) return;
  ExchangeHost->ShowStatus(QString(), 0);
  ExchangeHost->EndExchange(caption, text, kind);
}

bool TakesPart(std::uint16_t menu) {
  if (menu == 0 || menu > MenuStages.size() || menu > MenuPages.size() || !MenuPages[menu - 1]) return false;
  const std::uint16_t kind = MenuStages[menu - 1].kind;
  return MenuPages[menu - 1]->TabVisible() && (kind == MenuKindConfiguration || kind == MenuKindOther);
}

// A row whose value cannot go out whole over the link in use: checked for
// every row of the write before the first request, so a refusal leaves the
// device as it was.
bool RefuseUnsendableRows(bool allMenus, std::uint16_t onlyMenu) {
  const bool modbus = ModbusLink();
  for (std::uint16_t menu = 1; menu <= MenuRows.size(); ++menu) {
    if (allMenus ? !TakesPart(menu) : menu != onlyMenu) continue;
    for (TMenuPanel* row : MenuRows[menu - 1]) {
      if (!row || row->isHidden() || row->Ro == 1) continue;
      const TLineType type = static_cast<TLineType>(row->GetLineType() & 0x7F);
      std::string why;
      bool text = type == Fstring;
      if (!modbus) {
        if (text) why = TextRefusal(TakeTextValue(*row));
      } else if (RowHasModbusValue(*row)) {
        text = IsTextRow(*row);
        if (text) why = ModbusTextRefusal(row->ValueEdit ? row->ValueEdit->text() : QString());
        else ItemRegisterValue(*row, &why);
      }
      if (why.empty()) continue;
      Abandon("Запись данных",
              std::string(text ? "Текст уставки не может быть передан устройству ("
                               : "Значение уставки не может быть передано устройству (") +
                  why + ").\nМеню: " + PageCaption(menu) + "\nПункт: " + RowTitle(*row) + "\nНичего не записано.",
              4);
      return true;
    }
  }
  return false;
}

// Sends the write of the current row over the USB link. False when the row has
// no command of the text protocol.
bool SendRowCommand(TMenuPanel& row) {
  if (CurrentMenu == 0 || CurrentMenu > MenuStages.size()) return false;
  std::string refusal;
  const std::string command = ItemWriteCommand(MenuStages[CurrentMenu - 1], row, &refusal);
  if (!refusal.empty()) {
    // The text was checked before the write began; it cannot have changed,
    // but it is never sent broken.
    Abandon(kWriteCaption,
            "Текст уставки не может быть передан устройству (" + refusal + ").\nМеню: " +
                PageCaption(CurrentMenu) + "\nПункт: " + RowTitle(row) + PartialWriteNote(),
            4);
    return true;
  }
  if (command.empty()) return false;
  if (ExchangeHost && ExchangeHost->CommandSender) ExchangeHost->CommandSender(command, TextItemWritten);
  return true;
}

}  // namespace

void StartSettingsExchange(bool reading) {
  if (!ExchangeHost) return;
  if (!reading && MenuCount == 0) {
    MessageDialog("Ошибка записи", "Нет открытой конфигурации", 3, 0, false, false);
    ExchangeHost->EnableControls(true);
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  PendingAction = reading ? PendingReadSettings : PendingWriteSettings;
  if (Info) {
    Info->ReadDeviceInfo();
    return;
  }
  // Without the information window there is no identity to wait for.
  PendingAction = PendingNone;
  ExchangeHost->EnableControls(true);
  ExchangeHost->StartOperation(OpIdle);
}

void ReadSettingsFromDevice() {
  if (!ExchangeHost) return;
  if (!ExchangeHost->ConfirmDevice(true)) {
    ExchangeHost->EndExchange("", "", 0);
    return;
  }
  ExchangeHost->ShowStatus(Q("Считывание данных...        0%"), 5);
  WriteInProgress = false;
  ExchangeErrors = 0;
  if (ExchangeScope == 0) {
    if (ModbusLink()) {
      ReadSettingsModbus(true);
      return;
    }
    if (!QuerySaveConfiguration()) {
      Abandon("", "", 0);
      return;
    }
    if (RirevMode) TraceOn = true;
    ExchangeHost->StartDescriptionRead();
    return;
  }
  if (ExchangeScope != 1) {
    // Neither all menus nor the current one: nothing is read.
    Abandon("", "", 0);
    return;
  }
  CurrentMenu = ActiveMenu();
  if (ModbusLink()) {
    ReadSettingsModbus(false);
    return;
  }
  if (RirevMode) TraceOn = true;
  if (CurrentMenu == 0 || CurrentMenu > MenuStages.size()) {
    Abandon("Считывание данных", "Здесь нечего считывать", 3);
    return;
  }
  ExchangeHost->SetProgressMax(1);
  if (ExchangeHost->CommandSender) ExchangeHost->CommandSender(MenuReadCommand(MenuStages[CurrentMenu - 1]), TextMenuValues);
}

void WriteSettingsToDevice() {
  if (!ExchangeHost) return;
  if (!ExchangeHost->ConfirmDevice(false)) {
    ExchangeHost->EndExchange("", "", 0);
    return;
  }
  ExchangeHost->ShowStatus(Q("Запись данных...            0%"), 5);
  if (RirevMode) TraceOn = true;
  WriteInProgress = true;
  SecondKindPass = false;
  ExchangeErrors = 0;
  ItemsWritten = 0;
  MenusStored = 0;
  WriteSaved = false;
  CurrentItem = 0;
  if (ExchangeScope != 0 && ExchangeScope != 1) {
    // Neither all menus nor the current one: nothing is written.
    Abandon("", "", 0);
    return;
  }
  if (ExchangeScope == 0) {
    ExchangeAllMenus = true;
    CurrentMenu = ExchangeHost->NextMenuToExchange(0);
    if (CurrentMenu == 0) {
      Abandon(kWriteCaption, "Нет меню для записи", 3);
      return;
    }
    ExchangeHost->SetProgressMax(ExchangeRowCount(true));
  } else {
    ExchangeAllMenus = false;
    CurrentMenu = ActiveMenu();
    ExchangeHost->SetProgressMax(MenuRowCount(CurrentMenu, true));
  }
  if (RefuseUnsendableRows(ExchangeAllMenus, CurrentMenu)) return;

  // A menu with nothing writable is passed over when all menus are written;
  // only when no menu has anything to send is the write refused.
  const std::uint16_t firstMenu = CurrentMenu;
  while (true) {
    if (SendItemValue()) return;
    if (!ExchangeAllMenus) break;
    CurrentItem = 0;
    CurrentMenu = ExchangeHost->NextMenuToExchange(CurrentMenu);
    if (CurrentMenu == 0) break;
  }
  if (ExchangeAllMenus) {
    Abandon(kWriteCaption, "Нет меню для записи", 3);
  } else if (ModbusLink()) {
    Abandon(kWriteCaption, "Ошибка записи меню: " + PageCaption(firstMenu), 4);
  } else {
    Abandon(kWriteCaption, "Меню: " + PageCaption(firstMenu) + "   " + "\n" + "только для чтения", 3);
  }
}

bool SendItemValue() {
  bool sent = false;
  if (ModbusLink()) {
    sent = SendItemValueModbus();
  } else {
    while (!sent) {
      CurrentItem = ExchangeHost ? ExchangeHost->NextItemToExchange(CurrentItem, false) : 0;
      if (CurrentItem == 0) break;
      // A row the text protocol has no command for is passed over.
      if (TMenuPanel* row = RowAt(CurrentMenu, CurrentItem)) sent = SendRowCommand(*row);
    }
  }
  return sent;
}

void InstallSettingsExchange(TExchangeHost& host) {
  host.Operations[OpReadSettings] = [] { StartSettingsExchange(true); };
  host.Operations[OpWriteSettings] = [] { StartSettingsExchange(false); };
  host.Operations[OpReadDeviceInfo] = [] {
    if (Info) Info->ReadDeviceInfo();
  };
  host.SettingsExchange.ReadSettingsFromDevice = [] { ReadSettingsFromDevice(); };
  host.SettingsExchange.WriteSettingsToDevice = [] { WriteSettingsToDevice(); };
  host.SettingsExchange.ReadSettingsModbus = [](bool allMenus) { ReadSettingsModbus(allMenus); };
  host.SettingsExchange.SendItemValue = [] { return SendItemValue(); };
}
