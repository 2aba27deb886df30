// The scroll box of a settings page: its bar appears once the rows are fitted
// and only while they are taller than the box, the rows take the width the
// bar leaves, and the page scrolls by the keys and to the row Tab moves to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <memory>
#include <vector>

#include "settings/MenuPanel.h"
#include "settings/ScrollBox.h"

namespace {

constexpr int kRowHeight = 40;

struct Page {
  std::unique_ptr<TScrollBox> box = std::make_unique<TScrollBox>(nullptr);
  std::vector<TMenuPanel*> rows;

  explicit Page(int rowCount) {
    box->resize(500, 200);
    for (int i = 0; i < rowCount; ++i) {
      auto* row = new TMenuPanel(box->Content());
      row->setGeometry(4, 3 + i * (kRowHeight + 2), 300, kRowHeight);
      rows.push_back(row);
    }
    box->Content()->resize(308, 3 + rowCount * (kRowHeight + 2) + 1);
    box->show();  // a hidden box is told of its new size only when shown
  }
  bool BarShown() const { return box->verticalScrollBar()->isVisibleTo(box.get()); }
};

TEST(ScrollBoxTest, TheBarIsShownOnceFittedWhileTheRowsAreTaller) {
  struct Case {
    const char* what;
    int rows;
    bool fitted;
    bool barShown;
  };
  const Case cases[] = {
      {"rows taller, not fitted yet", 10, false, false},
      {"rows taller, fitted", 10, true, true},
      {"rows fit in the box", 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page(c.rows);
    if (c.fitted) page.box->FitRows();
    EXPECT_EQ(page.BarShown(), c.barShown);
    const int bar = c.barShown ? page.box->verticalScrollBar()->width() : 0;
    EXPECT_EQ(page.box->ViewWidth(), 500 - bar);
    if (c.fitted) {
      // The rows end short of the bar, and follow the box when it is resized.
      for (TMenuPanel* row : page.rows) EXPECT_EQ(row->width(), 500 - bar - 8);
      page.box->resize(600, 200);
      for (TMenuPanel* row : page.rows) EXPECT_EQ(row->width(), 600 - bar - 8);
      EXPECT_EQ(page.box->verticalScrollBar()->geometry().right(), 599);
    }
    // Making the box taller than its rows takes the bar away again.
    page.box->resize(page.box->width(), 1000);
    EXPECT_FALSE(page.BarShown());
    EXPECT_EQ(page.box->verticalScrollBar()->maximum(), 0);
  }
}

TEST(ScrollBoxTest, KeysScrollTheContentAndTheRangeEndsAtTheLastRow) {
  Page page(10);
  page.box->FitRows();
  QScrollBar* bar = page.box->verticalScrollBar();
  const int tall = page.box->Content()->height();
  EXPECT_EQ(bar->maximum(), tall - 200);
  auto press = [&](int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(page.box.get(), &event);
  };
  press(Qt::Key_Down);
  EXPECT_EQ(bar->value(), 20);
  EXPECT_EQ(page.box->Content()->y(), -20);
  press(Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), 220);
  press(Qt::Key_End);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(page.box->Content()->geometry().bottom(), 199);  // the last pixel of the rows at the bottom
  press(Qt::Key_Home);
  EXPECT_EQ(page.box->Content()->y(), 0);
}

// Tab from a row's edit to the next row's, below the box, brings that row
// into view; Shift+Tab back up brings the first one back.
TEST(ScrollBoxTest, TheRowTabMovesToIsScrolledIntoView) {
  Page page(10);
  page.box->FitRows();
  std::vector<QLineEdit*> edits;
  for (TMenuPanel* row : page.rows) {
    auto* edit = new QLineEdit(row);
    edit->setGeometry(10, 5, 100, 24);
    edit->show();
    edits.push_back(edit);
  }
  edits[3]->setFocus();
  auto press = [](QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
  };
  for (int i = 3; i < 7; ++i) press(edits[size_t(i)], Qt::Key_Tab, Qt::NoModifier);
  ASSERT_EQ(page.box->focusWidget(), edits[7]);
  const QRect seen = page.box->rect();
  const QRect row7(page.rows[7]->mapTo(page.box.get(), QPoint(0, 0)), page.rows[7]->size());
  EXPECT_TRUE(seen.contains(row7)) << row7.top() << ".." << row7.bottom();
  for (int i = 7; i > 0; --i) press(edits[size_t(i)], Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(page.box->focusWidget(), edits[0]);
  EXPECT_EQ(page.box->verticalScrollBar()->value(), 0);
}

}  // namespace
