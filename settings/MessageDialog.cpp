#include "settings/MessageDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <deque>
#include <memory>
#include <utility>

#include "settings/MessageDialogLayout.h"

QDialog* DialogForm = nullptr;
QTimer* DialogTimer = nullptr;
uint16_t DialogCountdown = 0;

namespace {

DialogAnswerer& Answerer() {
  static DialogAnswerer answerer;
  return answerer;
}

// True while a scripted answerer handles a call, so that a call made from
// inside it is refused as it would be while a window is open.
bool scriptedDialogOpen = false;

// A notice that came while another message was open, shown once none is.
struct WaitingNotice {
  Utf8String caption;
  Utf8String text;
  uint8_t kind = 0;
  // Shown only while this lives, when there is one.
  bool bound = false;
  QPointer<QObject> context;
};

std::deque<WaitingNotice>& WaitingNotices() {
  static std::deque<WaitingNotice> notices;
  return notices;
}

const QString kCurrent = QStringLiteral("Текущее");
const QString kAll = QStringLiteral("Все");

void PlayDialogSound(uint8_t kind) {
  // Started without waiting; the desktop picks the actual sound.
  if (!DialogSoundAlias(kind).empty()) QApplication::beep();
}

}  // namespace

QPixmap MessageDialogIcon(uint8_t kind) {
  QStyle::StandardPixmap icon;
  switch (kind) {
    case 1: icon = QStyle::SP_MessageBoxInformation; break;
    case 2: icon = QStyle::SP_MessageBoxQuestion; break;
    case 3: icon = QStyle::SP_MessageBoxWarning; break;
    case 4: icon = QStyle::SP_MessageBoxCritical; break;
    default: return {};
  }
  return QApplication::style()->standardIcon(icon).pixmap(32, 32);
}

std::unique_ptr<QDialog> BuildDialogForm(const MessageDialogRequest& request, QRadioButton** allButton) {
  DialogLayout layout = ComputeDialogLayout(request.text, request.buttons, request.withScope);

  auto form = std::make_unique<QDialog>(
      nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  const QString caption = QString::fromUtf8(request.caption);

  auto* image = new QLabel(form.get());
  image->setPixmap(MessageDialogIcon(request.kind));
  image->adjustSize();

  auto* label = new QLabel(form.get());
  label->setObjectName(QStringLiteral("DialogText"));
  label->setTextFormat(Qt::PlainText);  // texts from devices and files are not markup
  label->setText(QString::fromUtf8(request.text));
  label->adjustSize();

  // The sizes count characters; the fonts at hand decide what the text and
  // the title (with its countdown dots and the frame's buttons) really need.
  const QString title = caption + QStringLiteral(" ..........");
  const int titleWidth = form->fontMetrics().horizontalAdvance(title) + 120;
  layout = FitDialogLayout(layout, request.buttons, label->width(), label->height(), titleWidth);

  form->setWindowTitle(caption);
  form->setFixedSize(layout.width, layout.height);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    form->move(area.center() - QPoint(layout.width / 2, layout.height / 2));
  }
  image->move(layout.imageLeft, layout.imageTop);
  label->move(layout.labelLeft, layout.labelTop);

  if (layout.withScope) {
    auto* current = new QRadioButton(kCurrent, form.get());
    current->move(layout.scopeLeft, layout.currentTop);
    current->adjustSize();
    current->setCursor(Qt::PointingHandCursor);
    current->setChecked(request.currentEnabled);
    current->setEnabled(request.currentEnabled);
    auto* all = new QRadioButton(kAll, form.get());
    all->move(layout.scopeLeft, layout.allTop);
    all->adjustSize();
    all->setCursor(Qt::PointingHandCursor);
    all->setChecked(!current->isChecked());
    all->setEnabled(request.currentEnabled);
    if (allButton) *allButton = all;
  }

  DialogForm = form.get();
  for (const DialogButtonPlace& button : layout.buttons) AddDialogButton(button.caption, button.left);
  DialogForm = nullptr;
  return form;
}

namespace {

uint8_t ShowDialogWindow(const MessageDialogRequest& request) {
  uint8_t result = 3;
  QRadioButton* allButton = nullptr;
  std::unique_ptr<QDialog> form = BuildDialogForm(request, &allButton);
  DialogForm = form.get();
  // The globals are emptied however the call ends.
  struct ResetGlobals {
    ~ResetGlobals() {
      DialogForm = nullptr;
      DialogTimer = nullptr;
    }
  } resetGlobals;

  PlayDialogSound(request.kind);

  const QString caption = form->windowTitle();
  DialogTimer = new QTimer(form.get());
  DialogTimer->setInterval(1000);
  QObject::connect(DialogTimer, &QTimer::timeout, [] { DialogTimerTick(); });
  DialogCountdown = 10;
  form->setWindowTitle(caption + QStringLiteral(" .........."));
  DialogTimer->start();

  const int modalResult = form->exec();
  result = DialogResultCode(modalResult, request.withScope, allButton && allButton->isChecked());
  return result;
}

}  // namespace

