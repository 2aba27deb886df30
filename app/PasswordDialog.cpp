/*
 * Builds a fixed-size password dialog by placing every control at absolute coordinates: a raised
 * frame, the prompt, a masked field of at most four characters and two buttons. Both buttons, and
 * Enter in the field, go through PasswordButtonClick, which either keeps the dialog open or closes
 * it with accept or reject. Password reads the field only once the dialog has been accepted.
 */
#include "app/PasswordDialog.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "settings/MessageDialog.h"

TPasswordForm::TPasswordForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Ввод пароля"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(270, 170);
  // Read after setFixedSize, so the frame and the buttons are placed inside the 270 by 170 box.
  const int clientWidth = width();
  const int clientHeight = height();

  Bevel = new QFrame(this);
  Bevel->setFrameShape(QFrame::Panel);
  Bevel->setFrameShadow(QFrame::Raised);
  Bevel->setGeometry(5, 5, clientWidth - 10, clientHeight - 60);

  Prompt = new QLabel(QStringLiteral("Введите пароль:"), this);
  Prompt->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 9));
  Prompt->setGeometry(clientWidth / 2 - 90, 40, 115, 17);

  Edit = new QLineEdit(this);
  Edit->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10));
  Edit->setEchoMode(QLineEdit::Password);  // dots, never the password itself
  // Wide enough for its four characters on the fonts at hand, never narrower than its place.
  const int needed = Edit->fontMetrics().horizontalAdvance(QString(4, QChar(0x25CF))) + 16;
  Edit->setGeometry(clientWidth / 2 + 30, Prompt->y() - 4, std::max(35, needed), 24);
  Edit->setStyleSheet(QStringLiteral("background: white"));
  Edit->setMaxLength(4);
  // Four characters already selected, so the first key typed replaces them all.
  Edit->setText(QStringLiteral("****"));
  Edit->selectAll();

  ButYes = new QPushButton(QStringLiteral("Да"), this);
  ButYes->setGeometry(35, clientHeight - 40, 70, 25);
  ButCancel = new QPushButton(QStringLiteral("Отмена"), this);
  ButCancel->setGeometry(clientWidth - 105, clientHeight - 40, 70, 25);
  for (QPushButton* b : {ButYes, ButCancel}) {
    b->setCursor(Qt::PointingHandCursor);
    // Without auto-default Enter presses no button by itself; the returnPressed connection below
    // handles it, and only once.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, b] { PasswordButtonClick(b); });
  }
  // Enter in the field confirms, as "Да" does.
  connect(Edit, &QLineEdit::returnPressed, this, [this] { PasswordButtonClick(ButYes); });
}

void TPasswordForm::PasswordButtonClick(QPushButton* sender) {
  if (sender == ButCancel) {
    reject();
    return;
  }
  // The field is capped at four characters, so this turns away only shorter input.
  if (Edit->text().size() < 4) {
    MessageDialog("Ошибка ввод пароля", "Проверьте правильность ввода пароля", 3, 0, false, false);
    return;
  }
  accept();
}

std::string TPasswordForm::Password() const {
  // result() keeps the last close code, so after Cancel, the close button or before any exec it is
  // not Accepted and the typed text is not returned.
  return result() == QDialog::Accepted ? Edit->text().toStdString() : std::string();
}
