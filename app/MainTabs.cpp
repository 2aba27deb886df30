// The page control, the column heads above the rows, page changes and the
// mouse wheel over the pages.
#include "app/MainTabs.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "settings/UnitData.h"
#include "app/UnitMain.h"

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Pixels the page scrolls per notch of the wheel.
constexpr int kWheelStep = 20;
// One notch of the wheel in angle units.
constexpr int kWheelNotch = 120;

}  // namespace

QFont MenuTabFont(bool active) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  font.setBold(active);
  return font;
}

TMenuTabBar::TMenuTabBar(QWidget* parent) : QTabBar(parent) {}

QSize TMenuTabBar::tabSizeHint(int index) const {
  const QString caption = tabText(index);
  if (const auto kept = sizeHints_.constFind(caption); kept != sizeHints_.cend()) return *kept;
  // Room for the bold caption, so a tab does not change size when it
  // becomes active.
  const QFontMetrics metrics(MenuTabFont(true));
  const QSize own = QTabBar::tabSizeHint(index);
  const QSize size(std::max(own.width(), metrics.horizontalAdvance(caption) + 16),
                   std::max(own.height(), metrics.height() + 8));
  sizeHints_.insert(caption, size);
  return size;
}

QSize TMenuTabBar::minimumTabSizeHint(int index) const {
  const QString caption = tabText(index);
  if (const auto kept = minimumHints_.constFind(caption); kept != minimumHints_.cend()) return *kept;
  const QSize size = QTabBar::minimumTabSizeHint(index);
  minimumHints_.insert(caption, size);
  return size;
}

void TMenuTabBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    sizeHints_.clear();
    minimumHints_.clear();
  }
  QTabBar::changeEvent(event);
}

void TMenuTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  for (int i = 0; i < count(); ++i) {
    if (!isTabVisible(i)) continue;
    QStyleOptionTab option;
    initStyleOption(&option, i);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    const bool active = i == currentIndex();
    painter.setFont(MenuTabFont(active));
    painter.setPen(isTabEnabled(i) ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
    painter.drawText(tabRect(i), Qt::AlignCenter, caption);
  }
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent), bar_(new TMenuTabBar(this)) {
  setTabBar(bar_);
  setFont(MenuTabFont(false));
}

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
  connect(Menu, &QTabWidget::currentChanged, this, [this] { MenuChange(); });
  // Like the heads, the pages appear once a configuration has been built.
  Menu->setVisible(false);
  layout->addWidget(HeadPanel);
  layout->addWidget(Menu, 1);

  // The wheel is served for the whole window, whichever control is under it.
  qApp->installEventFilter(this);
}

void TMain::MenuChange() {
  const auto* page = dynamic_cast<const TTabSheet*>(Menu->currentWidget());
  if (page) {
    CurTabName->setText(page->Caption() + " " + page->Hint());
    // A tool tip reads text that looks like markup as markup: such a hint from
    // the file is turned into markup that shows it as it stands.
    const QString hint = page->Hint();
    Menu->setToolTip(Qt::mightBeRichText(hint) ? Qt::convertFromPlainText(hint) : hint);
  }
  WheelEnabled = true;
}

bool TMain::FormMouseWheel(int delta) {
  auto* page = dynamic_cast<TTabSheet*>(Menu->currentWidget());
  if (!page || !page->Box || !WheelEnabled) return false;
  // A combo box would change its value under the wheel; the page scrolls instead.
  if (qobject_cast<QComboBox*>(QApplication::focusWidget())) page->Box->setFocus();
  QScrollBar* bar = page->Box->verticalScrollBar();
  bar->setValue(bar->value() - delta * kWheelStep / kWheelNotch);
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
