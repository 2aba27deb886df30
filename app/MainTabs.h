#pragma once
// The page control of the main window: one tab per settings menu, the tabs
// drawn by the window itself (Arial, the active one bold, a disabled one grey).
#include <QFont>
#include <QTabBar>
#include <QTabWidget>

// The font of a page tab's caption.
QFont MenuTabFont(bool active);

class TMenuTabBar : public QTabBar {
 public:
  explicit TMenuTabBar(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize tabSizeHint(int index) const override;
};

class TPageControl : public QTabWidget {
 public:
  explicit TPageControl(QWidget* parent);
  TMenuTabBar* MenuTabBar() const { return bar_; }

 private:
  TMenuTabBar* bar_;
};
