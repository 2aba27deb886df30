#include "settings/FocusInSight.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollArea>

namespace {

// Pixels around a control scrolled into view with it.
constexpr int kFocusMargin = 20;

void ScrollIntoView(QWidget* window, QWidget* focused) {
  if (!focused || !window->isAncestorOf(focused)) return;
  for (QWidget* at = focused->parentWidget(); at && at != window; at = at->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(at); area && area->widget() && area->widget()->isAncestorOf(focused))
      area->ensureWidgetVisible(focused, kFocusMargin, kFocusMargin);
  if (auto* view = qobject_cast<QAbstractItemView*>(focused); view && view->currentIndex().isValid())
    view->scrollTo(view->currentIndex());
}

}  // namespace

void KeepFocusInSight(QWidget* window) {
  QObject::connect(qApp, &QApplication::focusChanged, window, [window](QWidget*, QWidget* now) { ScrollIntoView(window, now); });
}
