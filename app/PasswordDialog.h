#pragma once
// The password dialog "Ввод пароля", built in code. The password is never
// compared here; the device judges it.
#include <QDialog>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordForm : public QDialog {
 public:
  explicit TPasswordForm(QWidget* owner = nullptr);

  QFrame* Bevel;
  QLabel* Prompt;
  QLineEdit* Edit;
  QPushButton* ButYes;
  QPushButton* ButCancel;

  // "Да" with fewer than four characters shows the input error and keeps the
  // dialog open; with four it closes with Yes. "Отмена" closes with Cancel.
  void PasswordButtonClick(QPushButton* sender);
  // The typed text after Yes, else empty.
  std::string Password() const;
};
