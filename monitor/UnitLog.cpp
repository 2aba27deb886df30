/*
 * Shows the event recorder as a Qt main window: a tree with one node per day, newest first, each
 * holding that day's events, plus menus, a toolbar, status labels and a progress bar. Readings run
 * as scheduler operations: ReadEvents and AutoReadTick check the device, take the recorder's
 * description from disk or ask for it with GETEVENTLOGDSCR, ask for the event count and then
 * request blocks until EventsReceived reaches EventsToRead. Replies return through routes set in
 * Install to TextReply, which starts each next step. Log points at the live window, and automatic
 * reading takes turns with the measurement window's.
 */
#include "monitor/UnitLog.h"

#include "app/PaintPacer.h"

#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/MainWindowActions.h"
#include "app/ReplyIds.h"
#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "monitor/EventRequests.h"
#include "monitor/MonitorRouting.h"
#include "settings/MessageDialog.h"
#include "settings/UnitData.h"
#include "xml/XmlDocument.h"

// Set by the constructor and cleared by the destructor only while it still points at that window;
// OpenEventFileFromCommandLine does nothing while it is null.
TLog* Log = nullptr;

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

const char* const kCaption = "РЕГИСТРАТОР СОБЫТИЙ";
const char* const kReading = "Считывание событий";
const char* const kProgressText = "Считывание событий...  ";
const char* const kDeleting = "Удаление событий";

void Message(const std::string& caption, const std::string& text, std::uint8_t kind) {
  MessageDialog(caption, text, kind, 0, false, false);
}

// Half of n rounded to the nearest integer, halves to even.
int RoundHalfEven(int numerator, int denominator) {
  // (25, 10) gives 2 and (35, 10) gives 4: an exact half goes to the even quotient, and anything
  // above half rounds up, so (26, 10) gives 3.
  const int q = numerator / denominator;
  const int r = numerator % denominator;
  if (2 * r > denominator || (2 * r == denominator && q % 2 == 1)) return q + 1;
  return q;
}

}  // namespace

TLog::TLog(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(Q(kCaption));
  setMinimumSize(570, 200);
  // ClearWindow runs last because it touches the actions, the tree, the progress bar and the lamp
  // built by these three calls.
  BuildMenus();
  BuildToolBar();
  BuildBody();
  resize(760, 420);
  Log = this;
  // FormCreate.
  ClearWindow();
}

TLog::~TLog() {
  if (Log == this) Log = nullptr;
}

void TLog::BuildMenus() {
  FileL = menuBar()->addMenu(Q("Файл"));
  OpenL = FileL->addAction(Q("Открыть"));
  SaveAsL = FileL->addAction(Q("Сохранить как..."));
  SaveAsL->setEnabled(false);
  GetMaskL = FileL->addAction(Q("Обновить конфигурацию"));
  ExitL = FileL->addAction(Q("Закрыть окно"));
  // The configuration fetch is offered only outside MODBUS mode, checked anew each time the File
  // menu opens.
  connect(FileL, &QMenu::aboutToShow, this, [this] { LogMenuChange(); });
  QMenu* device = menuBar()->addMenu(Q("Устройство"));
  GetAlL = device->addAction(Q("Считать все"));
  GetNewL = device->addAction(Q("Считать новые"));
  AutoReadL = device->addAction(Q("Авто Обновление"));
  AutoReadL->setCheckable(true);
  EditL = menuBar()->addMenu(Q("Редактирование"));
  DelAlL = EditL->addAction(Q("Удалить все"));
  DelCurL = EditL->addAction(Q("Удалить текущий день"));
  // Starts disabled; EnableCommands turns it on once events are shown.
  EditL->menuAction()->setEnabled(false);
  QMenu* view = menuBar()->addMenu(Q("Вид"));
  ShowAlL = view->addAction(Q("Показать все"));
  HideAlL = view->addAction(Q("Скрыть все"));
  view->addSeparator()->setEnabled(false);
  ClearAll = view->addAction(Q("Очистить окно"));
  ClearAll->setEnabled(false);
  OnTopL = view->addAction(Q("Всегда сверху"));
  OnTopL->setCheckable(true);

  // The popup has its own Show all and Hide all actions; its delete items start disabled and
  // follow EnableCommands.
  LogPopup = new QMenu(this);
  QAction* showAll = LogPopup->addAction(Q("Показать все"));
  QAction* hideAll = LogPopup->addAction(Q("Скрыть все"));
  LogPopup->addSeparator()->setEnabled(false);
  DelCurLP = LogPopup->addAction(Q("Удалить текущий день"));
  DelAlLP = LogPopup->addAction(Q("Удалить все"));
  DelCurLP->setEnabled(false);
  DelAlLP->setEnabled(false);

  connect(OpenL, &QAction::triggered, this, [this] { OpenEventFile({}); });
  connect(SaveAsL, &QAction::triggered, this, [this] { SaveEventsAs(); });
  connect(GetMaskL, &QAction::triggered, this, [this] { GetMaskLClick(); });
  connect(ExitL, &QAction::triggered, this, [this] { close(); });
  // Reading and deleting are handed to the scheduler's StartOperation rather than run here; with
  // no host, nothing happens.
  connect(GetAlL, &QAction::triggered, this, [] {
    if (ExchangeHost) ExchangeHost->StartOperation(OpReadAllEvents);
  });
  connect(GetNewL, &QAction::triggered, this, [] {
    if (ExchangeHost) ExchangeHost->StartOperation(OpReadNewEvents);
  });
  connect(AutoReadL, &QAction::triggered, this, [this] { ToggleAutoRead(); });
  // The Edit menu and the popup share one handler per delete.
  for (QAction* a : {DelCurL, DelCurLP})
    connect(a, &QAction::triggered, this, [] {
      if (ExchangeHost) ExchangeHost->StartOperation(OpDeleteDayEvents);
    });
  for (QAction* a : {DelAlL, DelAlLP})
    connect(a, &QAction::triggered, this, [] {
      if (ExchangeHost) ExchangeHost->StartOperation(OpDeleteAllEvents);
    });
  for (QAction* a : {ShowAlL, showAll})
    connect(a, &QAction::triggered, this, [this] { TreeView->expandAll(); });
  for (QAction* a : {HideAlL, hideAll})
    connect(a, &QAction::triggered, this, [this] { TreeView->collapseAll(); });
  connect(ClearAll, &QAction::triggered, this, [this] { ClearWindow(); });
  connect(OnTopL, &QAction::triggered, this, [this] { ToggleOnTop(); });
}

