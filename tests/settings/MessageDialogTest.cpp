// The message dialog window itself, shown offscreen and driven from inside
// its modal loop, and the scripted seam that stands in for it in tests.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>

#include "settings/DialogSeam.h"
#include "settings/MessageDialog.h"

namespace {

// Runs the step inside the dialog's modal loop, once the window is up.
void WhenDialogOpens(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

// Finds a push button of the open dialog by its caption. It returns null when no dialog is open,
// so it is useful only inside the modal loop.
QPushButton* DialogButton(const QString& caption) {
  if (!DialogForm) return nullptr;
  for (auto* button : DialogForm->findChildren<QPushButton*>())
    if (button->text() == caption) return button;
  return nullptr;
}

// Same search as DialogButton, but over the scope radio buttons.
QRadioButton* ScopeRadio(const QString& caption) {
  if (!DialogForm) return nullptr;
  for (auto* radio : DialogForm->findChildren<QRadioButton*>())
    if (radio->text() == caption) return radio;
  return nullptr;
}

// A click here is what ends the modal loop in these tests. A caption the dialog lacks fails the
// test and prints that caption.
void Press(const QString& caption) {
  QPushButton* button = DialogButton(caption);
  ASSERT_NE(button, nullptr) << caption.toStdString();
  button->click();
}

// Set 4 with "abc\nabcd" gives the window the layout test predicts: 270 wide for three buttons and
// 122 high for one line feed. The buttons are 70 x 25 at lefts 17, 97 and 177, with top 60 = 122 -
// 62.
TEST(MessageDialogWindow, WindowFollowsTheLayout) {
  QSize size;
  std::vector<QRect> buttons;
  WhenDialogOpens([&] {
    size = DialogForm->size();
    for (const char* caption : {"Да", "Нет", "Отмена"})
      if (auto* b = DialogButton(QString::fromUtf8(caption))) buttons.push_back(b->geometry());
    Press("Отмена");
  });
  // MessageDialog blocks in the modal loop. The queued step runs inside that loop, so size and
  // buttons are read while the window is up, before the call returns 3 for Cancel.
  EXPECT_EQ(MessageDialog("Заголовок", "abc\nabcd", 2, 4, false, false), 3);
  EXPECT_EQ(size, QSize(270, 122));
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0], QRect(17, 60, 70, 25));
  EXPECT_EQ(buttons[1], QRect(97, 60, 70, 25));
  EXPECT_EQ(buttons[2], QRect(177, 60, 70, 25));
  // After the call returns, DialogForm has been reset to null.
  EXPECT_EQ(DialogForm, nullptr);
}

// The scope choice is shown but currentEnabled is false, so "Текущее" is disabled and unchecked
// and "Все" is checked. Pressing Yes then answers 0, "all".
TEST(MessageDialogWindow, ScopeChoiceClosedToTheUserAnswersAll) {
  bool currentEnabled = true, currentChecked = true, allChecked = false;
  WhenDialogOpens([&] {
    currentEnabled = ScopeRadio("Текущее")->isEnabled();
    currentChecked = ScopeRadio("Текущее")->isChecked();
    allChecked = ScopeRadio("Все")->isChecked();
    Press("Да");
  });
  EXPECT_EQ(MessageDialog("Чтение", "Считать данные?", 2, 1, true, false), 0);
  EXPECT_FALSE(currentEnabled);
  EXPECT_FALSE(currentChecked);
  EXPECT_TRUE(allChecked);
}

TEST(MessageDialogWindow, ScopeChoiceOpenToTheUser) {
  WhenDialogOpens([] { Press("Да"); });
  // "Текущее" is checked by default when open to the user, so Yes answers 1. After "Все" is
  // clicked, Yes answers 0.
  EXPECT_EQ(MessageDialog("Чтение", "Считать данные?", 2, 1, true, true), 1);

  WhenDialogOpens([] {
    ScopeRadio("Все")->click();
    Press("Да");
  });
  EXPECT_EQ(MessageDialog("Чтение", "Считать данные?", 2, 1, true, true), 0);
}

// Set 0 answers Yes with 1 even when the scope radio would be disabled. Closing the window with
// its close box answers 3, like Cancel.
TEST(MessageDialogWindow, ButtonsAndCloseBox) {
  struct Case {
    uint8_t buttons;
    bool withScope, currentEnabled;
    std::function<void()> step;
    uint8_t result;
  } cases[] = {
      {0, false, true, [] { Press("Да"); }, 1},
      {0, false, false, [] { Press("Да"); }, 1},
      {1, false, false, [] { Press("Нет"); }, 2},
      {4, true, true, [] { Press("Нет"); }, 2},
      {2, false, false, [] { Press("Отмена"); }, 3},
      {3, false, false, [] { Press("Отмена"); }, 3},
      {1, false, false, [] { DialogForm->close(); }, 3},
  };
  for (const Case& c : cases) {
    WhenDialogOpens(c.step);
    EXPECT_EQ(MessageDialog("Вопрос", "Текст", 2, c.buttons, c.withScope, c.currentEnabled), c.result)
        << int(c.buttons);
    EXPECT_EQ(DialogForm, nullptr);
  }
}

