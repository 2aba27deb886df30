#include "app/UnitMain.h"

#include "app/SettingsExchange.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/CommandLineActions.h"
#include "link/ConfigIni.h"
#include "link/PortProblems.h"
#include "app/DescriptionParsers.h"
#include "app/ExchangeHelpers.h"
#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "app/MainStatus.h"
#include "app/MainTabs.h"
#include "app/PaintPacer.h"
#include "settings/MessageDialog.h"
#include "app/PasswordDialog.h"
#include "link/PortSettings.h"
#include "platform/ProgramDir.h"
#include "link/UnitComm.h"
#include "settings/SettingsFiles.h"
#include "settings/UnitData.h"

TMain* Main = nullptr;
std::uint64_t BlinkMask = 0;
std::uint64_t SteadyMask = 0;
std::uint16_t SelectCountdown = 0;
std::uint16_t PendingSwitchCommand = 0;

namespace {

constexpr int kSysTickMs = 500;
constexpr int kAutoReadMs = 2000;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TMain::TMain(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Ravik"));
  setMinimumSize(850, 250);

  ShellOpen = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  // After the close event has been handled, not inside it.
  QuitProgram = [this] { QTimer::singleShot(0, this, [] { QCoreApplication::quit(); }); };

  BuildMenus();
  BuildToolBar();
  auto* central = new QWidget(this);
  BuildPages(central);
  setCentralWidget(central);
  BuildStatusBar();
  // The settings area is 856 x 419 below the menu bar; the window opens in
  // the middle of the screen.
  resize(856, 419 + menuBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  lastWidth_ = width();

  progressPacer_ = new TPaintPacer(this);
  TimerSys = new QTimer(this);
  TimerSys->setInterval(kSysTickMs);
  connect(TimerSys, &QTimer::timeout, this, [this] { TimerSysTimer(); });
  TimerSys->start();
  TimerAutoRead = new QTimer(this);
  TimerAutoRead->setInterval(kAutoReadMs);
  connect(TimerAutoRead, &QTimer::timeout, this, [this] { TimerAutoReadTimer(); });

  IdentifyDevice = [] {
    std::string id;
    if (SPort) SPort->ConnectDevice(id);
    return id;
  };
  PasswordAsker = [this] {
    TPasswordForm form(this);
    form.exec();
    return form.Password();
  };
  CommandSender = [](const std::string& command, std::uint16_t replyId) {
    if (SPort) SPort->SendCommand(command, replyId, true);
  };

  ExeDir = platform::ProgramDir().string();
  if (ExeDir.empty() || ExeDir.back() != '/') ExeDir += '/';
  BuildDeviceDocsMenu();
  SetConversionItemsVisible(::RirevMode);

  Main = this;
  MainPort = this;
  SetMainWindowLink(this);
}

TMain::~TMain() {
  // The pages live in the page control; the model's lists must not outlive it.
  if (MainPort == this) CloseConfiguration();
  if (MainWindowLink() == this) SetMainWindowLink(nullptr);
  if (MainPort == this) MainPort = nullptr;
  if (Main == this) Main = nullptr;
}

// ---------------------------------------------------------------------------
// Scheduler.

void TMain::StartOperation(std::uint16_t code) {
  OperationCode = code;
  if ((LogAutoRead || MsrAutoRead) && !TimerAutoRead->isActive()) {
    // An automatic reading is in progress (its timer is stopped meanwhile):
    // the operation waits for its end; an idle request lets the cycle go on.
    if (code != 0) EnableControls(false);
    else TimerAutoRead->start();
    return;
  }
  TimerAutoRead->stop();
  if (code == 0) {
    RequestPortRelease();
    return;
  }
  if (code > 15) return;
  // A release asked for by the end of the previous exchange must not hit
  // this one at the next tick.
  if (SPort) SPort->Engine.ClosePortPending = false;
  if (Operations[code]) Operations[code]();
}

void TMain::StartAutoRead() {
  TimerAutoRead->setInterval(kAutoReadMs);
  TimerAutoRead->start();
  if (OperationCode != 0) StartOperation(OperationCode);
}

void TMain::TimerAutoReadTimer() {
  if (OperationCode != 0) {
    StartOperation(OperationCode);
    return;
  }
  TimerAutoRead->stop();
  if (LogAutoRead) {
    if (Monitors.LogAutoReadTick) Monitors.LogAutoReadTick();
  } else if (MsrAutoRead) {
    if (Monitors.MsrReadValues) Monitors.MsrReadValues();
  }
}

void TMain::TimerSysTimer() {
  // 1. A file named on the command line, 10 ms after the start.
  if (StartFileKind != 0) {
    TimerSys->setInterval(kSysTickMs);
    HandleStartFile();
  }
  // 2. The clock.
  StatusClock->setText(StatusClockText(QDateTime::currentDateTime()));
  // 3. A status text expires.
  if (StatusTicks > 0) --StatusTicks;
  else if (!StatusText->text().isEmpty()) StatusText->clear();
  // 4. The breaker panel's selection runs out.
  CountDownSwitchSelection();
  // 5. The port is released at the first tick after the scheduler went idle.
  if (SPort && SPort->Engine.ClosePortPending) {
    SPort->Engine.ClosePortPending = false;
    ReplyId = 0;
    ReleasePort();
  }
  // 6. Alarmed measurement rows blink once a second; steady ones keep their colour.
  BlinkAlarms();
  ShowConnectionText();
}

void TMain::CountDownSwitchSelection() {
  if (SelectCountdown == 0) return;
  --SelectCountdown;
  if (SelectCountdown % 2 == 0 && SelectCountdown != 0 && Monitors.ChopDelayLabel) Monitors.ChopDelayLabel();
  if (SelectCountdown != 0) return;
  if (Monitors.ClearDelayLabel) Monitors.ClearDelayLabel();
  if (Monitors.DisableSwitchButtons) Monitors.DisableSwitchButtons();
  if (PendingSwitchCommand == 0) return;
  // The selected command was never confirmed: the panel's exchange ends here.
  PendingSwitchCommand = 0;
  if (!MsrAutoRead) {
    if (TraceOn) DumpDebugLog();
    EnableControls(true);
    if (Monitors.EnableMsrStart) Monitors.EnableMsrStart();
  }
  StartOperation(0);
}

int TMain::NextBlinkSignal(int from) const {
  const int rows = Monitors.MsrRowCount ? std::min(64, Monitors.MsrRowCount()) : 0;
  for (int k = std::max(0, from) + 1; k <= rows; ++k)
    if (BlinkMask & (std::uint64_t{1} << (k - 1))) return k;
  return 0;
}

void TMain::BlinkAlarms() {
  if (!Monitors.IndicatorIsWhite || !Monitors.SetIndicator) return;
  bool sounded = false;  // one sound per tick, the first row that has one
  for (int k = NextBlinkSignal(0); k != 0; k = NextBlinkSignal(k)) {
    if (Monitors.IndicatorIsWhite(k)) {
      Monitors.SetIndicator(k, true);
      if (!sounded && Monitors.PlayAlarmSound) sounded = Monitors.PlayAlarmSound(k);
    } else if (!(SteadyMask & (std::uint64_t{1} << (k - 1)))) {
      Monitors.SetIndicator(k, false);
    }
  }
}

// ---------------------------------------------------------------------------
// Closing.

bool TMain::FormCloseQuery() {
  if (ReplyId != 0) {
    // An exchange runs: stopping it is the only question; the settings are
    // not offered for saving then.
    ::ExchangeScope = MessageDialog("Закрытие программы", "Вы действительно хотите прервать все операции?", 2, 3,
                                    false, false);
    return ::ExchangeScope == 1;
  }
  return QuerySaveConfiguration();
}

void TMain::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // Config.ini holds what the port settings window loaded and changed; without
  // that window nothing was loaded, and writing would replace the user's file
  // with defaults.
  if (SPort) {
    std::string error;
    if (!SaveConfigIni(&error))
      MessageDialog("Закрытие программы", "Не удалось записать Config.ini\n" + error, 4, 0, false, false);
  }
  event->accept();
  LeaveProgram();
}

void TMain::LeaveProgram() {
  // Nothing goes on without the main window: no automatic reading, no
  // exchange (a reply still on its way finds nothing awaited), no breaker
  // selection, no timer, and the port is let go.
  TimerAutoRead->stop();
  TimerSys->stop();
  LogAutoRead = false;
  MsrAutoRead = false;
  OperationCode = 0;
  PendingAction = PendingNone;
  PendingSwitchCommand = 0;
  SelectCountdown = 0;
  if (ReplyId != 0 && TraceOn) DumpDebugLog();
  ReplyId = 0;
  ReleasePort();
  // The other windows close as their own close commands close them.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isVisible()) window->close();
  if (QuitProgram) QuitProgram();
}

// ---------------------------------------------------------------------------
// Controls, progress and status.

void TMain::EnableControls(bool enable) {
  for (QMenu* menu : {FileM, DeviceM}) {
    menu->setEnabled(enable);
    menu->menuAction()->setEnabled(enable);
  }
  AboutM->setEnabled(enable);
  Menu->setEnabled(enable);
  MainCoolBar->setEnabled(enable);
  if (Monitors.OscEnableCommands) Monitors.OscEnableCommands(enable);
  // While an automatic reading is switched on, the port settings and the
  // event and measurement commands stay disabled.
  const bool enable2 = enable && !(LogAutoRead || MsrAutoRead);
  SetupM->setEnabled(enable2);
  if (Monitors.LogEnableCommands) Monitors.LogEnableCommands(enable2);
  if (Monitors.MsrEnableCommands) Monitors.MsrEnableCommands(enable2);
}

void TMain::SetProgressMax(int maximum, int position) {
  progressMax_ = std::max(0, maximum);
  // A bar with nothing to count stays empty; a range of 0..0 would show the
  // platform's "busy" animation while nothing runs.
  ProgressBar->setRange(0, std::max(1, progressMax_));
  ProgressBar->setValue(std::clamp(position, 0, progressMax_));
}

void TMain::StepProgress(const std::string& text) {
  if (text.empty()) {
    // The exchange is over: its last state is drawn now.
    ProgressBar->setValue(0);
    progressPacer_->Release();
    return;
  }
  const std::optional<int> percent = ProgressStepPercent(ProgressBar->value(), progressMax_);
  if (!percent) return;
  progressPacer_->Hold(ProgressBar);
  progressPacer_->Hold(StatusText);
  ProgressBar->setValue(ProgressBar->value() + 1);
  ShowStatus(QString::fromStdString(text) + QString::number(*percent) + "%", 10);
}

void TMain::ShowStatus(const QString& text, int ticks) {
  StatusText->setText(text);
  StatusTicks = static_cast<std::uint8_t>(std::clamp(ticks, 0, 255));
}

// ---------------------------------------------------------------------------
// End and abort of an exchange.

void TMain::EndExchange(const std::string& caption, const std::string& text, std::uint8_t kind) {
  if (TraceOn) DumpDebugLog();
  if (!caption.empty()) MessageDialog(caption, text, kind, 0, false, false);
  StepProgress("");
  EnableControls(true);
  StartOperation(0);
}

void TMain::FinishExchange(bool continueModbus) {
  if (continueModbus) {
    if (SettingsExchange.ReadSettingsModbus) SettingsExchange.ReadSettingsModbus(ExchangeAllMenus);
    return;
  }
  if (TraceOn) DumpDebugLog();
  const bool write = WriteInProgress;
  ShowStatus(write ? Q("Запись данных...            100%") : Q("Считывание данных...        100%"), 5);
  const std::string caption = write ? "Запись данных" : "Считывание данных";
  if (ExchangeErrors == 0)
    MessageDialog(caption, write ? "Данные успешно записаны" : "Данные успешно считаны", 1, 0, false, false);
  else
    MessageDialog(caption,
                  std::string(write ? "Данные записаны с ошибками" : "Данные считаны с ошибками") +
                      "\nКоличество ошибок: " + std::to_string(ExchangeErrors),
                  3, 0, false, false);
  StepProgress("");
  EnableControls(true);
  StartOperation(0);
}

void TMain::ConnectionLost(bool dataError) {
  ReleasePort();
  if (ReplyId == 0) return;
  const std::uint16_t lostReply = ReplyId;
  ReplyId = 0;
  if (TraceOn) DumpDebugLog();
  MessageDialog("Ошибка соединения",
                std::string(dataError ? "Ошибка данных" : "Устройство не отвечает") +
                    (WriteInProgress ? PartialWriteNote() : std::string()),
                4, 0, false, false);
  // Only a description read builds a configuration that can be half-done,
  // and only once its first reply has replaced part of the open one; a write,
  // a current-menu read, an identity read or a read that got nothing yet keeps
  // the open configuration and its unsaved edits.
  if (!PortIsModbus() && lostReply >= 2 && lostReply <= 4) DropDescription();
  StepProgress("");
  // Nothing of the broken exchange may start later.
  OperationCode = 0;
  PendingAction = PendingNone;
  WriteInProgress = false;
  LogAutoRead = false;
  MsrAutoRead = false;
  TimerAutoRead->stop();
  EnableControls(true);
  if (Monitors.ResetAfterLostLink) Monitors.ResetAfterLostLink();
}

void TMain::DropDescription() {
  CloseConfiguration();
  IoDiscretes.clear();
  IoProtects.clear();
  ReplyXml.clear();
}

// ---------------------------------------------------------------------------
// The connected device.

QString TMain::GetDeviceName(std::uint16_t index) const { return ::GetDeviceName(index); }

std::string TMain::BuildArchivePath(const std::string& base) { return ::BuildArchivePath(base); }

std::string TMain::AskPassword() { return PasswordAsker ? PasswordAsker() : std::string(); }

bool TMain::ConfirmDevice(bool reading) {
  DeviceName = GetDeviceName(1);
  ::ExchangeScope = 3;
  std::string name = IdentifyDevice ? IdentifyDevice() : std::string();
  while (!name.empty() && !reading && AccessLevel == 0) {
    DevicePassword = AskPassword();
    if (DevicePassword.empty()) break;
    name = IdentifyDevice ? IdentifyDevice() : std::string();
    // The device refused the password: say so before asking again.
    if (!name.empty() && AccessLevel == 0)
      MessageDialog("Ввод пароля", "Неверный пароль: устройство не разрешило запись.\nВведите пароль ещё раз.", 3, 0,
                    false, false);
  }
  const char* caption = "Поиск устройства";
  if (PortIsModbus() && MenuCount == 0) {
    MessageDialog(caption, "Для подключения через MODBUS нужно открыть соответсвующую конфигурацию", 3, 0, false,
                  false);
    return false;
  }
  if (name.empty()) {
    MessageDialog(caption, NoDeviceText("Устройство не обнаружено. Проверте подключение и/или настройки порта"), 3,
                  0, false, false);
    return false;
  }
  bool match = QString::fromStdString(name) == DeviceName && MenuCount > 0;
  const bool orderCodesDiffer = InfoValues.Fil[2] != InfoValues.Dev[2];
  const char* mismatch = "Открытая конфигурация не совпадает\nс подключенным устройством!";
  const char* orderMismatch = "Код заказа устройства не совпадает\nс кодом заказа открытой конфигурации";
  if (reading) {
    if (PortIsModbus() && !match) {
      MessageDialog(caption, mismatch, 3, 0, false, false);
      return false;
    }
    if (match && orderCodesDiffer) {
      MessageDialog(caption, orderMismatch, 3, 0, false, false);
      match = false;
    }
    ::ExchangeScope = MessageDialog(caption, "Подключено устройство: " + name + "\nСчитать данные?", 2, 3, true, match);
  } else {
    if (AccessLevel == 0) return false;
    if (!match) {
      MessageDialog(caption, mismatch, 3, 0, false, false);
      return false;
    }
    if (orderCodesDiffer) {
      MessageDialog(caption, orderMismatch, 3, 0, false, false);
      return false;
    }
    ::ExchangeScope = MessageDialog(caption, "Подключено устройство: " + name + "\nЗаписать данные?", 2, 3, true, true);
  }
  if (::ExchangeScope == 3) return false;
  DeviceName = QString::fromStdString(name);
  return true;
}

// ---------------------------------------------------------------------------
// Order of menus and items in a settings exchange.

std::uint16_t TMain::NextMenuToExchange(std::uint16_t from) {
  auto next = [](std::uint16_t after, std::uint16_t kind) -> std::uint16_t {
    const std::size_t count = std::min<std::size_t>({MenuCount, MenuStages.size(), MenuPages.size()});
    for (std::size_t k = after + 1u; k <= count; ++k)
      if (MenuPages[k - 1] && MenuPages[k - 1]->TabVisible() && MenuStages[k - 1].kind == kind)
        return static_cast<std::uint16_t>(k);
    return 0;
  };
  if (!SecondKindPass) {
    if (const std::uint16_t k = next(from, MenuKindConfiguration)) return k;
    SecondKindPass = true;
    from = 0;
  }
  return next(from, MenuKindOther);
}

std::uint16_t TMain::NextItemToExchange(std::uint16_t from, bool includeReadOnly) const {
  if (CurrentMenu == 0 || CurrentMenu > MenuRows.size()) return 0;
  const auto& rows = MenuRows[CurrentMenu - 1];
  for (std::size_t i = from + 1u; i <= rows.size(); ++i) {
    const TMenuPanel* row = rows[i - 1];
    if (row && !row->isHidden() && (row->Ro != 1 || includeReadOnly)) return static_cast<std::uint16_t>(i);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The settings model's view of the window.

void TMain::SetHeadPanelVisible(bool visible) { HeadPanel->setVisible(visible); }
void TMain::SetCurTabName(const QString& text) { CurTabName->setText(text); }
void TMain::SetCaption(const QString& text) { setWindowTitle(text); }
void TMain::SetWheelEnabled(bool enabled) { WheelEnabled = enabled; }

QString TMain::ArchiveDir() const {
  return QString::fromStdString(::ArchiveDir.empty() ? ExeDir : ::ArchiveDir);
}

void TMain::SetArchiveDir(const QString& folder) { ::ArchiveDir = folder.toStdString(); }

// ---------------------------------------------------------------------------
// The port.

void TMain::ReleasePort() {
  if (SPort) SPort->ReleasePort();
}

void TMain::RequestPortRelease() {
  if (SPort) SPort->Engine.ClosePortPending = true;
}

bool TMain::PortIsModbus() const { return PortSettings.ModbusMode != 0; }

void TMain::SendCommand(const std::string& command, std::uint16_t replyId) {
  if (CommandSender) CommandSender(command, replyId);
}