void TLog::BuildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("LogCoolBar"));
  bar->setMovable(false);
  // Each button shows a standard style icon, with its hint as both text and tooltip.
  auto button = [&](QStyle::StandardPixmap icon, const char* hint) {
    QAction* a = bar->addAction(style()->standardIcon(icon), Q(hint));
    a->setToolTip(Q(hint));
    return a;
  };
  ButOpen = button(QStyle::SP_DialogOpenButton, "Открыть файл событий");
  ButSave = button(QStyle::SP_DialogSaveButton, "Сохранить события в файл");
  ButSave->setEnabled(false);
  ButRead = button(QStyle::SP_ArrowDown, "Считать новые события");
  ButAutoRead = button(QStyle::SP_BrowserReload, "Авто считывание");
  ButAutoRead->setCheckable(true);
  // A 14x14 label whose stylesheet radius of 7 makes it a round lamp.
  LogAutoLed = new QLabel(bar);
  LogAutoLed->setFixedSize(14, 14);
  bar->addWidget(LogAutoLed);
  connect(ButOpen, &QAction::triggered, this, [this] { OpenEventFile({}); });
  connect(ButSave, &QAction::triggered, this, [this] { SaveEventsAs(); });
  connect(ButRead, &QAction::triggered, this, [] {
    if (ExchangeHost) ExchangeHost->StartOperation(OpReadNewEvents);
  });
  connect(ButAutoRead, &QAction::triggered, this, [this] { ToggleAutoRead(); });
}

void TLog::BuildBody() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QFont bold(QStringLiteral("Arial"));
  bold.setPixelSize(13);
  bold.setBold(true);
  // No hint, said outright: the header would otherwise take the tree's
  // typewriter hint and, where Arial is missing, a typewriter stand-in. A
  // sans-serif hint is no better: it can pick another stand-in than the one
  // Arial gets everywhere else (DejaVu Sans where Arial stands for Nimbus Sans).
  bold.setStyleHint(QFont::AnyStyle);
  // A typewriter font makes the characters of the event columns line up.
  QFont mono(QStringLiteral("Courier"));
  mono.setStyleHint(QFont::TypeWriter);
  mono.setPixelSize(13);
  TreeView = new QTreeWidget(central);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setFont(mono);
  TreeView->setIndentation(20);
  // Measured with the tree's own font, so FitColumns' sums match the cells' text.
  partWidths_ = TTextWidths(mono);
  // Each title stands over its column of the events, the time, the name, the
  // parameters, the state and the priority, and scrolls with it.
  const QStringList titles = {Q("Дата и Время"), Q("Событие"), Q("Дополнительные параметры"), Q("Состояние"),
                              Q("Приоритет")};
  TreeView->setColumnCount(int(titles.size()));
  TreeView->setHeaderLabels(titles);
  TreeView->header()->setFont(bold);
  TreeView->header()->setSectionsMovable(false);
  TreeView->header()->setStretchLastSection(false);
  // The usual columns (characters 0, 17, 32, 64 and 77 of an event's line
  // after the tree's indentation); wider ones when a title or a part needs it.
  const int charWidth = TreeView->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Column 0 also covers two indentation steps, the day's and the event's, plus 4 pixels: with an
  // 8-pixel '0' and indentation 20, that is 40 + 4 + 136 = 180.
  const int usual[] = {2 * TreeView->indentation() + 4 + 17 * charWidth, 15 * charWidth, 32 * charWidth,
                       13 * charWidth, 10 * charWidth};
  const int margin = 2 * TreeView->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, TreeView);
  const QFontMetrics titleMetrics(bold);
  for (int c = 0; c < titles.size(); ++c) {
    // A title wider than its column's usual width widens the column to the title, the header
    // margins on both sides and one character.
    columnNeeds_[std::size_t(c)] = std::max(usual[c], titleMetrics.horizontalAdvance(titles[c]) + margin + charWidth);
    TreeView->setColumnWidth(c, columnNeeds_[std::size_t(c)]);
  }
  TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  // The click point is in viewport coordinates and is mapped to the screen for the popup.
  connect(TreeView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { LogPopup->popup(TreeView->viewport()->mapToGlobal(at)); });
  layout->addWidget(TreeView);
  setCentralWidget(central);

  LogStatus0 = new QLabel(this);
  LogStatus0->setMinimumWidth(160);
  LogStatus1 = new QLabel(this);
  LogStatus1->setMinimumWidth(300);
  statusBar()->addWidget(LogStatus0);
  statusBar()->addWidget(LogStatus1);
  LogProgressBar = new QProgressBar(this);
  progressPacer_ = new TPaintPacer(this);
  LogProgressBar->setTextVisible(false);
  // A range of 0..1 with value 0 shows an empty bar while idle.
  LogProgressBar->setRange(0, 1);
  LogProgressBar->setValue(0);
  statusBar()->addPermanentWidget(LogProgressBar);
}

