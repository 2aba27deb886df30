// The main window on screen: the mouse wheel over the pages, the resize rule
// of the status bar, the connection text beside the menus, and the page tabs
// as they are drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "app/MainStatus.h"
#include "link/PortSettings.h"
#include "settings/MenuPanel.h"
#include "settings/PageControl.h"
#include "settings/SettingsFiles.h"
#include "tests/support/TextFit.h"

namespace {

class MainWindowLayoutTest : public MainWindowTest {
 protected:
  // The fixture open on its configuration page (26 rows, more than fit).
  TTabSheet* OpenLongPage() {
    OpenSettingsFile(QString::fromStdString(AppFixturePath("prk10m.xml")));
    EXPECT_GT(MenuCount, 1);
    main->resize(900, 300);
    main->show();
    main->Menu->setCurrentIndex(1);
    QCoreApplication::processEvents();
    auto* page = dynamic_cast<TTabSheet*>(main->Menu->currentWidget());
    EXPECT_NE(page, nullptr);
    return page;
  }
};

TEST_F(MainWindowLayoutTest, WheelScrollsTheActivePageTwentyPixelsANotch) {
  TTabSheet* page = OpenLongPage();
  ASSERT_NE(page, nullptr);
  QScrollBar* bar = page->Box->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 100);
  bar->setValue(0);

  EXPECT_TRUE(main->FormMouseWheel(-120));
  EXPECT_EQ(bar->value(), 20);
  EXPECT_TRUE(main->FormMouseWheel(-240));
  EXPECT_EQ(bar->value(), 60);
  EXPECT_TRUE(main->FormMouseWheel(120));
  EXPECT_EQ(bar->value(), 40);

  // While a row's list is open the wheel belongs to the list.
  WheelEnabled = false;
  EXPECT_FALSE(main->FormMouseWheel(-120));
  EXPECT_EQ(bar->value(), 40);
  WheelEnabled = true;

  // A wheel turned over any control of the page scrolls the page, and a
  // combo box under it keeps its value.
  QComboBox* combo = page->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  const int index = combo->currentIndex();
  const QPointF at(5, 5);
  QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(combo, &wheel);
  EXPECT_EQ(bar->value(), 60);
  EXPECT_EQ(combo->currentIndex(), index);
}

