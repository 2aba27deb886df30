#pragma once
// TListSel: a row of one-character cells, each opening a drop-down list of
// the characters allowed at its position. Tabrin edits a device's order code
// with it.
#include <QFrame>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;

namespace tabrin {

class TListSel : public QFrame {
 public:
  explicit TListSel(QWidget* owner);
  ~TListSel() override;

  // Appends count cells; the control grows by 17 pixels per cell and shows itself.
  void CellAdd(int count);
  // Frees count cells from the end.
  void CellRem(int count);
  int CellCount() const { return int(cells_.size()); }
  QLineEdit* Cell(int index) const;  // 0-based; nullptr outside

  // Each character of value goes into the cell of its position (cells are
  // added when missing); cells beyond value keep their text.
  void SetText(const QString& value);
  QString GetText() const;

  // Appends value to the list of cell index (1-based) and enables the cell
  // while the control is enabled. False (nothing added) for a position that
  // has no cell.
  bool ListAdd(int index, const QString& value);
  // Removes the first equal value from the cell's list; true when one was.
  bool ListRem(int index, const QString& value);
  void ListClear();
  QStringList List(int index) const;  // 1-based

  // Opens the list of a cell under it (nothing for an empty list).
  void ListShow(QLineEdit* cell);
  // Closes the open list; the cell's text stays.
  void ListHide(QLineEdit* cell);
  // The open list (nullptr while none is open).
  QListWidget* OpenList() const;
  QWidget* PopupForm() const { return popup_; }

  uint16_t DropDownCount = 6;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct TCellEntry {
    QLineEdit* edit = nullptr;
    QStringList values;
  };
  void CreatePopup();
  void ChooseItem(QListWidgetItem* item);
  void EnableCells();

  std::vector<TCellEntry> cells_;
  QWidget* popup_ = nullptr;
  QListWidget* list_ = nullptr;
  QLineEdit* openCell_ = nullptr;
};

}  // namespace tabrin