// ---------------------------------------------------------------------------
// Controls.

void TLog::EnableCommands(bool enable) {
  // While automatic reading is on, enabling is refused and the commands stay off; disabling always
  // goes through.
  if (enable && LogAutoRead) return;
  FileL->menuAction()->setEnabled(enable);
  for (QAction* a : {GetAlL, GetNewL, ButOpen, ButRead}) a->setEnabled(enable);
  // Saving, clearing and deleting also need events; the same flag gates the Delete key.
  const bool withEvents = enable && EventCount > 0;
  for (QAction* a : {SaveAsL, ButSave, ClearAll, DelCurLP, DelAlLP}) a->setEnabled(withEvents);
  EditL->menuAction()->setEnabled(withEvents);
  DeleteKeyEnabled = withEvents;
}

void TLog::SetAutoLed(bool on) {
  LogAutoLed->setStyleSheet(on ? QStringLiteral("background:#00c000;border-radius:7px")
                               : QStringLiteral("background:#600000;border-radius:7px"));
  // The lit property keeps the lamp's state readable from the label itself.
  LogAutoLed->setProperty("lit", on);
}

void TLog::SetProgressMax(int maximum) {
  // A negative maximum counts as 0, and the range is at least 0..1, since a 0..0 range turns a Qt
  // progress bar into a busy indicator.
  progressMax_ = std::max(0, maximum);
  LogProgressBar->setRange(0, std::max(1, progressMax_));
  LogProgressBar->setValue(0);
}

void TLog::StepProgress(const std::string& text) {
  // An empty text is the reset: the bar goes to 0, the label is cleared and the pacer is released.
  if (text.empty()) {
    LogProgressBar->setValue(0);
    LogStatus0->clear();
    progressPacer_->Release();
    return;
  }
  const std::optional<int> percent = ProgressStepPercent(LogProgressBar->value(), progressMax_);
  // No step is taken when ProgressStepPercent gives no percent.
  if (!percent) return;
  progressPacer_->Hold(LogProgressBar);
  progressPacer_->Hold(LogStatus0);
  // One unit per call, with the percent written after the text.
  LogProgressBar->setValue(LogProgressBar->value() + 1);
  LogStatus0->setText(Q(text) + QString::number(*percent) + "%");
}

void TLog::ToggleAutoRead() {
  LogAutoRead = !LogAutoRead;
  // The toolbar button and the menu item both show the new state.
  ButAutoRead->setChecked(LogAutoRead);
  AutoReadL->setChecked(LogAutoRead);
  if (!ExchangeHost) return;
  // With the measurement window reading automatically its cycle runs already and takes these readings in.
  if (LogAutoRead && !MsrAutoRead) ExchangeHost->ArmFirstAutoRead();
  const bool anyOn = LogAutoRead || MsrAutoRead;
  // On an idle link, every window's commands and the port setup are given back.
  if (MayStartExchange()) {
    EnableCommands(true);
    if (ExchangeHost->Monitors.MsrEnableCommands) ExchangeHost->Monitors.MsrEnableCommands(true);
    MainWindowActions.EnablePortSetup(true);
    // Between two readings: no tick is left to come, and the port is let go
    // as after any exchange.
    ExchangeHost->StartOperation(OpIdle);
  } else if (anyOn) {
    // The event commands stay usable only through the automatic reading.
    const bool saved = LogAutoRead;
    // LogAutoRead is restored right after, so the toggle's new state stands.
    LogAutoRead = false;
    EnableCommands(false);
    LogAutoRead = saved;
    if (ExchangeHost->Monitors.MsrEnableCommands) ExchangeHost->Monitors.MsrEnableCommands(false);
    MainWindowActions.EnablePortSetup(false);
  }
}