TEST_F(MainWindowLayoutTest, ProgressPanelTakesTheWidthChange) {
  main->resize(900, 300);
  main->show();
  QCoreApplication::processEvents();
  const int before = main->ProgressBar->width();
  main->resize(1000, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(main->ProgressBar->width(), before + 100);
  main->resize(880, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(main->ProgressBar->width(), before - 20);
}

// The status panel is wide enough for the last text it shows, whatever was
// shown before it: a progress text that changes only its digits is not
// measured again, so each case shows a text that needs more room than the one
// before it in some other way.
TEST_F(MainWindowLayoutTest, StatusPanelWidensForEachTextThatNeedsMore) {
  struct Case {
    const char* what;
    std::vector<const char*> before;
    bool biggerFont;  // the panel's font grows before the last text
    const char* last;
  };
  const std::vector<Case> cases = {
      {"one digit more", {"Считывание данных...        9%", "Считывание данных...        99%"}, false,
       "Считывание данных...        100%"},
      {"wider letters, digits in the same places", {"Запись данных...            50%"}, false,
       "Считывание данных...        50%"},
      {"the same text in a bigger font", {"Считывание данных...        40%"}, true,
       "Считывание данных...        41%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main.reset();
    main = std::make_unique<TMain>();
    main->TimerSys->stop();
    QLabel* panel = main->StatusText;
    for (const char* text : c.before) main->ShowStatus(QString::fromUtf8(text), 10);
    if (c.biggerFont) {
      QFont font = panel->font();
      font.setPointSizeF(font.pointSizeF() * 1.5);
      panel->setFont(font);
    }
    main->ShowStatus(QString::fromUtf8(c.last), 10);
    ASSERT_EQ(panel->text(), QString::fromUtf8(c.last));
    // The label's wish is never below its fixed width: it fits when they are equal.
    EXPECT_EQ(panel->sizeHint().width(), panel->width());
  }
}

// The connection text in the menu bar, long as a port's stable name is, is
// shown whole beside the menus, never over them, in a wide or a narrow window.
TEST_F(MainWindowLayoutTest, ConnectionTextIsShownWholeBesideTheMenus) {
  const std::string texts[] = {
      "USB,  /dev/ttyUSB0",
      "MODBUS,  /dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0,  Addr: 247",
      "RirevMode, USB,  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
  };
  main->show();
  for (const std::string& text : texts)
    for (const int width : {1400, 856, 600}) {
      SCOPED_TRACE(text + " at " + std::to_string(width));
      ConnectionText = text;
      main->ShowConnectionText();
      main->resize(width, 400);
      QCoreApplication::processEvents();
      EXPECT_EQ(main->UM->text().toStdString(), text);
      std::string cut;
      for (const std::string& line : textfit::CutTexts(*main)) cut += line + "\n";
      EXPECT_EQ(cut, "");
    }
  ConnectionText.clear();
}

TEST_F(MainWindowLayoutTest, ClockText) {
  EXPECT_EQ(StatusClockText(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4))), "07.03.2026  09:05:04 ");
}

// The row of a menu (from 1) with this caption.
TMenuPanel* RowNamed(uint16_t menu, const QString& name) {
  for (TMenuPanel* row : MenuRows.at(menu - 1))
    if (row->NameLabel->text() == name) return row;
  ADD_FAILURE() << "no row " << name.toStdString();
  return nullptr;
}

bool RowShown(const TMenuPanel* row) { return row->isVisibleTo(row->parentWidget()); }

// The shown rows of a page that the user cannot see whole: not inside the
// page's content, or below the place its scroll bar reaches.
std::vector<std::string> RowsOutOfReach(const TTabSheet& page) {
  const QWidget* content = page.Box->Content();
  const int seenToEnd = page.Box->verticalScrollBar()->maximum() + page.Box->height();
  std::vector<std::string> out;
  for (const QObject* child : content->children()) {
    const auto* row = qobject_cast<const TMenuPanel*>(child);
    if (!row || !RowShown(row)) continue;
    const QRect place = row->geometry();
    if (!content->rect().contains(place) || place.bottom() >= seenToEnd)
      out.push_back(page.Caption().toStdString() + ": " + row->NameLabel->text().toStdString() + " at y " +
                    std::to_string(place.top()) + ".." + std::to_string(place.bottom()) + ", content " +
                    std::to_string(content->height()) + " px, scrolled to " + std::to_string(seenToEnd) + " px");
  }
  return out;
}

// Rows that the interrelations show and hide, on a page out of sight or on
// screen, lie inside their page, can be scrolled to, and a hidden one leaves
// no room behind it.
TEST_F(MainWindowLayoutTest, EveryShownRowLiesInItsPageAndCanBeScrolledTo) {
  OpenSettingsFile(QString::fromStdString(AppFixturePath("prk10m.rvk")));
  ASSERT_GT(MenuCount, 3);
  main->show();
  ASSERT_TRUE(PumpUntil([&] { return main->isVisible(); }, 5000));
  TMenuPanel* restartOn = RowNamed(2, "АПВ");
  TMenuPanel* restart = RowNamed(3, "Пуск АПВ");
  ASSERT_TRUE(restartOn && restart);
  TTabSheet& stage1 = *MenuPages[2];
  auto turnRestart = [&](const char* entry) {
    restartOn->SelCombo->setCurrentIndex(restartOn->SelCombo->findText(QString::fromUtf8(entry)));
    QCoreApplication::processEvents();
  };
  auto open = [&](int page) {
    main->Menu->setCurrentIndex(page);
    QCoreApplication::processEvents();
  };
  auto lastShownBottom = [](const TTabSheet& page) {
    int bottom = 0;
    for (const QObject* child : page.Box->Content()->children())
      if (const auto* row = qobject_cast<const TMenuPanel*>(child); row && RowShown(row))
        bottom = std::max(bottom, row->geometry().bottom());
    return bottom;
  };

  // Turned off and on again from the configuration page while the stage's
  // page is out of sight.
  open(1);
  turnRestart("Выведено");
  open(2);
  EXPECT_FALSE(RowShown(restart));
  open(1);
  turnRestart("Введено");
  open(2);
  EXPECT_TRUE(RowShown(restart));
  EXPECT_EQ(RowsOutOfReach(stage1), std::vector<std::string>{});

  // Turned off while the stage's page is on screen, after the window has
  // been widened and the rows fitted to it anew.
  main->resize(main->width() + 40, main->height());
  QCoreApplication::processEvents();
  turnRestart("Выведено");
  EXPECT_LT(stage1.Box->Content()->height() - lastShownBottom(stage1), restart->height());
  EXPECT_EQ(RowsOutOfReach(stage1), std::vector<std::string>{});
  turnRestart("Введено");

  for (int i = 0; i < main->Menu->count(); ++i) {
    if (!main->Menu->isTabVisible(i)) continue;
    open(i);
    EXPECT_EQ(RowsOutOfReach(*MenuPages[size_t(i)]), std::vector<std::string>{});
  }
}

// Tab goes round the row of tabs and the active page's rows, and nowhere
// else: every stop is a control that shows it holds the focus. Shift+Tab
// from the first row goes straight back to the row of tabs.
TEST_F(MainWindowLayoutTest, TabStopsOnlyWhereTheFocusIsSeen) {
  TTabSheet* page = OpenLongPage();
  ASSERT_NE(page, nullptr);
  QWidget* bar = main->Menu->MenuTabBar();
  bar->setFocus();
  ASSERT_EQ(main->focusWidget(), bar);
  auto press = [this](int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(main->focusWidget(), &event);
  };
  auto inRow = [page](const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget())
      if (const auto* row = dynamic_cast<const TMenuPanel*>(at)) return page->Box->Content() == row->parentWidget();
    return false;
  };

  press(Qt::Key_Tab, Qt::NoModifier);
  QWidget* firstStop = main->focusWidget();
  EXPECT_TRUE(inRow(firstStop)) << firstStop->metaObject()->className();
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(main->focusWidget(), bar);

  std::vector<std::string> unseen;
  int stops = 0;
  do {
    press(Qt::Key_Tab, Qt::NoModifier);
    QWidget* at = main->focusWidget();
    if (at != bar && !inRow(at)) unseen.push_back(at->metaObject()->className() + (" " + at->objectName().toStdString()));
  } while (main->focusWidget() != bar && ++stops < 500);
  EXPECT_EQ(unseen, std::vector<std::string>{});
  EXPECT_EQ(main->focusWidget(), bar);
}

