/*
 * Shows one page at a time beneath a row of tabs that the bar draws itself. TPageControl keeps
 * each tab's page, caption, tip and visibility in a vector, together with the current index. Pages
 * are children of an inner pane, and the control watches that pane so a page that is deleted or
 * moved elsewhere drops out of the list. TMenuTabBar reads the tabs through the control and keeps
 * a lazy layout: TabsChanged marks it dirty, and the next query rebuilds every tab's left edge
 * from cached caption widths. Scrolling is kept as the index of the first drawn tab, whose left
 * edge is the offset subtracted from every position.
 */
#include "settings/PageControl.h"

#include <QChildEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

QFont MenuTabFont(bool active) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  font.setBold(active);
  return font;
}

QString PlainToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

// ---------------------------------------------------------------------------
// The row of tabs.

TMenuTabBar::TMenuTabBar(TPageControl* control)
    : QWidget(control), control_(control), left_(new QToolButton(this)), right_(new QToolButton(this)) {
  // Keyboard focus reaches the bar only by Tab. The scroll buttons take no focus, so focus stays
  // on the bar. The buttons repeat while held and stay hidden until PlaceScrollButtons finds the
  // row too wide.
  setFocusPolicy(Qt::TabFocus);
  for (QToolButton* button : {left_, right_}) {
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
  }
  left_->setArrowType(Qt::LeftArrow);
  right_->setArrowType(Qt::RightArrow);
  connect(left_, &QToolButton::clicked, this, [this] { ScrollBy(-1); });
  connect(right_, &QToolButton::clicked, this, [this] { ScrollBy(1); });
}

// Uses the style's tab height for one line of the widget font, but never less than the bold
// caption font's height plus 8, so the bold active caption always fits.
int TMenuTabBar::TabHeight() const {
  QStyleOptionTab option;
  option.initFrom(this);
  option.shape = QTabBar::RoundedNorth;
  const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
  const QSize own = style()->sizeFromContents(QStyle::CT_TabBarTab, &option,
                                              QSize(0, fontMetrics().height() + vframe), this);
  return std::max(own.height(), QFontMetrics(MenuTabFont(true)).height() + 8);
}

int TMenuTabBar::TabWidth(const QString& caption) const {
  // Widths are cached by caption, so tabs with equal captions are measured once until a font or
  // style change clears the cache.
  if (const auto kept = widths_.constFind(caption); kept != widths_.cend()) return *kept;
  // Room for the bold caption, so a tab does not change size when it becomes
  // active.
  const int text = QFontMetrics(MenuTabFont(true)).horizontalAdvance(caption);
  QStyleOptionTab option;
  option.initFrom(this);
  option.shape = QTabBar::RoundedNorth;
  option.text = caption;
  const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
  const QSize own = style()->sizeFromContents(QStyle::CT_TabBarTab, &option,
                                              QSize(text + hframe, fontMetrics().height()), this);
  // A tab is at least as wide as its caption plus 16 px: for example, a 100 px caption that the
  // style sizes to 112 gets 116.
  const int width = std::max(own.width(), text + 16);
  widths_.insert(caption, width);
  return width;
}

void TMenuTabBar::TabsChanged() {
  dirty_ = true;
  // Pulls firstShown_ back into range: with 10 tabs and firstShown_ at 11 it becomes 9, and with
  // no tabs it becomes 0.
  firstShown_ = std::clamp(firstShown_, 0, std::max(0, control_->count() - 1));
  update();
  // Laying the tabs out costs as much as there are tabs: the scroll buttons
  // are placed once the changes made together are all in.
  if (buttonsPending_) return;
  buttonsPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        buttonsPending_ = false;
        PlaceScrollButtons();
      },
      Qt::QueuedConnection);
}

// Runs only when the layout is dirty. Each shown tab's left edge is the sum of the widths of the
// shown tabs before it; hidden tabs get -1 and take no room. For example, widths 80, hidden, 100
// give lefts 0, -1, 80 and a row width of 180. Mutable members let const queries refresh the
// layout.
void TMenuTabBar::Layout() const {
  if (!dirty_) return;
  dirty_ = false;
  const int n = control_->count();
  lefts_.assign(static_cast<size_t>(n), -1);
  int x = 0;
  for (int i = 0; i < n; ++i) {
    if (!control_->isTabVisible(i)) continue;
    lefts_[size_t(i)] = x;
    x += TabWidth(control_->tabText(i));
  }
  rowWidth_ = x;
}

