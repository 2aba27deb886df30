#pragma once
// The page control of the main window: one page per settings menu and a row
// of tabs above them, drawn by the control itself (Arial, the active caption
// bold, grey while the control is disabled).
//
// A configuration may hold thousands of menus. A page is added in constant
// time, and the tabs are laid out once, when they are next drawn or hit, not
// again for every tab added.
#include <QFont>
#include <QHash>
#include <QString>
#include <QWidget>
#include <vector>

class QToolButton;
class TPageControl;

// The font of a page tab's caption.
QFont MenuTabFont(bool active);
// A tool tip reads text that looks like markup as markup: a hint from a file
// is turned into markup that shows it as it stands.
QString PlainToolTip(const QString& text);

// The row of tabs. Tabs that do not fit are reached with the two scroll
// buttons at its right end, or by choosing them with the keyboard.
class TMenuTabBar : public QWidget {
 public:
  explicit TMenuTabBar(TPageControl* control);
  // Where a tab is drawn; empty for a hidden tab.
  QRect tabRect(int index) const;
  // The tab under a point; -1 for none.
  int TabAt(const QPoint& point) const;
  // The tabs changed (added, removed, captions, visibility): lay them out
  // again before they are next drawn or hit.
  void TabsChanged();
  // The first shown tab is moved so that this one is seen whole.
  void MakeVisible(int index);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int TabWidth(const QString& caption) const;
  int TabHeight() const;
  void Layout() const;
  void ScrollBy(int step);
  void PlaceScrollButtons();
  int ScrollButtonsWidth() const;
  // The first tab drawn at the left edge; -1 when no tab is shown.
  int FirstShown() const;
  // The shown tab before `index`; -1 for none.
  int ShownBefore(int index) const;
  int Offset() const;  // left edge of the first shown tab in the row
  // Whether the row goes on past the room the scroll buttons leave.
  bool RowGoesOn() const;

  TPageControl* control_;
  QToolButton* left_;
  QToolButton* right_;
  int firstShown_ = 0;  // tab index drawn at the left edge
  bool buttonsPending_ = false;
  mutable bool dirty_ = true;
  mutable std::vector<int> lefts_;  // left edge of each tab in the whole row; -1 when hidden
  mutable int rowWidth_ = 0;
  mutable QHash<QString, int> widths_;  // by caption; forgotten when the font or style changes
};

class TPageControl : public QWidget {
  Q_OBJECT

 public:
  explicit TPageControl(QWidget* parent);
  TMenuTabBar* MenuTabBar() const { return bar_; }

  // Adds a page at the end; the first page added becomes the current one.
  int addTab(QWidget* page, const QString& caption);
  int count() const { return static_cast<int>(tabs_.size()); }
  int indexOf(const QWidget* page) const;
  QWidget* widget(int index) const;
  int currentIndex() const { return current_; }
  QWidget* currentWidget() const { return widget(current_); }
  void setCurrentIndex(int index);
  void setCurrentWidget(QWidget* page) { setCurrentIndex(indexOf(page)); }
  QString tabText(int index) const;
  void setTabText(int index, const QString& caption);
  QString tabToolTip(int index) const;
  // The current tab's tip is also the control's own tool tip.
  void setTabToolTip(int index, const QString& tip);
  bool isTabVisible(int index) const;
  // A hidden tab hides its page; when it was the current one the next shown
  // tab to its right (else to its left) becomes current.
  void setTabVisible(int index, bool visible);

  // The next (step 1) or previous (-1) shown tab after `from`, wrapping
  // around when asked; -1 when there is none.
  int NextShownTab(int from, int step, bool wrap) const;

 signals:
  void currentChanged(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TTab {
    QWidget* page = nullptr;
    QString caption;
    QString tip;
    bool visible = true;
  };
  bool ValidIndex(int index) const { return index >= 0 && index < count(); }
  // The current tab's stand-in: the next shown tab from `right` on, else
  // the nearest shown one before `left`; -1 for none.
  int ShownNeighbour(int right, int left) const;
  // A page deleted or taken away by its owner leaves the control.
  void PageGone(QObject* page);
  // The control's tool tip is the current tab's; none without a current tab.
  void ShowCurrentTip();
  void PlaceParts();
  QRect PaneRect() const;
  QRect PageRect() const;

  TMenuTabBar* bar_;
  QWidget* pane_;  // the pages' parent
  std::vector<TTab> tabs_;
  int current_ = -1;
};
