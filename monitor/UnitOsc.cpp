/*
 * The signal recorder window: a table of the device's recordings, a status line with a progress
 * bar, and toolbar and menu commands that each start an operation through the exchange host. The
 * rows come from the shared OscCells and OscRowCount, which the window redraws whenever
 * OscListChanged reports a changed row. Each cell's text can widen its column. Hovering a
 * non-empty file name turns it into a link that opens the file under the device directory. Install
 * registers the four operations and routes the recorder's replies, lost links and unanswered
 * commands to this window, and closing it while a recorder exchange runs gives that exchange up.
 */
#include "monitor/UnitOsc.h"

#include "app/PaintPacer.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ExchangeHelpers.h"
#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/MainWindowActions.h"
#include "app/ReplyIds.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "monitor/MonitorRouting.h"
#include "monitor/OscList.h"
#include "monitor/OscState.h"
#include "settings/MessageDialog.h"
#include "settings/UnitData.h"

// Set at the end of the constructor; the destructor clears it only while it still points at this
// window.
TOsc* Osc = nullptr;

namespace {

// Converts UTF-8 text for Qt.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The bare title: restored whenever the list is cleared and used as the prefix of the site
// caption.
const char* const kCaption = "РЕГИСТРАТОР СИГНАЛОВ";

// A column's title and its usual width in pixels; ClearListRows uses the larger of that width and
// the width the title needs.
struct TColumn {
  const char* title;
  int width;
};
// Titles with their leading blanks; the "C" of " Cтатус" is Latin.
const TColumn kColumns[OscColumnCount] = {
    {"  N", 30},           {" Дата и время записи", 180}, {" Причина пуска", 100},
    {" Cтатус", 100},      {" Имя файла", 173},           {" Устройство", 100},
    {" Объект", 100},      {" Подстанция", 100},          {" Присоединение", 100},
};

}  // namespace