int TMenuTabBar::ShownBefore(int index) const {
  // Clamping to count lets any index past the end give the last shown tab, because NextShownTab
  // begins one step below its argument.
  return control_->NextShownTab(std::min(index, control_->count()), -1, false);
}

int TMenuTabBar::FirstShown() const {
  // firstShown_ may name a tab that was hidden after it was chosen. In that case the next shown
  // tab to its right stands in, else the nearest one to its left, and -1 when no tab is shown.
  if (control_->isTabVisible(firstShown_)) return firstShown_;
  const int next = control_->NextShownTab(firstShown_, 1, false);
  return next >= 0 ? next : ShownBefore(firstShown_);
}

int TMenuTabBar::Offset() const {
  Layout();
  const int first = FirstShown();
  return first >= 0 ? lefts_[size_t(first)] : 0;
}

// For example, a row 500 wide at offset 100, in a bar 300 wide with 40 px of buttons, gives 400 >
// 260, so more tabs lie to the right.
bool TMenuTabBar::RowGoesOn() const { return rowWidth_ - Offset() > width() - ScrollButtonsWidth(); }

int TMenuTabBar::ScrollButtonsWidth() const {
  Layout();
  // Zero when the whole row fits the bar; otherwise, room for two buttons of at least 16 px each
  // at the bar's right end.
  if (rowWidth_ <= width()) return 0;
  return 2 * std::max(16, style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this));
}

QRect TMenuTabBar::tabRect(int index) const {
  Layout();
  if (index < 0 || index >= int(lefts_.size()) || lefts_[size_t(index)] < 0) return {};
  // A tab scrolled off to the left gets a negative x.
  return QRect(lefts_[size_t(index)] - Offset(), 0, TabWidth(control_->tabText(index)), height());
}

int TMenuTabBar::TabAt(const QPoint& point) const {
  Layout();
  // Points outside the bar or over the scroll buttons hit no tab.
  if (!rect().contains(point) || point.x() >= width() - ScrollButtonsWidth()) return -1;
  const int x = point.x() + Offset();
  // Shown tabs have rising left edges, so the walk stops at the first tab that starts right of the
  // point.
  for (int i = FirstShown(); i >= 0; i = control_->NextShownTab(i, 1, false)) {
    const int left = lefts_[size_t(i)];
    if (left > x) break;
    if (x < left + TabWidth(control_->tabText(i))) return i;
  }
  return -1;
}

void TMenuTabBar::MakeVisible(int index) {
  Layout();
  if (index < 0 || index >= int(lefts_.size()) || lefts_[size_t(index)] < 0) return;
  const int room = width() - ScrollButtonsWidth();
  const int left = lefts_[size_t(index)];
  const int right = left + TabWidth(control_->tabText(index));
  // A tab starting left of the view becomes the first drawn tab. Otherwise the loop never passes
  // this tab, so a tab wider than the room is shown from its left edge. For example, with room
  // 260, a tab spanning 400..480 advances the first drawn tab until the offset reaches 220.
  if (left < Offset()) {
    firstShown_ = index;
  } else {
    // Move the first shown tab right until this one ends inside the room.
    while (right - Offset() > room && firstShown_ < index) firstShown_ = control_->NextShownTab(firstShown_, 1, false);
  }
  PlaceScrollButtons();
  update();
}

void TMenuTabBar::ScrollBy(int step) {
  // Left scrolls back one shown tab. Right scrolls only while the row goes on past the room, so
  // the last tab stops at the buttons instead of scrolling away.
  const int next = step < 0 ? ShownBefore(firstShown_) : RowGoesOn() ? control_->NextShownTab(firstShown_, 1, false) : -1;
  if (next >= 0) firstShown_ = next;
  PlaceScrollButtons();
  update();
}

void TMenuTabBar::PlaceScrollButtons() {
  const int buttons = ScrollButtonsWidth();
  // When the whole row fits, scrolling is reset so every tab is drawn from the left edge.
  if (buttons == 0) {
    firstShown_ = 0;
    left_->hide();
    right_->hide();
    return;
  }
  const int each = buttons / 2;
  left_->setGeometry(width() - buttons, 0, each, height());
  right_->setGeometry(width() - each, 0, each, height());
  // Left is enabled while a shown tab lies before the first drawn one; right is enabled while the
  // row goes on past the room.
  left_->setEnabled(ShownBefore(firstShown_) >= 0);
  right_->setEnabled(RowGoesOn());
  left_->show();
  right_->show();
}

