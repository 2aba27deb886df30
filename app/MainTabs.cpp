// The page control, the column heads above the rows, page changes and the
// mouse wheel over the pages.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "settings/PageControl.h"
#include "settings/UnitData.h"
#include "app/UnitMain.h"

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Pixels the page scrolls per notch of the wheel.
constexpr int kWheelStep = 20;
// One notch of the wheel in angle units.
constexpr int kWheelNotch = 120;

}  // namespace

void TMain::BuildPages(QWidget* central) {
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  HeadPanel = new QWidget(central);
  HeadPanel->setObjectName(QStringLiteral("HeadPanel"));
  HeadPanel->setFixedHeight(22);
  HeadPanel->setVisible(false);
  // The heads stand over the row's columns (number, caption, current value,
  // new value, range, step).
  auto head = [this](const char* text, int left) {
    auto* label = new QLabel(Q(text), HeadPanel);
    label->move(left, 3);
    return label;
  };
  Label5 = head("№", 20);
  Label1 = head("Описание", 80);
  Label2 = head("Текущее значение", 270);
  Label3 = head("Новое значение", 450);
  Label4 = head("Диапазон", 620);
  Label6 = head("Шаг", 750);

  Menu = new TPageControl(central);
  Menu->setObjectName(QStringLiteral("Menu"));
  connect(Menu, &TPageControl::currentChanged, this, [this] { MenuChange(); });
  // Like the heads, the pages appear once a configuration has been built.
  Menu->setVisible(false);
  layout->addWidget(HeadPanel);
  layout->addWidget(Menu, 1);

  // The wheel is served for the whole window, whichever control is under it.
  qApp->installEventFilter(this);
}

void TMain::MenuChange() {
  const auto* page = dynamic_cast<const TTabSheet*>(Menu->currentWidget());
  if (page) CurTabName->setText(page->Caption() + " " + page->Hint());
  WheelEnabled = true;
}

bool TMain::FormMouseWheel(int delta) {
  auto* page = dynamic_cast<TTabSheet*>(Menu->currentWidget());
  if (!page || !page->Box || !WheelEnabled) return false;
  // A combo box would change its value under the wheel; the page scrolls instead.
  if (qobject_cast<QComboBox*>(QApplication::focusWidget())) page->Box->setFocus();
  QScrollBar* bar = page->Box->verticalScrollBar();
  bar->setValue(bar->value() - delta * kWheelStep / kWheelNotch);
  page->Box->KeepFocusInView();
  return true;
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this) {
      const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
      if (delta != 0 && FormMouseWheel(delta)) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}