TOsc::TOsc(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QString::fromUtf8(kCaption));
  resize(570, 425);
  setMinimumSize(570, 200);
  // The default opener hands the path to the desktop; a false result makes a click on a file name
  // show an error.
  ShellOpen = [](const std::string& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path))); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  OscMenu = new QMenuBar(this);
  layout->setMenuBar(OscMenu);
  ToolBar = new QToolBar(this);
  ToolBar->setIconSize(QSize(20, 20));
  layout->addWidget(ToolBar);
  // Adds a toolbar action with a standard icon, uses the hint as both tooltip and status tip, and
  // gives its button a fixed 27x26 size.
  auto button = [this](QStyle::StandardPixmap icon, const char* hint) {
    QAction* action = ToolBar->addAction(style()->standardIcon(icon), QString());
    action->setToolTip(QString::fromUtf8(hint));
    action->setStatusTip(QString::fromUtf8(hint));
    if (QWidget* w = ToolBar->widgetForAction(action)) w->setFixedSize(27, 26);
    return action;
  };
  ButRefresh = button(QStyle::SP_BrowserReload, "Обновить список осциллограмм");
  ToolBar->addSeparator();
  ButDownload = button(QStyle::SP_ArrowDown, "Считать осциллограммы с устройства");
  ToolBar->addSeparator();
  ButDel = button(QStyle::SP_TrashIcon, "Удалить осциллограммы с устройства");
  ToolBar->addSeparator();
  ButStart = button(QStyle::SP_MediaPlay, "Запустить запись осциллограмм");

  Device = OscMenu->addMenu(QString::fromUtf8("Устройство"));
  auto item = [](QMenu* menu, const char* caption, const char* hint) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setStatusTip(QString::fromUtf8(hint));
    action->setToolTip(QString::fromUtf8(hint));
    return action;
  };
  RefreshList = item(Device, "Обновить список", "Обновить список осциллограмм");
  DownloadOsc = item(Device, "Считать осциллограммы", "Считать осциллограммы с устройства");
  DelOsc = item(Device, "Удалить", "Удалить осциллограммы с устройства");
  StartOsc = item(Device, "Пуск осциллографа", "Запустить запись осциллограмм");
  WinOsc = OscMenu->addMenu(QString::fromUtf8("Вид"));
  ClearList = item(WinOsc, "Очистить окно", "Удалить список");
  OnTopO = item(WinOsc, "Всегда сверху", "");
  OnTopO->setCheckable(true);

  OscList = new QTableWidget(this);
  OscList->setColumnCount(OscColumnCount);
  OscList->setSelectionBehavior(QAbstractItemView::SelectRows);
  OscList->setSelectionMode(QAbstractItemView::SingleSelection);
  OscList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  OscList->verticalHeader()->setVisible(false);
  // The titles keep their font when a row is chosen: bold ones would not fit
  // the columns sized for them.
  OscList->horizontalHeader()->setHighlightSections(false);
  OscList->verticalHeader()->setDefaultSectionSize(20);
  // Tracking makes cellEntered fire on hover without a pressed button; the viewport filter catches
  // Leave so the link is cleared when the pointer goes.
  OscList->setMouseTracking(true);
  OscList->viewport()->installEventFilter(this);
  layout->addWidget(OscList, 1);

  OscStatusBar = new QStatusBar(this);
  StatusPanel0 = new QLabel(OscStatusBar);
  StatusPanel0->setMinimumWidth(180);
  OscStatusBar->addWidget(StatusPanel0);
  OscProgressBar = new QProgressBar(OscStatusBar);
  progressPacer_ = new TPaintPacer(this);
  OscProgressBar->setTextVisible(false);
  // A range of 0..1 keeps the empty bar's maximum above zero, as SetProgressMax does later.
  OscProgressBar->setRange(0, 1);
  OscProgressBar->setValue(0);
  OscStatusBar->addWidget(OscProgressBar, 1);
  layout->addWidget(OscStatusBar);

  // Commands never run directly: the host starts the operation that Install registered, and
  // nothing happens without a host.
  connect(ButRefresh, &QAction::triggered, this, [] { if (ExchangeHost) ExchangeHost->StartOperation(OpRefreshRecords); });
  connect(RefreshList, &QAction::triggered, this, [] { if (ExchangeHost) ExchangeHost->StartOperation(OpRefreshRecords); });
  for (QAction* a : {ButDownload, DownloadOsc})
    connect(a, &QAction::triggered, this, [] { if (ExchangeHost) ExchangeHost->StartOperation(OpDownloadRecords); });
  for (QAction* a : {ButDel, DelOsc})
    connect(a, &QAction::triggered, this, [] { if (ExchangeHost) ExchangeHost->StartOperation(OpDeleteRecords); });
  for (QAction* a : {ButStart, StartOsc})
    connect(a, &QAction::triggered, this, [] { if (ExchangeHost) ExchangeHost->StartOperation(OpStartRecorder); });
  connect(ClearList, &QAction::triggered, this, [this] { ClearListClick(); });
  connect(OnTopO, &QAction::triggered, this, [this] { OnTopOClick(); });
  connect(OscList, &QTableWidget::cellDoubleClicked, this, [this] { OscListDblClick(); });
  // Qt rows count from 0, the handlers from 1, where 0 stands for no row (the Leave handler passes
  // 0, 0).
  connect(OscList, &QTableWidget::cellEntered, this, [this](int row, int col) { OscListMouseMove(row + 1, col); });
  connect(OscList, &QTableWidget::cellClicked, this, [this](int row, int col) { OscListMouseDown(row + 1, col); });

  // Called with the changed row from 1, or 0 for all rows; the destructor clears it so list
  // changes stop calling into a destroyed window.
  OscListChanged = [this](std::uint16_t row) { ShowRows(row); };
  // No cell is hovered yet.
  OscUnit.OscHoverCol = OscUnit.OscHoverRow = 0;
  OscUnit.OscHoverLink = false;
  InitGrid();
  Osc = this;
}

TOsc::~TOsc() {
  OscListChanged = nullptr;
  if (Osc == this) Osc = nullptr;
}

void TOsc::InitGrid() {
  for (int c = 0; c < OscColumnCount; ++c)
    OscList->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(kColumns[c].title)));
  cellWidths_ = TTextWidths(OscList->font());
  // The padding added to a cell's measured text: with a focus frame margin of 1 it is 2 x (1 + 1)
  // + 2 = 6 pixels.
  cellGap_ = 2 * (OscList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, OscList) + 1) + 2;
  ClearListRows();
  DeviceNames[4].clear();
}

