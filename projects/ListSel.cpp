/*
 * A row of read-only one-character cells, each with its own list of allowed values. A press or key
 * on one of its cells opens a shared frameless pop-up list below that cell, and choosing an item
 * writes it into the cell. The control filters the events of its cells, the list and the pop-up.
 * openCell_ names the cell whose list is shown, and every way of closing goes through ListHide,
 * which empties the list, resets the cell's colour and clears openCell_. The pop-up is made on the
 * first show and has no Qt parent.
 */
#include "projects/ListSel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace tabrin {

namespace {

// Cells are 20 wide but placed 17 apart, so neighbours overlap by 3 pixels; with the width
// starting at 3, cell n sits at x = 17n and ends at 17n + 20, exactly the control's width after it
// is added.
constexpr int kCellWidth = 20;
constexpr int kCellHeight = 25;
constexpr int kCellStep = 17;

void SetCellColour(QLineEdit* cell, const QColor& colour) {
  QPalette palette = cell->palette();
  palette.setColor(QPalette::Text, colour);
  cell->setPalette(palette);
}

}  // namespace

TListSel::TListSel(QWidget* owner) : QFrame(owner) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setAutoFillBackground(true);
  // A width of 3 puts the first cell at x = 0, because each new cell goes at width() - 3.
  resize(3, kCellHeight);
  setVisible(false);
}

// The pop-up was made without a parent, so Qt would not free it with the control; the list inside
// it goes with it.
TListSel::~TListSel() { delete popup_; }

QLineEdit* TListSel::Cell(int index) const {
  // 0-based, unlike the 1-based ListAdd, ListRem and List.
  return index >= 0 && index < CellCount() ? cells_[size_t(index)].edit : nullptr;
}

void TListSel::CellAdd(int count) {
  if (count <= 0) return;
  for (int n = 0; n < count; ++n) {
    auto* cell = new QLineEdit(this);
    cell->setReadOnly(true);
    cell->setGeometry(width() - 3, 0, kCellWidth, kCellHeight);
    cell->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    cell->setFont(font);
    cell->setCursor(Qt::PointingHandCursor);
    // The tag is the cell's 0-based position, the count before it is appended.
    cell->setProperty("tag", CellCount());
    cell->setObjectName(QStringLiteral("Cell%1").arg(CellCount()));
    // A cell stays disabled until ListAdd gives it a value or EnableCells finds one.
    cell->setEnabled(false);
    // Presses and keys on the cell reach eventFilter, which opens its list.
    cell->installEventFilter(this);
    cell->show();
    cells_.push_back({cell, {}});
    resize(width() + kCellStep, height());
  }
  setVisible(true);
}

void TListSel::CellRem(int count) {
  for (int n = 0; n < count && !cells_.empty(); ++n) {
    // The list is closed first so that openCell_ never points at a deleted cell.
    if (openCell_ == cells_.back().edit) ListHide(openCell_);
    delete cells_.back().edit;
    cells_.pop_back();
    resize(width() - kCellStep, height());
  }
}

void TListSel::SetText(const QString& value) {
  for (int n = 0; n < value.size(); ++n) {
    // A value longer than the row adds cells one at a time; mid(n, 1) takes one UTF-16 unit per
    // cell.
    if (n >= CellCount()) CellAdd(1);
    cells_[size_t(n)].edit->setText(value.mid(n, 1));
  }
}

QString TListSel::GetText() const {
  QString text;
  for (const TCellEntry& cell : cells_) text += cell.edit->text();
  return text;
}

bool TListSel::ListAdd(int index, const QString& value) {
  // Position 1 is cells_[0]; 0 and anything above CellCount are refused.
  if (index < 1 || index > CellCount()) return false;
  TCellEntry& cell = cells_[size_t(index - 1)];
  cell.values << value;
  // While the control is disabled the cell stays off; changeEvent enables it later through
  // EnableCells.
  if (isEnabled()) cell.edit->setEnabled(true);
  return true;
}

bool TListSel::ListRem(int index, const QString& value) {
  if (index < 1 || index > CellCount()) return false;
  return cells_[size_t(index - 1)].values.removeOne(value);
}

void TListSel::ListClear() {
  for (TCellEntry& cell : cells_) cell.values.clear();
}

QStringList TListSel::List(int index) const {
  if (index < 1 || index > CellCount()) return {};
  return cells_[size_t(index - 1)].values;
}

// list_ outlives a closed list, so openCell_ decides whether one is open.
QListWidget* TListSel::OpenList() const { return openCell_ ? list_ : nullptr; }

void TListSel::changeEvent(QEvent* event) {
  // A cell with values follows the control's enabled state.
  if (event->type() == QEvent::EnabledChange) EnableCells();
  QFrame::changeEvent(event);
}

