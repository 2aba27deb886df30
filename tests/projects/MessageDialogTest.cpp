// Tabrin's message dialog: the real window, answered through the modal seam,
// and the scripted answers the window tests use.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "projects/MessageDialog.h"
#include "projects/ModalSeam.h"
#include "tests/projects/ModalScript.h"

using namespace tabrin;

namespace {

using tabrin_test::ModalScript;

struct Seen {
  QString title;
  QStringList buttons;
  int width = 0;
  int height = 0;
  QString text;
};

}  // namespace

TEST(TabrinMessageDialogTest, ButtonsAreKnownByTheirExactCaptions) {
  const struct {
    uint8_t buttons;
    QString press;  // caption clicked; empty closes the window
    uint8_t result;
    QStringList captions;
  } cases[] = {
      {0, "Да", 0, {"Да"}},
      {1, "Нет", 1, {"Да", "Нет"}},
      {2, "Отмена", 2, {"Отмена"}},
      {3, "Да", 0, {"Да", "Отмена"}},
      {3, "", 2, {"Да", "Отмена"}},
      {4, "Нет", 1, {"Да", "Нет", "Отмена"}},
      {4, "Отмена", 2, {"Да", "Нет", "Отмена"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buttons);
    Seen seen;
    ModalScript script([&](QDialog& form) {
      seen.title = form.windowTitle();
      for (QPushButton* button : form.findChildren<QPushButton*>()) seen.buttons << button->text();
      if (c.press.isEmpty()) {
        form.close();
        return;
      }
      for (QPushButton* button : form.findChildren<QPushButton*>())
        if (button->text() == c.press) button->click();
    });
    EXPECT_EQ(MessageDialog("Заголовок", "Текст", c.buttons, 2), c.result);
    EXPECT_EQ(seen.title, "Заголовок");
    EXPECT_EQ(seen.buttons, c.captions);
  }
}

TEST(TabrinMessageDialogTest, SizeFollowsLinesAndLongestLine) {
  const struct {
    QString text;
    uint8_t buttons;
    int width, height;
  } cases[] = {
      {QString(30, QChar('x')), 0, 150 + 6 * 18, 110},  // 30 characters with one button
      {"a\nb\nc", 0, 150, 110 + 2 * 12},  // two line feeds
      {"short", 4, 150 + 120, 110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    Seen seen;
    ModalScript script([&](QDialog& form) {
      seen.width = form.width();
      seen.height = form.height();
      form.close();
    });
    MessageDialog("Размер", c.text, c.buttons, 1);
    // The text never gets cut: a wider font may widen the window further.
    EXPECT_GE(seen.width, c.width);
    EXPECT_LE(seen.width, c.width + 150);
    EXPECT_GE(seen.height, c.height);
    EXPECT_LE(seen.height, c.height + 60);
  }
}

TEST(TabrinMessageDialogTest, ScriptedPressesFollowTheShownButtons) {
  // A press of a button the set does not show counts as closing the window.
  EXPECT_EQ(ResultOfPress(0, TPress::Yes), 0);
  EXPECT_EQ(ResultOfPress(0, TPress::No), 2);
  EXPECT_EQ(ResultOfPress(1, TPress::No), 1);
  EXPECT_EQ(ResultOfPress(3, TPress::No), 2);
  EXPECT_EQ(ResultOfPress(4, TPress::CloseBox), 2);
  EXPECT_EQ(ResultForCaption("Да "), 2);  // exact captions only
}