// Empties the list storage, restores the bare title and resets every column to its title-based
// width, dropping widths that cell texts had grown.
void TOsc::ClearListRows() {
  OscClearList();
  setWindowTitle(QString::fromUtf8(kCaption));
  // Each column is as wide as usual, or as its title needs on the fonts at hand.
  const int margin = 2 * OscList->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, OscList);
  const QFontMetrics head = OscList->horizontalHeader()->fontMetrics();
  for (int c = 0; c < OscColumnCount; ++c) {
    columnNeeds_[std::size_t(c)] =
        std::max(kColumns[c].width, head.horizontalAdvance(QString::fromUtf8(kColumns[c].title)) + margin);
    OscList->setColumnWidth(c, columnNeeds_[std::size_t(c)]);
  }
  FitLastColumn();
}

// Widths only grow here; they shrink back only in ClearListRows. The connection column goes
// through FitLastColumn so spare window width still counts for it.
void TOsc::FitColumn(int column, const QString& text) {
  // A cell's text widens its column rather than being cut ("Удалена из …").
  const int gap = cellGap_;
  int& need = columnNeeds_[std::size_t(column)];
  // Long lists set many cells: measured cheaply (TextWidths.h).
  const int width = cellWidths_.Of(text) + gap;
  if (width <= need) return;
  need = width;
  if (column == OscColConnection) FitLastColumn();
  else OscList->setColumnWidth(column, need);
}

void TOsc::FitLastColumn() {
  // The last column takes what a wide window has to spare.
  const int spare = width() >= 1003 ? width() - 904 : 0;
  OscList->setColumnWidth(OscColConnection, std::max(columnNeeds_[OscColConnection], spare));
}

// r counts from 0. Rows past OscRowCount or OscCells show empty text, which covers the single row
// kept for an empty list. A column is fitted only for new non-empty text or changed text.
void TOsc::ShowRow(int r) {
  for (int c = 0; c < OscColumnCount; ++c) {
    const QString text = r < OscRowCount && std::size_t(r) < OscCells.size() ? Q(OscCells[r][c]) : QString();
    QTableWidgetItem* cell = OscList->item(r, c);
    if (!cell) {
      cell = new QTableWidgetItem(text);
      if (c == OscColNumber) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      OscList->setItem(r, c, cell);
      if (!text.isEmpty()) FitColumn(c, text);
    } else if (cell->text() != text) {
      cell->setText(text);
      FitColumn(c, text);
    }
  }
}

void TOsc::ShowRows(std::uint16_t row) {
  // The table keeps at least one row, even for an empty list.
  const int rows = std::max<int>(1, OscRowCount);
  // One row changed or was added at the end: only it is set. Anything else
  // sets every row, drawn once after all its cells are set.
  const int before = OscList->rowCount();
  // With 5 rows shown and 6 now, row 6 is an append and alone is set; row 7 with 7 rows after 5
  // sets all; row 0 always sets all; row 3 with 5 rows before and after sets only row 3.
  const bool all = row == 0 || row > rows || (before != rows && !(row == rows && before == rows - 1));
  if (all) OscList->setUpdatesEnabled(false);
  // The count is set before the single-row path so row - 1 exists in the table.
  if (OscList->rowCount() != rows) OscList->setRowCount(rows);
  if (all) {
    for (int r = 0; r < rows; ++r) ShowRow(r);
    OscList->setUpdatesEnabled(true);
  } else {
    ShowRow(row - 1);
  }
}

// From 1; 0 when nothing is selected or only the empty list's placeholder row exists.
std::uint16_t TOsc::SelectedRow() const {
  const int row = OscList->currentRow();
  return row >= 0 && row < OscRowCount ? static_cast<std::uint16_t>(row + 1) : 0;
}

void TOsc::SelectRow(std::uint16_t row) {
  // Rows outside 1..rowCount are ignored.
  if (row >= 1 && row <= OscList->rowCount()) OscList->setCurrentCell(row - 1, 0);
}

void TOsc::SetSiteCaption() {
  // Reads as the caption, " - ", then object, substation and connection names and the device name,
  // separated by " / ".
  setWindowTitle(QString::fromUtf8(kCaption) + " - " + Q(SiteNames[SiteObject]) + " / " +
                 Q(SiteNames[SiteSubstation]) + " / " + Q(SiteNames[SiteConnection]) + " / " + DeviceName);
}

