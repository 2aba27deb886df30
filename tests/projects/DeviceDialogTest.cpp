// The device dialog and its order-code cells, driven offscreen as a user would.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "projects/DeviceDialog.h"
#include "projects/ListSel.h"
#include "projects/MessageDialogSeam.h"
#include "projects/ModalSeam.h"
#include "tests/projects/ModalScript.h"
#include "tests/projects/ProjectsTestSupport.h"

using namespace tabrin;
using namespace tabrin_test;

namespace {

// Clicks each push button whose text equals the caption exactly, so a caption that matches nothing
// clicks nothing.
void Press(QDialog& form, const QString& caption) {
  for (QPushButton* button : form.findChildren<QPushButton*>())
    if (button->text() == caption) button->click();
}

// Opens a cell's list with a click, moves down `steps` entries and takes one with Enter.
void PickInCell(TListSel& cells, int cell, int steps) {
  // The click opens the cell's list, and OpenList returns it; it returns null while no list is
  // open.
  QTest::mouseClick(cells.Cell(cell), Qt::LeftButton);
  QListWidget* list = cells.OpenList();
  ASSERT_NE(list, nullptr) << "cell " << cell;
  // Steps count from the entry matching the cell's current character, so zero steps takes that
  // entry again.
  for (int n = 0; n < steps; ++n) QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  // Enter both takes the entry and closes the list, which the null check confirms.
  EXPECT_EQ(cells.OpenList(), nullptr);
}

// Positions here count from 1, while TListSel::Cell takes a zero-based index: position 5 of
// "РЗ1-A5" is 'A', shown by Cell(4) with the list "ABЦ".
TOrderData SampleOrder() {
  // Cells 5 and 6 have lists; cell 1 allows one character only; positions
  // 0 and 40 lie outside the code.
  return {"РЗ1-A5", {{1, "Р"}, {5, "ABЦ"}, {6, "15"}, {0, "XY"}, {40, "XY"}}, true};
}

}  // namespace

TEST(ListSelTest, CellsStepThroughTheirLists) {
  QWidget window;
  TListSel cells(&window);
  // The control stays hidden until it is given text.
  EXPECT_FALSE(cells.isVisibleTo(&window));
  cells.SetText("РЗ1-A5");
  EXPECT_EQ(cells.CellCount(), 6);
  // There are 3 fixed pixels plus 17 per cell, so six cells give 3 + 102 = 105.
  EXPECT_EQ(cells.width(), 3 + 6 * 17);
  EXPECT_TRUE(cells.isVisibleTo(&window));
  // Positions 0 and 7 lie outside a six-cell code, so lists can only be added at positions 1
  // through 6.
  EXPECT_FALSE(cells.ListAdd(0, "X"));
  EXPECT_FALSE(cells.ListAdd(7, "X"));
  for (const char* c : {"A", "B", "Ц"}) EXPECT_TRUE(cells.ListAdd(5, c));
  for (const char* c : {"1", "5"}) EXPECT_TRUE(cells.ListAdd(6, c));
  window.show();

  // Cell(0) is position 1, which has no list, so it cannot be opened.
  EXPECT_FALSE(cells.Cell(0)->isEnabled());  // no list
  EXPECT_TRUE(cells.Cell(4)->isEnabled());
  PickInCell(cells, 4, 1);  // "A" is current: one down is "B"
  EXPECT_EQ(cells.GetText(), "РЗ1-B5");
  PickInCell(cells, 4, 1);  // from "B" to "Ц"
  // Zero steps keeps "5", so the text is changed only by the two picks in cell 4.
  PickInCell(cells, 5, 0);  // "5" stays
  EXPECT_EQ(cells.GetText(), "РЗ1-Ц5");

  // Escape closes the list without a change; a click on an entry takes it.
  QTest::mouseClick(cells.Cell(5), Qt::LeftButton);
  ASSERT_NE(cells.OpenList(), nullptr);
  EXPECT_EQ(cells.OpenList()->count(), 2);
  // Up moves the selection to "1", and Escape then throws that away.
  QTest::keyClick(cells.OpenList(), Qt::Key_Up);
  QTest::keyClick(cells.OpenList(), Qt::Key_Escape);
  EXPECT_EQ(cells.GetText(), "РЗ1-Ц5");
  QTest::mouseClick(cells.Cell(5), Qt::LeftButton);
  QListWidget* list = cells.OpenList();
  ASSERT_NE(list, nullptr);
  // Emitting itemClicked directly stands for a click on entry 0, which is "1", and the cell takes
  // it at once.
  emit list->itemClicked(list->item(0));
  EXPECT_EQ(cells.GetText(), "РЗ1-Ц1");

  // A disabled control keeps its cells closed.
  cells.setEnabled(false);
  // Disabling the whole control also disables a cell that has a list.
  EXPECT_FALSE(cells.Cell(4)->isEnabled());
}

