#include "settings/FocusInSight.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <functional>

namespace {

// Pixels around a control scrolled into view with it.
constexpr int kFocusMargin = 20;

// The whole control, not only its text cursor: a scroll area's own
// ensureWidgetVisible shows an edit's cursor and may leave the edit cut.
void ShowWhole(QScrollArea* area, QWidget* focused) {
  const QRect at(focused->mapTo(area->widget(), QPoint(0, 0)), focused->size());
  area->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + kFocusMargin, at.height() / 2 + kFocusMargin);
}

// A control that can take the focus by Tab.
bool TakesFocus(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

// The control before or after `from` in the window's Tab order that can take the focus.
QWidget* Neighbour(QWidget* from, bool next) {
  for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain())
    if (w->window() == from->window() && TakesFocus(w)) return w;
  return nullptr;
}

// `w` is seen whole within `seen`, a part of `view`.
bool SeenWhole(const QWidget* view, const QRect& seen, const QWidget* w) {
  return seen.contains(QRect(w->mapTo(view, QPoint(0, 0)), w->size()));
}

// The box was scrolled by a key away from the control that has the focus.
void KeepFocusInView(QScrollArea* area) {
  if (!area->widget()) return;
  FocusFollowsScroll(area->widget(), area->viewport(), area->viewport()->rect(),
                     [area](QWidget* focused) { ShowWhole(area, focused); });
}

// An arrow key that the focused control leaves unused would scroll the box it
// lies in and carry the control out of sight, while Space still presses it.
// Here the arrow moves the focus to the neighbour control instead, which is
// then scrolled into view. Page Up, Page Down, Home and End scroll the box
// as the user asks, and the focus follows into the view.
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
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End) {
      // After the box has taken the key.
      QMetaObject::invokeMethod(area, [area] { KeepFocusInView(area); }, Qt::QueuedConnection);
      return false;
    }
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

void FocusFollowsScroll(QWidget* content, const QWidget* view, const QRect& seen,
                        const std::function<void(QWidget*)>& showAgain,
                        const std::function<bool(const QWidget*)>& mayTake) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !content->isAncestorOf(focused) || SeenWhole(view, seen, focused)) return;
  const QPoint from = focused->mapTo(content, focused->rect().center());
  QWidget* nearest = nullptr;
  int best = 0;
  for (QWidget* w : content->findChildren<QWidget*>()) {
    if (!TakesFocus(w) || !SeenWhole(view, seen, w) || (mayTake && !mayTake(w))) continue;
    const int distance = (w->mapTo(content, w->rect().center()) - from).manhattanLength();
    if (!nearest || distance < best) nearest = w, best = distance;
  }
  if (nearest) nearest->setFocus(Qt::OtherFocusReason);
  else showAgain(focused);
}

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
