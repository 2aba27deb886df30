#include "settings/ScrollBox.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "settings/FocusInSight.h"
#include "settings/MenuPanel.h"

namespace {
// Pixels an arrow key scrolls.
constexpr int kLineStep = 20;
// Pixels above and below a widget that take the focus which are scrolled
// into view with it.
constexpr int kFocusMargin = 50;

// The box whose rows hold a widget that took the focus scrolls it into view.
void ScrollIntoView(QWidget* focused) {
  if (!focused) return;
  for (QWidget* at = focused->parentWidget(); at; at = at->parentWidget())
    if (auto* box = dynamic_cast<TScrollBox*>(at)) {
      box->EnsureVisible(focused);
      return;
    }
}

// Whatever moves the focus into a page (Tab or Shift+Tab from the row of
// tabs, a click, code), a key pressed next acts on a row the user sees. One
// watch serves every box of the program.
void WatchFocus() {
  static QPointer<QApplication> watched;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || watched == app) return;
  watched = app;
  QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) { ScrollIntoView(now); });
}
}  // namespace

TScrollBox::TScrollBox(QWidget* parent)
    : QWidget(parent), content_(new QWidget(this)), bar_(new QScrollBar(Qt::Vertical, this)) {
  // A click on the page gives it the keys that scroll it; Tab goes from the
  // row of tabs straight to the rows, never to the box, which shows no focus.
  setFocusPolicy(Qt::ClickFocus);
  bar_->hide();
  bar_->setRange(0, 0);
  bar_->setSingleStep(kLineStep);
  connect(bar_, &QScrollBar::valueChanged, this, [this](int value) { content_->move(content_->x(), -value); });
  content_->installEventFilter(this);
  WatchFocus();
}

int TScrollBox::ViewWidth() const { return std::max(0, width() - (bar_->isVisibleTo(this) ? bar_->width() : 0)); }

void TScrollBox::UpdateRange() {
  const bool needed = fitted_ && content_->height() > height();
  const int barWidth = bar_->sizeHint().width();
  bar_->setGeometry(width() - barWidth, 0, barWidth, height());
  if (needed != bar_->isVisibleTo(this)) {
    bar_->setVisible(needed);
    // The rows follow the width the bar leaves them.
    if (fitted_) ResizeContent();
  }
  bar_->setPageStep(std::max(1, height()));
  bar_->setRange(0, std::max(0, content_->height() - height()));
  content_->move(content_->x(), -bar_->value());
}

void TScrollBox::EnsureVisible(const QWidget* widget) {
  if (!widget || !content_->isAncestorOf(widget)) return;
  QRect place(widget->mapTo(content_, QPoint(0, 0)), widget->size());
  const QRect seen(0, bar_->value(), ViewWidth(), height());
  if (seen.contains(place)) return;
  // Some of what lies around it comes into view as well.
  place.adjust(0, -kFocusMargin, 0, kFocusMargin);
  if (place.height() > seen.height()) bar_->setValue(place.center().y() - height() / 2);
  else if (place.bottom() > seen.bottom()) bar_->setValue(place.bottom() - height() + 1);
  else if (place.top() < seen.top()) bar_->setValue(place.top());
}

void TScrollBox::FitRows() {
  fitted_ = true;
  ResizeContent();
  UpdateRange();
}

void TScrollBox::RowsMoved() {
  content_->resize(content_->width(), RowsHeight());
  // A content out of sight is told of its new size only once it is shown.
  UpdateRange();
}

int TScrollBox::RowsHeight() const {
  int bottom = 0;
  for (const QObject* child : content_->children()) {
    const auto* row = qobject_cast<const TMenuPanel*>(child);
    if (row && row->isVisibleTo(content_)) bottom = std::max(bottom, row->y() + row->height());
  }
  return bottom + 3;
}

void TScrollBox::ResizeContent() {
  const int width = std::max(0, ViewWidth() - 8);
  for (QObject* child : content_->children())
    if (auto* row = qobject_cast<TMenuPanel*>(child)) row->resize(width, row->height());
  content_->resize(width + 8, RowsHeight());
}

// Fitted rows follow the width of the box, as rows anchored left and right.
void TScrollBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fitted_) ResizeContent();
  UpdateRange();
}

void TScrollBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: bar_->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: bar_->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: bar_->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar_->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home: bar_->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: bar_->triggerAction(QAbstractSlider::SliderToMaximum); break;
    default: event->ignore(); return;
  }
  KeepFocusInView();
}

void TScrollBox::KeepFocusInView() {
  // A focused control that left the key to the page is not carried out of
  // sight, where a Space pressed next would still change its value. The
  // focus goes to a control that leaves these keys to the page as well: a
  // list would take the next one as a change of its value.
  FocusFollowsScroll(
      content_, this, QRect(0, 0, ViewWidth(), height()), [this](QWidget* focused) { EnsureVisible(focused); },
      [](const QWidget* w) { return !qobject_cast<const QComboBox*>(w); });
}

// The row a Tab moves to is scrolled into view, also while the window is not
// the active one and so hears of no focus change.
bool TScrollBox::focusNextPrevChild(bool next) {
  if (!QWidget::focusNextPrevChild(next)) return false;
  EnsureVisible(focusWidget());
  return true;
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Resize) UpdateRange();
  return QWidget::eventFilter(watched, event);
}
