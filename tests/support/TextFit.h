#pragma once
// Nothing cut: every text a window shows fits the control that shows it, on
// the fonts at hand. Walks a window's shown controls (captions, check boxes,
// buttons, value boxes, lists, group titles, table cells, event lines) and
// names each text that does not fit: too narrow a control, a control reaching
// past its parent, two texts lying over each other, or a text over a menu of
// the menu bar it stands in. Scrolled contents may reach past what is in
// view, except sideways where the view does not scroll so; what they hold is
// measured against its own room. A line edit whose text is longer than its
// box passes only while it shows the text's start and its tip the whole text.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <string>
#include <vector>

namespace textfit {

inline std::string Name(const QWidget* w) {
  std::string name = w->metaObject()->className();
  if (!w->objectName().isEmpty()) name += " " + w->objectName().toStdString();
  return name;
}

inline int TextWidth(const QFontMetrics& metrics, QString text) {
  int widest = 0;
  for (const QString& line : text.remove(QLatin1Char('&')).split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// The width a control needs to show its text whole; 0 when it shows none.
inline int NeededWidth(const QWidget* w, std::vector<std::string>& cut) {
  const QFontMetrics metrics = w->fontMetrics();
  const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty() || label->wordWrap()) return 0;
    if (label->height() < metrics.height() * int(label->text().count('\n') + 1))
      cut.push_back(Name(w) + " \"" + label->text().toStdString() + "\": too low");
    return label->sizeHint().width();
  }
  if (const auto* push = qobject_cast<const QPushButton*>(w)) {
    if (push->text().isEmpty()) return 0;
    return TextWidth(metrics, push->text()) + 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
           2 * frame + (push->icon().isNull() ? 0 : push->iconSize().width() + 4);
  }
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
    return static_cast<const QAbstractButton*>(w)->text().isEmpty() ? 0 : w->sizeHint().width();
  if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
    if (edit->text().isEmpty() || (edit->parentWidget() && qobject_cast<const QComboBox*>(edit->parentWidget())))
      return 0;
    const QMargins margins = edit->textMargins();
    return TextWidth(metrics, edit->text()) + 2 * frame + 4 + margins.left() + margins.right() + 1;
  }
  if (const auto* box = qobject_cast<const QComboBox*>(w)) {
    // Every entry, not only the chosen one: the list shows any of them.
    int widest = 0;
    for (int i = 0; i < box->count(); ++i) widest = std::max(widest, TextWidth(metrics, box->itemText(i)));
    if (widest == 0) return 0;
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, metrics.height()), box).width();
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
    if (group->title().isEmpty()) return 0;
    return TextWidth(metrics, group->title()) + 2 * metrics.averageCharWidth() +
           (group->isCheckable() ? 20 : 0);
  }
  return 0;
}

// A line edit longer than its box that the user reads from its start while
// not typing in it, with the whole text in its tip.
inline bool ShowsStartAndWholeInTip(const QWidget* w) {
  const auto* edit = qobject_cast<const QLineEdit*>(w);
  return edit && !edit->hasFocus() && edit->cursorPosition() == 0 && edit->toolTip().contains(edit->text());
}

inline bool ShowsText(const QWidget* w) {
  std::vector<std::string> ignored;
  return NeededWidth(w, ignored) > 0;
}

// The font a header draws column c's title in: bold while the column holds a
// selected cell and the header marks such columns.
inline QFontMetrics TitleMetrics(const QAbstractItemView* view, const QHeaderView* header, int c) {
  QFont font = header->font();
  if (header->highlightSections() && view->selectionModel() &&
      view->selectionModel()->columnIntersectsSelection(c, view->rootIndex()))
    font.setBold(true);
  return QFontMetrics(font);
}

