// Widgets that change with every reply are drawn once a frame: their values
// change at once, and no widget stays frozen once its frame is over.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <memory>

#include "app/PaintPacer.h"
#include "app/UnitMain.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Runs the event loop until done, for at most two seconds.
bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(PaintPacerTest, HeldWidgetsTakeTheirValuesAtOnceAndAreDrawnWhenTheFrameEnds) {
  QProgressBar bar;
  bar.setRange(0, 10);
  bar.show();
  QLabel hidden;  // never shown: nothing to hold
  TPaintPacer pacer;
  pacer.Hold(&bar);
  pacer.Hold(&hidden);
  bar.setValue(3);
  EXPECT_EQ(bar.value(), 3);
  EXPECT_FALSE(bar.updatesEnabled());
  EXPECT_TRUE(hidden.updatesEnabled());
  pacer.Hold(&bar);  // held once, released once
  EXPECT_TRUE(PumpUntil([&] { return bar.updatesEnabled(); }));
}

TEST(PaintPacerTest, ReleaseDrawsAtOnceAndAGoneWidgetIsSkipped) {
  auto label = std::make_unique<QLabel>();
  label->show();
  QProgressBar bar;
  bar.show();
  {
    TPaintPacer pacer;
    pacer.Hold(label.get());
    pacer.Hold(&bar);
    label.reset();
    pacer.Release();
    EXPECT_TRUE(bar.updatesEnabled());
    pacer.Hold(&bar);
  }
  // A pacer that goes away leaves nothing frozen.
  EXPECT_TRUE(bar.updatesEnabled());
}

class MainProgressPacingTest : public MainWindowTest {};

TEST_F(MainProgressPacingTest, TheEndOfAnExchangeIsDrawnAtOnce) {
  main->show();
  main->SetProgressMax(4);
  main->Host().StepProgress("Считывание данных...        ");
  main->Host().StepProgress("Считывание данных...        ");
  EXPECT_EQ(main->ProgressBar->value(), 2);
  EXPECT_EQ(main->StatusText->text(), "Считывание данных...        50%");
  main->Host().StepProgress("");
  EXPECT_EQ(main->ProgressBar->value(), 0);
  EXPECT_TRUE(main->ProgressBar->updatesEnabled());
  EXPECT_TRUE(main->StatusText->updatesEnabled());
}

}  // namespace
