#include "app/UnitMain.h"

#include "app/MainStatus.h"
#include "app/SettingsExchange.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/CommandLineActions.h"
#include "app/IdentityContinuation.h"
#include "link/ConfigIni.h"
#include "app/MainWindowActions.h"
#include "link/PortProblems.h"
#include "app/DescriptionParsers.h"
#include "app/ExchangeHelpers.h"
#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "app/MainStatus.h"
#include "settings/DesktopLink.h"
#include "settings/PageControl.h"
#include "app/PaintPacer.h"
#include "settings/MessageDialog.h"
#include "app/PasswordDialog.h"
#include "link/PortSettings.h"
#include "platform/ProgramDir.h"
#include "link/UnitComm.h"
#include "settings/SettingsFiles.h"
#include "settings/UnitData.h"

TMain* Main = nullptr;

namespace {

constexpr int kSysTickMs = 500;

}  // namespace

TMain::TMain(QWidget* parent)
    : QMainWindow(parent), host_(std::make_unique<TExchangeHost>()) {
  setWindowTitle(QStringLiteral("Ravik"));
  setMinimumSize(kMinimumWidth, 250);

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
  host_->Window = {
      .EnableControls = [this](bool enable, bool portSetup) { EnableWindowControls(enable, portSetup); },
      .SetProgressMax = [this](int maximum, int position) { SetProgressMax(maximum, position); },
      .StepProgress = [this](const std::string& text) { StepProgressBar(text); },
      .RecountProgress = [this](int maximum) { RecountProgress(maximum); },
      .ShowStatus = [this](const QString& text, int ticks) { ShowStatus(text, ticks); },
      .ShowReadConfiguration = [this] { ShowReadConfiguration(); },
  };
  host_->PasswordAsker = [this] {
    TPasswordForm form(this);
    form.exec();
    return form.Password();
  };

  ExeDir = platform::ProgramDir().string();
  if (ExeDir.empty() || ExeDir.back() != '/') ExeDir += '/';
  BuildDeviceDocsMenu();
  SetConversionItemsVisible(::RirevMode);

  MainWindowActions = {
      .ShowMsr = ShowMsr,
      .ShowEvent = ShowEvent,
      .ShowOsc = ShowOsc,
      .PortSetup = SetupM,
      .ToggleMonitorWindow = [this](QAction* button, QWidget* window, QAction* onTopItem, QPoint offset) {
        ToggleMonitorWindow(button, window, onTopItem, offset);
      },
  };
  Main = this;
  MainPort = this;
}

TMain::~TMain() {
  ReleaseLinkOpeners(this);
  // The pages live in the page control; the model's lists must not outlive it.
  if (MainPort == this) CloseConfiguration();
  // Nothing the host still holds may reach this window.
  host_->Window = {};
  if (MainPort == this) MainPort = nullptr;
  if (Main == this) {
    MainWindowActions = {};
    Main = nullptr;
  }
}

// ---------------------------------------------------------------------------
// The half-second tick.

void TMain::TimerSysTimer() {
  // 1. A file named on the command line, 10 ms after the start.
  if (StartFileKind != 0) {
    TimerSys->setInterval(kSysTickMs);
    HandleStartFile();
  }
  // Files handed over by later starts that had to wait for a message or an exchange.
  HandleHandedOverFiles();
  // An operation whose device identity came while a message was up.
  ResumeIdentityContinuation(*host_);
  // A window reads again what an unanswered command may have changed.
  host_->ServeReadAgain();
  // An operation that waited for a message to close takes its turn.
  host_->TakeWaitingTurn();
  // 2. The clock.
  StatusClock->setText(StatusClockText(QDateTime::currentDateTime()));
  // 3. A status text expires.
  if (StatusTicks > 0) --StatusTicks;
  else if (!StatusText->text().isEmpty()) StatusText->clear();
  // 4. The breaker panel's selection runs out.
  if (host_->Monitors.SwitchSelectionTick) host_->Monitors.SwitchSelectionTick();
  // 5. The port is released at the first tick after the scheduler went idle.
  host_->ReleasePortWhenIdle();
  // 6. Alarmed measurement rows blink once a second; steady ones keep their colour.
  if (host_->Monitors.BlinkAlarms) host_->Monitors.BlinkAlarms();
  ShowConnectionText();
}

