// The measurement window: its layout, rows, alarms and plain commands. The
// reading chains are in MsrReading.cpp.
#include "monitor/UnitMsr.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "link/ConfigIni.h"
#include "app/MainWindowActions.h"
#include "link/PortSettings.h"
#include "link/SerialPortCtl.h"
#include "link/UnitComm.h"
#include "monitor/MonitorRouting.h"
#include "monitor/MsrConfig.h"
#include "monitor/MsrDiagram.h"
#include "settings/FocusInSight.h"

// Points to the one live measurement window, or is null. Every hook installed in Install tests it,
// so replies that arrive after the window is destroyed are dropped.
TMsr* Msr = nullptr;
// This state is reset in the constructor. It also lives on across a close, carrying ResumeAutoRead
// and the diagram colour.
TMsrUnitState MsrUnit;

namespace {

const char* const kPlainCaption = "ИЗМЕРЕНИЕ И КОНТРОЛЬ";
// Rows are 32 pixels high and placed 35 apart, leaving a 3-pixel gap.
constexpr int kRowHeight = 32;
constexpr int kRowStep = 35;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// A box below a panel's head shows at least one row whole.
int BoxLeastHeight(const QScrollArea* box) { return kRowHeight + 2 * box->frameWidth(); }

// Colours are kept as 0xBBGGRR. For example, 0x0000FF gives pure red and 0xFF0000 gives pure blue.
QColor FromBgr(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

void SetBoxColour(QLineEdit* box, const QColor& colour) {
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, colour);
  box->setPalette(palette);
}

QLineEdit* ValueBox(QWidget* parent, int left, int width) {
  auto* box = new QLineEdit(parent);
  box->setReadOnly(true);
  box->setGeometry(left, 5, width, 21);
  SetBoxColour(box, Qt::white);
  return box;
}

QLabel* Label(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QFrame* RowPanel(QWidget* parent, int width) {
  auto* panel = new QFrame(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry(3, 0, width, kRowHeight);
  return panel;
}

// Indices of 64 and above give an empty mask, so rows past the 64th never enter BlinkMask or
// SteadyMask.
std::uint64_t Bit(std::size_t index) { return index < 64 ? std::uint64_t{1} << index : 0; }

bool IsModbus() { return PortSettings.ModbusMode != 0; }

// A row has a vector for the diagram when its angle is a value: neither
// blank nor "---" (no angle).
bool HasVector(const std::string& angle) {
  const QString text = QString::fromStdString(angle).trimmed();
  return !text.isEmpty() && text != QLatin1String("---");
}

}  // namespace

// Returns a 1-based index into MsrSettings, or 0 when no entry has both this name and this
// dimension. Callers subtract 1 before indexing.
std::size_t FindMsrSetting(const std::string& name, const std::string& dimension) {
  for (std::size_t i = 0; i < MsrSettings.size(); ++i)
    if (MsrSettings[i].Name == name && MsrSettings[i].Dimension == dimension) return i + 1;
  return 0;
}

TMsr::TMsr(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(Q(kPlainCaption));
  // The default sound ignores the alias and just beeps.
  PlaySoundAlias = [](const std::string&) { QApplication::beep(); };
  // Gives seconds since the epoch shifted by the local UTC offset, so the local wall time reads as
  // if it were UTC; at UTC+3 this adds 10800.
  LocalSeconds = [] {
    const QDateTime now = QDateTime::currentDateTime();
    return now.toSecsSinceEpoch() + now.offsetFromUtc();
  };
  BuildWindow();
  BuildPopups();
  KeepFocusInSight(this);
  MsrUnit = TMsrUnitState{};
  const QColor face = palette().color(QPalette::Button);
  // The button face colour is packed as 0xBBGGRR, the layout FromBgr reads, and becomes the
  // diagram's background.
  MsrUnit.DiagramColor = std::uint32_t(face.red()) | std::uint32_t(face.green()) << 8 | std::uint32_t(face.blue()) << 16;
  // Both side panels start hidden. Each call takes its width off the window unless maximized, and
  // the resize to 570×420 comes after so it sets the final size.
  PanelLayout(1, false);
  PanelLayout(3, false);
  resize(570, 420);
  MsrMenuChange();
  // Msr is set only once the window is fully built, so no routed hook reaches a half-made window.
  Msr = this;
  if (SPort)
    SPort->LinkModeChosen = [](bool modbus) {
      if (!Msr) return;
      Msr->MsrMenuChange();
      // The breaker panel is MODBUS's: over USB the middle panel shows the diagram.
      if (!modbus) Msr->PanelLayout(1, true);
    };
  ClearWindow();
}

TMsr::~TMsr() {
  if (Msr == this) Msr = nullptr;
}

void TMsr::Install(TExchangeHost& host) {
  // The main window's reply hooks reach this window through the routing table.
  monitor::RouteTextReplies(TReplyOwner::Measurements, [](std::uint16_t id, const std::string& reply) {
    if (Msr) Msr->TextReply(id, reply);
  });
  monitor::RouteByteReplies(TReplyOwner::Measurements, [](std::uint16_t id, const std::vector<std::uint8_t>& bytes,
                                                          std::size_t last, bool exception) {
    if (Msr) Msr->ByteReply(id, bytes, last, exception);
  });
  monitor::RouteContinueAfterInfo(PendingMeasurements, [] {
    if (Msr) Msr->ContinueAfterInfo();
  });
  monitor::AddLostLinkReset([] {
    if (Msr) Msr->ResetAfterLostLink();
  });
  host.Operations[OpSetDeviceClock] = [] {
    if (Msr) Msr->SyncTime();
  };
  host.Monitors.MsrEnableCommands = [](bool on) {
    if (Msr) Msr->EnableCommands(on);
  };
  host.Monitors.MsrReadValues = [] {
    if (Msr) Msr->ReadValues();
  };
  host.Monitors.BlinkAlarms = [] {
    if (Msr) Msr->BlinkAlarms();
  };
  host.Monitors.SwitchSelectionTick = [] {
    if (Msr) Msr->CountDownSwitchSelection();
  };
  host.Monitors.DropSwitchSelection = [] {
    // This runs even with no window open: it drops the pending switch command and its selection
    // countdown.
    PendingSwitchCommand = 0;
    SelectCountdown = 0;
  };
  monitor::RouteCommandUnanswered(TReplyOwner::Measurements, [](std::uint16_t reply) {
    if (Msr) Msr->ReadAgainAfterCommand(reply);
  });
  // The three switch-panel operations share one handler, which gets the operation code captured by
  // the lambda.
  for (std::uint16_t code : {OpSwitchPanelStep, OpResetRelayLatch, OpResetIndication})
    host.Operations[code] = [code] {
      if (Msr) Msr->SwitchOperation(code);
    };
  if (QAction* button = MainWindowActions.ShowMsr) {
    button->setEnabled(true);
    connect(button, &QAction::triggered, this, [this, button] {
      if (MainWindowActions.ToggleMonitorWindow)
        MainWindowActions.ToggleMonitorWindow(button, this, OnTopM, QPoint(20, 100));
    });
  }
}

void TMsr::BuildWindow() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  MsrMenu = new QMenuBar(this);
  layout->addWidget(MsrMenu);
  QMenu* fileMenu = MsrMenu->addMenu(Q("Файл"));
  ReadFileM = fileMenu->addAction(Q("Обновить конфигурацию"));
  SaveRepM = fileMenu->addAction(Q("Сохр. карту памяти"));
  QMenu* deviceMenu = MsrMenu->addMenu(Q("Устройство"));
  ReadM = deviceMenu->addAction(Q("Считать"));
  AutoReadM = deviceMenu->addAction(Q("Авто Обновление"));
  AutoReadM->setCheckable(true);
  QMenu* viewMenu = MsrMenu->addMenu(Q("Вид"));
  VektorM = viewMenu->addAction(Q("Векторная диаграмма"));
  SwichM = viewMenu->addAction(Q("Управление"));
  ControlM = viewMenu->addAction(Q("Контроль"));
  ClearAlM = viewMenu->addAction(Q("Очистить окно"));
  OnTopM = viewMenu->addAction(Q("Всегда сверху"));
  for (QAction* item : {VektorM, SwichM, ControlM, OnTopM}) item->setCheckable(true);
  // Opening either menu refreshes its items' enabled state against the link's current state.
  connect(deviceMenu, &QMenu::aboutToShow, this, [this] { MsrMenuChange(); });
  connect(fileMenu, &QMenu::aboutToShow, this, [this] { MsrMenuChange(); });

  ToolBar = new QToolBar(this);
  layout->addWidget(ToolBar);
  ButGetMsr = ToolBar->addAction(Q("Считать"));
  ButGetMsr->setToolTip(Q("Считать значения"));
  ButStartMsr = ToolBar->addAction(Q("Авто"));
  ButStartMsr->setToolTip(Q("Авто считывание значений"));
  ButStartMsr->setCheckable(true);
  MsrAutoLed = new TSerialLed(ToolBar);
  ToolBar->addWidget(MsrAutoLed);
  ButArrow = ToolBar->addAction(Q("Диаграмма"));
  ButSwich = ToolBar->addAction(Q("Управление"));
  ButCtr = ToolBar->addAction(Q("Контроль"));
  for (QAction* button : {ButArrow, ButSwich, ButCtr}) button->setCheckable(true);

  // The three panels scroll sideways when the window, kept within the
  // screen, is narrower than they need.
  panelsScroll_ = new QScrollArea(this);
  // widgetResizable lets the content widget stretch to the area, so the panels scroll only when
  // their minimum widths don't fit.
  panelsScroll_->setFrameShape(QFrame::NoFrame);
  panelsScroll_->setWidgetResizable(true);
  auto* panelsContent = new QWidget;
  auto* panels = new QHBoxLayout(panelsContent);
  panels->setContentsMargins(0, 0, 0, 0);
  panels->setSpacing(2);
  panelsScroll_->setWidget(panelsContent);
  layout->addWidget(panelsScroll_, 1);

  // Left: the measurement rows.
  MsrPanel = new QWidget(this);
  MsrPanel->setMinimumWidth(480);
  auto* msrLayout = new QVBoxLayout(MsrPanel);
  msrLayout->setContentsMargins(0, 0, 0, 0);
  auto* msrHead = new QFrame(MsrPanel);
  msrHead->setFixedHeight(70);
  msrHead->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Label(msrHead, Q("ИЗМЕРЕНИЕ"), 8, 6);
  ButSoundOff = new QPushButton(Q("КВИТИРОВАТЬ"), msrHead);
  ButSoundOff->setGeometry(330, 3, 120, 24);
  ButSoundOff->setEnabled(false);
  Label(msrHead, Q("№"), 8, 40);
  Label(msrHead, Q("Параметр"), 30, 40);
  msrHeadPrimary_ = Label(msrHead, Q("Первичное\nзначение"), 110, 32);
  msrHeadSecondary_ = Label(msrHead, Q("Вторичное\nзначение"), 250, 32);
  msrHeadAngle_ = Label(msrHead, QString(QChar(0x03C6)), 368, 40);
  CheckAll = new QCheckBox(Q("Всё"), msrHead);
  CheckAll->move(405, 40);
  msrLayout->addWidget(msrHead);
  MsrBox = new QScrollArea(MsrPanel);
  MsrBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MsrBox->setMinimumHeight(BoxLeastHeight(MsrBox));
  msrContent_ = new QWidget;
  msrContent_->resize(470, 10);
  MsrBox->setWidget(msrContent_);
  msrLayout->addWidget(MsrBox, 1);
  panels->addWidget(MsrPanel);

  // Middle: the vector diagram or the breaker panel.
  ArrowPanel = new QWidget(this);
  ArrowPanel->setMinimumWidth(kArrowPanelWidth);
  auto* arrowLayout = new QVBoxLayout(ArrowPanel);
  arrowLayout->setContentsMargins(0, 0, 0, 0);
  HeadArrow = new QFrame(ArrowPanel);
  HeadArrow->setFixedHeight(70);
  HeadArrow->setFrameStyle(QFrame::Panel | QFrame::Raised);
  LabelArrow = Label(HeadArrow, Q("ВЕКТОРНАЯ ДИАГРАММА"), 40, 6);
  MaxI = Label(HeadArrow, Q("Imax:"), 8, 40);
  MaxU = Label(HeadArrow, Q("Umax:"), 130, 40);
  ButConfirmRel = new QPushButton(Q("СБРОС ФИКСАЦИИ"), HeadArrow);
  ButConfirmLed = new QPushButton(Q("СБРОС ИНДИКАЦИИ"), HeadArrow);
  ButConfirmRel->hide();
  ButConfirmLed->hide();
  // The filter on the head recentres the caption on each resize, and the filter on the box's
  // viewport redraws the diagram to the new width.
  HeadArrow->installEventFilter(this);
  CentreArrowCaption();
  arrowLayout->addWidget(HeadArrow);
  ArrowBox = new QScrollArea(ArrowPanel);
  ArrowBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ArrowBox->setMinimumHeight(BoxLeastHeight(ArrowBox));
  arrowContent_ = new QWidget;
  arrowContent_->resize(240, 240);
  Graph = new TDiagramView(arrowContent_);
  Graph->setGeometry(0, 0, 240, 240);
  BuildSwitchControls(arrowContent_);
  ArrowBox->setWidget(arrowContent_);
  ArrowBox->viewport()->installEventFilter(this);
  arrowLayout->addWidget(ArrowBox, 1);
  panels->addWidget(ArrowPanel, 1);

  // Right: the control values and the clock.
  CtrPanel = new QWidget(this);
  CtrPanel->setMinimumWidth(290);
  CtrPanel->setMaximumWidth(290);
  auto* ctrLayout = new QVBoxLayout(CtrPanel);
  ctrLayout->setContentsMargins(0, 0, 0, 0);
  auto* ctrHead = new QFrame(CtrPanel);
  ctrHead->setFixedHeight(70);
  ctrHead->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Label(ctrHead, Q("КОНТРОЛЬ"), 90, 6);
  Label(ctrHead, Q("№"), 8, 40);
  Label(ctrHead, Q("Параметр"), 30, 40);
  ctrHeadValue_ = Label(ctrHead, Q("Значение"), 160, 40);
  ctrLayout->addWidget(ctrHead);
  CtrBox = new QScrollArea(CtrPanel);
  CtrBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CtrBox->setMinimumHeight(BoxLeastHeight(CtrBox));
  ctrContent_ = new QWidget;
  ctrContent_->resize(260, 10);
  CtrBox->setWidget(ctrContent_);
  ctrLayout->addWidget(CtrBox, 1);
  panels->addWidget(CtrPanel);

  // A reading by hand is no operation of the scheduler: it starts only on an
  // idle link (the commands are disabled otherwise).
  for (QAction* read : {ButGetMsr, ReadM})
    connect(read, &QAction::triggered, this, [this] {
      // MayStartExchange guards the trigger too, because the action could still fire on a busy
      // link.
      if (MayStartExchange()) ReadValues();
    });
  connect(ButStartMsr, &QAction::triggered, this, [this] { ToggleAutoRead(); });
  connect(AutoReadM, &QAction::triggered, this, [this] { ToggleAutoRead(); });
  connect(ReadFileM, &QAction::triggered, this, [this] { ReadFileMClick(); });
  connect(SaveRepM, &QAction::triggered, this, [this] { SaveRepMClick(); });
  connect(ClearAlM, &QAction::triggered, this, [this] { ClearWindow(); });
  connect(ButSoundOff, &QPushButton::clicked, this, [this] { ButSoundOffClick(); });
  // When triggered fires, ButArrow's own check has already flipped but VektorM's has not.
  // VektorM's state is therefore the panel's previous state, its negation is the one wanted, and
  // PanelLayout then sets both to match. The same holds for each pair below.
  connect(ButArrow, &QAction::triggered, this, [this] { PanelLayout(1, !VektorM->isChecked()); });
  connect(VektorM, &QAction::triggered, this, [this](bool) { PanelLayout(1, !ButArrow->isChecked()); });
  connect(ButSwich, &QAction::triggered, this, [this] { PanelLayout(2, !SwichM->isChecked()); });
  connect(SwichM, &QAction::triggered, this, [this](bool) { PanelLayout(2, !ButSwich->isChecked()); });
  connect(ButCtr, &QAction::triggered, this, [this] { PanelLayout(3, !ControlM->isChecked()); });
  connect(ControlM, &QAction::triggered, this, [this](bool) { PanelLayout(3, !ButCtr->isChecked()); });
  // Changing a window flag hides a shown window, so it is shown again.
  connect(OnTopM, &QAction::toggled, this, [this](bool on) {
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
  });
}

// ---------------------------------------------------------------------------
// Panels and commands.

void TMsr::PanelLayout(int kind, bool on) {
  // Kind 3 is the control panel, which stands on its own. Kinds 1 (diagram) and 2 (breaker panel)
  // share the middle panel below.
  if (kind == 3) {
    // isHidden() equal to on means the visibility must change. Only then does the width change, by
    // the panel's fixed 290 pixels plus the layout's 2-pixel spacing.
    if (CtrPanel->isHidden() == on) {
      CtrPanel->setVisible(on);
      if (!isMaximized()) ResizeWidthBy(on ? 292 : -292);
    }
    ButCtr->setChecked(on);
    ControlM->setChecked(on);
    FitSizeToPanels();
    return;
  }
  // The diagram and the breaker panel share the middle panel.
  ButArrow->setChecked(on && kind == 1);
  VektorM->setChecked(on && kind == 1);
  ButSwich->setChecked(on && kind == 2);
  SwichM->setChecked(on && kind == 2);
  // VectorMode follows the kind even when the panel is being hidden, so PanelLayout(1, false)
  // leaves vector mode set.
  MsrUnit.VectorMode = kind == 1;
  LabelArrow->setText(Q(kind == 1 ? "ВЕКТОРНАЯ ДИАГРАММА" : "УПРАВЛЕНИЕ"));
  LabelArrow->adjustSize();
  CentreArrowCaption();
  MaxI->setVisible(kind == 1);
  MaxU->setVisible(kind == 1);
  ShowSwitchControls(kind == 2);
  if (ArrowPanel->isHidden() == on) {
    ArrowPanel->setVisible(on);
    if (!isMaximized()) ResizeWidthBy(on ? 252 : -252);
  }
  FitSizeToPanels();
  RedrawPicture();
}

void TMsr::ResizeWidthBy(int change) {
  // The panels need this much; the window grows no wider than the screen
  // and shows the rest by scrolling.
  int wanted = width() + change;
  // frame is the window border's width. For example, a width of 570 plus 292 wants 862, but a
  // screen 800 wide with a 16-pixel frame limits it to 784. The result never goes below the
  // minimum size hint.
  const int frame = frameGeometry().width() - width();
  if (const QScreen* shown = screen()) wanted = std::min(wanted, shown->availableGeometry().width() - frame);
  resize(std::max(wanted, minimumSizeHint().width()), height());
}

void TMsr::FitSizeToPanels() {
  QWidget* panels = panelsScroll_->widget();
  // The layout is activated first, so the minimum size hint counts panels that were just shown or
  // hidden.
  if (panels->layout()) panels->layout()->activate();
  int least = panels->minimumSizeHint().width() + 2 * panelsScroll_->frameWidth();
  const int frame = frameGeometry().width() - width();
  // The minimum is capped by the screen, so a window with every panel shown can still fit and
  // scroll instead.
  if (const QScreen* shown = screen()) least = std::min(least, shown->availableGeometry().width() - frame);
  // Below the menu and the tool bar: the panels' heads and two lines of
  // each box under them.
  int lowest = std::max(kLeastHeight, MsrMenu->sizeHint().height() + ToolBar->sizeHint().height() +
                                          panels->minimumSizeHint().height() + 2 * panelsScroll_->frameWidth());
  if (const QScreen* shown = screen())
    lowest = std::min(lowest, shown->availableGeometry().height() - (frameGeometry().height() - height()));
  setMinimumSize(least, lowest);
  // The window only grows to meet the new minimum, never shrinks, and a maximized window is left
  // as it is.
  if ((width() < least || height() < lowest) && !isMaximized())
    resize(std::max(width(), least), std::max(height(), lowest));
}

void TMsr::MsrMenuChange() {
  const bool modbus = IsModbus();
  // Both may have to fetch the configuration from the relay, which cannot
  // wait for its turn: only on an idle link.
  const bool free = MayStartExchange() && ButGetMsr->isEnabled();
  ReadFileM->setEnabled(!modbus && free);
  SaveRepM->setEnabled(free);
  // The breaker panel can be chosen only over MODBUS.
  SwichM->setEnabled(modbus);
  ButSwich->setEnabled(modbus);
}

void TMsr::SetAutoLed(bool on) {
  MsrAutoLed->SetKind(on ? lkGreenLight : lkRedLight);
  MsrAutoLed->SetState(on ? lsOn : lsOff);
}

void TMsr::EnableCommands(bool on) {
  // While automatic reading runs, the commands stay disabled. Only a call that disables them goes
  // through.
  if (on && MsrAutoRead) return;
  ButGetMsr->setEnabled(on);
  ReadM->setEnabled(on);
  ClearAlM->setEnabled(on);
  ReadFileM->setEnabled(on && !IsModbus());
  SaveRepM->setEnabled(on);
  // The middle panel stays usable while either window reads automatically, even with the manual
  // commands off.
  ArrowPanel->setEnabled(on || LogAutoRead || MsrAutoRead);
}

void TMsr::EnableReadControls(bool on) {
  ButStartMsr->setEnabled(on);
  AutoReadM->setEnabled(on);
  // The manual read buttons are switched on only when no automatic reading runs. Switching off
  // always applies.
  if (!MsrAutoRead || !on) {
    ButGetMsr->setEnabled(on);
    ReadM->setEnabled(on);
  }
}

void TMsr::ToggleAutoRead() {
  MsrAutoRead = !MsrAutoRead;
  ButStartMsr->setChecked(MsrAutoRead);
  AutoReadM->setChecked(MsrAutoRead);
  if (!ExchangeHost) return;
  // With the event window reading automatically its cycle runs already and takes these readings in.
  if (MsrAutoRead && !LogAutoRead) ExchangeHost->ArmFirstAutoRead();
  // The manual commands of this window and the event window, and the port setup, all follow
  // whether an exchange may start right now.
  const bool enable = MayStartExchange();
  ButGetMsr->setEnabled(enable);
  ReadM->setEnabled(enable);
  ClearAlM->setEnabled(enable);
  ReadFileM->setEnabled(enable && !IsModbus());
  SaveRepM->setEnabled(enable);
  if (ExchangeHost->Monitors.LogEnableCommands) ExchangeHost->Monitors.LogEnableCommands(enable);
  MainWindowActions.EnablePortSetup(enable);
  // Between two readings: no tick is left to come, and the port is let go
  // as after any exchange.
  if (enable) ExchangeHost->StartOperation(OpIdle);
}

void TMsr::ClearWindow() {
  // Automatic reading is stopped before the rows are removed.
  if (MsrAutoRead) ToggleAutoRead();
  ClearDisplay(0);
  SetAutoLed(false);
  EnableReadControls(true);
  ClearAlM->setEnabled(true);
  // closeEvent sets ResumeAutoRead before calling here, so the device name survives a close made
  // with automatic reading on.
  if (!MsrUnit.ResumeAutoRead) DeviceNames[2].clear();
  SetCaption(false);
}

void TMsr::SetCaption(bool withDevice) {
  QString caption = Q(kPlainCaption);
  // With the device, the caption goes plain caption, then object / substation / connection /
  // device name.
  if (withDevice)
    caption += " - " + Q(SiteNames[SiteObject]) + " / " + Q(SiteNames[SiteSubstation]) + " / " +
               Q(SiteNames[SiteConnection]) + " / " + DeviceName;
  setWindowTitle(caption);
}

// part 0 clears everything. Part 1 clears the measurement rows and alarm masks, part 2 the control
// rows and the clock, part 3 the switch items.
void TMsr::ClearDisplay(int part) {
  if (part == 0 || part == 1) {
    // Deleting a panel also deletes its child widgets, so the row's pointers are dropped together
    // with the vector.
    for (TMsrData& row : MsrRows) delete row.panel;
    MsrRows.clear();
    MsrUnit.VisibleRowCount = 0;
    MsrBmask = {0, 0};
    BlinkMask = 0;
    SteadyMask = 0;
    ButSoundOff->setEnabled(false);
    msrContent_->resize(msrContent_->width(), 10);
    ResetRowColumns(true, false);
  }
  if (part == 0 || part == 3) ClearSwitchItems();
  if (part == 0 || part == 2) {
    for (TChkData& row : ChkRows) delete row.panel;
    ChkRows.clear();
    // DateText and TimeText sat on the clock panels and are gone with them. Nulling them makes
    // ShowDeviceTime build the clock lines again, and deleting null pointers on a second clear
    // does nothing.
    delete dateRow_;
    delete timeRow_;
    dateRow_ = timeRow_ = nullptr;
    delete SyncTimeBut;
    DateText = TimeText = nullptr;
    SyncTimeBut = nullptr;
    // 4 is the first line's top, matching the measurement rows' offset.
    ctrNextTop_ = 4;
    ChkBmask = 0;
    ResetRowColumns(false, true);
  }
}

void TMsr::ButSoundOffClick() {
  // This acknowledges the alarms. Every row now blinking stays in its alarm colour, because
  // BlinkAlarms never whitens a row in SteadyMask, and ApplyAlarm drops the bit once the value is
  // normal again.
  SteadyMask = BlinkMask;
  for (std::size_t i = 0; i < MsrRows.size() && i < 64; ++i)
    if (SteadyMask & Bit(i)) SetBoxColour(MsrRows[i].primary, FromBgr(AlarmColor(MsrRows[i].state)));
}

void TMsr::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  MsrMenuChange();
  // If the window was closed during automatic reading, reopening it starts that reading again, and
  // only once.
  if (MsrUnit.ResumeAutoRead) {
    MsrUnit.ResumeAutoRead = false;
    if (!MsrAutoRead) ToggleAutoRead();
  }
}

