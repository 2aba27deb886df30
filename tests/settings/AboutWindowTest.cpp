// The About box: its texts and the two links.
#include <gtest/gtest.h>

#include <QPushButton>
#include <vector>

#include "settings/UnitAbout.h"

namespace {

QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

TEST(AboutWindow, TextsAndLinks) {
  TAbout about;
  EXPECT_EQ(about.windowTitle(), "О программе Ravik");
  EXPECT_EQ(about.Version->text(), "Версия 3.0.0");
  EXPECT_EQ(about.Label4->text(), "Ravik");
  EXPECT_TRUE(about.Label4->font().bold());
  EXPECT_EQ(about.BitBtn1->text(), "Да");
  EXPECT_EQ(about.size(), QSize(292, 161));

  std::vector<QUrl> opened;
  about.OpenLink = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  about.Label3Click();
  about.Label5Click();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].scheme(), "https");
  EXPECT_EQ(opened[1].scheme(), "mailto");
}

TEST(AboutWindow, LinkColoursFollowTheMouse) {
  TAbout about;
  about.OpenLink = [](const QUrl&) { return true; };
  for (QLabel* link : {static_cast<QLabel*>(about.Label3), static_cast<QLabel*>(about.Label5)}) {
    EXPECT_EQ(TextColour(link), QColor(Qt::red));
    EXPECT_FALSE(link->font().underline());
    about.Label3MouseMove(link);
    EXPECT_EQ(TextColour(link), QColor(Qt::blue));
    EXPECT_TRUE(link->font().underline());
    about.Label3MouseLeave(link);
    EXPECT_EQ(TextColour(link), QColor(Qt::red));
    EXPECT_FALSE(link->font().underline());
    about.Label3MouseMove(link);
    about.Label3MouseUp(link);
    EXPECT_EQ(TextColour(link), QColor(0x80, 0x00, 0x80));
    EXPECT_FALSE(link->font().underline());
  }
}

}  // namespace