void TLog::ToggleOnTop() {
  // The new state is the reverse of the current flag.
  const bool on = !(windowFlags() & Qt::WindowStaysOnTopHint);
  OnTopL->setChecked(on);
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  // Changing window flags hides a shown Qt window, so it is shown again.
  if (shown) show();
}

void TLog::LogMenuChange() { GetMaskL->setEnabled(PortSettings.ModbusMode == 0); }

void TLog::ClearEvents() {
  TreeView->clear();
  ::ClearEvents(LogUnit);
  setWindowTitle(Q(kCaption));
  DeviceNames[3].clear();
}

void TLog::ClearWindow() {
  ClearEvents();
  EnableCommands(true);
  StepProgress("");
  SetAutoLed(false);
}

// ---------------------------------------------------------------------------
// The tree.

void TLog::AddToTree(const TAddOutcome& outcome, const TLogData& e) {
  if (outcome.NewDay) {
    // A new day node goes in at the top, so top-level item 0 is always the current day, and the
    // event joins it.
    TreeView->insertTopLevelItem(0, new QTreeWidgetItem(QStringList(Q(DayNodeText(outcome.Day, 0)))));
    TreeView->topLevelItem(0)->setFirstColumnSpanned(true);
  }
  QTreeWidgetItem* day = TreeView->topLevelItem(0);
  QStringList parts;
  for (const std::string& part : EventParts(e)) parts << Q(part);
  auto* event = new QTreeWidgetItem(parts);
  // The event's full line is kept under UserRole for TreeLines.
  event->setData(0, Qt::UserRole, Q(EventLine(e)));
  // Inserted at 0, so each day lists its newest event first.
  day->insertChild(0, event);
  FitColumns(parts);
  // When the store dropped its oldest event, the current day's last child goes with it.
  if (outcome.DroppedOldest) delete day->takeChild(day->childCount() - 1);
  // The day's text is rewritten with its new count after every addition.
  day->setText(0, Q(DayNodeText(outcome.Day, outcome.DayCount)));
}

void TLog::FitColumns(const QStringList& parts) {
  // A part wider than its column widens the column rather than running into
  // the next part.
  const int gap = 2 * (TreeView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, TreeView) + 1) +
                  partWidths_.Of(QStringLiteral(" ")) + 2;
  for (int c = 0; c < parts.size() && std::size_t(c) < columnNeeds_.size(); ++c) {
    const int need = partWidths_.Of(parts[c]) + gap + (c == 0 ? 2 * TreeView->indentation() : 0);
    // Columns only grow; a narrower part never shrinks one.
    if (need <= columnNeeds_[std::size_t(c)]) continue;
    columnNeeds_[std::size_t(c)] = need;
    TreeView->setColumnWidth(c, need);
  }
}

int TLog::SelectedPosition() const {
  const QTreeWidgetItem* selected = TreeView->currentItem();
  if (!selected) return -1;
  // Positions count each day node and then its events, in tree order: with two events in the first
  // day, the second day is position 3; -1 when nothing is selected.
  int a = 0;
  for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* day = TreeView->topLevelItem(i);
    if (day == selected) return a;
    ++a;
    for (int j = 0; j < day->childCount(); ++j, ++a)
      if (day->child(j) == selected) return a;
  }
  return -1;
}

std::vector<std::string> TLog::TreeLines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* day = TreeView->topLevelItem(i);
    // Each day's text comes first, then each event's stored line after a tab.
    lines.push_back(day->text(0).toStdString());
    for (int j = 0; j < day->childCount(); ++j)
      lines.push_back("\t" + day->child(j)->data(0, Qt::UserRole).toString().toStdString());
  }
  return lines;
}

void TLog::ExpandTop() {
  if (QTreeWidgetItem* top = TreeView->topLevelItem(0)) {
    top->setExpanded(true);
    TreeView->setCurrentItem(top);
  }
}

void TLog::RemoveDayFromWindow(int index) {
  const int top = RemoveDay(LogUnit, index);
  // A value out of the tree's range removes no node.
  if (top >= 0 && top < TreeView->topLevelItemCount()) delete TreeView->takeTopLevelItem(top);
  // LastDay comes from the same element NewestEvent returns, and is empty with fewer than two.
  LastDay = EventCount >= 2 ? DayText(LogEvents[EventCount - 2u].sec) : std::string();
  EnableCommands(true);
}

bool TLog::LoadEventsXml(const TXmlDocument& doc) {
  const TEventsDocument read = ReadEventsDocument(doc, LogMask);
  // A name in the file replaces the device name.
  if (read.HasName) {
    DeviceNames[3] = Q(read.Name);
    DeviceName = DeviceNames[3];
  }
  // Painting is held off while the whole file is inserted.
  TreeView->setUpdatesEnabled(false);
  for (const TLogData& e : read.Events) AddToTree(AddEvent(LogUnit, e), e);
  TreeView->setUpdatesEnabled(true);
  return read.LastIsEvent;
}