TEST(DeviceDialogTest, SerialEntriesAndOrderCode) {
  TempFolder home;
  std::filesystem::create_directory(home.Path() / "Конфигурации");
  ASSERT_TRUE(WriteBaseConfiguration(home.Path() / "Конфигурации" / "РЗ-1.rvk", BaseConfigurationXml()));

  // Each case gives a mode, an optional serial to type, steps in position 5 (whose list is A, B,
  // Ц), the button pressed, and the expected return value and order code.
  const struct {
    TDeviceDialogMode mode;
    QString typed;   // empty: the serial stays
    int cellSteps;   // steps in cell 5; -1 leaves the cells alone
    bool yes;
    QString result;
    QString orderCode;
  } cases[] = {
      {TDeviceDialogMode::Both, "7", 2, true, "0007", "РЗ1-Ц5"},
      {TDeviceDialogMode::Both, "ab", -1, true, "11111", "РЗ1-A5"},
      {TDeviceDialogMode::Serial, "$FF", -1, true, "11111", "РЗ1-A5"},
      {TDeviceDialogMode::Serial, "-1", -1, true, "11111", "РЗ1-A5"},
      {TDeviceDialogMode::Serial, "", -1, true, "0042", "РЗ1-A5"},
      {TDeviceDialogMode::OrderCode, "", 1, true, "0042", "РЗ1-B5"},
      {TDeviceDialogMode::Both, "9", 1, false, "", "РЗ1-A5"},  // cancelled: nothing changes
  };
  // Every case starts from a fresh SampleOrder, because a case that is accepted rewrites
  // order.OrderCode.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString() + " mode " + std::to_string(int(c.mode)));
    TOrderData order = SampleOrder();
    bool serialEnabled = false, cellsEnabled = false;
    ModalScript script([&](QDialog& form) {
      EXPECT_EQ(form.windowTitle(), "Выбор устройства");
      auto* edit = form.findChild<QLineEdit*>("Serial");
      auto* cells = form.findChild<TListSel*>("OrderCode");
      ASSERT_TRUE(edit && cells);
      EXPECT_EQ(form.findChild<QLabel*>("Title")->text(), "Введите серийный номер\nи код заказа устройства\nРЗ-1");
      EXPECT_EQ(edit->text(), "0042");
      EXPECT_EQ(cells->GetText(), "РЗ1-A5");
      // Position 1 must never be open to the user, whatever the mode enables.
      EXPECT_FALSE(cells->Cell(0)->isEnabled() && cells->isEnabled());
      // The enabled states are recorded here and checked after ShowDeviceDialog returns, against
      // the mode.
      serialEnabled = edit->isEnabled();
      cellsEnabled = cells->isEnabled();
      // The script replaces the modal loop, so the window is shown here before it is clicked and
      // typed into.
      form.show();
      if (!c.typed.isEmpty()) {
        // Selecting all first makes the typed text replace "0042" instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
      }
      // Cell(4) is position 5: two steps from "A" reach "Ц", as in the first case.
      if (c.cellSteps >= 0) PickInCell(*cells, 4, c.cellSteps);
      Press(form, c.yes ? "Да" : "Отмена");
    });
    // Accepting returns the serial as SerialEntry makes it ("7" becomes "0007", while "ab", "$FF"
    // and "-1" become "11111"). Cancelling returns "" and leaves the order code as it was, even
    // after a pick.
    EXPECT_EQ(ShowDeviceDialog(nullptr, home.Text(), "РЗ-1", "0042", c.mode, order), c.result);
    EXPECT_EQ(order.OrderCode, c.orderCode);
    EXPECT_EQ(serialEnabled, c.mode != TDeviceDialogMode::OrderCode);
    EXPECT_EQ(cellsEnabled, c.mode != TDeviceDialogMode::Serial);
  }
}