// Wherever the focus comes from, the row that takes it is scrolled into
// view: a key pressed next acts on a value the user sees. Tab from the row of
// tabs reaches the first row of a page scrolled to its end, Shift+Tab the
// last row of a page scrolled to its top, and code may focus any row.
TEST_F(MainWindowLayoutTest, TheFocusedRowIsScrolledIntoViewWhereverTheFocusComesFrom) {
  OpenSettingsFile(QString::fromStdString(AppFixturePath("prk10m.rvk")));
  ASSERT_GT(MenuCount, 3);
  main->resize(900, 300);
  main->show();
  main->activateWindow();
  main->Menu->setCurrentIndex(2);
  ASSERT_TRUE(PumpUntil([&] { return main->isActiveWindow(); }, 5000));
  TTabSheet* page = MenuPages[2];
  ASSERT_EQ(page->Caption().toStdString(), "3. МТЗ-1");
  QScrollBar* scroll = page->Box->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 0) << "the page must be taller than the window";
  QWidget* tabs = main->Menu->MenuTabBar();
  TMenuPanel* first = RowNamed(3, "Фазы");
  TMenuPanel* last = RowNamed(3, "Пуск АПВ");
  ASSERT_TRUE(first && last);

  struct Case {
    const char* how;
    bool scrolledToEnd;   // where the page stands before
    int key;              // pressed on the row of tabs; 0: the row is focused by code
    TMenuPanel* row;      // the row that takes the focus
  } cases[] = {
      {"Tab from the tabs", true, Qt::Key_Tab, first},
      {"Shift+Tab from the tabs", false, Qt::Key_Backtab, last},
      {"focus given by code to the first row", true, 0, first},
      {"focus given by code to the last row", false, 0, last},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    scroll->setValue(c.scrolledToEnd ? scroll->maximum() : 0);
    tabs->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), tabs);
    if (c.key != 0) {
      QKeyEvent press(QEvent::KeyPress, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      QApplication::sendEvent(tabs, &press);
    } else {
      c.row->SelCombo->setFocus(Qt::OtherFocusReason);
    }
    QCoreApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(c.row->isAncestorOf(focused)) << focused->metaObject()->className();
    const QRect place(focused->mapTo(page->Box, QPoint(0, 0)), focused->size());
    EXPECT_TRUE(page->Box->rect().contains(place))
        << "focused at y " << place.top() << ".." << place.bottom() << ", the page shows 0.." << page->Box->height() - 1;
  }
}