QSize TMenuTabBar::sizeHint() const {
  Layout();
  // Asks for the whole row's width; the minimum width is zero because the scroll buttons reach the
  // rest.
  return QSize(rowWidth_, TabHeight());
}

QSize TMenuTabBar::minimumSizeHint() const { return QSize(0, TabHeight()); }

void TMenuTabBar::paintEvent(QPaintEvent*) {
  Layout();
  QStylePainter painter(this);
  // Clipping to the room left of the buttons cuts a partly fitting last tab off there, so it does
  // not draw under them.
  painter.setClipRect(QRect(0, 0, width() - ScrollButtonsWidth(), height()));
  const int offset = Offset();
  const int room = width() - ScrollButtonsWidth();
  const int current = control_->currentIndex();
  auto drawTab = [&](int i, int previousShown, int nextShown) {
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.rect = tabRect(i);
    option.row = 0;
    const bool active = i == current;
    const bool focused = active && hasFocus();
    if (active) option.state |= QStyle::State_Selected;
    // The row's focus is the current tab's alone.
    option.state.setFlag(QStyle::State_HasFocus, focused);
    if (!isEnabled()) option.state &= ~QStyle::State_Enabled;
    // The tab's position and selectedPosition come from its shown neighbours, even ones scrolled
    // out of view. This lets the style draw each edge as part of one unbroken row and know which
    // edge meets the selected tab.
    option.position = previousShown < 0 && nextShown < 0 ? QStyleOptionTab::OnlyOneTab
                      : previousShown < 0                 ? QStyleOptionTab::Beginning
                      : nextShown < 0                     ? QStyleOptionTab::End
                                                          : QStyleOptionTab::Middle;
    option.selectedPosition = previousShown >= 0 && previousShown == current ? QStyleOptionTab::PreviousIsSelected
                              : nextShown >= 0 && nextShown == current      ? QStyleOptionTab::NextIsSelected
                                                                            : QStyleOptionTab::NotAdjacent;
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    painter.setFont(MenuTabFont(active));
    painter.setPen(isEnabled() ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
    painter.drawText(option.rect, Qt::AlignCenter, control_->tabText(i));
    if (focused) {
      // The frame a focused tab gets from the style, inside the tab's edges.
      QStyleOptionFocusRect frame;
      frame.initFrom(this);
      frame.backgroundColor = palette().color(QPalette::Window);
      const int inset = 1 + style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
      frame.rect = option.rect.adjusted(inset + 1, inset, -inset, -inset);
      painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
    }
  };
  // Tabs before the first shown one lie left of the bar.
  int previousShown = ShownBefore(FirstShown());
  int currentPrevious = -1;
  int currentNext = -1;
  for (int i = FirstShown(); i >= 0;) {
    const int nextShown = control_->NextShownTab(i, 1, false);
    const int left = lefts_[size_t(i)] - offset;
    if (left >= room) break;
    // The current tab is skipped here; its neighbours are kept for the call after the loop.
    if (i == current) {
      currentPrevious = previousShown;
      currentNext = nextShown;
    } else {
      drawTab(i, previousShown, nextShown);
    }
    previousShown = i;
    i = nextShown;
  }
  // The active tab is drawn last, over its neighbours.
  if (current >= FirstShown() && control_->isTabVisible(current) && lefts_[size_t(current)] - offset < room)
    drawTab(current, currentPrevious, currentNext);
}

void TMenuTabBar::mousePressEvent(QMouseEvent* event) {
  // Other buttons are ignored, so the press goes on to the parent. A press on no tab, or on the
  // scroll buttons, changes nothing.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const int tab = TabAt(event->position().toPoint());
  if (tab >= 0) control_->setCurrentIndex(tab);
}

void TMenuTabBar::keyPressEvent(QKeyEvent* event) {
  const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
  // Only plain Left and Right are taken, and they do not wrap at either end. Any other key is
  // ignored and goes on to the control, which handles Ctrl+Tab.
  if (step == 0 || event->modifiers() != Qt::NoModifier) {
    event->ignore();
    return;
  }
  const int next = control_->NextShownTab(control_->currentIndex(), step, false);
  if (next >= 0) control_->setCurrentIndex(next);
}

void TMenuTabBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The buttons are placed first, since the new width may show or hide them and so changes the
  // room; then the current tab is brought back into view.
  PlaceScrollButtons();
  MakeVisible(control_->currentIndex());
}

void TMenuTabBar::changeEvent(QEvent* event) {
  // The cached caption widths and the layout both depend on font and style, so both are rebuilt.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    widths_.clear();
    TabsChanged();
  }
  QWidget::changeEvent(event);
}

