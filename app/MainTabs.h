#pragma once
// The page control of the main window: one tab per settings menu, the tabs
// drawn by the window itself (Arial, the active one bold, a disabled one grey).
#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>
#include <QTabBar>
#include <QTabWidget>

// The font of a page tab's caption.
QFont MenuTabFont(bool active);

class TMenuTabBar : public QTabBar {
 public:
  explicit TMenuTabBar(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The bar lays out all its tabs again for every tab added; the sizes are
  // kept by caption so a configuration of thousands of menus opens in
  // seconds. Forgotten when the font or the style changes.
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override;
  void changeEvent(QEvent* event) override;

 private:
  mutable QHash<QString, QSize> sizeHints_;
  mutable QHash<QString, QSize> minimumHints_;
};

class TPageControl : public QTabWidget {
 public:
  explicit TPageControl(QWidget* parent);
  TMenuTabBar* MenuTabBar() const { return bar_; }

 private:
  TMenuTabBar* bar_;
};