void TMsr::closeEvent(QCloseEvent* event) {
  MsrUnit.ResumeAutoRead = MsrAutoRead;
  ClearWindow();
  if (MainWindowActions.ShowMsr) MainWindowActions.ShowMsr->setChecked(false);
  QWidget::closeEvent(event);
}

void TMsr::CentreArrowCaption() {
  LabelArrow->move(std::max(0, (HeadArrow->width() - LabelArrow->width()) / 2), LabelArrow->y());
}

bool TMsr::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HeadArrow && event->type() == QEvent::Resize) CentreArrowCaption();
  // The diagram follows the viewport's width, and only in vector mode.
  if (watched == ArrowBox->viewport() && event->type() == QEvent::Resize && MsrUnit.VectorMode) DrawVectorDiagram();
  // A row's parts show the row's menu, never a menu of their own (the value
  // box's copy menu): the right press opened it already, the menu key opens
  // it here.
  if (event->type() == QEvent::ContextMenu && watched->property("row").toInt() > 0) {
    const auto* menu = static_cast<QContextMenuEvent*>(event);
    if (menu->reason() != QContextMenuEvent::Mouse)
      MsrMouseDown(watched->property("row").toInt(), watched->property("primary").toBool(), menu->globalPos());
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const int row = watched->property("row").toInt();
    if (row > 0 && mouse->button() == Qt::RightButton) {
      MsrMouseDown(row, watched->property("primary").toBool(), mouse->globalPosition().toPoint());
      return true;
    }
    // The colour square carries its row number under "colourRow". A left press on it picks the
    // row's colour.
    const int colourRow = watched->property("colourRow").toInt();
    if (colourRow > 0 && mouse->button() == Qt::LeftButton) {
      SelectColor(colourRow);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}


void TMsr::DrawVectorDiagram() {
  if (ArrowPanel->isHidden() || !MsrUnit.VectorMode) return;
  // The diagram is a square as wide as the viewport, at least 50 pixels.
  const int side = std::max(50, ArrowBox->viewport()->width());
  Graph->setGeometry(0, 0, side, side);
  arrowContent_->resize(side, side);
  std::vector<TDiagramRow> rows;
  // Only rows that are shown, have an angle value (enabled box) and are checked get a vector.
  for (const TMsrData& row : MsrRows)
    if (!row.panel->isHidden() && row.check->isEnabled() && row.check->isChecked())
      rows.push_back({row.name->text().toStdString(), row.secondary->text().toStdString(),
                      row.angle->text().toStdString(), row.colourValue});
  const TDiagramGeometry geometry = VectorDiagramGeometry(side, rows);
  MaxI->setText(Q(DiagramScaleCaption(true, geometry.Imax)));
  MaxU->setText(Q(DiagramScaleCaption(false, geometry.Umax)));
  MaxI->adjustSize();
  MaxU->adjustSize();
  Graph->Show(geometry, MsrUnit.DiagramColor);
}

// ---------------------------------------------------------------------------
// Measurement rows.

void TMsr::UpdateMsrRow() {
  // A row is identified by its name together with its unit, so one name in two units makes two
  // rows.
  std::size_t found = MsrRows.size();
  for (std::size_t i = 0; i < MsrRows.size(); ++i)
    if (MsrRows[i].name->text() == Q(RowTexts[0]) && MsrRows[i].unit1->text() == Q(RowTexts[4])) {
      found = i;
      break;
    }
  if (found == MsrRows.size()) {
    // The box stays hidden while rows are added, and ShowBoxes shows it again.
    MsrBox->hide();
    AddMsrRow();
    return;
  }
  // While the window is hidden, existing rows keep their old values and alarms.
  if (!isVisible()) return;
  TMsrData& row = MsrRows[found];
  row.primary->setText(Q(RowTexts[1]));
  row.secondary->setText(Q(RowTexts[2]));
  row.angle->setText(Q(RowTexts[3]));
  FitMsrColumns(row);
  row.check->setEnabled(HasVector(RowTexts[3]));
  ApplyAlarm(found);
}

void TMsr::AddMsrRow() {
  TMsrData row;
  std::size_t setting = FindMsrSetting(RowTexts[0], RowTexts[4]);
  if (setting == 0) {
    TColorCheck entry;
    entry.Name = RowTexts[0];
    entry.Dimension = RowTexts[4];
    // bounded excludes its limit, so 0xFFFFFF never comes from it. A colour equal to the diagram
    // background is replaced by white, so a vector is never drawn in the background colour unless
    // that background is white.
    std::uint32_t colour = QRandomGenerator::global()->bounded(0xFFFFFFu);
    if (colour == MsrUnit.DiagramColor) colour = 0xFFFFFF;
    entry.Color = static_cast<std::int32_t>(colour);
    MsrSettings.push_back(entry);
    // setting becomes the 1-based index of the new entry, the same form FindMsrSetting returns.
    setting = MsrSettings.size();
  }
  const TColorCheck& entry = MsrSettings[setting - 1];
  row.visible = entry.Visible;
  row.thresholds = {entry.ErrUp, entry.WarUp, entry.WarDown, entry.ErrDown};
  row.sounds = {entry.sErrUp, entry.sWarUp, entry.sWarDown, entry.sErrDown};
  row.mask = entry.Mask;
  // Only the 24 colour bits are kept.
  row.colourValue = static_cast<std::uint32_t>(entry.Color) & 0xFFFFFF;

  // Rows are at least 460 pixels wide and otherwise fill the viewport minus 6 pixels.
  const int width = std::max(460, MsrBox->viewport()->width() - 6);
  row.panel = RowPanel(msrContent_, width);
  // The 1-based index matches the numbering that IndicatorIsWhite, SetIndicator and the blink
  // masks use.
  const int index = static_cast<int>(MsrRows.size()) + 1;
  row.number = Label(row.panel, QString(), 5, 8);
  row.name = Label(row.panel, Q(RowTexts[0]), 30, 8);
  row.primary = ValueBox(row.panel, 100, 100);
  row.primary->setText(Q(RowTexts[1]));
  row.unit1 = Label(row.panel, Q(RowTexts[4]), 202, 8);
  row.secondary = ValueBox(row.panel, 250, 55);
  row.secondary->setText(Q(RowTexts[2]));
  row.unit2 = Label(row.panel, Q(RowTexts[5]), 307, 8);
  row.angle = ValueBox(row.panel, 350, 45);
  row.angle->setText(Q(RowTexts[3]));
  row.empty = Label(row.panel, QString(), 397, 8);
  row.check = new QCheckBox(row.panel);
  row.check->setGeometry(412, 7, 15, 17);
  row.check->setChecked(entry.Check);
  row.check->setEnabled(HasVector(RowTexts[3]));
  row.colour = new QFrame(row.panel);
  row.colour->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  row.colour->setGeometry(430, 6, 19, 19);
  row.colour->setAutoFillBackground(true);
  QPalette palette = row.colour->palette();
  palette.setColor(QPalette::Window, FromBgr(row.colourValue));
  row.colour->setPalette(palette);
  FitMsrColumns(row);
  // These parts pass right presses and the menu key to eventFilter, and the value box is marked as
  // primary.
  for (QWidget* part : std::initializer_list<QWidget*>{row.number, row.name, row.empty, row.primary}) {
    part->setProperty("row", index);
    part->installEventFilter(this);
  }
  row.primary->setProperty("primary", true);
  row.colour->setProperty("colourRow", index);
  row.colour->installEventFilter(this);
  const std::string name = RowTexts[0], unit = RowTexts[4];
  // Each toggle looks the setting up again by name and unit, saves the check in MsrSettings and
  // redraws the diagram.
  connect(row.check, &QCheckBox::toggled, this, [this, name, unit](bool on) {
    if (const std::size_t k = FindMsrSetting(name, unit)) MsrSettings[k - 1].Check = on;
    DrawVectorDiagram();
  });
  MsrRows.push_back(row);
  PlaceMsrRow(MsrRows.back());
}

void TMsr::PlaceMsrRow(TMsrData& row) {
  // A row set invisible takes neither a number nor a place.
  if (!row.visible) {
    row.panel->hide();
    return;
  }
  // Rows are placed by their count of visible rows: the third visible row has n = 2, sits at 74,
  // shows "3." and makes the content 113 high.
  const int n = MsrUnit.VisibleRowCount;
  ++MsrUnit.VisibleRowCount;
  row.number->setText(QString::number(MsrUnit.VisibleRowCount) + ".");
  row.number->adjustSize();
  row.panel->move(3, kRowStep * n + 4);
  row.panel->show();
  msrContent_->resize(std::max(msrContent_->width(), row.panel->width() + 6), kRowStep * MsrUnit.VisibleRowCount + 8);
}

void TMsr::ApplyAlarm(std::size_t index) {
  TMsrData& row = MsrRows[index];
  // Text that is not a number counts as 0 when the alarm state is judged.
  const double v = NumberOrZero(row.primary->text().toStdString());
  row.state = AlarmState(v, row.mask, row.thresholds);
  if (row.state != 0) {
    SetBoxColour(row.primary, FromBgr(AlarmColor(row.state)));
    // A row's alarm sets its blink bit and enables the acknowledge button.
    BlinkMask |= Bit(index);
    ButSoundOff->setEnabled(true);
    return;
  }
  // The button goes only at a normal update that finds no row in alarm.
  if (BlinkMask == 0) ButSoundOff->setEnabled(false);
  SetBoxColour(row.primary, Qt::white);
  // Leaving alarm clears both the blink and the steady bit, so a later alarm on this row blinks
  // again.
  BlinkMask &= ~Bit(index);
  SteadyMask &= ~Bit(index);
}

// A 1-based row number outside the rows gives false, and white is the off phase of a blinking row.
bool TMsr::IndicatorIsWhite(int row) const {
  if (row < 1 || static_cast<std::size_t>(row) > MsrRows.size()) return false;
  return MsrRows[std::size_t(row) - 1].primary->palette().color(QPalette::Base) == QColor(Qt::white);
}

void TMsr::SetIndicator(int row, bool alarm) {
  if (row < 1 || static_cast<std::size_t>(row) > MsrRows.size()) return;
  TMsrData& data = MsrRows[std::size_t(row) - 1];
  SetBoxColour(data.primary, alarm ? FromBgr(AlarmColor(data.state)) : QColor(Qt::white));
}

// Returns the next 1-based row after from whose blink bit is set, or 0. With BlinkMask 0b101,
// calls from 0, 1 and 3 give 1, 3 and 0.
int TMsr::NextBlinkSignal(int from) const {
  const int rows = static_cast<int>(std::min<std::size_t>(64, MsrRows.size()));
  for (int k = std::max(0, from) + 1; k <= rows; ++k)
    if (BlinkMask & Bit(std::size_t(k) - 1)) return k;
  return 0;
}

void TMsr::BlinkAlarms() {
  bool sounded = false;  // one sound per tick, the first row that has one
  for (int k = NextBlinkSignal(0); k != 0; k = NextBlinkSignal(k)) {
    // Each tick swaps a blinking row's colour. A row turning coloured may sound, and a row in
    // SteadyMask is never whitened.
    if (IndicatorIsWhite(k)) {
      SetIndicator(k, true);
      if (!sounded) sounded = PlayAlarmSound(k);
    } else if (!(SteadyMask & Bit(std::size_t(k) - 1))) {
      SetIndicator(k, false);
    }
  }
}

bool TMsr::PlayAlarmSound(int row) {
  if (row < 1 || static_cast<std::size_t>(row) > MsrRows.size()) return false;
  const TMsrData& data = MsrRows[std::size_t(row) - 1];
  // States 1 to 4 pick from sounds in the order ErrUp, WarUp, WarDown, ErrDown, set by AddMsrRow.
  // Without the sound bit in the mask, or with an empty alias, nothing plays.
  if (!(data.mask & AlarmSound) || data.state < 1 || data.state > 4) return false;
  const std::string& alias = data.sounds[data.state - 1u];
  if (alias.empty()) return false;
  if (PlaySoundAlias) PlaySoundAlias(alias);
  // The return is true once an alias was found, which ends sounding for this tick in BlinkAlarms.
  return true;
}

// ---------------------------------------------------------------------------
// Control rows and the clock.

void TMsr::UpdateChkRow() {
  // Control rows are matched by name only. An unknown name adds a row, with the box hidden until
  // ShowBoxes.
  for (TChkData& row : ChkRows)
    if (row.name->text() == Q(RowTexts[0])) {
      row.value->setText(Q(RowTexts[1]));
      FitCtrColumns(row);
      return;
    }
  CtrBox->hide();
  AddChkRow();
}

void TMsr::AddChkRow() {
  TChkData row;
  row.panel = RowPanel(ctrContent_, 258);
  row.number = Label(row.panel, QString::number(ChkRows.size() + 1) + ".", 5, 8);
  row.name = Label(row.panel, Q(RowTexts[0]), 30, 8);
  row.name->setMaximumWidth(118);
  row.value = ValueBox(row.panel, 150, 100);
  row.value->setText(Q(RowTexts[1]));
  FitCtrColumns(row);
  row.panel->move(3, ctrNextTop_);
  row.panel->show();
  ctrNextTop_ += kRowStep;
  // The content is kept 40 pixels below the next free top.
  ctrContent_->resize(ctrContent_->width(), ctrNextTop_ + 40);
  ChkRows.push_back(row);
}

void TMsr::BuildDateTimeRow() {
  // The clock lines are numbered on after the control rows.
  const int first = static_cast<int>(ChkRows.size()) + 1;
  // Each line goes into clockRows_, not ChkRows, so UpdateChkRow never matches a clock line by
  // name. Its value box is written into box, which sets DateText and TimeText.
  auto line = [&](int number, const char* caption, QLineEdit*& box) {
    TChkData line;
    line.panel = RowPanel(ctrContent_, 258);
    QFrame* panel = line.panel;
    line.number = Label(panel, QString::number(number) + ".", 5, 8);
    line.name = Label(panel, Q(caption), 30, 8);
    line.value = box = ValueBox(panel, 150, 100);
    clockRows_.push_back(line);
    FitCtrColumns(clockRows_.back());
    panel->move(3, ctrNextTop_);
    panel->show();
    ctrNextTop_ += kRowStep;
    return panel;
  };
  dateRow_ = line(first, "Дата", DateText);
  timeRow_ = line(first + 1, "Время", TimeText);
  // The button has its own line under the time.
  SyncTimeBut = new QPushButton(Q("Синхронизировать с ПК"), ctrContent_);
  // The button takes the current ctrNextTop_, which is not advanced past it.
  SyncTimeBut->setGeometry(40, ctrNextTop_, 180, 24);
  SyncTimeBut->show();
  connect(SyncTimeBut, &QPushButton::clicked, this, [this] { SyncTimeClick(); });
  ctrContent_->resize(ctrContent_->width(), ctrNextTop_ + 40);
}

void TMsr::ShowDeviceTime(const std::string& date, const std::string& time) {
  // The clock lines are built on the first time shown.
  if (!DateText) BuildDateTimeRow();
  DateText->setText(Q(date));
  TimeText->setText(Q(time));
  for (TChkData& line : clockRows_) FitCtrColumns(line);
}

void TMsr::DecodeModbusTime(const std::vector<std::uint8_t>& reply, std::size_t lastIndex) {
  const std::vector<std::uint8_t> data = ReplyData(reply, lastIndex);
  // The time needs six big-endian 16-bit registers, 12 data bytes, where bytes 0x01 and 0x02 give
  // 258. Shorter data is ignored and the clock keeps its old text.
  if (data.size() < 12) return;
  std::uint16_t fields[6];
  for (int i = 0; i < 6; ++i) fields[i] = static_cast<std::uint16_t>(data[2u * i] << 8 | data[2u * i + 1]);
  const TClockTexts texts = ClockTextsOfFields(fields);
  ShowDeviceTime(texts.date, texts.time);
}

void TMsr::ShowBoxes(bool measurements, bool controls) {
  // This shows the boxes hidden while rows were being added.
  if (measurements && MsrBox->isHidden()) MsrBox->show();
  if (controls && CtrBox->isHidden()) CtrBox->show();
}
