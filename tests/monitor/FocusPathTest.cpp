// Keys act where they are seen: Tab and Shift+Tab through the monitoring windows reach only controls the user sees, within the
// window and within the view of any box they lie in.
#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>

#include "link/ConfigIni.h"
#include "monitor/MonitorRouting.h"
#include "monitor/MsrConfig.h"
#include "monitor/UnitMsr.h"
#include "monitor/UnitOsc.h"
#include "monitor/OscList.h"
#include "tests/monitor/LogWindowSupport.h"
#include "tests/monitor/MsrWindowSupport.h"
#include "tests/support/FocusPath.h"
#include "xml/XmlDocument.h"

namespace {

class FocusPathTest : public EventWindowTest {};

TEST_F(FocusPathTest, TabReachesOnlyControlsInSight) {
  ResetOscUnit();
  TOsc osc;
  OscAddListRow("1772323210", "5", "Внешний пуск осциллографа");
  OscRowsChanged(0);
  const std::pair<const char*, QWidget*> windows[] = {{"events", log.get()}, {"records", &osc}};
  for (const auto& [name, window] : windows)
    for (const auto modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
      SCOPED_TRACE(std::string(name) + (modifiers == Qt::NoModifier ? ", Tab" : ", Shift+Tab"));
      ASSERT_TRUE(focuspath::ShowActive(*window));
      const focuspath::TPath path = focuspath::WalkFromWindow(*window, Qt::Key_Tab, modifiers, 30);
      EXPECT_EQ(path.wrong, "");
      EXPECT_GT(path.reached, 0) << "no control took the focus";
      window->hide();
    }
  ResetOscUnit();
}

}  // namespace

// The measurement window squeezed to its least size, its boxes fuller than
// their views: the rows, the breaker panel with its selectors, the control rows.
class MsrFocusPathTest : public MsrWindowTest {
 protected:
  void Open(int middle) {
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    ASSERT_TRUE(focuspath::ShowActive(*msr));
    for (int pass = 0; pass < 2; ++pass)  // a row is made, then given its value
      for (int k = 1; k <= 14; ++k) {
        RowTexts = {"I" + std::to_string(k), "100.0", "5.0", std::to_string(10 * k), "А", "А"};
        msr->UpdateMsrRow();
      }
    for (int k = 1; k <= 12; ++k) {
      RowTexts = {"Вход " + std::to_string(k), "Есть", "", "", "", ""};
      msr->UpdateChkRow();
    }
    msr->MsrBox->show();
    msr->PanelLayout(middle, true);
    if (middle == 2)
      for (std::size_t i = 0; i < SwitchTable.size(); ++i) msr->AddSwitchItem(i, 1);
    msr->PanelLayout(3, true);
    msr->resize(1, 1);
    focuspath::Settle();
  }
  // Every box scrolled to its end (or start): the focus comes to controls out of sight.
  void ScrollBoxes(bool toEnd) {
    for (QScrollArea* box : msr->findChildren<QScrollArea*>())
      for (QScrollBar* bar : {box->verticalScrollBar(), box->horizontalScrollBar()})
        bar->setValue(toEnd ? bar->maximum() : bar->minimum());
    focuspath::Settle();
  }
};

TEST_F(MsrFocusPathTest, KeysReachOnlyControlsInSight) {
  const struct {
    const char* name;
    int middle;  // 1 the vector diagram, 2 the breaker panel
    int key;
    Qt::KeyboardModifiers modifiers;
    bool boxesAtEnd;
  } cases[] = {
      {"diagram, Tab", 1, Qt::Key_Tab, Qt::NoModifier, true},
      {"diagram, Shift+Tab", 1, Qt::Key_Tab, Qt::ShiftModifier, false},
      {"breaker panel, Tab", 2, Qt::Key_Tab, Qt::NoModifier, true},
      {"breaker panel, Shift+Tab", 2, Qt::Key_Tab, Qt::ShiftModifier, false},
      {"breaker panel, Down", 2, Qt::Key_Down, Qt::NoModifier, false},
      {"breaker panel, Up", 2, Qt::Key_Up, Qt::NoModifier, true},
      {"diagram, Right", 1, Qt::Key_Right, Qt::NoModifier, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.middle);
    ScrollBoxes(c.boxesAtEnd);
    focuspath::TPath path = focuspath::WalkFromWindow(*msr, Qt::Key_Tab, c.modifiers, 1);
    // Arrow keys from the control a Tab gave the focus to, the boxes scrolled away from it.
    if (c.key != Qt::Key_Tab) ScrollBoxes(c.boxesAtEnd);
    const focuspath::TPath more = focuspath::Walk(*msr, c.key, c.modifiers, 80);
    EXPECT_EQ(path.wrong + more.wrong, "");
    EXPECT_GT(path.reached + more.reached, 0) << "no control took the focus";
    msr.reset();
  }
}

// Up and Down, Page Up and Page Down, Home and End at a button or check box
// in a box, the box's view fuller than it shows: the focus stays on a control
// in sight, so that Space presses only a control the user sees.
TEST_F(MsrFocusPathTest, ArrowAndPageKeysLeaveTheFocusOnAControlInSight) {
  Open(2);
  ScrollBoxes(false);
  std::vector<QWidget*> starts;
  for (QAbstractButton* button : msr->findChildren<QAbstractButton*>())
    if (button->isVisible() && button->isEnabled() && button->focusPolicy() != Qt::NoFocus &&
        (msr->MsrBox->isAncestorOf(button) || msr->ArrowBox->isAncestorOf(button) || msr->CtrBox->isAncestorOf(button)))
      starts.push_back(button);
  ASSERT_FALSE(starts.empty());
  const std::pair<int, const char*> keys[] = {{Qt::Key_Down, "Down"},         {Qt::Key_Up, "Up"},
                                              {Qt::Key_PageDown, "Page Down"}, {Qt::Key_PageUp, "Page Up"},
                                              {Qt::Key_End, "End"},            {Qt::Key_Home, "Home"}};
  for (const auto& [key, keyName] : keys)
    for (QWidget* start : {starts.front(), starts[starts.size() / 2], starts.back()}) {
      SCOPED_TRACE(textfit::Name(start) + ", " + keyName);
      start->setFocus(Qt::TabFocusReason);
      focuspath::Settle();
      const focuspath::TPath path = focuspath::Walk(*msr, key, Qt::NoModifier, 40);
      EXPECT_EQ(path.wrong, "");
    }
}
