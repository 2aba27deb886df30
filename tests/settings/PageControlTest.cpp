// The page control of the settings pages: which page is current as tabs are
// hidden and pages go away, where tabs are drawn and hit, the scroll buttons
// of a row too long for the window, and pages of a large configuration that
// are shown polished and laid out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QToolButton>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "settings/PageControl.h"
#include "tests/settings/ModelTestSupport.h"

namespace {

class PageControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    control.reset();
    pages.clear();
    changes.clear();
    control = std::make_unique<TPageControl>(nullptr);
    control->resize(600, 300);
    QObject::connect(control.get(), &TPageControl::currentChanged, [this](int index) { changes.push_back(index); });
  }
  QWidget* Add(const QString& caption) {
    auto* page = new QWidget;
    control->addTab(page, caption);
    pages.push_back(page);
    return page;
  }
  void AddPages(int n) {
    for (int i = 1; i <= n; ++i) Add(QString::number(i) + ". МЕНЮ");
  }
  QWidget* ShownPage() const {
    QWidget* shown = nullptr;
    for (QWidget* page : pages)
      if (page && page->isVisibleTo(control.get())) {
        EXPECT_EQ(shown, nullptr) << "two pages shown at once";
        shown = page;
      }
    return shown;
  }

  std::unique_ptr<TPageControl> control;
  std::vector<QWidget*> pages;
  std::vector<int> changes;
};

// What becomes current when the current tab is hidden or its page deleted:
// the next shown tab to its right, else the one to its left; hidden tabs are
// never chosen.
TEST_F(PageControlTest, TheCurrentPageMovesToAShownNeighbour) {
  struct Case {
    const char* what;
    int pages;
    std::vector<int> hiddenFirst;
    int current;
    bool deleteIt;  // else hide its tab
    int expected;   // index after the change
  };
  const Case cases[] = {
      {"hidden, right neighbour", 4, {}, 1, false, 2},
      {"hidden, right neighbour hidden too", 4, {2}, 1, false, 3},
      {"hidden, last tab: left neighbour", 4, {}, 3, false, 2},
      {"hidden, only left shown beyond hidden", 4, {2}, 3, false, 1},
      {"deleted, right neighbour takes its index", 4, {}, 1, true, 1},
      {"deleted, right neighbour hidden", 4, {2}, 1, true, 2},
      {"deleted, last tab: left neighbour", 4, {}, 3, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    AddPages(c.pages);
    for (int hidden : c.hiddenFirst) control->setTabVisible(hidden, false);
    control->setCurrentIndex(c.current);
    QWidget* expectedPage = nullptr;
    if (c.deleteIt) {
      const int original = c.expected >= c.current ? c.expected + 1 : c.expected;
      expectedPage = pages[size_t(original)];
      delete pages[size_t(c.current)];
      pages[size_t(c.current)] = nullptr;
      EXPECT_EQ(control->count(), c.pages - 1);
    } else {
      expectedPage = pages[size_t(c.expected)];
      control->setTabVisible(c.current, false);
    }
    EXPECT_EQ(control->currentIndex(), c.expected);
    EXPECT_EQ(control->currentWidget(), expectedPage);
    EXPECT_EQ(ShownPage(), expectedPage);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), c.expected);
  }
}

