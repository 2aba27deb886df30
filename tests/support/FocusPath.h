#pragma once
// Keys act where they are seen: walks the keyboard focus through a window by
// Tab, Shift+Tab or arrow keys and names every control that took the focus
// while the user could not see it, or could not use it.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/TextFit.h"

namespace focuspath {

inline void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Shows the window and waits until it is the active one: only then does a
// focus change reach QApplication::focusWidget(). A window hidden and shown
// again is not active until the platform says so.
inline bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  const bool active = QTest::qWaitForWindowActive(&window, 10000);
  Settle();
  return active;
}

// `part` (in `inside`'s coordinates) is seen within `view` whole, or over the
// whole view where it is larger than the view.
inline bool SeenIn(const QRect& part, const QRect& view) {
  const QRect seen = part & view;
  return seen.width() >= std::min(part.width(), view.width()) && seen.height() >= std::min(part.height(), view.height()) &&
         !seen.isEmpty();
}

// Why the focused control is out of sight or use, or "" when the user sees it:
// shown, enabled, within the window and within the view of every box it
// lies in; in a list or tree, its current item within its view too.
inline std::string Unseen(QWidget& window, const QWidget& now) {
  if (!now.isVisible()) return "hidden";
  if (!now.isEnabled()) return "disabled";
  if (const QRect at(now.mapTo(&window, QPoint(0, 0)), now.size()); !SeenIn(at, window.rect()))
    return "outside the window (" + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" +
           std::to_string(at.height()) + " in " + std::to_string(window.width()) + "x" + std::to_string(window.height()) + ")";
  for (const QWidget* p = now.parentWidget(); p && p != &window; p = p->parentWidget())
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p); area && area->viewport() != &now)
      if (!SeenIn(QRect(now.mapTo(area->viewport(), QPoint(0, 0)), now.size()), area->viewport()->rect()))
        return "outside the view of " + textfit::Name(area);
  if (const auto* view = qobject_cast<const QAbstractItemView*>(&now))
    if (view->currentIndex().isValid() && !SeenIn(view->visualRect(view->currentIndex()), view->viewport()->rect()))
      return "its current item out of its view";
  return "";
}

struct TPath {
  std::string wrong;  // one line per control out of sight or use
  int reached = 0;    // presses that left the focus on a control
};

inline QKeyEvent KeyPress(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)) key = Qt::Key_Backtab;
  return QKeyEvent(QEvent::KeyPress, key, modifiers);
}

// Presses `key` `steps` times at the focused control (the window itself when
// none has the focus) and checks the control that has the focus after each.
inline TPath Walk(QWidget& window, int key, Qt::KeyboardModifiers modifiers, int steps) {
  TPath path;
  for (int step = 0; step < steps; ++step) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != &window) focused = &window;
    QKeyEvent press = KeyPress(key, modifiers);
    QApplication::sendEvent(focused, &press);
    Settle();
    const QWidget* now = QApplication::focusWidget();
    if (!now || now == &window) continue;
    ++path.reached;
    if (const std::string why = Unseen(window, *now); !why.empty()) path.wrong += textfit::Name(now) + ": " + why + "\n";
  }
  return path;
}

// From the window itself, as a user coming to it finds it.
inline TPath WalkFromWindow(QWidget& window, int key, Qt::KeyboardModifiers modifiers, int steps) {
  window.setFocus(Qt::ActiveWindowFocusReason);
  Settle();
  return Walk(window, key, modifiers, steps);
}

}  // namespace focuspath
