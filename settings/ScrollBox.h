#pragma once
// The scroll box of a settings page: a content widget holding the rows,
// moved up and down under the box by a scroll bar at its right edge. The bar
// is shown, once the rows are fitted, while the rows are taller than the box;
// the page also scrolls by the wheel, the keyboard, and to the row that takes
// the focus.
//
// A configuration may hold thousands of pages, each with its box. The box is
// one widget with its content and its bar, without the frame, viewport,
// bar holders and layouts a general scroll area builds for each.
#include <QWidget>

class QScrollBar;

class TScrollBox : public QWidget {
 public:
  explicit TScrollBox(QWidget* parent);
  QWidget* Content() const { return content_; }
  // Width the content is seen in: the box less its bar while shown.
  int ViewWidth() const;
  // Its value is how far the content is scrolled up.
  QScrollBar* verticalScrollBar() const { return bar_; }
  // Scrolls the least so that a widget inside the content is seen whole,
  // with some room around it.
  void EnsureVisible(const QWidget* widget);
  // Makes every row as wide as the box, now and whenever the box is resized;
  // from now on the bar is shown while it is needed.
  void FitRows();
  // Rows were shown, hidden or moved: the content ends below the last shown
  // row again, and the scroll range follows it.
  void RowsMoved();
  // After the page was scrolled by a key or the wheel: a focused control
  // carried out of sight hands the focus to the nearest control in view that
  // leaves the scroll keys to the page, or is shown again.
  void KeepFocusInView();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateRange();
  void ResizeContent();
  // Height the content needs for its shown rows.
  int RowsHeight() const;

  QWidget* content_;
  QScrollBar* bar_;
  bool fitted_ = false;
};
