/*
 * Builds the About dialog at a fixed size and places its labels, two link labels and a button at
 * fixed coordinates. The link labels pass mouse moves, leaving, releases and left clicks to the
 * dialog through callbacks. The dialog recolours a link on those events and hands the web page or
 * mail link to OpenLink. When a link fails to open, SayLinkNotOpened builds the message and passes
 * it to ShowLinkFailure. The first dialog built becomes the global About, and its destructor
 * clears that pointer only if it still names this dialog.
 */
#include "settings/UnitAbout.h"

#include <QFont>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>

#include "settings/DesktopLink.h"
#include "settings/FileOpenFailure.h"
#include "settings/MessageDialog.h"

TAbout* About = nullptr;

const char* const TAbout::WebPage = "https://ravik.example.org/";
const char* const TAbout::SupportMail = "mailto:support@ravik.example.org";

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

const QColor kRest(0xFF, 0x00, 0x00);
const QColor kHover(0x00, 0x00, 0xFF);    // 0xFF0000 as a Windows colour value
const QColor kVisited(0x80, 0x00, 0x80);  // 0x800080

// The colour goes into the WindowText role of the label's own palette, and the underline into its
// font; a null label is ignored.
void Paint(QLabel* label, const QColor& color, bool underline) {
  if (!label) return;
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  QFont font = label->font();
  font.setUnderline(underline);
  label->setFont(font);
}

}  // namespace

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove();
  QLabel::mouseMoveEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  if (OnMouseLeave) OnMouseLeave();
  QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // OnClick fires only for a left-button release inside the label. OnMouseUp fires on every
  // release, so the visited colour also follows a right click or a drag out.
  const bool inside = rect().contains(event->position().toPoint());
  if (inside && event->button() == Qt::LeftButton && OnClick) OnClick();
  if (OnMouseUp) OnMouseUp();
}

TAbout::TAbout(QWidget* parent, const QString& caption) : QDialog(parent) {
  setWindowTitle(caption);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(292, 161);
  QFont bold = font();
  bold.setBold(true);

  Logo = new QLabel(this);
  Logo->setGeometry(12, 12, 64, 64);
  Logo->setFrameShape(QFrame::StyledPanel);
  Label4 = new QLabel(Q("Ravik"), this);
  Label4->setGeometry(92, 12, 188, 18);
  Label4->setFont(bold);
  Version = new QLabel(Q("Версия 3.0.0"), this);
  Version->setGeometry(92, 32, 188, 18);
  Label1 = new QLabel(Q("Ravik Энерго"), this);
  Label1->setGeometry(92, 52, 188, 18);
  Label1->setFont(bold);
  Label2 = new QLabel(Q("2026"), this);
  Label2->setGeometry(92, 72, 188, 18);
  Label3 = new TLinkLabel(this);
  Label3->setText(Q("ravik.example.org"));
  Label3->setGeometry(92, 92, 188, 18);
  Label5 = new TLinkLabel(this);
  Label5->setText(Q("support@ravik.example.org"));
  Label5->setGeometry(92, 110, 188, 18);
  // Both link labels share one set of recolour handlers, and each lambda captures its own label.
  // The handler therefore paints only the label under the mouse.
  for (TLinkLabel* label : {Label3, Label5}) {
    Paint(label, kRest, false);
    label->OnMouseMove = [this, label] { Label3MouseMove(label); };
    label->OnMouseLeave = [this, label] { Label3MouseLeave(label); };
    label->OnMouseUp = [this, label] { Label3MouseUp(label); };
  }
  Label3->OnClick = [this] { Label3Click(); };
  Label5->OnClick = [this] { Label5Click(); };

  BitBtn1 = new QPushButton(Q("Да"), this);
  BitBtn1->setGeometry(108, 132, 75, 25);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  OpenLink = [this](const QUrl& url) {
    // The inner callback carries the same url, so a failure reported later names the link that was
    // asked for.
    return OpenLinkOnDesktop(url, this, [this, url](const QString& why) { SayLinkNotOpened(url, why); });
  };
  ShowLinkFailure = [this](const QString& caption, const QString& text) {
    ShowNoticeWhenFree(caption.toStdString(), text.toStdString(), 3, this);
  };
  // A second dialog built while one exists does not replace the global pointer.
  if (!About) About = this;
}

TAbout::~TAbout() {
  ReleaseLinkOpeners(this);
  if (About == this) About = nullptr;
}

void TAbout::BitBtn1Click() { close(); }

void TAbout::Label3Click() { OpenForUser(QUrl(QString::fromLatin1(WebPage))); }

void TAbout::Label5Click() { OpenForUser(QUrl(QString::fromLatin1(SupportMail))); }

void TAbout::OpenForUser(const QUrl& link) {
  // With no OpenLink set, the click does nothing and no message is shown. A false return reports
  // the reason given by WhyLinkNotOpened.
  if (!OpenLink || OpenLink(link)) return;
  SayLinkNotOpened(link, WhyLinkNotOpened(link));
}

void TAbout::SayLinkNotOpened(const QUrl& link, const QString& why) {
  // The desktop only says that it failed; the user is told what and why.
  if (ShowLinkFailure)
    ShowLinkFailure(windowTitle(), QStringLiteral("Не удалось открыть ссылку:\n") + link.toDisplayString() +
                                       QLatin1Char('\n') + why);
}

void TAbout::Label3MouseMove(QLabel* label) { Paint(label, kHover, true); }

void TAbout::Label3MouseLeave(QLabel* label) { Paint(label, kRest, false); }

void TAbout::Label3MouseUp(QLabel* label) { Paint(label, kVisited, false); }