void AddDialogButton(const Utf8String& caption, int left) {
  if (!DialogForm) return;
  auto* button = new QPushButton(QString::fromUtf8(caption), DialogForm);
  button->setGeometry(left, DialogForm->height() - 62, 70, 25);
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoDefault(false);
  button->setDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [button] { DialogButtonClick(button); });
}

void DialogButtonClick(QObject* sender) {
  auto* button = qobject_cast<QPushButton*>(sender);
  if (!button || !DialogForm) return;
  DialogForm->done(ModalResultForCaption(button->text().toStdString()));
}

void DialogTimerTick() {
  if (!DialogForm) return;
  if (DialogCountdown > 0) --DialogCountdown;
  QString title = DialogForm->windowTitle();
  title.chop(1);
  DialogForm->setWindowTitle(title);
  if (DialogCountdown == 0) {
    if (DialogTimer) DialogTimer->stop();
    DialogForm->close();
  }
}

uint8_t ResultOfAnswer(const MessageDialogRequest& request, const DialogAnswer& answer) {
  const DialogLayout layout = ComputeDialogLayout(request.text, request.buttons, request.withScope);
  const char* caption = nullptr;
  switch (answer.action) {
    case DialogAnswer::PressYes: caption = "Да"; break;
    case DialogAnswer::PressNo: caption = "Нет"; break;
    case DialogAnswer::PressCancel: caption = "Отмена"; break;
    case DialogAnswer::CloseBox:
    case DialogAnswer::TimeOut: return DialogResultCode(DialogResultCancel, request.withScope, false);
  }
  int modalResult = DialogResultNone;
  for (const DialogButtonPlace& button : layout.buttons)
    if (button.caption == caption) modalResult = ModalResultForCaption(button.caption);
  // The scope choice is fixed on "Все" while it is closed to the user.
  const bool allChecked = request.currentEnabled ? answer.chooseAll : true;
  return DialogResultCode(modalResult, request.withScope, allChecked);
}

DialogAnswerer SetDialogAnswerer(DialogAnswerer answerer) {
  // Notices still waiting were meant for the previous answerer.
  WaitingNotices().clear();
  DialogAnswerer previous = std::move(Answerer());
  Answerer() = std::move(answerer);
  return previous;
}

bool MessageDialogOpen() { return DialogForm || scriptedDialogOpen; }

namespace {

bool noticeLookArmed = false;

uint8_t ShowMessage(const MessageDialogRequest& request);

// Shows the waiting notices in the order they came, as long as no other
// message is open; otherwise looks again a moment later (every message
// closes by its countdown at the latest).
void ShowWaitingNotices() {
  while (!WaitingNotices().empty()) {
    if (MessageDialogOpen()) {
      if (std::exchange(noticeLookArmed, true)) return;
      constexpr int kLookAgainMs = 200;
      QTimer::singleShot(kLookAgainMs, [] {
        noticeLookArmed = false;
        ShowWaitingNotices();
      });
      return;
    }
    WaitingNotice notice = std::move(WaitingNotices().front());
    WaitingNotices().pop_front();
    if (notice.bound && !notice.context) continue;
    ShowMessage({notice.caption, notice.text, notice.kind, 0, false, false});
  }
}

uint8_t ShowMessage(const MessageDialogRequest& request) {
  if (Answerer()) {
    scriptedDialogOpen = true;
    struct Close {
      ~Close() { scriptedDialogOpen = false; }
    } close;
    // A copy, so an answerer may replace itself while it runs.
    const DialogAnswerer answerer = Answerer();
    return ResultOfAnswer(request, answerer(request));
  }
  return ShowDialogWindow(request);
}

}  // namespace

bool MessageDialogBusy() { return MessageDialogOpen() || !WaitingNotices().empty(); }

void ShowNoticeWhenFree(const Utf8String& caption, const Utf8String& text, uint8_t kind, QObject* context) {
  WaitingNotices().push_back({caption, text, kind, context != nullptr, context});
  ShowWaitingNotices();
}

uint8_t MessageDialog(const Utf8String& caption, const Utf8String& text, uint8_t kind,
                      uint8_t buttons, bool withScope, bool currentEnabled) {
  // A notice (nothing to answer) that comes while another message is open,
  // or while notices before it wait, is shown after them, never dropped: it
  // tells what happened meanwhile (an exchange that failed, say). A question
  // is refused: nobody answered it.
  const bool notice = buttons == 0 && !withScope && kind != 2;
  if (notice && MessageDialogBusy()) {
    WaitingNotices().push_back({caption, text, kind, false, nullptr});
    ShowWaitingNotices();
    return 3;
  }
  if (MessageDialogOpen()) return 3;
  const MessageDialogRequest request{caption, text, kind, buttons, withScope, currentEnabled};
  return ShowMessage(request);
}
