/*
 * Shows a message and returns 0, 1 or 2 for the button taken. MessageDialog either hands the
 * request to an installed answerer, whose press is turned into a result through the captions of
 * the button set, or builds a fixed-size window from ComputeDialogLayout and runs it through
 * RunModal. In both ways a button counts only by its caption, mapped by ResultForCaption. The
 * answerer is a function-local static, exchanged through SetMessageAnswerer.
 */
#include "projects/MessageDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "projects/ModalSeam.h"
#include "settings/MessageDialog.h"
#include "settings/MessageDialogLayout.h"

namespace tabrin {

namespace {

TMessageAnswerer& Answerer() {
  static TMessageAnswerer answerer;
  return answerer;
}

// These codes lie apart from QDialog's Accepted (1) and Rejected (0), so a window closed by its
// close box, left Rejected, maps to 2.
constexpr int kYes = 100;
constexpr int kNo = 101;
constexpr int kCancel = 102;

uint8_t ResultOfModal(int modal) {
  if (modal == kYes) return 0;
  if (modal == kNo) return 1;
  return 2;
}

uint8_t ShowWindow(const TMessageRequest& request) {
  // The geometry rules are those of Ravik's dialog without its scope choice.
  const DialogLayout layout = ComputeDialogLayout(request.text.toStdString(), request.buttons, false);
  QDialog form(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  form.setObjectName(QStringLiteral("TabrinMessage"));
  form.setWindowTitle(request.caption);

  auto* image = new QLabel(&form);
  image->move(layout.imageLeft, layout.imageTop);
  image->setPixmap(MessageDialogIcon(request.kind));
  image->adjustSize();

  auto* label = new QLabel(&form);
  label->setObjectName(QStringLiteral("Text"));
  label->setTextFormat(Qt::PlainText);  // names from disk are not markup
  label->setText(request.text);
  label->move(layout.labelLeft, layout.imageTop + 5);
  label->adjustSize();

  // Never narrower or lower than the text needs on the fonts at hand.
  const int width = std::max(layout.width, label->x() + label->width() + 15);
  // The buttons sit 62 pixels above the bottom edge, and 8 more keep them clear of the text; a
  // label ending at y = 120 asks for at least 190.
  const int height = std::max(layout.height, label->y() + label->height() + 62 + 8);
  // Half the extra width moves the layout's button row right: a width of 400 against a layout of
  // 360 moves each button by 20.
  const int shift = (width - layout.width) / 2;
  form.setFixedSize(width, height);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    form.move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));

  for (const DialogButtonPlace& place : layout.buttons) {
    auto* button = new QPushButton(QString::fromStdString(place.caption), &form);
    button->setGeometry(place.left + shift, height - 62, 70, 25);
    button->setCursor(Qt::PointingHandCursor);
    // No button becomes the default on gaining focus, so Enter presses nothing by itself.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, &form, [&form, button] {
      const uint8_t result = ResultForCaption(button->text());
      form.done(result == 0 ? kYes : result == 1 ? kNo : kCancel);
    });
  }
  // Kinds 0 to 4 beep; a kind above 4 is silent.
  if (request.kind <= 4) QApplication::beep();
  // RunModal gives the code passed to done, or Rejected when the window was closed any other way.
  return ResultOfModal(RunModal(form));
}

}  // namespace

uint8_t ResultForCaption(const QString& caption) {
  if (caption == QStringLiteral("Да")) return 0;
  if (caption == QStringLiteral("Нет")) return 1;
  // Any other caption, "Отмена" among them, gives 2.
  return 2;
}

std::vector<QString> ButtonCaptions(uint8_t buttons) {
  std::vector<QString> captions;
  // The layout is computed with empty text only to learn its button captions and their order.
  for (const DialogButtonPlace& place : ComputeDialogLayout("", buttons, false).buttons)
    captions.push_back(QString::fromStdString(place.caption));
  return captions;
}

uint8_t ResultOfPress(uint8_t buttons, TPress press) {
  QString wanted;
  switch (press) {
    case TPress::Yes: wanted = QStringLiteral("Да"); break;
    case TPress::No: wanted = QStringLiteral("Нет"); break;
    case TPress::Cancel: wanted = QStringLiteral("Отмена"); break;
    case TPress::CloseBox: return 2;
  }
  for (const QString& caption : ButtonCaptions(buttons))
    if (caption == wanted) return ResultForCaption(caption);
  return 2;
}

TMessageAnswerer SetMessageAnswerer(TMessageAnswerer answerer) {
  // Moving out the old answerer leaves the slot empty before the new one goes in, so an empty
  // answerer brings back the window.
  TMessageAnswerer previous = std::move(Answerer());
  Answerer() = std::move(answerer);
  return previous;
}

uint8_t MessageDialog(const QString& caption, const QString& text, uint8_t buttons, uint8_t kind) {
  const TMessageRequest request{caption, text, buttons, kind};
  if (Answerer()) {
    // A copy keeps the callable alive even if it installs another answerer while it runs.
    const TMessageAnswerer answerer = Answerer();
    return ResultOfPress(buttons, answerer(request));
  }
  return ShowWindow(request);
}

}  // namespace tabrin