void TOsc::SetProgressMax(int maximum) {
  // A negative maximum counts as 0; the bar's range stays at least 1, while progressMax_ keeps the
  // real 0 for the percent step.
  progressMax_ = std::max(0, maximum);
  OscProgressBar->setRange(0, std::max(1, progressMax_));
  OscProgressBar->setValue(0);
}

void TOsc::StepProgress(const std::string& text) {
  // Empty text resets the bar and status and releases the pacer; the lost-link reset and closing
  // the window use this form.
  if (text.empty()) {
    OscProgressBar->setValue(0);
    StatusPanel0->clear();
    progressPacer_->Release();
    return;
  }
  // A bar without steps (or a full one) shows nothing more: no division by 0.
  const std::optional<int> percent = ProgressStepPercent(OscProgressBar->value(), progressMax_);
  if (!percent) return;
  progressPacer_->Hold(OscProgressBar);
  progressPacer_->Hold(StatusPanel0);
  OscProgressBar->setValue(OscProgressBar->value() + 1);
  StatusPanel0->setText(Q(text + std::to_string(*percent) + "%"));
}

void TOsc::SetStatusText(const std::string& text) { StatusPanel0->setText(Q(text)); }

// The menus' own actions are disabled too, so their menu bar entries grey out along with their
// items.
void TOsc::EnableCommands(bool enabled) {
  for (QAction* a : {ButRefresh, ButDownload, ButDel, ButStart}) a->setEnabled(enabled);
  for (QMenu* m : {Device, WinOsc}) {
    m->setEnabled(enabled);
    m->menuAction()->setEnabled(enabled);
  }
}

void TOsc::ClearListClick() {
  if (OscRowCount == 0) {
    MessageDialog("Регистратор сигналов", "Список осциллограмм пуст", 1, 0, false, false);
    return;
  }
  // Only a dialog result of 1 clears the list.
  if (MessageDialog("Регистратор сигналов", "Очистить список осциллограмм?", 2, 0, false, false) != 1) return;
  ClearListRows();
  DeviceNames[4].clear();
}

void TOsc::OnTopOClick() {
  // Changing the window flag hides a shown window, so it is shown again if it was visible.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, OnTopO->isChecked());
  if (visible) show();
}

void TOsc::OscListDblClick() {
  // A double-click on any row downloads, but only when the list has rows.
  if (OscRowCount > 0 && ExchangeHost) ExchangeHost->StartOperation(OpDownloadRecords);
}

void TOsc::RedrawCell(int row, int col, bool linked) {
  // Out-of-range positions and missing cells are ignored, so clearing the initial 0, 0 hover does
  // nothing.
  if (row < 1 || row > OscList->rowCount() || col < 0 || col >= OscColumnCount) return;
  QTableWidgetItem* cell = OscList->item(row - 1, col);
  if (!cell) return;
  QFont font = cell->font();
  font.setUnderline(linked);
  cell->setFont(font);
  cell->setForeground(linked ? QBrush(Qt::blue) : QBrush());
}

void TOsc::OscListMouseMove(int row, int col) {
  // The previous hover cell loses its link look first.
  RedrawCell(OscUnit.OscHoverRow, OscUnit.OscHoverCol, false);
  OscUnit.OscHoverRow = row;
  OscUnit.OscHoverCol = col;
  // A link only in the file column, on an existing row, with a non-empty name.
  const bool link = col == OscColFile && row >= 1 && row <= OscRowCount && !OscCells[row - 1u][OscColFile].empty();
  OscUnit.OscHoverLink = link;
  RedrawCell(row, col, link);
  OscList->viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TOsc::OscListMouseDown(int row, int col) {
  // A click acts only on the cell hovered last, so it needs a preceding hover of that very cell.
  if (col != OscColFile || row != OscUnit.OscHoverRow || col != OscUnit.OscHoverCol) return;
  if (row < 1 || row > OscRowCount) return;
  const std::string& name = OscCells[row - 1u][OscColFile];
  if (name.empty()) return;
  // Opens OscDeviceDir plus "Осциллограммы/" plus the name; without an opener, or when it fails,
  // an error is shown.
  if (!ShellOpen || !ShellOpen(OscDeviceDir + "Осциллограммы/" + name))
    MessageDialog("Открытие файла", "Не удалось открыть файл", 3, 0, false, false);
}

bool TOsc::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the table clears the hover link and restores the arrow cursor.
  if (watched == OscList->viewport() && event->type() == QEvent::Leave) OscListMouseMove(0, 0);
  return QWidget::eventFilter(watched, event);
}