// The ticks are driven directly through DialogTimerTick, so no seconds pass. The title starts with
// ten dots and loses one per tick (titles[3] has seven). The tenth tick closes the dialog with 3,
// and the loop stops early once DialogForm is null.
TEST(MessageDialogWindow, CountdownShortensTheTitleAndClosesAfterTenTicks) {
  std::vector<QString> titles;
  bool timerRunning = false;
  int interval = 0;
  WhenDialogOpens([&] {
    timerRunning = DialogTimer && DialogTimer->isActive();
    interval = DialogTimer ? DialogTimer->interval() : 0;
    titles.push_back(DialogForm->windowTitle());
    for (int tick = 0; tick < 10 && DialogForm; ++tick) {
      DialogTimerTick();
      titles.push_back(DialogForm->windowTitle());
    }
  });
  EXPECT_EQ(MessageDialog("Ошибка", "Устройство не отвечает", 4, 0, false, false), 3);
  EXPECT_TRUE(timerRunning);
  EXPECT_EQ(interval, 1000);
  ASSERT_EQ(titles.size(), 11u);
  EXPECT_EQ(titles[0], QStringLiteral("Ошибка .........."));
  EXPECT_EQ(titles[3], QStringLiteral("Ошибка ......."));
  EXPECT_EQ(titles[10], QStringLiteral("Ошибка "));
  EXPECT_EQ(DialogCountdown, 0);
}

// While a dialog is open, a second MessageDialog returns 3 at once. It neither replaces DialogForm
// nor closes the first window, whose Yes still answers 1.
TEST(MessageDialogWindow, SecondCallWhileOpenIsRefusedAndTheFirstStaysOpen) {
  int nested = -1;
  bool firstStillOpen = false;
  WhenDialogOpens([&] {
    QDialog* first = DialogForm;
    nested = MessageDialog("Другое", "Сообщение", 1, 0, false, false);
    firstStillOpen = DialogForm == first && first->isVisible();
    Press("Да");
  });
  EXPECT_EQ(MessageDialog("Первое", "Сообщение", 2, 1, false, false), 1);
  EXPECT_EQ(nested, 3);
  EXPECT_TRUE(firstStillOpen);
}

// ScriptedDialogs answers MessageDialog without any window, and each case maps an action to the
// same code the window would give. Pressing a button the set lacks counts as a timeout, 3.
TEST(MessageDialogSeam, ScriptedAnswersGiveTheWindowsResults) {
  struct Case {
    uint8_t buttons;
    bool withScope, currentEnabled;
    DialogAnswer answer;
    uint8_t result;
  } cases[] = {
      {1, true, true, {DialogAnswer::PressYes, true}, 0},
      {1, true, true, {DialogAnswer::PressYes, false}, 1},
      {1, true, false, {DialogAnswer::PressYes, false}, 0},  // "Все" is fixed
      {1, false, false, {DialogAnswer::PressYes, true}, 1},
      {1, false, false, {DialogAnswer::PressNo}, 2},
      {4, false, false, {DialogAnswer::PressCancel}, 3},
      {2, false, false, {DialogAnswer::PressYes}, 3},  // no such button: times out
      {0, false, false, {DialogAnswer::PressNo}, 3},
      {0, false, false, {DialogAnswer::CloseBox}, 3},
      {4, true, true, {DialogAnswer::TimeOut}, 3},
  };
  for (const Case& c : cases) {
    // A fresh ScriptedDialogs per iteration holds only this case's answer.
    ScriptedDialogs dialogs;
    dialogs.answers.push_back(c.answer);
    EXPECT_EQ(MessageDialog("Вопрос", "Текст", 2, c.buttons, c.withScope, c.currentEnabled), c.result)
        << int(c.buttons) << " " << c.answer.action;
  }
}

TEST(MessageDialogSeam, RecordsCallsAndRefusesNestedOnes) {
  ScriptedDialogs dialogs;
  int nested = -1;
  // The answerer records the request and tries a nested dialog. That nested call is refused with 3
  // and never reaches the answerer, since calls ends up with one entry.
  SetDialogAnswerer([&](const MessageDialogRequest& request) {
    dialogs.calls.push_back(request);
    nested = MessageDialog("Внутри", "", 0, 0, false, false);
    return DialogAnswer{DialogAnswer::PressNo, false};
  });
  // The answerer's No gives 2, and the request is recorded with its caption, text, kind and button
  // set unchanged.
  EXPECT_EQ(MessageDialog("Сохранение", "Сохранить изменения?", 2, 4, false, false), 2);
  EXPECT_EQ(nested, 3);
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].caption, "Сохранение");
  EXPECT_EQ(dialogs.calls[0].text, "Сохранить изменения?");
  EXPECT_EQ(dialogs.calls[0].kind, 2);
  EXPECT_EQ(dialogs.calls[0].buttons, 4);
}

TEST(MessageDialogSeam, UnansweredDialogsTimeOutAndTheSeamIsRestored) {
  {
    ScriptedDialogs dialogs;
    // Then queues one answer. The second call finds the queue empty and times out with 3, yet it
    // is still recorded in calls.
    dialogs.Then(DialogAnswer::PressYes);
    EXPECT_EQ(MessageDialog("a", "b", 2, 1, false, false), 1);
    EXPECT_EQ(MessageDialog("a", "b", 2, 1, false, false), 3);
    EXPECT_EQ(dialogs.calls.size(), 2u);
  }
  // The real window is back.
  EXPECT_FALSE(SetDialogAnswerer({}));
}

}  // namespace
