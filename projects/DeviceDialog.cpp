/*
 * Runs a fixed-size modal dialog that takes one of two forms. Without a device type it offers the
 * .rvk base configurations found in the program folder's configuration subfolder. With a device
 * type it asks for a four-character serial and an order code edited cell by cell.
 * BaseConfigurations feeds both forms, and when it finds nothing a message is shown and nothing is
 * returned. Accepting returns the chosen base name, or the serial passed through SerialEntry with
 * the edited order code written back into order; any other ending returns an empty string.
 */
#include "projects/DeviceDialog.h"

#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>

#include "projects/ListSel.h"
#include "settings/FocusInSight.h"
#include "projects/MessageDialog.h"
#include "projects/ModalSeam.h"
#include "projects/ProjectNames.h"

namespace tabrin {

namespace {

QFont BoldFont(const QString& family, int size) {
  QFont font(family, size);
  font.setBold(true);
  return font;
}

QLabel* AddLabel(QDialog& form, const QString& text, int left, int top, const QString& name) {
  auto* label = new QLabel(text, &form);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace

// programDir is joined without a separator, so it must already end with one; names come sorted and
// lose their four-character extension: "Base.rvk" gives "Base".
QStringList BaseConfigurations(const QString& programDir) {
  QStringList names;
  const QDir folder(programDir + QStringLiteral("Конфигурации"));
  for (const QString& file : folder.entryList({QStringLiteral("*.rvk")}, QDir::Files, QDir::Name))
    names << file.left(file.size() - 4);
  return names;
}

QString ShowDeviceDialog(QWidget* owner, const QString& programDir, const QString& deviceType, const QString& serial,
                         TDeviceDialogMode mode, TOrderData& order) {
  const QStringList bases = BaseConfigurations(programDir);
  if (bases.isEmpty()) {
    MessageDialog(QStringLiteral("Поиск конфигурации"), QStringLiteral("Не удалось найти базовые конфигурации устройства"),
                  0, 4);
    return {};
  }
  QDialog form(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  form.setObjectName(QStringLiteral("DeviceDialog"));
  form.setWindowTitle(QStringLiteral("Выбор устройства"));
  form.setFixedSize(240, 270);
  // Centres the 240 x 270 dialog on its owner by offsetting half its size, 120 and 135.
  if (owner) form.move(owner->geometry().center() - QPoint(120, 135));

  QTreeWidget* tree = nullptr;
  QLineEdit* edit = nullptr;
  TListSel* cells = nullptr;
  if (deviceType.isEmpty()) {
    tree = new QTreeWidget(&form);
    tree->setObjectName(QStringLiteral("Bases"));
    // The tree spans 225 x 200 from (5, 5), ending at y 205, just above the buttons placed at y
    // 208.
    tree->setGeometry(5, 5, form.width() - 15, form.height() - 50 - 20);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setFont(BoldFont(QStringLiteral("Arial"), 9));
    for (const QString& base : bases) tree->addTopLevelItem(new QTreeWidgetItem(QStringList{base}));
  } else {
    AddLabel(form, QStringLiteral("Введите серийный номер\nи код заказа устройства\n") + deviceType, 25, 10,
             QStringLiteral("Title"));
    QLabel* serialLabel = AddLabel(form, QStringLiteral("Серийный номер:"), 25, 80, QStringLiteral("SerialLabel"));
    QLabel* mask = AddLabel(form, QStringLiteral("XXXXXXXX"), 25, 103, QStringLiteral("SerialMask"));
    mask->setFont(BoldFont(QStringLiteral("Microsoft Sans Serif"), 10));
    mask->adjustSize();
    edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("Serial"));
    edit->setFont(BoldFont(QStringLiteral("Arial"), 10));
    // 37 px, or what four of the widest digits need on the fonts at hand.
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const int editWidth = std::max(37, edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 2 * frame + 8);
    // The edit sits two pixels right of the mask label, but never left of x 101.
    edit->setGeometry(std::max(101, mask->x() + mask->width() + 2), 100, editWidth, 20);
    // Longer preset serials are cut to four characters, matching the four-digit width above.
    edit->setMaxLength(4);
    edit->setText(serial);
    // Selecting the preset serial lets the first keystroke replace it.
    edit->selectAll();
    QLabel* codeLabel = AddLabel(form, QStringLiteral("Код заказа:"), 25, 135, QStringLiteral("OrderCodeLabel"));
    // A code longer than the dialog is wide scrolls sideways; the cell that
    // takes the focus is scrolled into view.
    auto* cellsView = new QScrollArea(&form);
    cellsView->setObjectName(QStringLiteral("OrderCodeView"));
    cellsView->setFrameShape(QFrame::NoFrame);
    cellsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int barHeight = cellsView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, cellsView);
    // The view is one 25 px row tall plus the horizontal scroll bar's extent and runs from x 25 to
    // 5 px before the right edge.
    cellsView->setGeometry(25, 155, form.width() - 25 - 5, 25 + barHeight);
    cells = new TListSel(&form);
    cells->setObjectName(QStringLiteral("OrderCode"));
    cells->SetText(order.OrderCode);
    for (const TCell& cell : order.OrderCodeCells) {
      // Positions offering one character or none get no choice list; each character of the others
      // becomes a choice at that position.
      if (cell.Chars.size() <= 1) continue;
      // A position outside the shown code has no cell and is refused.
      for (const QChar c : cell.Chars) cells->ListAdd(cell.Pos, QString(c));
    }
    // Visibility is recorded before setWidget reparents the cells and restored afterwards, so the
    // move into the scroll area does not change whether they show.
    const bool shown = cells->isVisibleTo(&form);
    cellsView->setWidget(cells);
    cells->setVisible(shown);
    KeepFocusInSight(&form);
    // Serial mode locks the order code and OrderCode mode locks the serial; any other mode leaves
    // both editable.
    if (mode == TDeviceDialogMode::Serial) {
      codeLabel->setEnabled(false);
      cells->setEnabled(false);
    } else if (mode == TDeviceDialogMode::OrderCode) {
      serialLabel->setEnabled(false);
      mask->setEnabled(false);
      edit->setEnabled(false);
    }
  }

  // Both buttons end the dialog by checking their own caption; with autoDefault off, a focused
  // button does not become the Enter default.
  for (const auto& [caption, left] : {std::pair{QStringLiteral("Да"), 30}, std::pair{QStringLiteral("Отмена"), 140}}) {
    auto* button = new QPushButton(caption, &form);
    button->setGeometry(left, form.height() - 62, 70, 25);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, &form, [&form, button] {
      form.done(button->text() == QStringLiteral("Да") ? QDialog::Accepted : QDialog::Rejected);
    });
  }

  // Any result other than acceptance returns an empty string and leaves order unchanged.
  if (RunModal(form) != QDialog::Accepted) return {};
  if (tree) {
    const QTreeWidgetItem* chosen = tree->currentItem();
    // A current item that is not selected counts as no choice and gives an empty name.
    return chosen && chosen->isSelected() ? chosen->text(0) : QString();
  }
  // The order code is written back on every acceptance of this form, Serial mode included, where
  // the cells could not be edited.
  order.OrderCode = cells->GetText();
  return SerialEntry(edit->text());
}

}  // namespace tabrin