// A page that goes or is hidden away from the current one leaves that page
// current: its index follows it, it stays the one shown, and the keys go on
// from it.
TEST_F(PageControlTest, ThePageAwayFromTheCurrentOneLeavesItCurrent) {
  struct Case {
    const char* what;
    int changed;  // the page deleted or hidden; the current one is 2 of 5
    bool deleteIt;
    int expected;  // the current index after the change
  };
  const Case cases[] = {
      {"deleted left of it", 0, true, 1},
      {"deleted next to it on the left", 1, true, 1},
      {"deleted right of it", 3, true, 2},
      {"hidden left of it", 1, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    AddPages(5);
    control->setCurrentIndex(2);
    QWidget* current = pages[2];
    if (c.deleteIt) {
      delete pages[size_t(c.changed)];
      pages[size_t(c.changed)] = nullptr;
    } else {
      control->setTabVisible(c.changed, false);
    }
    EXPECT_EQ(control->currentIndex(), c.expected);
    EXPECT_EQ(control->currentWidget(), current);
    EXPECT_EQ(ShownPage(), current);
    EXPECT_EQ(control->tabText(control->currentIndex()), "3. МЕНЮ");
    QKeyEvent next(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(control.get(), &next);
    EXPECT_EQ(control->currentWidget(), c.changed == 3 ? pages[4] : pages[3]);
  }
}

// Pages deleted from the last one (as a configuration is closed) leave the
// first one current until it goes too; then there is none.
TEST_F(PageControlTest, ClosingFromTheEndKeepsTheFirstPageUntilItGoes) {
  AddPages(5);
  changes.clear();
  for (int i = 4; i >= 1; --i) {
    delete pages[size_t(i)];
    EXPECT_EQ(control->currentIndex(), 0);
  }
  EXPECT_TRUE(changes.empty());
  delete pages[0];
  EXPECT_EQ(control->count(), 0);
  EXPECT_EQ(control->currentIndex(), -1);
  EXPECT_EQ(control->currentWidget(), nullptr);
  EXPECT_EQ(changes, std::vector<int>{-1});
}

// Tabs sit side by side, each wide enough for its caption in bold, a hidden
// one takes no room, and a point is hit by the tab drawn there.
TEST_F(PageControlTest, TabsAreWholeAndHitWhereTheyAreDrawn) {
  Add("1. ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ");
  Add("2. НАСТРОЙКА КАНАЛОВ");
  Add("3. МТЗ-1");
  control->setTabVisible(1, false);
  TMenuTabBar* bar = control->MenuTabBar();
  const QRect first = bar->tabRect(0);
  const QRect third = bar->tabRect(2);
  EXPECT_TRUE(bar->tabRect(1).isEmpty());
  EXPECT_EQ(third.left(), first.right() + 1);
  for (int i : {0, 2})
    EXPECT_GE(bar->tabRect(i).width(), QFontMetrics(MenuTabFont(true)).horizontalAdvance(control->tabText(i)));
  EXPECT_EQ(bar->TabAt(first.center()), 0);
  EXPECT_EQ(bar->TabAt(third.center()), 2);
  EXPECT_EQ(bar->TabAt(QPoint(third.right() + 5, third.center().y())), -1);
}

// A row of tabs longer than the control gets its scroll buttons; choosing a
// tab beyond the right edge brings it into view whole, and the buttons move
// the row a tab at a time.
TEST_F(PageControlTest, ARowLongerThanTheControlScrollsToTheChosenTab) {
  AddPages(200);
  QApplication::processEvents();  // the buttons are placed once the tabs are in
  TMenuTabBar* bar = control->MenuTabBar();
  const auto buttons = bar->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 2);
  for (QToolButton* button : buttons) EXPECT_TRUE(button->isVisibleTo(bar));
  const int room = buttons[0]->geometry().left();

  control->setCurrentIndex(150);
  const QRect chosen = bar->tabRect(150);
  EXPECT_GE(chosen.left(), 0);
  EXPECT_LE(chosen.right(), room);
  EXPECT_EQ(bar->TabAt(chosen.center()), 150);

  QToolButton* left = buttons[0]->arrowType() == Qt::LeftArrow ? buttons[0] : buttons[1];
  const int before = bar->tabRect(150).left();
  left->click();
  EXPECT_EQ(bar->tabRect(150).left(), before + bar->tabRect(149).width());

  // Few tabs again: no buttons, the row starts at the left edge.
  for (int i = 199; i >= 3; --i) delete pages[size_t(i)];
  QApplication::processEvents();
  for (QToolButton* button : buttons) EXPECT_FALSE(button->isVisibleTo(bar));
  EXPECT_EQ(bar->tabRect(0).left(), 0);
}

// Ctrl+Tab and Ctrl+Shift+Tab go round the shown tabs; the arrow keys on the
// row go along it without wrapping.
TEST_F(PageControlTest, KeysGoRoundTheShownTabs) {
  AddPages(4);
  control->setTabVisible(1, false);
  auto press = [](QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
  };
  press(control.get(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(control->currentIndex(), 2);
  press(control.get(), Qt::Key_Tab, Qt::ControlModifier);
  press(control.get(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(control->currentIndex(), 0);
  press(control.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(control->currentIndex(), 3);
  press(control->MenuTabBar(), Qt::Key_Right, Qt::NoModifier);
  EXPECT_EQ(control->currentIndex(), 3);
  press(control->MenuTabBar(), Qt::Key_Left, Qt::NoModifier);
  press(control->MenuTabBar(), Qt::Key_Left, Qt::NoModifier);
  EXPECT_EQ(control->currentIndex(), 0);
}

// What the row of tabs asks its style to draw with the focus.
class FocusDrawings : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_TabBarTabShape && (option->state & State_HasFocus)) focusedTabs.push_back(option->rect);
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameFocusRect) focusFrames.push_back(option->rect);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  mutable std::vector<QRect> focusedTabs;
  mutable std::vector<QRect> focusFrames;
};

// The row of tabs holding the focus shows it as the style shows a focused
// tab: a focus frame inside the current tab, and none without the focus.
TEST_F(PageControlTest, TheFocusIsDrawnOnTheCurrentTab) {
  AddPages(4);
  control->setCurrentIndex(2);
  FocusDrawings style;
  TMenuTabBar* bar = control->MenuTabBar();
  bar->setStyle(&style);
  control->show();
  control->activateWindow();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!control->isActiveWindow() && std::chrono::steady_clock::now() < deadline)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(control->isActiveWindow());
  for (const bool focused : {true, false}) {
    SCOPED_TRACE(focused ? "focused" : "not focused");
    if (focused) {
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      QApplication::sendEvent(control.get(), &tab);
    } else {
      bar->clearFocus();
    }
    ASSERT_EQ(bar->hasFocus(), focused);
    style.focusedTabs.clear();
    style.focusFrames.clear();
    bar->grab();
    const QRect current = bar->tabRect(2);
    EXPECT_EQ(style.focusedTabs, focused ? std::vector<QRect>{current} : std::vector<QRect>{});
    ASSERT_EQ(style.focusFrames.size(), focused ? 1u : 0u);
    if (focused) {
      EXPECT_FALSE(style.focusFrames[0].isEmpty());
      EXPECT_TRUE(current.contains(style.focusFrames[0]))
          << style.focusFrames[0].x() << "," << style.focusFrames[0].y() << " in " << current.x() << "," << current.y();
    }
  }
  control.reset();  // before the style it draws with
}

// A configuration large enough that the polish requests of its new widgets
// are taken out while it loads: a page chosen later is shown polished and
// with its rows laid out.
TEST_F(ModelTest, PagesOfALargeConfigurationAreShownPolished) {
  std::string menus = "<MENU name=\"D\">";
  for (int m = 1; m <= 150; ++m)
    menus += "<SMENU name=\"M" + std::to_string(m) + "\" note=\"\"><S name=\"F\" id=\"" + std::to_string(m * 65536 + 1) +
             "\" type=\"float\"><pr>1</pr><min>0</min><max>99</max><V>1.5</V></S></SMENU>";
  ASSERT_TRUE(LoadText(menus + "</MENU>"));
  ASSERT_EQ(MenuCount, 150);
  window.tabs.resize(900, 400);
  window.tabs.show();
  window.tabs.setCurrentIndex(120);
  QApplication::processEvents();
  TTabSheet* page = MenuPages[120];
  ASSERT_EQ(window.tabs.currentWidget(), page);
  EXPECT_TRUE(page->isVisible());
  EXPECT_GT(page->Box->height(), 0);
  EXPECT_EQ(page->Box->width(), page->width());
  TMenuPanel* row = MenuRows[120].at(0);
  EXPECT_TRUE(row->isVisible());
  for (QWidget* widget : row->findChildren<QWidget*>()) {
    if (widget->isVisible()) {
      EXPECT_TRUE(widget->testAttribute(Qt::WA_WState_Polished)) << widget->metaObject()->className();
    }
  }
  window.tabs.hide();
}

}  // namespace