bool TLog::DecodeModbusEvent(const std::vector<std::uint8_t>& reply, std::size_t lastIndex) {
  const std::optional<TLogData> e = DecodeModbusRecord(reply, lastIndex, LogMask);
  if (!e) return false;
  AddToTree(AddEvent(LogUnit, *e), *e);
  return true;
}

const TLogData* TLog::NewestEvent() const {
  // Null unless both the count and the vector reach two.
  return EventCount >= 2 && LogEvents.size() >= 2 ? &LogEvents[EventCount - 2u] : nullptr;
}

// ---------------------------------------------------------------------------
// The description.

bool TLog::LoadEventLogConfig() { return ::LoadEventLogConfig(ExeDir, RirevMode, LogMask); }

bool TLog::SaveEventLogConfig() {
  // The second argument is true only in RirevMode for a fetch from the File menu, i.e. with
  // ConfigPurpose 1.
  return ::SaveEventLogConfig(ExeDir, RirevMode && LogUnit.ConfigPurpose == 1, LogMask);
}

void TLog::GetMaskLClick() {
  // The fetch is no operation of the scheduler and cannot wait for its turn:
  // it starts only on an idle link (the item is disabled otherwise).
  if (ModbusMode() || !ExchangeHost || !MayStartExchange()) return;
  // The program's device name changes only when a device answers.
  const QString expected = GetDeviceName(3);
  const std::string name = ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string();
  // An empty answer from IdentifyDevice means no device.
  if (name.empty()) {
    Message("Поиск устройства", "Устройство не подключено", 3);
    if (SPort) SPort->Engine.ClosePortPending = true;
    return;
  }
  // A device other than the expected one is asked about; only answer 1 goes on.
  if (Q(name) != expected)
    ExchangeScope = MessageDialog("Считывание конфигурации",
                                  "Подключено устройство: " + name + "\nСчитать конфигурацию регистратора событий?", 2,
                                  3, false, false);
  else
    ExchangeScope = 1;
  if (ExchangeScope != 1) return;
  DeviceNames[3] = Q(name);
  DeviceName = Q(name);
  if (RirevMode) TraceOn = true;
  ExchangeHost->EnableControls(false);
  ButAutoRead->setEnabled(false);
  SetAutoLed(true);
  // ConfigPurpose 1 makes DescriptionReply stop after saving instead of going on to read events.
  LogUnit.ConfigPurpose = 1;
  SendText("GETEVENTLOGDSCR", TextEventLogDescription);
}

// ---------------------------------------------------------------------------
// Reading.

bool TLog::ModbusMode() const { return PortSettings.ModbusMode != 0; }

void TLog::SendText(const std::string& command, std::uint16_t replyId) {
  // Without a sender the command is dropped and no reply comes.
  if (ExchangeHost && ExchangeHost->CommandSender) ExchangeHost->CommandSender(command, replyId);
}

void TLog::SendFrame(std::vector<std::uint8_t> frame, std::uint16_t replyId) {
  SendModbusRequest(std::move(frame), replyId);
}

bool TLog::OfferUnsaved(const char* caption) {
  // Nothing is asked when nothing is unsaved or no events are held.
  if (!EventsUnsaved || EventCount == 0) return true;
  ExchangeScope = MessageDialog(caption,
                                "События были считаны с устройства\n" + GetDeviceName(3).toStdString() +
                                    " но не сохранены. Сохранить?",
                                2, 4, false, false);
  // Answer 2 drops the unsaved flag and answer 1 saves first; only 3 stops the caller.
  if (ExchangeScope == 2) EventsUnsaved = false;
  else if (ExchangeScope == 1) SaveEventsAs();
  return ExchangeScope != 3;
}

void TLog::SetCaptionSuffix() {
  setWindowTitle(Q(kCaption) + " - " + Q(SiteNames[SiteObject]) + " / " + Q(SiteNames[SiteSubstation]) + " / " +
                 Q(SiteNames[SiteConnection]) + " / " + DeviceName);
}

