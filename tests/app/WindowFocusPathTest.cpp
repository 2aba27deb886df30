// Keys act where they are seen: Tab, Shift+Tab and the arrow keys through the
// port settings, device information and About windows reach only controls the
// user sees and can use, from the window as it opens at its least size.
#include "app/UnitInfo.h"
#include "link/UnitComm.h"
#include "settings/UnitAbout.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FocusPath.h"

namespace {

class WindowFocusPathTest : public MainWindowTest {};

TEST_F(WindowFocusPathTest, KeysReachOnlyControlsInSight) {
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {
      {"Tab", Qt::Key_Tab, Qt::NoModifier},
      {"Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier},
      {"Down", Qt::Key_Down, Qt::NoModifier},
      {"Right", Qt::Key_Right, Qt::NoModifier},
  };
  TSPort port;
  TInfo info;
  TAbout about;
  const std::pair<const char*, QWidget*> windows[] = {{"port settings", &port}, {"device information", &info}, {"About", &about}};
  for (const auto& [name, window] : windows)
    for (const auto& k : keys) {
      SCOPED_TRACE(std::string(name) + ", " + k.name);
      window->resize(window->minimumSize());
      ASSERT_TRUE(focuspath::ShowActive(*window));
      focuspath::TPath path = focuspath::WalkFromWindow(*window, Qt::Key_Tab, k.modifiers, 1);
      const focuspath::TPath more = focuspath::Walk(*window, k.key, k.modifiers, 20);
      EXPECT_EQ(path.wrong + more.wrong, "");
      EXPECT_GT(path.reached + more.reached, 0) << "no control took the focus";
      window->hide();
    }
}

}  // namespace
