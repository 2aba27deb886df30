#pragma once
// The one message box of Ravik. Every message, question and error the
// program shows goes through MessageDialog.
//
// Kinds: 0 plain, 1 information, 2 question, 3 warning, 4 error.
// Button sets: 0 "Да"; 1 "Да" "Нет"; 2 "Отмена"; 3 "Да" "Отмена";
// 4 "Да" "Нет" "Отмена".
// Results: 0 "Да" with the scope choice shown and "Все" selected; 1 "Да"
// otherwise; 2 "Нет"; 3 "Отмена", the close box, the ten-second countdown, or
// another message dialog already open. Then a question is not shown; a
// notice (button set 0, no scope choice, not of kind 2) is shown once that
// message has closed (ShowNoticeWhenFree).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "xml/XmlTypes.h"

class QDialog;
class QRadioButton;
class QTimer;
class QObject;
class QPixmap;

// The dialog window while one is shown, else null.
extern QDialog* DialogForm;
// The countdown timer of the open dialog (owned by the window).
extern QTimer* DialogTimer;
// Ticks left before the open dialog closes itself.
extern uint16_t DialogCountdown;

// True while a message dialog is open (its window, or a scripted answer):
// a question asked meanwhile would be refused with 3, which is nobody's
// answer, and a notice waits for it to close.
bool MessageDialogOpen();

// A message is open, or a notice waits to be shown: what would ask or tell
// something of its own, or start what the notice is about to tell of, waits.
bool MessageDialogBusy();

// A notice that comes on its own (an opener that ended in failure, say):
// shown at once, or, while another message is open, once it has closed, as
// long as `context` lives (null: always). Such a notice asks nothing, so
// waiting loses nothing but it is never dropped. Notices are shown in the
// order they came.
void ShowNoticeWhenFree(const Utf8String& caption, const Utf8String& text, uint8_t kind, QObject* context);

// Caption and Text are UTF-8; a line feed separates lines of Text.
uint8_t MessageDialog(const Utf8String& caption, const Utf8String& text, uint8_t kind,
                      uint8_t buttons, bool withScope, bool currentEnabled);

// Adds one button to the open dialog window.
void AddDialogButton(const Utf8String& caption, int left);
// Click handler of every dialog button; the button is known by its caption.
void DialogButtonClick(QObject* sender);
// The countdown's once-a-second handler.
void DialogTimerTick();

// --- the seam through which tests answer dialogs without a window ----------

// One call of MessageDialog as the answerer sees it.
struct MessageDialogRequest {
  Utf8String caption;
  Utf8String text;
  uint8_t kind = 0;
  uint8_t buttons = 0;
  bool withScope = false;
  bool currentEnabled = false;
};

// What the user does with a dialog.
struct DialogAnswer {
  enum Action {
    PressYes,     // "Да"
    PressNo,      // "Нет"
    PressCancel,  // "Отмена"
    CloseBox,     // the window's close box
    TimeOut,      // nothing for ten seconds
  };
  Action action = TimeOut;
  // Pick "Все" (true) or "Текущее" (false) before pressing; only possible
  // when the scope choice is shown and open to the user.
  bool chooseAll = false;
};

// Answers a dialog in place of the user; the window is then not built.
using DialogAnswerer = std::function<DialogAnswer(const MessageDialogRequest&)>;

// Installs an answerer (an empty one restores the real window) and returns
// the previous one; notices still waiting to be shown are dropped.
DialogAnswerer SetDialogAnswerer(DialogAnswerer answerer);

// The code the dialog returns when the user does what the answer says; a
// button that the set does not show cannot be pressed, and the dialog then
// times out.
// The picture of a message kind (1 information .. 4 error); none for kind 0.
QPixmap MessageDialogIcon(uint8_t kind);

// The dialog window of a request, laid out and filled, not yet shown; the
// "Все" choice is returned through allButton when the scope is asked.
std::unique_ptr<QDialog> BuildDialogForm(const MessageDialogRequest& request, QRadioButton** allButton = nullptr);

uint8_t ResultOfAnswer(const MessageDialogRequest& request, const DialogAnswer& answer);