bool TMenuTabBar::event(QEvent* event) {
  // A tab with a tip shows it over that tab's rect, so the tip closes when the pointer leaves the
  // tab. Anywhere else, the event goes to QWidget.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int tab = TabAt(help->pos());
    if (tab >= 0 && !control_->tabToolTip(tab).isEmpty()) {
      QToolTip::showText(help->globalPos(), PlainToolTip(control_->tabToolTip(tab)), this, tabRect(tab));
      return true;
    }
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------------------
// The control.

TPageControl::TPageControl(QWidget* parent)
    : QWidget(parent), bar_(new TMenuTabBar(this)), pane_(new QWidget(this)) {
  // Set on the control, this font passes to the bar and the pages unless they set their own.
  setFont(MenuTabFont(false));
  // Tab reaches the control at its row of tabs, where the arrow keys work.
  setFocusPolicy(Qt::TabFocus);
  setFocusProxy(bar_);
  // A page that is deleted or moved to another parent makes the pane send ChildRemoved, which
  // removes its tab.
  pane_->installEventFilter(this);
  PlaceParts();
}

int TPageControl::addTab(QWidget* page, const QString& caption) {
  if (!page) return -1;
  tabs_.push_back(TTab{page, caption, QString(), true});
  // Reparenting to the pane puts the page under the watch that removes its tab when it leaves.
  page->setParent(pane_);
  const int index = count() - 1;
  // This only marks the layout dirty, so adding many tabs stays cheap until the next paint or hit.
  bar_->TabsChanged();
  if (current_ < 0) {
    current_ = index;
    page->setGeometry(PageRect());
    page->show();
    ShowCurrentTip();
    emit currentChanged(current_);
  } else {
    // Later pages stay hidden until chosen; only the current page is shown.
    page->hide();
  }
  return index;
}

int TPageControl::indexOf(const QWidget* page) const {
  if (!page) return -1;
  for (int i = count() - 1; i >= 0; --i)
    if (tabs_[size_t(i)].page == page) return i;
  return -1;
}

QWidget* TPageControl::widget(int index) const { return ValidIndex(index) ? tabs_[size_t(index)].page : nullptr; }

void TPageControl::setCurrentIndex(int index) {
  // An invalid or already current index changes nothing and sends no signal.
  if (!ValidIndex(index) || index == current_) return;
  if (QWidget* old = currentWidget()) old->hide();
  current_ = index;
  QWidget* page = tabs_[size_t(index)].page;
  // The page is sized on every switch, because PlaceParts resizes only the current page and a
  // hidden page may keep an old size.
  page->setGeometry(PageRect());
  page->show();
  bar_->MakeVisible(index);
  bar_->update();
  ShowCurrentTip();
  emit currentChanged(current_);
}

QString TPageControl::tabText(int index) const { return ValidIndex(index) ? tabs_[size_t(index)].caption : QString(); }

void TPageControl::setTabText(int index, const QString& caption) {
  // An unchanged caption leaves the layout alone.
  if (!ValidIndex(index) || tabs_[size_t(index)].caption == caption) return;
  tabs_[size_t(index)].caption = caption;
  bar_->TabsChanged();
}

QString TPageControl::tabToolTip(int index) const { return ValidIndex(index) ? tabs_[size_t(index)].tip : QString(); }

void TPageControl::setTabToolTip(int index, const QString& tip) {
  if (!ValidIndex(index)) return;
  tabs_[size_t(index)].tip = tip;
  if (index == current_) ShowCurrentTip();
}

void TPageControl::ShowCurrentTip() { setToolTip(PlainToolTip(tabToolTip(current_))); }

bool TPageControl::isTabVisible(int index) const { return ValidIndex(index) && tabs_[size_t(index)].visible; }

void TPageControl::setTabVisible(int index, bool visible) {
  if (!ValidIndex(index) || tabs_[size_t(index)].visible == visible) return;
  tabs_[size_t(index)].visible = visible;
  bar_->TabsChanged();
  // Showing a tab, or hiding one that is not current, needs no new current tab.
  if (visible || index != current_) {
    if (!visible) tabs_[size_t(index)].page->hide();
    return;
  }
  // Uses index + 1 because the hidden tab still holds its place in the list.
  const int next = ShownNeighbour(index + 1, index);
  tabs_[size_t(index)].page->hide();
  // current_ is cleared so setCurrentIndex does not skip the change. With no other shown tab, the
  // hidden tab stays current and its page stays hidden.
  if (next >= 0) {
    current_ = -1;
    setCurrentIndex(next);
  }
}

// Takes up to n steps from `from`, which may be -1 or n to start before the first or after the
// last tab. Without wrap, leaving either end gives -1; with wrap, the walk continues at the other
// end. `from` itself is never returned: with 5 tabs shown only at 1 and 3, from 3 step 1 with wrap
// visits 4, 0, 1 and gives 1, while with only tab 3 shown it gives -1.
int TPageControl::NextShownTab(int from, int step, bool wrap) const {
  const int n = count();
  if (n == 0) return -1;
  int at = from;
  for (int pass = 0; pass < n; ++pass) {
    at += step;
    if (at < 0 || at >= n) {
      if (!wrap) return -1;
      at = at < 0 ? n - 1 : 0;
    }
    if (at != from && tabs_[size_t(at)].visible) return at;
  }
  return -1;
}

int TPageControl::ShownNeighbour(int right, int left) const {
  // Starting at right - 1 makes the search include `right` itself, since NextShownTab begins one
  // step on.
  const int next = NextShownTab(right - 1, 1, false);
  return next >= 0 ? next : NextShownTab(left, -1, false);
}

void TPageControl::PageGone(QObject* page) {
  // Tabs are matched by pointer alone, because a removed child may already be destroyed. Pane
  // children that are not pages are passed over.
  int index = -1;
  for (int i = count() - 1; i >= 0; --i)
    if (tabs_[size_t(i)].page == page) {
      index = i;
      break;
    }
  if (index < 0) return;
  tabs_.erase(tabs_.begin() + index);
  bar_->TabsChanged();
  if (index > current_) return;
  if (index < current_) {
    // When the removed tab was left of the current one, the same page stays current at an index
    // one lower, and no currentChanged is sent.
    --current_;
    return;
  }
  // The current page went: the next shown one to its right takes its place,
  // else the one to its left.
  current_ = -1;
  // After the erase, the tab that was right of the gone one sits at index, so both arguments are
  // index.
  const int next = ShownNeighbour(index, index);
  if (next >= 0) {
    setCurrentIndex(next);
  } else {
    // With no tab left to show, the control has no current tab and no tip, and it reports -1.
    ShowCurrentTip();
    emit currentChanged(-1);
  }
}

bool TPageControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pane_ && event->type() == QEvent::ChildRemoved)
    PageGone(static_cast<QChildEvent*>(event)->child());
  return QWidget::eventFilter(watched, event);
}

