#include "app/PaintPacer.h"

#include <QWidget>
#include <algorithm>

TPaintPacer::TPaintPacer(QObject* parent) : QObject(parent) {
  frame_.setSingleShot(true);
  frame_.setInterval(kFrameMs);
  connect(&frame_, &QTimer::timeout, this, [this] { Release(); });
}

TPaintPacer::~TPaintPacer() { Release(); }

void TPaintPacer::Hold(QWidget* widget) {
  // A hidden widget draws nothing when it changes; one that is held already waits.
  if (!widget || !widget->isVisible() || !widget->updatesEnabled()) return;
  widget->setUpdatesEnabled(false);
  held_.emplace_back(widget);
  if (!frame_.isActive()) frame_.start();
}

void TPaintPacer::Release() {
  frame_.stop();
  std::vector<QPointer<QWidget>> held;
  held.swap(held_);
  // Enabling updates again asks for the drawing the changes missed.
  for (const QPointer<QWidget>& widget : held)
    if (widget) widget->setUpdatesEnabled(true);
}
