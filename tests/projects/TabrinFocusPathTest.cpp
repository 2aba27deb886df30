// Keys act where they are seen: Tab, Shift+Tab and the arrow keys through the
// project tree and the device dialog reach only what the user sees, the tree's
// current node and every order-code cell within their views.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>

#include "projects/DeviceDialog.h"
#include "tests/projects/ModalScript.h"
#include "tests/projects/TabrinTreeSupport.h"
#include "tests/support/FocusPath.h"

using namespace tabrin;
using namespace tabrin_test;

namespace {

void ScrollAll(QWidget& window, bool toEnd) {
  for (QAbstractScrollArea* area : window.findChildren<QAbstractScrollArea*>())
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
      bar->setValue(toEnd ? bar->maximum() : bar->minimum());
  focuspath::Settle();
}

const struct TKeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  bool scrolledToEnd;  // the views scrolled away from where the focus starts
} kKeyCases[] = {
    {"Tab", Qt::Key_Tab, Qt::NoModifier, true},
    {"Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier, true},
    {"Down", Qt::Key_Down, Qt::NoModifier, true},
    {"Up", Qt::Key_Up, Qt::NoModifier, false},
    {"Right", Qt::Key_Right, Qt::NoModifier, true},
};

}  // namespace

TEST(TabrinFocusPathTest, TreeShowsTheNodeTheKeysReach) {
  TabrinHome home;
  for (int k = 1; k <= 12; ++k) home.AddDevice({"ЦЭС", "ПС" + std::to_string(k), "Ввод1", "РЗ-1-000" + std::to_string(k % 10)});
  ScriptedMessages messages;
  TTabrinForm form;
  form.TreeView->expandAll();
  for (const TKeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(focuspath::ShowActive(form));
    form.resize(form.minimumSize());
    focuspath::Settle();
    // The current node at one end of the tree, the view scrolled to the other.
    const QList<QTreeWidgetItem*> nodes = form.AllNodes();
    ASSERT_GT(nodes.size(), 20);
    form.TreeView->setCurrentItem(c.scrolledToEnd ? nodes.front() : nodes.back());
    form.TreeView->clearFocus();
    ScrollAll(form, c.scrolledToEnd);
    focuspath::TPath path = focuspath::WalkFromWindow(form, Qt::Key_Tab, c.modifiers, 1);
    if (c.key != Qt::Key_Tab) ScrollAll(form, c.scrolledToEnd);
    const focuspath::TPath more = focuspath::Walk(form, c.key, c.modifiers, 12);
    EXPECT_EQ(path.wrong + more.wrong, "");
    EXPECT_GT(path.reached + more.reached, 0) << "no control took the focus";
    form.hide();
  }
}

TEST(TabrinFocusPathTest, DeviceDialogShowsTheCellTheKeysReach) {
  TabrinHome home;
  // A code longer than the dialog is wide, every cell with a list.
  TOrderData order{"РЗ1-A5B6C7D8E9F0G1H2", {}, true};
  for (int pos = 1; pos <= order.OrderCode.size(); ++pos) order.OrderCodeCells.push_back({pos, "AB"});
  // A key pressed in a cell opens its list: only Tab and Shift+Tab walk the cells.
  for (const TKeyCase& c : {kKeyCases[0], kKeyCases[1]}) {
    SCOPED_TRACE(c.name);
    focuspath::TPath path;
    int cells = 0;
    ModalScript script([&](QDialog& dialog) {
      if (!focuspath::ShowActive(dialog)) return dialog.reject();
      cells = dialog.findChildren<QLineEdit*>().size();
      // From the serial edit, or from the last cell for Shift+Tab, the cells scrolled away.
      QLineEdit* start = dialog.findChild<QLineEdit*>("Serial");
      if (c.modifiers == Qt::ShiftModifier) start = dialog.findChild<QLineEdit*>("Cell" + QString::number(cells - 2));
      start->setFocus(Qt::TabFocusReason);
      ScrollAll(dialog, c.modifiers != Qt::ShiftModifier);
      path = focuspath::Walk(dialog, c.key, c.modifiers, 30);
      dialog.reject();
    });
    ShowDeviceDialog(nullptr, home.Text(), "РЗ-1", "0001", TDeviceDialogMode::Both, order);
    EXPECT_EQ(cells, 21);  // the serial edit and the cells
    EXPECT_EQ(path.wrong, "");
    EXPECT_GT(path.reached, 0) << "no control took the focus";
  }
}