// ---------------------------------------------------------------------------
// Closing.

bool TMain::FormCloseQuery() {
  // A message is up and blocks the window, so this close was not the user's:
  // its question would be refused as if cancelled, which would stop a
  // running exchange, and nothing may close under the message. The program
  // stays; the user answers the message first.
  if (MessageDialogOpen()) return false;
  if (ExchangeRunning()) {
    // An exchange runs (a reply awaited or not, an operation waiting for its
    // turn included): stopping it is the only question; the settings are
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
  TimerSys->stop();
  host_->StopEverything();
  // The other windows close as their own close commands close them.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isVisible()) window->close();
  if (QuitProgram) QuitProgram();
}

// ---------------------------------------------------------------------------
// Controls, progress and status.

void TMain::EnableWindowControls(bool enable, bool portSetup) {
  for (QMenu* menu : {FileM, DeviceM}) {
    menu->setEnabled(enable);
    menu->menuAction()->setEnabled(enable);
  }
  AboutM->setEnabled(enable);
  Menu->setEnabled(enable);
  MainCoolBar->setEnabled(enable);
  SetupM->setEnabled(portSetup);
}

void TMain::SetProgressMax(int maximum, int position) {
  progressMax_ = std::max(0, maximum);
  // A bar with nothing to count stays empty; a range of 0..0 would show the
  // platform's "busy" animation while nothing runs.
  ProgressBar->setRange(0, std::max(1, progressMax_));
  ProgressBar->setValue(std::clamp(position, 0, progressMax_));
}

void TMain::RecountProgress(int maximum) {
  SetProgressMax(maximum, CarriedProgress(ProgressBar->value(), progressMax_, maximum));
}

void TMain::StepProgressBar(const std::string& text) {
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
  // The panel keeps its width unless a text (a percentage at its end) needs
  // more; then it keeps the wider one, so later texts lay nothing out again.
  // A progress step changes only the digits: that text is not measured again.
  if (statusWidth_.NeedsMeasuring(text, StatusText->font())) {
    const int needed = StatusText->sizeHint().width();
    if (needed > StatusText->width()) StatusText->setFixedWidth(std::max(kStatusPanelWidth, needed));
    statusWidth_.Measured(text, StatusText->font());
  }
  StatusTicks = static_cast<std::uint8_t>(std::clamp(ticks, 0, 255));
}

// ---------------------------------------------------------------------------
// The settings model's view of the window.

void TMain::ShowReadConfiguration() {
  SetHeadPanelVisible(true);
  Menu->setVisible(true);
  ShowStatus(QString::fromUtf8("Считывание данных...        100%"), 5);
  SetCaption(DeviceName);
  if (QWidget* page = Menu->currentWidget()) {
    const auto* sheet = static_cast<const TTabSheet*>(page);
    SetCurTabName(sheet->Caption() + " " + sheet->Hint());
  }
}

void TMain::SetHeadPanelVisible(bool visible) { HeadPanel->setVisible(visible); }
void TMain::SetCurTabName(const QString& text) { CurTabName->setText(text); }
void TMain::SetCaption(const QString& text) { setWindowTitle(text); }
void TMain::SetWheelEnabled(bool enabled) { WheelEnabled = enabled; }

QString TMain::ArchiveDir() const {
  return QString::fromStdString(::ArchiveDir.empty() ? ExeDir : ::ArchiveDir);
}

void TMain::SetArchiveDir(const QString& folder) { ::ArchiveDir = folder.toStdString(); }
