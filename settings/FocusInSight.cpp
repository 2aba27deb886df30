#include "settings/FocusInSight.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>

namespace {

// Pixels around a control scrolled into view with it.
constexpr int kFocusMargin = 20;

// The whole control, not only its text cursor: a scroll area's own
// ensureWidgetVisible shows an edit's cursor and may leave the edit cut.
void ShowWhole(QScrollArea* area, QWidget* focused) {
  const QRect at(focused->mapTo(area->widget(), QPoint(0, 0)), focused->size());
  area->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + kFocusMargin, at.height() / 2 + kFocusMargin);
}

// The control before or after `from` in the window's Tab order that can take the focus.
QWidget* Neighbour(QWidget* from, bool next) {
  for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain())
    if (w->window() == from->window() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
        !w->focusProxy())
      return w;
  return nullptr;
}

// An arrow key that the focused control leaves unused would scroll the box it
// lies in and carry the control out of sight, while Space still presses it.
// Here the arrow moves the focus to the neighbour control instead, which is
// then scrolled into view.
class ArrowsMoveFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* area = qobject_cast<QScrollArea*>(watched);
    if (!area || event->type() != QEvent::KeyPress || !area->widget()) return false;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !area->widget()->isAncestorOf(focused)) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right) return false;
    const bool next = key == Qt::Key_Down || key == Qt::Key_Right;
    if (QWidget* to = Neighbour(focused, next)) to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
};

void ScrollIntoView(QWidget* window, QObject* arrows, QWidget* focused) {
  if (!focused || !window->isAncestorOf(focused)) return;
  for (QWidget* at = focused->parentWidget(); at && at != window; at = at->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(at); area && area->widget() && area->widget()->isAncestorOf(focused)) {
      ShowWhole(area, focused);
      area->installEventFilter(arrows);  // once: a filter installed again replaces itself
    }
  if (auto* view = qobject_cast<QAbstractItemView*>(focused); view && view->currentIndex().isValid())
    view->scrollTo(view->currentIndex());
}

}  // namespace

void KeepFocusInSight(QWidget* window) {
  auto* arrows = new ArrowsMoveFocus(window);
  QObject::connect(qApp, &QApplication::focusChanged, window, [window, arrows](QWidget*, QWidget* now) {
    ScrollIntoView(window, arrows, now);
    // Once more after the key that moved the focus is done with: a scroll
    // area moving the focus by Tab scrolls to the control's cursor after it.
    QMetaObject::invokeMethod(
        window,
        [window, arrows, later = QPointer<QWidget>(now)] {
          if (later && later->hasFocus()) ScrollIntoView(window, arrows, later);
        },
        Qt::QueuedConnection);
  });
}
