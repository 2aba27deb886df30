// The About box: its texts and the two links.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "settings/DialogSeam.h"
#include "settings/UnitAbout.h"
#include "tests/support/FakeLinkOpener.h"
#include "tests/support/TextFit.h"

namespace {

// WindowText is the palette role that label text is drawn in, so this is the colour the link
// shows.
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
  // OpenLink is replaced by a recorder that reports success. The clicks therefore reach no desktop
  // program and raise no message.
  about.OpenLink = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  // Label3Click opens the web link and Label5Click the mail link, so opened holds them in that
  // order.
  about.Label3Click();
  about.Label5Click();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].scheme(), "https");
  EXPECT_EQ(opened[1].scheme(), "mailto");
}

// A desktop without a browser or a mail program: the click is answered on
// screen, naming the link and what is missing, not passed over in silence.
TEST(AboutWindow, ALinkTheDesktopCannotOpenIsSaidOnScreen) {
  // Each case names its click handler by a member pointer, so both links go through the same
  // steps.
  const struct {
    void (TAbout::*click)();
    const char* text;
  } cases[] = {
      {&TAbout::Label3Click,
       "Не удалось открыть ссылку:\nhttps://ravik.example.org/\nв системе нет программы для просмотра веб-страниц"},
      {&TAbout::Label5Click,
       "Не удалось открыть ссылку:\nmailto:support@ravik.example.org\nв системе нет почтовой программы"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TAbout about;
    // It is OpenLink answering false that makes the click show a message.
    about.OpenLink = [](const QUrl&) { return false; };
    // ScriptedDialogs records each message the click asks for, with its caption, text and kind.
    ScriptedDialogs dialogs;
    (about.*c.click)();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "О программе Ravik");
    EXPECT_EQ(dialogs.calls[0].text, c.text);
    EXPECT_EQ(dialogs.calls[0].kind, 3);
    // Shown whole.
    const std::unique_ptr<QDialog> form = BuildDialogForm(dialogs.calls[0]);
    form->show();
    std::string cut;
    for (const std::string& line : textfit::CutTexts(*form)) cut += line + "\n";
    EXPECT_EQ(cut, "");
    // Opened: nothing to say.
    about.OpenLink = [](const QUrl&) { return true; };
    (about.*c.click)();
    // There is still one recorded call, because a successful open adds none.
    EXPECT_EQ(dialogs.calls.size(), 1u);
  }
}

// The desktop's opener takes the link and ends with an error only once it
// has looked for a program: that later failure is said on screen too; an
// opener that ends well leaves nothing to say.
TEST(AboutWindow, AFailureTheOpenerReportsWhenItEndsIsSaidOnScreen) {
  // Each case sets how the desktop opener ends: its exit code, what it prints, the link it must
  // receive, and the message expected.
  const struct {
    void (TAbout::*click)();
    int exitCode;
    const char* said;
    const char* link;
    const char* text;  // empty: nothing shown
  } cases[] = {
      {&TAbout::Label3Click, 3, "xdg-open: no method available for opening 'https://ravik.example.org/'",
       "https://ravik.example.org/",
       "Не удалось открыть ссылку:\nhttps://ravik.example.org/\nв системе нет программы для просмотра веб-страниц"},
      {&TAbout::Label5Click, 3, "xdg-open: no method available for opening 'mailto:support@ravik.example.org'",
       "mailto:support@ravik.example.org",
       "Не удалось открыть ссылку:\nmailto:support@ravik.example.org\nв системе нет почтовой программы"},
      {&TAbout::Label3Click, 4, "gio: Operation not supported", "https://ravik.example.org/",
       "Не удалось открыть ссылку:\nhttps://ravik.example.org/\n"
       "программа xdg-open завершилась с кодом 4: gio: Operation not supported"},
      {&TAbout::Label5Click, 0, "", "mailto:support@ravik.example.org", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " " + std::to_string(c.exitCode));
    // In this case the opener answers every open with exitCode and prints said.
    FakeLinkOpener opener(c.exitCode, c.said);
    // OpenLink is left as built, so the click goes to the desktop opener.
    TAbout about;
    ScriptedDialogs dialogs;
    (about.*c.click)();
    // The failure is known only once the opener ends, so the test waits for that before it looks
    // at the dialogs.
    ASSERT_TRUE(FakeLinkOpener::WaitForOpeners(about));
    // Links lists each link the opener received, one per line, and here there must be exactly one.
    EXPECT_EQ(opener.Links(), std::string(c.link) + "\n");
    // Exit code 0 leaves nothing to show.
    if (*c.text == 0) {
      EXPECT_TRUE(dialogs.calls.empty());
      continue;
    }
    // Exit code 3 gives the missing-program text for that kind of link. Any other failing code
    // names the code and quotes what the opener printed.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "О программе Ravik");
    EXPECT_EQ(dialogs.calls[0].text, c.text);
    EXPECT_EQ(dialogs.calls[0].kind, 3);
  }
}

TEST(AboutWindow, LinkColoursFollowTheMouse) {
  TAbout about;
  about.OpenLink = [](const QUrl&) { return true; };
  // Both links share the Label3 mouse handlers, which take as an argument the label they act on.
  for (QLabel* link : {static_cast<QLabel*>(about.Label3), static_cast<QLabel*>(about.Label5)}) {
    // At rest the link is red with no underline. Under the mouse it turns blue and underlined, and
    // on leaving it is red again.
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
    // After a press and release, the link turns purple, 0x80 0x00 0x80, without an underline.
    EXPECT_EQ(TextColour(link), QColor(0x80, 0x00, 0x80));
    EXPECT_FALSE(link->font().underline());
  }
}

}  // namespace
