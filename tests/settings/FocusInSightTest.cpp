// An arrow key that the focused control in a box leaves unused moves the
// focus along the window's Tab order: Down and Right to the next control that
// can take it, Up and Left back to the one before, passing over controls that
// cannot; the control reached is scrolled into view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "settings/FocusInSight.h"

namespace {

// A window whose box holds a column of controls taller than the box, in a
// Tab order that is not their order on screen: 0, 2, 1, 3, 4 (disabled), 5.
struct Window {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QScrollArea* box = nullptr;
  std::vector<QWidget*> controls;

  Window() {
    window->resize(200, 120);
    box = new QScrollArea(window.get());
    box->setGeometry(0, 0, 200, 120);
    auto* content = new QWidget;
    content->resize(160, 6 * 60);
    for (int i = 0; i < 6; ++i) {
      // A control that takes the focus and leaves every arrow key unused.
      auto* control = new QWidget(content);
      control->setObjectName(QString::number(i));
      control->setFocusPolicy(Qt::StrongFocus);
      control->setGeometry(10, 10 + 60 * i, 140, 40);
      controls.push_back(control);
    }
    controls[4]->setEnabled(false);
    box->setWidget(content);
    const int order[] = {0, 2, 1, 3, 4, 5};
    for (std::size_t i = 1; i < std::size(order); ++i)
      QWidget::setTabOrder(controls[std::size_t(order[i - 1])], controls[std::size_t(order[i])]);
    KeepFocusInSight(window.get());
  }
};

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(FocusInSight, ArrowKeysMoveTheFocusAlongTheTabOrder) {
  Window w;
  w.window->show();
  w.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get(), 10000));
  // The Tab order as the window has it.
  std::vector<int> tabOrder;
  for (QWidget* at = w.controls[0]; tabOrder.size() < 6; at = at->nextInFocusChain())
    if (w.controls.end() != std::find(w.controls.begin(), w.controls.end(), at)) tabOrder.push_back(at->objectName().toInt());
  ASSERT_EQ(tabOrder, (std::vector<int>{0, 2, 1, 3, 4, 5}));

  const struct {
    int from;
    int key;
    int to;
  } cases[] = {
      {0, Qt::Key_Down, 2},  {2, Qt::Key_Right, 1}, {1, Qt::Key_Down, 3}, {3, Qt::Key_Right, 5},  // over the disabled 4
      {5, Qt::Key_Up, 3},    {3, Qt::Key_Left, 1},  {1, Qt::Key_Up, 2},   {2, Qt::Key_Left, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + ", key " + QKeySequence(c.key).toString().toStdString());
    w.controls[std::size_t(c.from)]->setFocus(Qt::OtherFocusReason);
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), w.controls[std::size_t(c.from)]);
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QApplication::sendEvent(w.controls[std::size_t(c.from)], &press);
    Settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName().toStdString(), std::to_string(c.to));
    const QRect place(focused->mapTo(w.box->viewport(), QPoint(0, 0)), focused->size());
    EXPECT_TRUE(w.box->viewport()->rect().contains(place))
        << "at y " << place.top() << ".." << place.bottom() << " in a view of " << w.box->viewport()->height();
  }
}

}  // namespace
