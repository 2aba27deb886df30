// The main window as a user first sees it with a settings file open: the
// whole window grabbed into a picture that must show more than a blank
// surface. Runs on any platform plugin (offscreen by default; under a real X
// server with QT_QPA_PLATFORM=xcb). With RAVIK_SCREENSHOT set the picture is
// kept in that file for a look.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QSet>
#include <cstdlib>

#include "tests/app/AppTestSupport.h"
#include "settings/PageControl.h"
#include "settings/SettingsFiles.h"
#include "tests/support/TextFit.h"

namespace {

TEST_F(MainWindowTest, ScreenShowsTheOpenSettings) {
  ConnectionText = "USB, 115200";
  OpenSettingsFile(QString::fromStdString(AppFixturePath("prk10m.xml")));
  ASSERT_GT(MenuCount, 0);
  main->TimerSysTimer();  // clock and connection text
  main->show();
  ASSERT_TRUE(PumpUntil([&] { return main->isVisible() && main->width() >= 850; }, 5000));
  PumpUntil([] { return false; }, 200);  // let the window settle and paint

  const QImage image = main->grab().toImage();
  ConnectionText.clear();
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 850);
  if (const char* keep = std::getenv("RAVIK_SCREENSHOT")) {
    EXPECT_TRUE(image.save(QString::fromLocal8Bit(keep), "PNG"));
  }

  // A blank or single-coloured surface has few colours; menus, tabs, rows
  // and text give many.
  QSet<QRgb> colours;
  int dark = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QRgb pixel = image.pixel(x, y);
      colours.insert(pixel);
      if (qGray(pixel) < 100) ++dark;
    }
  EXPECT_GT(colours.size(), 20);
  EXPECT_GT(dark, 500) << "hardly any text drawn";

  // Nothing cut: captions, rows and status texts are shown whole.
  std::string cut;
  for (const std::string& line : textfit::CutTexts(*main)) cut += line + "\n";
  EXPECT_EQ(cut, "");
}

}  // namespace