// What every row of a page shows as its new value, in the row's order.
std::vector<std::string> NewValues(const TTabSheet& page) {
  std::vector<std::string> values;
  for (const TMenuPanel* row : page.findChildren<TMenuPanel*>()) {
    std::string value;
    for (const QComboBox* combo : row->findChildren<QComboBox*>()) value += combo->currentText().toStdString() + "|";
    for (const TBitEdit* bit : row->BitEdits)
      if (bit) value += bit->text().toStdString();
    if (row->ValueEdit) value += row->ValueEdit->text().toStdString();
    values.push_back(value);
  }
  return values;
}

// The scroll keys at a focused check box or list of a page taller than the
// window: a check box leaves them to the page, which scrolls, and the focus
// then stays on a control in view, so that Space toggles only what the user
// sees; a list takes them itself and so stays in view. No other value moves.
TEST_F(MainWindowLayoutTest, ScrollKeysLeaveTheFocusOnAControlInView) {
  OpenSettingsFile(QString::fromStdString(AppFixturePath("prk10m.rvk")));
  ASSERT_GT(MenuCount, 3);
  main->resize(900, 300);
  main->show();
  main->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return main->isActiveWindow(); }, 5000));

  struct Start {
    const char* what;
    int page;  // from 0
    bool bit;  // a check box of a bitfield row, else a list
    bool last; // the last of its kind on the page, else the first
  } starts[] = {
      {"first check box", 1, true, false},
      {"last check box", 1, true, true},
      {"first list", 2, false, false},
      {"last list", 2, false, true},
  };
  const std::pair<int, const char*> keys[] = {{Qt::Key_Down, "Down"},         {Qt::Key_Up, "Up"},
                                              {Qt::Key_PageDown, "Page Down"}, {Qt::Key_PageUp, "Page Up"},
                                              {Qt::Key_End, "End"},            {Qt::Key_Home, "Home"}};
  for (const Start& s : starts) {
    main->Menu->setCurrentIndex(s.page);
    QCoreApplication::processEvents();
    TTabSheet* page = MenuPages[size_t(s.page)];
    QScrollBar* scroll = page->Box->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << page->Caption().toStdString() << " must be taller than the window";
    std::vector<QWidget*> controls;
    for (QWidget* w : page->findChildren<QWidget*>())
      if (w->isVisible() && w->isEnabled() && (s.bit ? dynamic_cast<TBitEdit*>(w) != nullptr : dynamic_cast<TRowCombo*>(w) != nullptr))
        controls.push_back(w);
    ASSERT_FALSE(controls.empty()) << s.what << " on " << page->Caption().toStdString();
    const auto top = [page](const QWidget* w) { return w->mapTo(page->Box, QPoint(0, 0)).y(); };
    std::stable_sort(controls.begin(), controls.end(), [&](QWidget* a, QWidget* b) { return top(a) < top(b); });
    QWidget* start = s.last ? controls.back() : controls.front();
    for (const auto& [key, keyName] : keys) {
      SCOPED_TRACE(std::string(s.what) + " on " + page->Caption().toStdString() + ", " + keyName);
      start->setFocus(Qt::OtherFocusReason);
      page->Box->EnsureVisible(start);
      QCoreApplication::processEvents();
      ASSERT_EQ(QApplication::focusWidget(), start);
      const std::vector<std::string> before = NewValues(*page);
      auto* list = dynamic_cast<QComboBox*>(start);
      const int index = list ? list->currentIndex() : -1;
      for (int press = 0; press < 10; ++press) {
        QWidget* at = QApplication::focusWidget();
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(at, &event);
        QCoreApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const QRect place(focused->mapTo(page->Box, QPoint(0, 0)), focused->size());
        EXPECT_TRUE(page->isAncestorOf(focused) && QRect(0, 0, page->Box->ViewWidth(), page->Box->height()).contains(place))
            << "press " << press + 1 << ": " << textfit::Name(focused) << " at y " << place.top() << ".."
            << place.bottom() << ", the page shows 0.." << page->Box->height() - 1;
        // A list changes its own value by these keys, as a list does; nothing else changes.
        if (s.bit) {
          EXPECT_EQ(NewValues(*page), before);
        }
      }
      if (!s.bit) {
        std::vector<std::string> after = NewValues(*page);
        int changed = 0;
        for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
        EXPECT_LE(changed, 1) << "only the focused list's own row may change";
        list->setCurrentIndex(index);  // for the next key
      }
    }
  }
}

