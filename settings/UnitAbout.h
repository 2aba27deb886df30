#pragma once
// The About box of both programs: program name and version, the maker, and
// two link labels that open the maker's web page and a mail to its support
// address. Ravik's is captioned "О программе Ravik", Tabrin's "О Tabrin".
#include <QDialog>
#include <QLabel>
#include <QUrl>
#include <functional>

class QPushButton;

// A label that reports mouse moves, leaving and releases to its window.
class TLinkLabel : public QLabel {
 public:
  explicit TLinkLabel(QWidget* parent);
  std::function<void()> OnMouseMove;
  std::function<void()> OnMouseLeave;
  std::function<void()> OnMouseUp;
  std::function<void()> OnClick;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TAbout : public QDialog {
 public:
  explicit TAbout(QWidget* parent = nullptr, const QString& caption = QStringLiteral("О программе Ravik"));
  ~TAbout() override;

  QLabel* Version = nullptr;
  QLabel* Label4 = nullptr;  // program name
  QLabel* Label1 = nullptr;  // maker
  QLabel* Label2 = nullptr;  // year
  QLabel* Logo = nullptr;
  TLinkLabel* Label3 = nullptr;  // web page
  TLinkLabel* Label5 = nullptr;  // support mail
  QPushButton* BitBtn1 = nullptr;

  void BitBtn1Click();
  // Open the web page / the support mail; a desktop that cannot is said so on screen.
  void Label3Click();
  void Label5Click();
  // Shared by both link labels: blue and underlined under the mouse, red
  // when the mouse has left, purple after a click.
  void Label3MouseMove(QLabel* label);
  void Label3MouseLeave(QLabel* label);
  void Label3MouseUp(QLabel* label);

  // Hands a link to the desktop: false when it could not; a failure the
  // desktop finds later is said on its own. Tests replace it.
  std::function<bool(const QUrl&)> OpenLink;
  // Shows the message that a link could not be opened (caption, text): in
  // Ravik's message box unless the program gives its own.
  std::function<void(const QString& caption, const QString& text)> ShowLinkFailure;

  static const char* const WebPage;
  static const char* const SupportMail;

 private:
  void OpenForUser(const QUrl& link);
  void SayLinkNotOpened(const QUrl& link, const QString& why);
};

// The one About box of the program.
extern TAbout* About;