// The cells of tables and trees: each text within its column.
inline void CheckItemViews(const QWidget* w, std::vector<std::string>& cut) {
  const int gap = 2 * (w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1);
  if (const auto* table = qobject_cast<const QTableWidget*>(w)) {
    const QFontMetrics metrics(table->font());
    for (int c = 0; c < table->columnCount(); ++c) {
      if (table->isColumnHidden(c)) continue;
      if (const QTableWidgetItem* head = table->horizontalHeaderItem(c);
          head && table->horizontalHeader()->isVisible() &&
          TextWidth(TitleMetrics(table, table->horizontalHeader(), c), head->text()) +
                  2 * table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table) >
              table->columnWidth(c))
        cut.push_back(Name(w) + " title \"" + head->text().toStdString() + "\": column too narrow");
      for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, c);
        if (!item || item->text().isEmpty()) continue;
        if (TextWidth(QFontMetrics(item->font()), item->text()) + gap > table->columnWidth(c))
          cut.push_back(Name(w) + " cell \"" + item->text().toStdString() + "\": column too narrow");
      }
    }
  }
  if (const auto* tree = qobject_cast<const QTreeWidget*>(w)) {
    const QFontMetrics metrics(tree->font());
    if (!tree->isHeaderHidden())
      for (int c = 0; c < tree->columnCount(); ++c)
        if (TextWidth(TitleMetrics(tree, tree->header(), c), tree->headerItem()->text(c)) +
                2 * tree->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, tree) >
            tree->columnWidth(c))
          cut.push_back(Name(w) + " title \"" + tree->headerItem()->text(c).toStdString() + "\": column too narrow");
    std::vector<const QTreeWidgetItem*> items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) items.push_back(tree->topLevelItem(i));
    for (std::size_t k = 0; k < items.size(); ++k)
      for (int i = 0; i < items[k]->childCount(); ++i) items.push_back(items[k]->child(i));
    for (const QTreeWidgetItem* item : items) {
      if (item->isHidden() || tree->columnCount() == 1) continue;
      const bool spanned = tree->isFirstColumnSpanned(tree->indexFromItem(item).row(),
                                                      tree->indexFromItem(item).parent());
      for (int c = 0; c < tree->columnCount() && !spanned; ++c) {
        if (item->text(c).isEmpty()) continue;
        int depth = 0;
        for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++depth;
        const int indent = c == 0 ? tree->indentation() * (depth + (tree->rootIsDecorated() ? 1 : 0)) : 0;
        if (indent + TextWidth(metrics, item->text(c)) + gap > tree->columnWidth(c))
          cut.push_back(Name(w) + " line part \"" + item->text(c).toStdString() + "\": column too narrow");
      }
    }
  }
}

// The scroll area whose contents hold w, or null: w's room is the contents',
// not the view's.
inline const QAbstractScrollArea* ScrollingArea(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p)) return area;
  return nullptr;
}
// Whether w is the view of a scroll area: what it shows may reach past it.
inline bool IsViewport(const QWidget* w) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
  return area && area->viewport() == w;
}

// The texts of root's shown controls that do not fit, one line each.
inline std::vector<std::string> CutTexts(const QWidget& root) {
  std::vector<std::string> cut;
  std::vector<const QWidget*> shown;
  for (const QWidget* w : root.findChildren<QWidget*>())
    if (w->isVisibleTo(&root)) shown.push_back(w);
  for (const QWidget* w : shown) {
    CheckItemViews(w, cut);
    const int needed = NeededWidth(w, cut);
    if (needed == 0) continue;
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
    else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) text = edit->text();
    else if (const auto* box = qobject_cast<const QComboBox*>(w)) text = box->currentText();
    else if (const auto* group = qobject_cast<const QGroupBox*>(w)) text = group->title();
    const std::string what = Name(w) + " \"" + text.toStdString() + "\"";
    if (w->width() < needed && !ShowsStartAndWholeInTip(w))
      cut.push_back(what + ": " + std::to_string(w->width()) + " px wide, needs " + std::to_string(needed));
    // Within its parent, unless the parent is a scroll area's view.
    const QWidget* parent = w->parentWidget();
    if (parent && parent != &root && !IsViewport(parent) && !parent->rect().contains(w->geometry()))
      cut.push_back(what + ": reaches past its parent " + Name(parent));
    if (parent == &root && !root.rect().contains(w->geometry()))
      cut.push_back(what + ": reaches past the window");
    // Contents that do not scroll sideways end at the view's side.
    if (const QAbstractScrollArea* area = ScrollingArea(w);
        area && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
        w->mapTo(area->viewport(), QPoint(w->width(), 0)).x() > area->viewport()->width())
      cut.push_back(what + ": reaches past the side of a view that does not scroll sideways");
    // Nor over a menu of the menu bar it lies in.
    if (const auto* bar = qobject_cast<const QMenuBar*>(parent))
      for (QAction* menu : bar->actions())
        if (menu->isVisible() && w->geometry().intersects(bar->actionGeometry(menu)))
          cut.push_back(what + ": lies over the menu \"" + menu->text().toStdString() + "\"");
    // No other text of the same parent lies over it.
    for (const QWidget* other : shown) {
      if (other == w || other->parentWidget() != parent || other < w || !ShowsText(other)) continue;
      // Controls that share a border (cells in a row) overlap by a few pixels.
      const QRect both = w->geometry().intersected(other->geometry());
      if (both.width() > 3 && both.height() > 3) cut.push_back(what + ": lies over " + Name(other));
    }
  }
  return cut;
}

}  // namespace textfit
