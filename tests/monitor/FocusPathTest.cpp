// Keys act where they are seen: Tab through the event and the record windows reach only controls the user sees, within the window and
// within the view of any box they lie in.
#include <QApplication>
#include <QAbstractScrollArea>
#include <QKeyEvent>

#include "monitor/UnitOsc.h"
#include "monitor/OscList.h"
#include "tests/monitor/LogWindowSupport.h"
#include "tests/support/TextFit.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Where the focus goes wrong on the way: a control hidden, outside the window
// or outside the view of a box it lies in.
std::string OutOfSight(QWidget& window, Qt::KeyboardModifiers modifiers, int& reached) {
  std::string wrong;
  // From the window itself, as a user coming to it finds it.
  window.setFocus(Qt::ActiveWindowFocusReason);
  for (int step = 0; step < 30; ++step) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) focused = &window;
    QKeyEvent press(QEvent::KeyPress, modifiers == Qt::NoModifier ? Qt::Key_Tab : Qt::Key_Backtab, modifiers);
    QApplication::sendEvent(focused, &press);
    Settle();
    const QWidget* now = QApplication::focusWidget();
    if (!now || now == &window) continue;
    ++reached;
    const QRect inWindow(now->mapTo(&window, QPoint(0, 0)), now->size());
    bool seen = now->isVisible() && window.rect().intersects(inWindow);
    for (const QWidget* p = now->parentWidget(); p && p != &window; p = p->parentWidget())
      if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p); area && area->viewport() != now)
        seen = seen && area->viewport()->rect().intersects(QRect(now->mapTo(area->viewport(), QPoint(0, 0)), now->size()));
    if (!seen) wrong += textfit::Name(now) + "\n";
  }
  return wrong;
}

class FocusPathTest : public EventWindowTest {};

TEST_F(FocusPathTest, TabReachesOnlyControlsInSight) {
  ResetOscUnit();
  TOsc osc;
  OscAddListRow("1772323210", "5", "Внешний пуск осциллографа");
  OscRowsChanged(0);
  const std::pair<const char*, QWidget*> windows[] = {{"events", log.get()}, {"records", &osc}};
  for (const auto& [name, window] : windows)
    for (const auto modifiers : {Qt::NoModifier}) {
      SCOPED_TRACE(std::string(name) + ", Tab");
      window->show();
      window->activateWindow();
      Settle();
      int reached = 0;
      EXPECT_EQ(OutOfSight(*window, modifiers, reached), "");
      EXPECT_GT(reached, 0) << "no control took the focus";
      window->hide();
    }
  ResetOscUnit();
}

}  // namespace