void TListSel::EnableCells() {
  for (TCellEntry& cell : cells_) cell.edit->setEnabled(isEnabled() && !cell.values.isEmpty());
}

void TListSel::CreatePopup() {
  // As a Qt::Popup the window hides itself when the user clicks outside it; eventFilter sees that
  // Hide and resets the state.
  popup_ = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  popup_->setObjectName(QStringLiteral("ListSelPopup"));
  popup_->resize(20, 20);
  auto* layout = new QVBoxLayout(popup_);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new QListWidget(popup_);
  list_->setFrameShape(QFrame::NoFrame);
  QPalette palette = list_->palette();
  palette.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0));
  list_->setPalette(palette);
  list_->setCursor(Qt::PointingHandCursor);
  list_->setFont(QFont(QStringLiteral("Arial"), 10));
  // Mouse tracking lets itemEntered fire with no button held, so the selection follows the
  // pointer.
  list_->setMouseTracking(true);
  layout->addWidget(list_);
  // The item under the mouse becomes the selected one; a click takes it.
  connect(list_, &QListWidget::itemEntered, list_, [this](QListWidgetItem* item) { list_->setCurrentItem(item); });
  connect(list_, &QListWidget::itemClicked, list_, [this](QListWidgetItem* item) { ChooseItem(item); });
  list_->installEventFilter(this);
  popup_->installEventFilter(this);
}

void TListSel::ListShow(QLineEdit* cell) {
  const auto found = std::find_if(cells_.begin(), cells_.end(), [cell](const TCellEntry& c) { return c.edit == cell; });
  if (found == cells_.end() || found->values.isEmpty()) return;
  if (!popup_) CreatePopup();
  // Moving to another cell first closes the old list, which turns the old cell black again.
  if (openCell_ && openCell_ != cell) ListHide(openCell_);
  openCell_ = cell;
  list_->clear();
  int width = 20;
  for (const QString& value : found->values) {
    list_->addItem(value);
    // About 7 pixels per character plus 10: a value of 3 characters gives 21, above 20, so the
    // width becomes 31.
    if (width < 7 * value.size()) width = 7 * value.size() + 10;
  }
  const int count = list_->count();
  const int shown = std::min<int>(count, DropDownCount);
  int height = 20;
  // 20 pixels for the first row and 16 for each further row shown; 9 values with DropDownCount 6
  // show 6 rows, 20 + 5 × 16 = 100.
  for (int n = 1; n < shown; ++n) height += 16;
  if (count >= DropDownCount) width += 16;  // room for the scroll bar
  popup_->resize(width, height);
  popup_->move(cell->mapToGlobal(QPoint(0, cell->height())));
  // The cell's current value is preselected; a text not in the list (indexOf gives -1) selects the
  // first row.
  list_->setCurrentRow(std::max(0, int(found->values.indexOf(cell->text()))));
  // Blue marks the cell whose list is open until ListHide sets it back to black.
  SetCellColour(cell, QColor(0, 0, 0xFF));
  popup_->show();
  list_->setFocus();
}

void TListSel::ListHide(QLineEdit* cell) {
  if (list_) list_->clear();
  if (popup_) {
    popup_->resize(20, 20);
    popup_->hide();
  }
  if (cell) SetCellColour(cell, Qt::black);
  openCell_ = nullptr;
}

void TListSel::ChooseItem(QListWidgetItem* item) {
  // The cell is taken first because ListHide clears openCell_.
  QLineEdit* cell = openCell_;
  if (item && cell) cell->setText(item->text());
  ListHide(cell);
}

bool TListSel::eventFilter(QObject* watched, QEvent* event) {
  // Return or Enter takes the current item and Escape closes with the text kept; any other key
  // goes on to the list for moving through it.
  if (list_ && watched == list_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ChooseItem(list_->currentItem());
      return true;
    }
    if (key == Qt::Key_Escape) {
      ListHide(openCell_);
      return true;
    }
    return false;
  }
  if (popup_ && watched == popup_ && event->type() == QEvent::Hide && openCell_) {
    // Returning false lets the hide go on; calling hide again inside ListHide does nothing more.
    ListHide(openCell_);  // the pop-up lost the focus
    return false;
  }
  auto* cell = qobject_cast<QLineEdit*>(watched);
  // Tab and Shift+Tab move on to the next control, as in any dialog: they
  // open no list, so the keyboard can leave the cells.
  const bool tab = event->type() == QEvent::KeyPress &&
                   (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backtab);
  // Only this control's own cells open a list; consuming the event keeps the press or key from
  // reaching the read-only cell. ListShow does nothing for a cell with an empty list.
  if (cell && cell->parent() == this && !tab &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
    ListShow(cell);
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace tabrin