// The mouse wheel over a page scrolls it as the scroll keys do: a focused
// check box is not carried out of sight, where Space would still toggle it.
TEST_F(MainWindowLayoutTest, TheWheelLeavesTheFocusOnAControlInView) {
  OpenSettingsFile(QString::fromStdString(AppFixturePath("prk10m.rvk")));
  ASSERT_GT(MenuCount, 1);
  main->resize(900, 300);
  main->show();
  main->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return main->isActiveWindow(); }, 5000));
  main->Menu->setCurrentIndex(1);
  QCoreApplication::processEvents();
  TTabSheet* page = MenuPages[1];
  ASSERT_GT(page->Box->verticalScrollBar()->maximum(), 0) << "the page must be taller than the window";
  std::vector<QWidget*> bits;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (w->isVisible() && w->isEnabled() && dynamic_cast<TBitEdit*>(w)) bits.push_back(w);
  ASSERT_FALSE(bits.empty());
  const auto top = [page](const QWidget* w) { return w->mapTo(page->Box, QPoint(0, 0)).y(); };
  std::stable_sort(bits.begin(), bits.end(), [&](QWidget* a, QWidget* b) { return top(a) < top(b); });
  for (const int delta : {-120, 120}) {
    SCOPED_TRACE(delta < 0 ? "wheel down from the first check box" : "wheel up from the last check box");
    QWidget* start = delta < 0 ? bits.front() : bits.back();
    start->setFocus(Qt::OtherFocusReason);
    page->Box->EnsureVisible(start);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), start);
    const std::vector<std::string> before = NewValues(*page);
    for (int turn = 0; turn < 10; ++turn) {
      ASSERT_TRUE(main->FormMouseWheel(delta));
      QCoreApplication::processEvents();
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      const QRect place(focused->mapTo(page->Box, QPoint(0, 0)), focused->size());
      EXPECT_TRUE(page->isAncestorOf(focused) && QRect(0, 0, page->Box->ViewWidth(), page->Box->height()).contains(place))
          << "turn " << turn + 1 << ": " << textfit::Name(focused) << " at y " << place.top() << ".." << place.bottom()
          << ", the page shows 0.." << page->Box->height() - 1;
      EXPECT_EQ(NewValues(*page), before);
    }
  }
}

// The tabs are drawn by the window: captions in Arial, the active one bold.
TEST_F(MainWindowLayoutTest, TabsAreDrawnWithTheirCaptions) {
  EXPECT_EQ(MenuTabFont(true).family(), "Arial");
  EXPECT_EQ(MenuTabFont(true).pixelSize(), 13);
  EXPECT_TRUE(MenuTabFont(true).bold());
  EXPECT_FALSE(MenuTabFont(false).bold());

  OpenLongPage();
  auto* bar = static_cast<TPageControl*>(main->Menu)->MenuTabBar();
  const QImage image = bar->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // Some pixels of the first tab are text-dark: its caption was drawn.
  const QRect first = bar->tabRect(0);
  int dark = 0;
  for (int y = first.top(); y <= first.bottom(); ++y)
    for (int x = first.left(); x <= first.right(); ++x)
      if (qGray(image.pixel(x, y)) < 80) ++dark;
  EXPECT_GT(dark, 20);
}

}  // namespace

namespace {

// An idle progress bar is empty, never the platform's endless "busy" bar
// (which a range of 0..0 shows), also when there is nothing to count.
TEST_F(MainWindowLayoutTest, IdleProgressBarIsEmptyNotBusy) {
  auto busy = [this] { return main->ProgressBar->maximum() == main->ProgressBar->minimum(); };
  EXPECT_FALSE(busy());
  main->SetProgressMax(0);
  EXPECT_FALSE(busy());
  main->Host().StepProgress("Считывание данных...        ");
  EXPECT_EQ(main->ProgressBar->value(), 0);
  EXPECT_TRUE(main->StatusText->text().isEmpty());
  main->SetProgressMax(2);
  main->Host().StepProgress("Считывание данных...        ");
  EXPECT_EQ(main->StatusText->text(), "Считывание данных...        50%");
}

}  // namespace