void TOsc::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Run after the base resize so width() is already the new width.
  FitLastColumn();
}

void TOsc::closeEvent(QCloseEvent* event) {
  const bool modbus = PortSettings.ModbusMode != 0;
  // Over the text link the sample block is awaited among the text replies.
  const bool running = modbus ? ByteReplyOwner(ReplyId) == TReplyOwner::Recorder && ReplyId != ByteSampleBlock
                              : TextReplyOwner(ReplyId) == TReplyOwner::Recorder || ReplyId == ByteSampleBlock;
  if (running) {
    // The operation ends here like any other exchange: what waited for it
    // starts (an automatic reading switched on meanwhile included), or the
    // port is let go.
    StepProgress("");
    if (ExchangeHost) ExchangeHost->GiveUpExchange("Регистратор сигналов");
    else ReplyId = 0;
  }
  // Unchecks the main window's toggle so it matches the closed window.
  if (MainWindowActions.ShowOsc) MainWindowActions.ShowOsc->setChecked(false);
  QWidget::closeEvent(event);
}

void TOsc::Install(TExchangeHost& host) {
  // Each operation id started by the commands runs the matching method of this window.
  host.Operations[OpRefreshRecords] = [this] { RefreshRecords(); };
  host.Operations[OpDownloadRecords] = [this] { DownloadRecords(); };
  host.Operations[OpDeleteRecords] = [this] { DeleteRecords(); };
  host.Operations[OpStartRecorder] = [this] { StartRecorder(); };
  host.Monitors.OscEnableCommands = [this](bool enabled) { EnableCommands(enabled); };
  // A sender set earlier is kept. Without a port nothing is sent, and a length of 0 leaves the
  // port's reply length unchanged.
  if (!OscBlockSender)
    OscBlockSender = [](const std::string& command, std::uint16_t replyId, std::uint16_t length) {
      if (!SPort) return;
      if (length != 0) SPort->SetReplyLength(length);
      SPort->SendCommand(command, replyId, false);
    };
  monitor::RouteTextReplies(TReplyOwner::Recorder,
                            [this](std::uint16_t id, const std::string& reply) { TextReply(id, reply); });
  // Sample blocks go to SampleBlock, every other recorder byte reply to ModbusReply; high is the
  // reply's last index.
  monitor::RouteByteReplies(TReplyOwner::Recorder, [this](std::uint16_t id, const std::vector<std::uint8_t>& bytes,
                                                          std::size_t high, bool exception) {
    if (id == ByteSampleBlock) SampleBlock(bytes, high);
    else ModbusReply(id, bytes, high, exception);
  });
  // When the identity arrives for a pending record list, the list read continues.
  monitor::RouteContinueAfterInfo(PendingRecordList, [this] { ContinueWithList(); });
  // A lost link clears the progress bar and status text.
  monitor::AddLostLinkReset([this] { StepProgress(""); });
  // A delete or a start whose answer went unanswered may have been carried
  // out: the list is read anew from the device, without asking again about
  // the device just confirmed.
  monitor::RouteCommandUnanswered(TReplyOwner::Recorder, [this](std::uint16_t) {
    listAgain_ = true;
    if (ExchangeHost) ExchangeHost->StartOperation(OpRefreshRecords);
  });
  // The main window's button is enabled only once the window is installed, and toggles it at
  // offset 60, 270.
  if (QAction* button = MainWindowActions.ShowOsc) {
    button->setEnabled(true);
    QObject::connect(button, &QAction::triggered, this, [this, button] {
      if (MainWindowActions.ToggleMonitorWindow)
        MainWindowActions.ToggleMonitorWindow(button, this, OnTopO, QPoint(60, 270));
    });
  }
}