TEST(DeviceDialogTest, BaseChooserListsTheConfigurations) {
  TempFolder home;
  ScriptedMessages messages;
  TOrderData order;
  // No base configuration: reported, no dialog.
  ModalScript never([](QDialog&) { ADD_FAILURE() << "no dialog expected"; });
  // With no "Конфигурации" folder, the call returns "" after exactly one message, and the
  // never-script fails the test if any dialog opens.
  EXPECT_EQ(ShowDeviceDialog(nullptr, home.Text(), "", "", TDeviceDialogMode::Both, order), "");
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.LastCaption(), "Поиск конфигурации");
  EXPECT_EQ(messages.calls[0].kind, 4);

  std::filesystem::create_directory(home.Path() / "Конфигурации");
  // Only ".rvk" files are offered, without their extension: note.txt is left out. РЗ-2 is written
  // first yet listed second, so the list is sorted.
  for (const char* name : {"РЗ-2.rvk", "РЗ-1.rvk", "note.txt"})
    platform::WriteFileAtomically(home.Path() / "Конфигурации" / name, "x");
  const struct {
    int pick;  // row to select; -1 none
    bool yes;
    QString result;
  } cases[] = {{1, true, "РЗ-2"}, {-1, true, ""}, {0, false, ""}};
  for (const auto& c : cases) {
    QStringList shown;
    ModalScript script([&](QDialog& form) {
      auto* tree = form.findChild<QTreeWidget*>("Bases");
      ASSERT_NE(tree, nullptr);
      for (int n = 0; n < tree->topLevelItemCount(); ++n) shown << tree->topLevelItem(n)->text(0);
      if (c.pick >= 0) tree->setCurrentItem(tree->topLevelItem(c.pick));
      Press(form, c.yes ? "Да" : "Отмена");
    });
    EXPECT_EQ(ShowDeviceDialog(nullptr, home.Text(), "", "", TDeviceDialogMode::Both, order), c.result);
    EXPECT_EQ(shown, (QStringList{"РЗ-1", "РЗ-2"}));
  }
}

#include "tests/support/TextFit.h"

namespace {

// Nothing cut in "Выбор устройства": the title with its device type, the
// captions, the serial number and the order-code cells are shown whole.
TEST(DeviceDialogTest, TextsAreShownWhole) {
  TempFolder home;
  std::filesystem::create_directory(home.Path() / "Конфигурации");
  // A long device type puts the title under the most strain.
  ASSERT_TRUE(WriteBaseConfiguration(home.Path() / "Конфигурации" / "ПРК-10М.В4.rvk", BaseConfigurationXml()));
  for (const TDeviceDialogMode mode : {TDeviceDialogMode::Both, TDeviceDialogMode::OrderCode}) {
    TOrderData order = SampleOrder();
    // The text "not shown" makes the check fail if the script never runs, since only the script
    // clears it.
    std::string cut = "not shown";
    ModalScript script([&](QDialog& form) {
      form.show();
      // Pending events are processed so that layout settles before the texts are measured.
      QCoreApplication::processEvents();
      cut.clear();
      // Each cut text CutTexts reports becomes one line, so a failure lists all of them.
      for (const std::string& line : textfit::CutTexts(form)) cut += line + "\n";
      Press(form, "Отмена");
    });
    ShowDeviceDialog(nullptr, home.Text(), "ПРК-10М.В4", "0042", mode, order);
    EXPECT_EQ(cut, "");
  }
  // Choosing a base configuration.
  TOrderData order = SampleOrder();
  std::string cut = "not shown";
  ModalScript script([&](QDialog& form) {
    form.show();
    QCoreApplication::processEvents();
    cut.clear();
    for (const std::string& line : textfit::CutTexts(form)) cut += line + "\n";
    Press(form, "Отмена");
  });
  // An empty device type opens the base-configuration chooser instead of the serial form.
  ShowDeviceDialog(nullptr, home.Text(), "", "", TDeviceDialogMode::Both, order);
  EXPECT_EQ(cut, "");
}

}  // namespace
