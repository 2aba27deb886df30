#include "settings/FocusInSight.h"

#include <QAbstractItemView>
#include <QApplication>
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

void ScrollIntoView(QWidget* window, QWidget* focused) {
  if (!focused || !window->isAncestorOf(focused)) return;
  for (QWidget* at = focused->parentWidget(); at && at != window; at = at->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(at); area && area->widget() && area->widget()->isAncestorOf(focused))
      ShowWhole(area, focused);
  if (auto* view = qobject_cast<QAbstractItemView*>(focused); view && view->currentIndex().isValid())
    view->scrollTo(view->currentIndex());
}

}  // namespace

void KeepFocusInSight(QWidget* window) {
  QObject::connect(qApp, &QApplication::focusChanged, window, [window](QWidget*, QWidget* now) {
    ScrollIntoView(window, now);
    // Once more after the key that moved the focus is done with: a scroll
    // area moving the focus by Tab scrolls to the control's cursor after it.
    QMetaObject::invokeMethod(
        window, [window, later = QPointer<QWidget>(now)] { if (later && later->hasFocus()) ScrollIntoView(window, later); },
        Qt::QueuedConnection);
  });
}
