// The measurement window's layout: the middle panel's caption stays centred
// in its header, and the window keeps within the screen, its panels
// scrolling sideways instead of being squeezed or cut.
#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "link/ConfigIni.h"
#include "monitor/MonitorRouting.h"
#include "monitor/UnitMsr.h"
#include "tests/app/AppTestSupport.h"

namespace {

class MsrWindowLayoutTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    MsrSettings.clear();
    monitor::ClearMonitorRouting();
    msr = std::make_unique<TMsr>();
    msr->Install(main->Host());
    msr->show();
  }
  void TearDown() override {
    msr.reset();
    monitor::ClearMonitorRouting();
    MsrSettings.clear();
    MainWindowTest::TearDown();
  }
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // How far the caption's middle lies from its header's.
  int CaptionOffCentre() const {
    return msr->LabelArrow->geometry().center().x() - msr->LabelArrow->parentWidget()->rect().center().x();
  }
  // The scroll area that holds the three panels.
  const QScrollArea* PanelsScroll() const {
    for (const QScrollArea* area : msr->findChildren<QScrollArea*>())
      if (area->widget() && area->widget()->isAncestorOf(msr->MsrPanel)) return area;
    return nullptr;
  }
  std::unique_ptr<TMsr> msr;
};

TEST_F(MsrWindowLayoutTest, TheMiddleCaptionStaysCentredInItsHeader) {
  msr->PanelLayout(1, true);
  for (const int width : {700, 1100, 1500, 900}) {
    SCOPED_TRACE(width);
    msr->resize(width, 500);
    Settle();
    EXPECT_LE(std::abs(CaptionOffCentre()), 1) << msr->LabelArrow->parentWidget()->width();
  }
  msr->PanelLayout(2, true);
  Settle();
  EXPECT_EQ(msr->LabelArrow->text(), "УПРАВЛЕНИЕ");
  EXPECT_LE(std::abs(CaptionOffCentre()), 1);
}

TEST_F(MsrWindowLayoutTest, TheWindowKeepsWithinTheScreenAndItsPanelsScroll) {
  const int screenWidth = msr->screen()->availableGeometry().width();
  // The panels are switched on and off, some of it while the window is hidden.
  msr->PanelLayout(2, true);
  msr->PanelLayout(3, true);
  msr->hide();
  msr->PanelLayout(3, false);
  msr->PanelLayout(3, true);
  msr->PanelLayout(3, true);
  msr->PanelLayout(1, true);
  msr->show();
  Settle();
  EXPECT_LE(msr->frameGeometry().width(), screenWidth);
  // No panel is squeezed below what it needs: what does not fit scrolls.
  EXPECT_GE(msr->MsrPanel->width(), 480);
  EXPECT_GE(msr->ArrowPanel->width(), 250);
  EXPECT_EQ(msr->CtrPanel->width(), 290);
  const QScrollArea* panels = PanelsScroll();
  ASSERT_TRUE(panels);
  const int needed = msr->MsrPanel->width() + msr->ArrowPanel->width() + msr->CtrPanel->width();
  if (needed > panels->viewport()->width()) {
    EXPECT_GE(panels->horizontalScrollBar()->maximum(), needed - panels->viewport()->width());
  }
  // The middle panel off and on again: the width comes back the same.
  const int width = msr->width();
  msr->PanelLayout(1, false);
  msr->PanelLayout(1, true);
  Settle();
  EXPECT_LE(msr->width(), width);
}

}  // namespace