QRect TPageControl::PaneRect() const {
  // The pane starts where the bar ends, less the style's base overlap, so the pane frame's top
  // line runs under the tabs. For example, a 24 px bar with a 2 px overlap gives a pane top of 22.
  const int bar = bar_->minimumSizeHint().height();
  const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
  const int top = std::max(0, bar - overlap);
  return QRect(0, top, width(), std::max(0, height() - top));
}

QRect TPageControl::PageRect() const {
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  // Pages fill the pane inside its frame width on each side, in pane coordinates.
  return pane_->rect().adjusted(frame, frame, -frame, -frame);
}

void TPageControl::PlaceParts() {
  pane_->setGeometry(PaneRect());
  bar_->setGeometry(0, 0, width(), bar_->minimumSizeHint().height());
  // The bar overlaps the top of the pane, so it is raised to paint its tabs over the frame.
  bar_->raise();
  if (QWidget* page = currentWidget()) page->setGeometry(PageRect());
}

void TPageControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceParts();
}

void TPageControl::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionTabWidgetFrame option;
  option.initFrom(this);
  // The frame is drawn around the pane, with the bar's place and size passed along so the style
  // can fit the frame to the tabs.
  option.rect = PaneRect();
  option.shape = QTabBar::RoundedNorth;
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  option.tabBarSize = bar_->size();
  option.tabBarRect = bar_->geometry();
  painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

void TPageControl::keyPressEvent(QKeyEvent* event) {
  const bool control = event->modifiers() & Qt::ControlModifier;
  const int key = event->key();
  if (!control || (key != Qt::Key_Tab && key != Qt::Key_Backtab)) {
    event->ignore();
    return;
  }
  // Ctrl+Tab steps forward; Ctrl+Shift+Tab or Backtab steps back. Both wrap round the shown tabs.
  const int step = key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
  const int next = NextShownTab(current_, step, true);
  if (next >= 0) setCurrentIndex(next);
}