void TLog::ReadEvents() {
  if (!ExchangeHost) return;
  if (Info) Info->FillFromConfig();
  // The program's device name changes only when a device answers.
  const QString expected = GetDeviceName(3);
  const std::string name = ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string();
  // No device: automatic reading stops and the scheduler is set idle.
  if (name.empty()) {
    if (LogAutoRead) ToggleAutoRead();
    Message("Поиск устройства", "Устройство не подключено", 3);
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  if (Q(name) != expected)
    ExchangeScope = MessageDialog("Поиск устройства", "Подключено устройство: " + name + "\nСчитать данные?", 2, 3,
                                  false, false);
  else
    ExchangeScope = 1;
  // Events read and not saved are not dropped without the question.
  if (ExchangeScope == 1) ExchangeScope = OfferUnsaved(kReading) ? 1 : 3;
  if (ExchangeScope != 1) {
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  // The old events go only once every question has been answered.
  ClearEvents();
  DeviceNames[3] = Q(name);
  DeviceName = Q(name);
  EventsUnsaved = true;
  // A description on disk leads straight to the count request.
  if (LoadEventLogConfig()) {
    RequestEventCount(true);
    return;
  }
  // The description cannot be fetched over MODBUS, so the reading stops with the report.
  if (ModbusMode()) {
    ExchangeHost->StartOperation(OpIdle);
    ReportMissingDescription();
    return;
  }
  // Manual readings lock the controls; automatic ones leave them as ToggleAutoRead set them.
  if (!LogAutoRead) {
    ExchangeHost->EnableControls(false);
    ButAutoRead->setEnabled(false);
  }
  SetAutoLed(true);
  if (RirevMode) TraceOn = true;
  // ConfigPurpose 0 sends DescriptionReply on to the count request.
  LogUnit.ConfigPurpose = 0;
  SendText("GETEVENTLOGDSCR", TextEventLogDescription);
}

void TLog::ReportMissingDescription() {
  Message("Поиск конфигурации",
          "Не найден файл конфигурации регистратора событий: PRK10M.sme\nФайл можно считать с устройства по USB", 3);
}

void TLog::AutoReadTick() {
  if (!ExchangeHost) return;
  // Events shown with no device name are cleared, so the tick reads the device anew.
  if (DeviceName.isEmpty() && EventCount > 0) ClearWindow();
  // An empty window means a full read.
  if (EventCount == 0) {
    ReadEvents();
    return;
  }
  const std::string name = ExchangeHost->IdentifyDevice ? ExchangeHost->IdentifyDevice() : std::string();
  // Another name, or none, counts as a lost link: automatic reading stops with a message.
  if (Q(name) != DeviceName) {
    SetAutoLed(false);
    if (LogAutoRead) ToggleAutoRead();
    ExchangeHost->EnableControls(true);
    Message("Авто считывание событий", "Потеря соединения", 4);
    ExchangeHost->StartOperation(OpIdle);
    return;
  }
  // Events shown from a file came without the description: the new ones need
  // it for their words (over USB) and for their records (over MODBUS).
  if (!LogMask.Loaded && !LoadEventLogConfig() && ModbusMode()) {
    if (LogAutoRead) ToggleAutoRead();
    ExchangeHost->StartOperation(OpIdle);
    ReportMissingDescription();
    return;
  }
  // Otherwise only the events after the newest one shown are asked for.
  RequestEventCount(false);
}

void TLog::RequestEventCount(bool start) {
  if (!LogAutoRead) {
    if (ExchangeHost) ExchangeHost->EnableControls(false);
    ButAutoRead->setEnabled(false);
  }
  SetAutoLed(true);
  if (RirevMode) TraceOn = true;
  if (start) {
    // PendingEvents makes the end of the information request run ContinueAfterInfo, as routed in
    // Install.
    PendingAction = PendingEvents;
    if (Info) Info->RequestInfo();
    // No device answered: the information window has ended the exchange.
    if (ReplyId == 0 && PendingAction == PendingNone) {
      SetAutoLed(false);
      ButAutoRead->setEnabled(true);
    }
    return;
  }
  const TLogData* n = NewestEvent();
  if (ModbusMode()) {
    // The MODBUS command carries the newest event's seconds, milliseconds and index + 1, or all
    // zeros with no events.
    ModbusWriteCommand(n ? SecondsOf(n->sec) : 0, n ? n->msec : 0, LogMask.ReadEventCode,
                       n ? std::uint16_t(n->idx + 1) : 0);
    return;
  }
  SendText(EventsCountCommand(n), TextEventCount);
}

void TLog::ContinueAfterInfo() {
  SetCaptionSuffix();
  // Counting starts from no event at all: a zero key over MODBUS, and no newest event over text.
  if (ModbusMode()) ModbusWriteCommand(0, 0, LogMask.ReadEventCode, 0);
  else SendText(EventsCountCommand(nullptr), TextEventCount);
}

void TLog::RequestEvents(bool first) {
  blockSize_ = EventBlockSize(EventsToRead);
  if (first) {
    // The bar counts blocks: a count of 2.5 blocks rounds to 2, and 3.5 rounds to 4.
    SetProgressMax(RoundHalfEven(EventsToRead, kEventBlock));
    LogStatus0->setText(Q(kProgressText) + "0%");
  } else {
    StepProgress(kProgressText);
  }
  // Each block continues after the newest event held.
  SendText(EventsBlockCommand(NewestEvent(), blockSize_), TextEvents);
}

void TLog::ReadingDone(const char* text) {
  SetAutoLed(false);
  ButAutoRead->setEnabled(true);
  // In automatic reading the turn goes on to the measurements or to the next tick instead of
  // ending the exchange.
  if (LogAutoRead) {
    // The measurements follow in the same turn of the cycle, unless a message
    // is up: their question would be refused under it. They come next turn.
    if (MsrAutoRead && ExchangeHost->Monitors.MsrReadValues && !MessageDialogBusy())
      ExchangeHost->Monitors.MsrReadValues();
    else ExchangeHost->StartAutoRead();
    return;
  }
  ExchangeHost->EndExchange(kReading, text, 1);
}

void TLog::EventErrorEnd(const std::string& text) {
  SetAutoLed(false);
  StepProgress("");
  if (TraceOn) DumpDebugLog();
  Message(kReading, text, 4);
  if (LogAutoRead) ToggleAutoRead();
  ButAutoRead->setEnabled(true);
  if (!ExchangeHost) return;
  ExchangeHost->EnableControls(true);
  ExchangeHost->StartOperation(OpIdle);
}

// Like EventErrorEnd, without the message and the progress reset.
void TLog::EventTail() {
  SetAutoLed(false);
  if (TraceOn) DumpDebugLog();
  if (LogAutoRead) ToggleAutoRead();
  ButAutoRead->setEnabled(true);
  if (!ExchangeHost) return;
  ExchangeHost->EnableControls(true);
  ExchangeHost->StartOperation(OpIdle);
}

void TLog::CountReply(const std::string& reply) {
  const std::optional<std::uint16_t> count = ReadEventsCount(reply);
  if (!count) {
    EventErrorEnd("Ошибка считывания количества событий");
    return;
  }
  EventsToRead = *count;
  // A count of 0 finishes without any block request.
  if (EventsToRead == 0) {
    ReadingDone("Новых событий нет");
    return;
  }
  // The block loop counts from 0.
  EventsReceived = 0;
  RequestEvents(true);
}

void TLog::BlockReply(const std::string& reply) {
  // Replies of 20 characters or fewer fail without parsing.
  bool ok = reply.size() > 20;
  if (ok) {
    auto doc = ParseEventReply(reply);
    // A block holds at least one event and no more than were asked for.
    const TEventsDocument read = ReadEventsDocument(*doc, LogMask);
    // Clamped at 0 when more came than were counted.
    const std::size_t left = EventsToRead > EventsReceived ? EventsToRead - EventsReceived : 0u;
    // With blockSize_ 10 and 4 events left, 1 to 4 events pass; an empty block or an extra event
    // fails.
    ok = read.LastIsEvent && !read.Events.empty() && read.Events.size() <= std::min<std::size_t>(blockSize_, left);
    // Once checked, the document is loaded into the store and the tree.
    if (ok) ok = LoadEventsXml(*doc);
    // New events from the device are not in any saved file yet.
    if (ok) EventsUnsaved = true;
  }
  if (!ok) {
    EventErrorEnd("Ошибка считывания событий");
    return;
  }
  if (EventsReceived < EventsToRead) {
    RequestEvents(false);
    return;
  }
  // Once all have come, the newest day opens and takes the cursor.
  ExpandTop();
  StepProgress("");
  EnableCommands(true);
  ReadingDone("События успешно считаны");
}

void TLog::DescriptionReply(const std::string& reply) {
  bool read = false;
  if (reply.size() > 20) {
    auto doc = ParseEventReply(reply);
    // Cleared before parsing, so nothing of an older description survives.
    ClearEventLogMask(LogMask);
    read = ParseEventLogConfig(*doc, LogMask);
  }
  if (!read) {
    // A failed parse leaves the mask empty and the purpose reset.
    ClearEventLogMask(LogMask);
    LogUnit.ConfigPurpose = 0;
    EventErrorEnd("Ошибка считывания файла конфигурации регистратора событий");
    return;
  }
  // Marked loaded before saving, so AutoReadTick does not reload it.
  LogMask.Loaded = true;
  if (!SaveEventLogConfig()) {
    LogUnit.ConfigPurpose = 0;
    SetAutoLed(false);
    if (LogAutoRead) ToggleAutoRead();
    ButAutoRead->setEnabled(true);
    ExchangeHost->EndExchange("Сохранение файла конфигурации",
                      "Невозможно сохранить на диск файл конфигурации регистратора событий", 4);
    return;
  }
  // Purpose 0 came from a reading, which goes on to the count.
  if (LogUnit.ConfigPurpose == 0) {
    RequestEventCount(true);
    return;
  }
  LogUnit.ConfigPurpose = 0;
  SetAutoLed(false);
  ButAutoRead->setEnabled(true);
  ExchangeHost->EndExchange("Считывание конфигурации", "Конфигурация регистратора событий успешно считана", 1);
}

void TLog::TextReply(std::uint16_t id, const std::string& reply) {
  if (!ExchangeHost) return;
  switch (id) {
    case TextEventCount:
      CountReply(reply);
      return;
    case TextEvents:
      BlockReply(reply);
      return;
    case TextDayEventsDeleted:
      if (reply == "OK") {
        // On "OK", EventsToRead is passed as the index of the day to remove.
        RemoveDayFromWindow(EventsToRead);
        ExchangeHost->EndExchange(kDeleting, "События за текущий день успешно удалены", 1);
      } else if (reply == "No such event" || reply == "NONE") {
        ExchangeHost->EndExchange("Ошибка удаления событий", "Выбраное событиe в устройстве отсутсвует", 4);
      } else {
        ExchangeHost->EndExchange(kDeleting, "Ошибка удаления событий", 4);
      }
      return;
    case TextAllEventsDeleted:
      if (reply == "OK") {
        // The window empties only on "OK".
        ClearWindow();
        ExchangeHost->EndExchange(kDeleting, "Все события успешно удалены", 1);
      } else {
        ExchangeHost->EndExchange(kDeleting, "Ошибка удаления событий", 4);
      }
      return;
    case TextEventLogDescription:
      DescriptionReply(reply);
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// The window.

void TLog::closeEvent(QCloseEvent* event) {
  // A reading of this window is running when the current reply id belongs to the event log in the
  // active mode's table.
  const bool running = ModbusMode() ? ByteReplyOwner(ReplyId) == TReplyOwner::EventLog
                                     : TextReplyOwner(ReplyId) == TReplyOwner::EventLog;
  if (running && ExchangeHost) {
    ClearWindow();
    ButAutoRead->setEnabled(true);
    // The reading ends here like any other exchange: what waited for its end
    // starts (an automatic reading switched on meanwhile included), or the
    // port is let go.
    ExchangeHost->GiveUpExchange(kReading);
  }
  if (LogAutoRead) ToggleAutoRead();
  // The main window's show toggle is unchecked to match.
  if (MainWindowActions.ShowEvent) MainWindowActions.ShowEvent->setChecked(false);
  event->accept();
}

void TLog::keyPressEvent(QKeyEvent* event) {
  // Delete acts only while the delete commands are enabled.
  if (event->key() == Qt::Key_Delete && DeleteKeyEnabled) {
    // As "Удалить текущий день": through the scheduler, never over another exchange.
    if (ExchangeHost) ExchangeHost->StartOperation(OpDeleteDayEvents);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TLog::ResetAfterLostLink() {
  SetAutoLed(false);
  StepProgress("");
  ButAutoRead->setEnabled(true);
  // The main window has already switched the automatic readings off.
  ButAutoRead->setChecked(LogAutoRead);
  AutoReadL->setChecked(LogAutoRead);
  EnableCommands(true);
}

void TLog::Install(TExchangeHost& host) {
  // Reading new events and the automatic tick share AutoReadTick; reading all goes to ReadEvents.
  host.Operations[OpReadNewEvents] = [this] { AutoReadTick(); };
  host.Operations[OpReadAllEvents] = [this] { ReadEvents(); };
  host.Operations[OpDeleteDayEvents] = [this] { DeleteEvents(false); };
  host.Operations[OpDeleteAllEvents] = [this] { DeleteEvents(true); };
  host.Monitors.LogEnableCommands = [this](bool enable) { EnableCommands(enable); };
  host.Monitors.LogAutoReadTick = [this] { AutoReadTick(); };
  // Text and byte replies reach this window by owner.
  monitor::RouteTextReplies(TReplyOwner::EventLog,
                            [this](std::uint16_t id, const std::string& reply) { TextReply(id, reply); });
  monitor::RouteByteReplies(TReplyOwner::EventLog, [this](std::uint16_t id, const std::vector<std::uint8_t>& bytes,
                                                          std::size_t last, bool exc) { ByteReply(id, bytes, last, exc); });
  monitor::RouteContinueAfterInfo(PendingEvents, [this] { ContinueAfterInfo(); });
  monitor::AddLostLinkReset([this] { ResetAfterLostLink(); });
  // A delete whose answer went unanswered may have been carried out: the
  // events are read anew from the device.
  host.Monitors.EventBlockDeletes = [] {
    const std::uint16_t command = LogMask.PendingCommand;
    // A pending command of 0 never counts as a delete.
    return command != 0 && (command == LogMask.DeleteDateCode || command == LogMask.DeleteAllCode);
  };
  // Any unanswered command of this window leads to a full re-read.
  monitor::RouteCommandUnanswered(TReplyOwner::EventLog, [](std::uint16_t) {
    if (ExchangeHost) ExchangeHost->StartOperation(OpReadAllEvents);
  });
  if (QAction* button = MainWindowActions.ShowEvent) {
    // The main window's show button works only once this window is installed.
    button->setEnabled(true);
    QObject::connect(button, &QAction::triggered, this, [this, button] {
      if (MainWindowActions.ToggleMonitorWindow)
        MainWindowActions.ToggleMonitorWindow(button, this, OnTopL, QPoint(40, 185));
    });
  }
}

void OpenEventFileFromCommandLine(const std::string& fileName) {
  if (!Log) return;
  // A hidden window is shown before the file opens.
  if (MainWindowActions.ToggleMonitorWindow && !Log->isVisible())
    MainWindowActions.ToggleMonitorWindow(MainWindowActions.ShowEvent, Log, Log->OnTopL, QPoint(40, 185));
  Log->OpenEventFile(fileName);
}
