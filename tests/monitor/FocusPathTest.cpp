// Keys act where they are seen: Tab and Shift+Tab through the monitoring windows reach only controls the user sees, within the
// window and within the view of any box they lie in.
#include "monitor/UnitOsc.h"
#include "monitor/OscList.h"
#include "tests/monitor/LogWindowSupport.h"
#include "tests/support/FocusPath.h"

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
