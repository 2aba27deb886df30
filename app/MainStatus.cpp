// The status bar of the main window and the resize rule of its panels.
#include "app/MainStatus.h"

#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <algorithm>

#include "app/UnitMain.h"

namespace {

constexpr int kProgressPanelWidth = 530;
constexpr int kClockPanelWidth = 40;

}  // namespace

QString StatusClockText(const QDateTime& now) {
  return now.toString(QStringLiteral("dd.MM.yyyy  hh:mm:ss "));
}

void TMain::BuildStatusBar() {
  StatusText = new QLabel(this);
  StatusText->setTextFormat(Qt::PlainText);
  StatusText->setObjectName(QStringLiteral("StatusText"));
  StatusText->setFixedWidth(kStatusPanelWidth);
  // A label of fixed size changes its text without laying the window out
  // again: the status text changes with every step of an exchange.
  StatusText->setText(QStringLiteral("0%"));
  StatusText->setFixedHeight(StatusText->sizeHint().height());
  StatusText->clear();
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 1);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  // The bar is as wide as its panel, but gives way to the clock when the
  // platform's margins leave less room than the panels ask for.
  progressWidth_ = kProgressPanelWidth;
  ProgressBar->setMinimumWidth(0);
  ProgressBar->setMaximumWidth(progressWidth_);
  StatusClock = new QLabel(this);
  StatusClock->setObjectName(QStringLiteral("StatusClock"));
  StatusClock->setMinimumWidth(
      std::max(kClockPanelWidth, StatusClock->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000  00:00:00 "))));
  StatusClock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusBar()->addWidget(StatusText);
  statusBar()->addWidget(ProgressBar, 1);
  statusBar()->addPermanentWidget(StatusClock);
  statusBar()->setSizeGripEnabled(false);
}

void TMain::FormResize(int newWidth) {
  // The progress panel takes up what the window gained or lost.
  progressWidth_ += newWidth - lastWidth_;
  lastWidth_ = newWidth;
  ProgressBar->setMaximumWidth(std::max(0, progressWidth_));
}

void TMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize(event->size().width());
  ShowConnectionText();
}
