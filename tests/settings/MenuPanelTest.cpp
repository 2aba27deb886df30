// Settings rows built offscreen, edited as a user would (key and mouse events)
// or as the settings model and the interrelations do (the row's methods).
#include <gtest/gtest.h>

#include "tests/settings/TypingSupport.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include "settings/DialogSeam.h"
#include "settings/MenuPanel.h"
#include "tests/support/TextFit.h"
#include "settings/XmlData.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

void LeaveField(QWidget* widget) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(widget, &out);
}

// Sends only a left press at local point (2, 2), with no release; the toggle test below counts on
// the press alone flipping a bit. The point lies inside even a small bit editor, and the global
// position is mapped from the same point so both coordinates agree.
void Click(QWidget* widget) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

// Item texts of the box in order, so a test can compare the whole list, order included, with one
// expected QStringList.
QStringList ComboTexts(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

// Codes follow the order of the texts from zero, so each code equals the entry's index: {"Откл",
// "Вкл", "Сигнал"} gives codes 0, 1 and 2.
TListEntries Entries(const QStringList& texts) {
  TListEntries entries;
  int16_t code = 0;
  for (const QString& text : texts) entries.push_back({text, code++});
  return entries;
}

// A row with its change events counted.
struct Row {
  // The OnChanged lambda set in the constructor captures this, so a Row must stay at the address
  // where it was built for the recording into changes to reach it.
  std::unique_ptr<TMenuPanel> panel = std::make_unique<TMenuPanel>();
  // One tuple per OnChanged call: the changed flag, then the menu and item indices the row
  // reported.
  std::vector<std::tuple<bool, int, int>> changes;
  Row() {
    // Indices 3 and 7 are arbitrary but distinct, so the tests can check that a change report
    // carries the row's own menu and item, as in (true, 3, 7).
    panel->MenuIndex = 3;
    panel->ItemIndex = 7;
    panel->OnChanged = [this](bool changed, uint16_t menu, uint16_t item) {
      changes.emplace_back(changed, menu, item);
    };
  }
  // Lets row->X reach the panel's members, so tests read as if Row were the panel itself.
  TMenuPanel* operator->() { return panel.get(); }
  // Counts only reports with the flag set; the reports UnChange sends with false are left out, so
  // the phase tests can count real change events.
  int ChangedEvents() const {
    return static_cast<int>(std::count_if(changes.begin(), changes.end(),
                                          [](const auto& c) { return std::get<0>(c); }));
  }
};

// A float row filled as the settings model fills one: value first, then the
// text, validation, and the changed flag cleared last.
void FillFloat(Row& row, double value, double minValue, double maxValue, uint16_t digits,
               float coef = 1.0f) {
  // The type comes first because it builds ValueEdit, which the following lines write to.
  row->SetLineType(Ffloat);
  row->Digits = digits;
  row->MinValue = minValue;
  row->MaxValue = maxValue;
  row->Coef = coef;
  row->Value = value;
  // The text is the stored value times the coefficient at 17 significant digits, enough to carry
  // the whole double; NewVarControl then turns it into the shown text, as "0.12345" in the
  // coefficient test shows.
  row->ValueEdit->setText(QString::number(value * coef, 'g', 17));
  row->NewVarControl();
  row->CurrentEdit->setText(row->ValueEdit->text());
  // Cleared last, so neither setting the text nor validating leaves the row marked; every test
  // starts from Changed false.
  row->UnChange();
}

// A row with no type has a fixed layout, a disabled current-value box, a coefficient of 1 and no
// editors; editors come only with a type.
TEST(MenuPanelRow, EmptyRowLayout) {
  TMenuPanel row;
  EXPECT_EQ(row.GetLineType(), Fvoid);
  EXPECT_EQ(row.NumLabel->pos(), QPoint(20, 10));
  EXPECT_EQ(row.NameLabel->pos(), QPoint(80, 10));
  EXPECT_EQ(row.CurrentEdit->geometry().topLeft(), QPoint(270, 7));
  EXPECT_FALSE(row.CurrentEdit->isEnabled());
  EXPECT_EQ(row.Coef, 1.0f);
  EXPECT_EQ(row.SelCombo, nullptr);
  EXPECT_EQ(row.ValueEdit, nullptr);
}

// Each type builds one kind of editor (box, line edit or bit edits), and the bit field alone makes
// the row taller, 48 pixels instead of 38.
TEST(MenuPanelRow, LineTypeBuildsItsEditorOnce) {
  struct Case {
    int type;
    bool combo, edit, bits;
    int height;
  } cases[] = {
      {Fsel, true, false, false, 38},       {Ffloat, false, true, false, 38},
      {Fstring, false, true, false, 38},    {Fbitfield, false, false, true, 48},
      {Fphases, true, false, false, 38},    {Fdiscrete, true, false, false, 38},
      {FmsrInp, true, false, false, 38},    {FlistSel, true, false, false, 38},
      {ForderCode, false, true, false, 38},
  };
  for (const Case& c : cases) {
    TMenuPanel row;
    // Set through the Qt property rather than SetLineType, so the property route is checked to
    // reach the same setter.
    row.setProperty("LineType", c.type);  // through the published property
    EXPECT_EQ(row.GetLineType(), c.type);
    EXPECT_EQ(row.SelCombo != nullptr, c.combo) << c.type;
    EXPECT_EQ(row.ValueEdit != nullptr, c.edit) << c.type;
    EXPECT_EQ(row.BitEdits[0] != nullptr, c.bits) << c.type;
    EXPECT_EQ(row.height(), c.height) << c.type;
    EXPECT_EQ(row.property("LineType").toInt(), c.type);
    // A second type builds nothing more.
    QWidget* editor = c.combo ? static_cast<QWidget*>(row.SelCombo)
                              : c.edit ? static_cast<QWidget*>(row.ValueEdit) : row.BitEdits[0];
    // A type different from the first, so the check below shows the second call is ignored,
    // neither changing the type nor building a new editor.
    row.SetLineType(c.type == Ffloat ? Fsel : Ffloat);
    EXPECT_EQ(row.GetLineType(), c.type);
    EXPECT_TRUE(c.combo ? row.SelCombo == editor : c.edit ? row.ValueEdit == editor
                                                          : row.BitEdits[0] == editor);
  }
  TMenuPanel row;
  // 12 is outside the types listed above; the row stays Fvoid.
  row.SetLineType(static_cast<TLineType>(12));
  EXPECT_EQ(row.GetLineType(), Fvoid);
}

TEST(MenuPanelFloat, TypingAndEnterValidate) {
  struct Case {
    const char* typed;
    const char* shown;
    double value;
  } cases[] = {
      {"12.345", "10", 10}, {"3.14159", "3.14", 3.14}, {"-4", "0", 0}, {"2.5", "2.5", 2.5},
      {"abc", "5", 5},  // not a number: the previous value stays on display
  };
  for (const Case& c : cases) {
    Row row;
    FillFloat(row, 5, 0, 10, 2);
    EXPECT_EQ(row->RangeLabel->text(), "(0 .. 10)");
    EXPECT_FALSE(row->Changed);
    Type(row->ValueEdit, c.typed);
    // The row is marked while typing, before Enter validates anything.
    EXPECT_TRUE(row->Changed);
    EXPECT_EQ(row.changes.back(), std::make_tuple(true, 3, 7));
    SendKey(row->ValueEdit, Qt::Key_Return);
    EXPECT_EQ(row->ValueEdit->text(), c.shown) << c.typed;
    EXPECT_EQ(row->Value, c.value) << c.typed;
    // After Enter the whole text is selected, so the next typing replaces it.
    EXPECT_EQ(row->ValueEdit->selectedText(), row->ValueEdit->text());
    EXPECT_EQ(row->RangeLabel->text(), "(0 .. 10)");
  }
}

// A decimal comma reads as the point; typing the value the row had leaves it unchanged.
TEST(MenuPanelFloat, DecimalCommaAndTypingBackTheOldValue) {
  // "5,00" and "5" read as the value the row already had, so the row stays unchanged; "1,2,3"
  // reads as no number, so 5 stays and nothing is marked.
  const struct {
    const char* typed;
    double value;
    bool changed;
  } cases[] = {
      {"0,5", 0.5, true}, {"5,00", 5, false}, {"5", 5, false}, {"1,2,3", 5, false}, {"7.5", 7.5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Row row;
    FillFloat(row, 5, 0, 10, 2);
    Type(row->ValueEdit, c.typed);
    SendKey(row->ValueEdit, Qt::Key_Return);
    EXPECT_EQ(row->Value, c.value);
    EXPECT_EQ(row->Changed, c.changed);
  }
  // Changed, then typed back to where it started.
  Row row;
  FillFloat(row, 5, 0, 10, 2);
  Type(row->ValueEdit, "7");
  SendKey(row->ValueEdit, Qt::Key_Return);
  EXPECT_TRUE(row->Changed);
  // Typing the loaded value back clears the mark, so Changed compares with the value read, not
  // with the previous edit.
  Type(row->ValueEdit, "5,0");
  SendKey(row->ValueEdit, Qt::Key_Return);
  EXPECT_FALSE(row->Changed);
}

TEST(MenuPanelFloat, RowFromAnItemElement) {
  TXmlDocument document;
  document.ParseText("<S name='Ток срабат., А' id='7' type='float' pr='2' min='0' max='10' D='1' V='5.5'/>");
  ASSERT_NE(document.RootElement(), nullptr);
  // ReadItemElement fills the shared XmlItem, which the next lines read; it has to run before the
  // row is filled.
  ReadItemElement(*document.RootElement());
  Row row;
  row->NameLabel->setText(QString::fromStdString(XmlItem.name));
  FillFloat(row, ItemTextToFloat(XmlItem.V), XmlItem.min, XmlItem.max, XmlItem.pr);
  EXPECT_EQ(row->NameLabel->text(), "Ток срабат., А");
  EXPECT_EQ(row->CurrentEdit->text(), "5.5");
  EXPECT_FALSE(row->Changed);
  Type(row->ValueEdit, "12.345");
  SendKey(row->ValueEdit, Qt::Key_Return);
  EXPECT_EQ(row->ValueEdit->text(), "10");
  EXPECT_EQ(row->RangeLabel->text(), "(0 .. 10)");
  EXPECT_EQ(row->Value, 10);
  EXPECT_TRUE(row->Changed);
  // The current-value box keeps the loaded 5.5 while the new value is held to the maximum of 10.
  EXPECT_EQ(row->CurrentEdit->text(), "5.5");
}

// Leaving the field validates just as Enter does: "abc" brings back 5, and 7.125 is shown at two
// digits as 7.12, which is also the value stored.
TEST(MenuPanelFloat, LeavingTheFieldValidates) {
  Row row;
  FillFloat(row, 5, 0, 10, 2);
  Type(row->ValueEdit, "abc");
  LeaveField(row->ValueEdit);
  EXPECT_EQ(row->ValueEdit->text(), "5");
  Type(row->ValueEdit, "7.125");
  LeaveField(row->ValueEdit);
  EXPECT_EQ(row->ValueEdit->text(), "7.12");
  EXPECT_EQ(row->Value, 7.12);
}

TEST(MenuPanelFloat, UntouchedRowKeepsItsExactValueThroughSaves) {
  Row row;
  FillFloat(row, 1.2345, 0, 100, 2, 0.1f);
  EXPECT_EQ(row->ValueEdit->text(), "0.12345");
  EXPECT_EQ(row->CurrentEdit->text(), "0.12345");
  // Every save validates the row again before reading its value.
  for (int save = 0; save < 10; ++save) row->NewVarControl();
  EXPECT_EQ(row->Value, 1.2345);
  // A new coefficient is shown from the stored value, not from the old text.
  row->Coef = 0.3f;
  row->ValueEdit->setText(QString::number(1.2345 * 0.3f, 'g', 15));
  row->NewVarControl();
  EXPECT_EQ(row->Value, 1.2345);
  EXPECT_EQ(row->ValueEdit->text(), "0.37035");
}

// 12 lies above the limit of 10; the loaded value is kept, and only typed input is held within the
// limits.
TEST(MenuPanelFloat, FillKeepsValueOutsideLimitsUntilTheUserTypesOne) {
  Row row;
  FillFloat(row, 12, 0, 10, 1);
  // The value read is kept, also when the save validates the row again.
  for (int save = 0; save < 3; ++save) row->NewVarControl();
  EXPECT_EQ(row->Value, 12);
  EXPECT_EQ(row->ValueEdit->text(), "12");
  EXPECT_FALSE(row->Changed);
  // What the user types is held within the limits.
  Type(row->ValueEdit, "12");
  row->NewVarControl();
  EXPECT_EQ(row->Value, 10);
  EXPECT_EQ(row->ValueEdit->text(), "10");
}

// A loaded text of 17 characters survives a limit of 13; the limit applies only to typing, which
// is refused past it, while deleting still works.
TEST(MenuPanelText, LongValueIsKeptWholeAndTypingIsLimited) {
  Row row;
  row->SetLineType(Fstring);
  row->IsText = true;
  row->ValueEdit->setMaxLength(13);
  const QString longName = QStringLiteral("ПС Заречная-110кВ");  // 17 characters
  row->ValueEdit->setText(longName);
  EXPECT_EQ(row->ValueEdit->text(), longName);
  row->UnChange();
  // Typing more is refused; deleting is not.
  row->ValueEdit->end(false);
  SendKey(row->ValueEdit, 0, "x");
  EXPECT_EQ(row->ValueEdit->text(), longName);
  SendKey(row->ValueEdit, Qt::Key_Backspace);
  // Backspace takes off the last character: 17 becomes 16.
  EXPECT_EQ(row->ValueEdit->text(), longName.left(16));
  // Of sixteen digits typed, only the first 13 are kept.
  Type(row->ValueEdit, "1234567890123456");
  EXPECT_EQ(row->ValueEdit->text(), "1234567890123");
  EXPECT_TRUE(row->Changed);
}

// An order-code row is text: Enter neither parses nor trims it, leaving trims the spaces, and a
// text of only blanks becomes "---".
TEST(MenuPanelText, LeavingTrimsAndEmptyShowsDashes) {
  Row row;
  row->SetLineType(ForderCode);
  row->IsText = true;
  Type(row->ValueEdit, "  12.5  ");
  SendKey(row->ValueEdit, Qt::Key_Return);  // text rows are not numbers
  EXPECT_EQ(row->ValueEdit->text(), "  12.5  ");
  LeaveField(row->ValueEdit);
  EXPECT_EQ(row->ValueEdit->text(), "12.5");
  Type(row->ValueEdit, "   ");
  LeaveField(row->ValueEdit);
  EXPECT_EQ(row->ValueEdit->text(), "---");
}

// A character outside code page 1251 is refused with one message, the text goes back to what it
// was when editing began, and the mark and the last change report go back to their state before.
TEST(MenuPanelText, RefusedTypingLeavesTheRowMarkedAsBefore) {
  const QString loaded = QStringLiteral("ПС 110 Лесная");
  const QString typedBefore = QStringLiteral("ПС 35 Южная");
  const struct {
    bool changedBefore;  // the user had changed the row in an earlier editing
    bool byEnter;        // the typing ends with Enter, else by leaving the field
  } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.changedBefore ? "changed" : "unchanged") + (c.byEnter ? ", Enter" : ", leaving"));
    ScriptedDialogs dialogs;
    Row row;
    row->SetLineType(Fstring);
    row->IsText = true;
    row->ValueEdit->setText(loaded);
    row->UnChange();
    // A focus-in starts each editing, as entering the field would, before the text is typed.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    if (c.changedBefore) {
      QApplication::sendEvent(row->ValueEdit, &in);
      Type(row->ValueEdit, typedBefore);
      LeaveField(row->ValueEdit);
      ASSERT_TRUE(row->Changed);
    }
    const QString before = row->ValueEdit->text();
    QApplication::sendEvent(row->ValueEdit, &in);
    Type(row->ValueEdit, QStringLiteral("ПС ✓"));  // not in code page 1251
    EXPECT_TRUE(row->Changed);
    if (c.byEnter)
      SendKey(row->ValueEdit, Qt::Key_Return);
    else
      LeaveField(row->ValueEdit);
    EXPECT_EQ(dialogs.calls.size(), 1u) << "the refusal is told";
    EXPECT_EQ(row->ValueEdit->text(), before);
    EXPECT_EQ(row->Changed, c.changedBefore);
    // With no change reports at all the check holds trivially; otherwise the last report's flag
    // must match the mark the row had before.
    EXPECT_EQ(row.changes.empty() ? c.changedBefore : std::get<0>(row.changes.back()), c.changedBefore);
  }
}

// One bit order with the texts expected for a loaded value of 1.
struct BitsCase {
  uint8_t lsbFirst;
  const char* edits;    // bit edits left to right
  const char* current;  // CurrentEdit
};

TEST(MenuPanelBits, LoadBitsInBothOrders) {
  // Value 1 in four bits: most significant first gives "0001" and current text "0 0 0 1 "; least
  // significant first gives "1000".
  const BitsCase cases[] = {{0, "0001", "0 0 0 1 "}, {1, "1000", "1 0 0 0 "}};
  for (const BitsCase& c : cases) {
    Row row;
    row->SetLineType(Fbitfield);
    row->BitCount = 4;
    row->LSBFirst = c.lsbFirst;
    row->NameLabel->setText("Входы 1234");
    row->LoadBits(1);
    QString edits;
    for (int position = 1; position <= 4; ++position) {
      EXPECT_FALSE(row->BitEdits[position - 1]->isHidden());
      EXPECT_FALSE(row->BitLabels[position - 1]->isHidden());
      edits += row->BitEdits[position - 1]->text();
    }
    // Only BitCount edits are shown, so the fifth stays hidden.
    EXPECT_TRUE(row->BitEdits[4]->isHidden());
    EXPECT_EQ(edits, c.edits);
    EXPECT_EQ(row->CurrentEdit->text(), c.current);
    EXPECT_EQ(row->BitsHeader->text(), "1 2 3 4 ");
    // The digits "1234" are taken off the caption, and the header shows the bit numbers instead.
    EXPECT_EQ(row->NameLabel->text(), "Входы ");
    // A new value does not cut the caption again.
    row->LoadBits(2);
    EXPECT_EQ(row->NameLabel->text(), "Входы ");
  }
}

// Every value from 0 to 31 in five bits, in both orders, comes back from SaveBits as the number
// loaded.
TEST(MenuPanelBits, SaveBitsGivesBackEveryLoadedValue) {
  for (uint8_t lsbFirst : {0, 1}) {
    Row row;
    row->SetLineType(Fbitfield);
    row->BitCount = 5;
    row->LSBFirst = lsbFirst;
    for (uint16_t v = 0; v < 32; ++v) {
      row->LoadBits(v);
      EXPECT_EQ(row->SaveBits(), QString::number(v)) << v << " " << int(lsbFirst);
    }
  }
  // A bit field with no bit count saves "0".
  TMenuPanel empty;
  empty.SetLineType(Fbitfield);
  EXPECT_EQ(empty.SaveBits(), "0");
}

// Least significant first with three bits: clicking edit 0 gives 1, Space on edit 2 adds 4 for 5,
// and Return on edit 0 clears bit 0, leaving 4.
TEST(MenuPanelBits, ClickSpaceAndEnterToggle) {
  Row row;
  row->SetLineType(Fbitfield);
  row->BitCount = 3;
  row->LSBFirst = 1;
  row->LoadBits(0);
  row->UnChange();
  Click(row->BitEdits[0]);
  EXPECT_EQ(row->SaveBits(), "1");
  EXPECT_TRUE(row->Changed);
  SendKey(row->BitEdits[2], Qt::Key_Space);
  EXPECT_EQ(row->SaveBits(), "5");
  SendKey(row->BitEdits[0], Qt::Key_Return);
  EXPECT_EQ(row->SaveBits(), "4");
}

// The number limits the box to the first entries, 0 meaning all; the text is looked up ignoring
// case. An empty text keeps the current choice where it remains, and a text that matches nothing
// selects the first entry.
TEST(MenuPanelSel, SetNumItemFillsLimitsAndSelects) {
  Row row;
  row->SetLineType(Fsel);
  row->ListItems = Entries({"Откл", "Вкл", "Сигнал"});
  row->SetNumItem(0, "вкл");  // found ignoring case
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Откл", "Вкл", "Сигнал"}));
  EXPECT_EQ(row->SelCombo->currentText(), "Вкл");
  EXPECT_EQ(row->SelText1, "Вкл");
  EXPECT_TRUE(row->Changed);
  row->UnChange();

  // "Вкл" is still at index 1 of two entries, so the choice and the mark are unchanged.
  row->SetNumItem(2, "");  // the selection stays within the first two
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Откл", "Вкл"}));
  EXPECT_EQ(row->SelCombo->currentText(), "Вкл");
  EXPECT_FALSE(row->Changed);

  // With one entry "Вкл" drops out, the choice moves to "Откл", and that move marks the row.
  row->SetNumItem(1, "");
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Откл"}));
  EXPECT_TRUE(row->Changed);  // the selection moved
  row->UnChange();

  row->SetNumItem(3, "Нет такого");  // nothing matches: the first is taken
  EXPECT_EQ(row->SelCombo->currentIndex(), 0);
  EXPECT_EQ(row->SelCombo->count(), 3);

  row->ListItems.clear();
  // With ListItems empty the box keeps its three entries.
  row->SetNumItem(0, "Вкл");  // an empty list changes nothing
  EXPECT_EQ(row->SelCombo->count(), 3);
}

// Both lists have three entries, so the box must take the new texts and not just compare counts.
TEST(MenuPanelSel, SwitchedListOfTheSameLengthShowsTheNewTexts) {
  Row row;
  row->SetLineType(FmsrInp);
  row->ListItems = Entries({"Нет", "Ia", "Ib"});
  row->SetNumItem(0, "Ib");
  row->ListItems = Entries({"Нет", "Ua", "Ub"});
  row->SetNumItem(0, "Ua");
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Нет", "Ua", "Ub"}));
  EXPECT_EQ(row->SelCombo->currentText(), "Ua");
}

TEST(MenuPanelSel, UserChoiceFlagsTheRow) {
  Row row;
  row->SetLineType(FlistSel);
  row->ListItems = Entries({"a", "b"});
  row->SetNumItem(0, "a");
  row->UnChange();
  // A choice set from code marks the row just as a user's would, and reports with the row's
  // indices.
  row->SelCombo->setCurrentIndex(1);
  EXPECT_TRUE(row->Changed);
  EXPECT_EQ(row.changes.back(), std::make_tuple(true, 3, 7));
}

// "-x" removes an entry and "+x" puts it back where it stands in ListItems. Removing another entry
// keeps the choice and the mark; removing the chosen one moves the choice to the first entry and
// marks the row.
TEST(MenuPanelSel, AddRemItem) {
  Row row;
  row->SetLineType(Fdiscrete);
  row->ListItems = Entries({"Нет", "a", "b", "c", "d"});
  row->SetNumItem(0, "c");
  row->UnChange();

  row->AddRemItem("-b");  // another entry: the choice and the flag stay
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Нет", "a", "c", "d"}));
  EXPECT_EQ(row->SelCombo->currentText(), "c");
  EXPECT_FALSE(row->Changed);

  // The box still holds "Нет" after "-Нет", as the expected list below shows in both places.
  row->AddRemItem("-Нет");
  row->AddRemItem("+Нет");
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Нет", "a", "c", "d"}));
  EXPECT_FALSE(row->Changed);

  row->AddRemItem("+b");  // back in its place
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Нет", "a", "b", "c", "d"}));
  EXPECT_EQ(row->SelCombo->currentText(), "c");
  // A "+" for an entry already in the box, or for a text not in ListItems, adds nothing.
  row->AddRemItem("+b");  // not twice
  row->AddRemItem("+z");  // not in the list
  EXPECT_EQ(row->SelCombo->count(), 5);
  EXPECT_FALSE(row->Changed);

  row->AddRemItem("-C");  // the chosen entry, ignoring case
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Нет", "a", "b", "d"}));
  EXPECT_EQ(row->SelCombo->currentText(), "Нет");
  EXPECT_TRUE(row->Changed);
  row->UnChange();

  row->AddRemItem("-a");
  row->AddRemItem("-Нет");
  row->AddRemItem("-b");
  // With "Нет" still first, "c" goes after it and before "d", following its place in ListItems.
  row->AddRemItem("+c");  // inserted after "Нет"
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Нет", "c", "d"}));
  EXPECT_FALSE(row->Changed);
  row->AddRemItem("-d");
  // Left with one entry the row is marked, although "Нет" stayed chosen.
  row->AddRemItem("-c");  // one entry left
  EXPECT_TRUE(row->Changed);
  row->UnChange();
  // Adding to a box that held one entry marks the row again.
  row->AddRemItem("+a");  // the box held one entry
  EXPECT_EQ(ComboTexts(row->SelCombo), QStringList({"Нет", "a"}));
  EXPECT_TRUE(row->Changed);
}

// Three phases make the row 98 pixels high with a box per phase. The change report waits for the
// third phase: SetNumItem and SetNumItem2 send none, SetNumItem3 sends one, and PhaseChanged is
// back to 0.
TEST(MenuPanelPhases, ThreePhasesFlagOnceAfterTheLastPhase) {
  Row row;
  row->PhaseCount = 3;
  row->SetLineType(Fphases);
  EXPECT_EQ(row->height(), 98);
  ASSERT_NE(row->PhaseCombo2, nullptr);
  ASSERT_NE(row->PhaseCombo3, nullptr);
  EXPECT_EQ(row->PhaseCombo3->geometry().topLeft(), QPoint(450, 67));
  EXPECT_EQ(row->PhaseLabels[2]->text(), "Фаза С");
  EXPECT_EQ(row->NameLabel->y(), 40);
  row->ListItems = Entries({"Нет", "Ia1", "Ia2"});
  row->PhaseList2 = Entries({"Нет", "Ib1", "Ib2"});
  row->PhaseList3 = Entries({"Нет", "Ic1", "Ic2"});
  row->SetNumItem(0, "Ia2");
  row->SetNumItem2(0, "Ib2");
  EXPECT_EQ(row.ChangedEvents(), 0);
  row->SetNumItem3(0, "Ic2");
  EXPECT_EQ(row.ChangedEvents(), 1);
  EXPECT_EQ(row->PhaseChanged, 0);
  EXPECT_EQ(row->SelText2, "Ib2");
  EXPECT_EQ(row->SelText3, "Ic2");
}

// With a single phase there is no later phase to wait for, so SetNumItem reports at once.
TEST(MenuPanelPhases, OnePhaseRow) {
  Row row;
  row->PhaseCount = 1;
  row->SetLineType(Fphases);
  EXPECT_EQ(row->height(), 38);
  EXPECT_EQ(row->PhaseCombo2, nullptr);
  row->ListItems = Entries({"Нет", "Ia"});
  row->SetNumItem(0, "Ia");
  EXPECT_EQ(row.ChangedEvents(), 1);
}

// Active covers every editor of the row: each phase box, each bit edit and the value edit.
TEST(MenuPanelRow, ActiveEnablesTheEditor) {
  TMenuPanel phases;
  phases.PhaseCount = 2;
  phases.SetLineType(Fphases);
  phases.Active(false);
  EXPECT_FALSE(phases.SelCombo->isEnabled());
  EXPECT_FALSE(phases.PhaseCombo2->isEnabled());
  phases.Active(true);
  EXPECT_TRUE(phases.PhaseCombo2->isEnabled());

  TMenuPanel bits;
  bits.SetLineType(Fbitfield);
  bits.Active(false);
  for (auto* edit : bits.BitEdits) EXPECT_FALSE(edit->isEnabled());

  TMenuPanel value;
  value.SetLineType(Ffloat);
  value.Active(false);
  EXPECT_FALSE(value.ValueEdit->isEnabled());
}

TEST(MenuPanelRow, ChangedMarkAndListDropEvents) {
  Row row;
  row->SetLineType(Fsel);
  std::vector<bool> drops;
  row->OnListDrop = [&drops](bool dropped) { drops.push_back(dropped); };
  row->ListItems = Entries({"a", "b"});
  row->SetNumItem(0, "a");
  // A marked row shows its number in bold; UnChange clears the bold and reports false with menu
  // and item 0.
  EXPECT_TRUE(row->NumLabel->font().bold());
  row->UnChange();
  EXPECT_FALSE(row->NumLabel->font().bold());
  EXPECT_EQ(row.changes.back(), std::make_tuple(false, 0, 0));
  // Opening the list reports true to OnListDrop, closing it false, in that order.
  row->SelCombo->showPopup();
  row->SelCombo->hidePopup();
  EXPECT_EQ(drops, std::vector<bool>({true, false}));
}

}  // namespace

namespace {

// Joins what textfit::CutTexts reports for the widget tree, one line each, so an empty string
// means nothing reported.
std::string CutLines(const QWidget& root) {
  std::string lines;
  for (const std::string& line : textfit::CutTexts(root)) lines += line + "\n";
  return lines;
}

// A new value longer than the editor was made for: the editor widens to it
// as far as the range beside it lets it, shows a longer one from its start
// while it is not being typed in, and its tip holds the whole value; a value
// that fits has no tip.
TEST(MenuPanelRow, ALongNewValueIsSeenFromItsStartAndWholeInTheTip) {
  const struct {
    const char* name;
    TLineType type;
    QString value;
    // 120 pixels is the width the value editor starts with; a value that does not fit should widen
    // it.
    bool fitsTheBox;  // within the 120 pixels the editor is made with
  } cases[] = {
      {"number of sixteen characters", Ffloat, QStringLiteral("12345678901.2345"), false},
      {"short number", Ffloat, QStringLiteral("1.5"), true},
      {"long text", Fstring, QStringLiteral("ПС Заречная-110кВ, ячейка 12, фидер Северный-2"), false},
      {"long order code", ForderCode, QStringLiteral("РЗА-10М.1.2.3.4.5.6.7.8.9.0.1.2.3.4.5"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Row row;
    // A 1000-pixel row leaves room for the editor to widen up to the range label.
    row.panel->resize(1000, row.panel->height());
    if (c.type == Ffloat) {
      // Limits of ±1e11 keep the sixteen-character value from being held, and four digits keep its
      // fraction .2345.
      FillFloat(row, c.value.toDouble(), -1e11, 1e11, 4);
    } else {
      row->SetLineType(c.type);
      row->IsText = true;
      row->ValueEdit->setText(c.value);
      row->CurrentEdit->setText(c.value);
    }
    ASSERT_EQ(row->ValueEdit->text(), c.value);
    // The tip must hold the whole value only when the editor is narrower than its text needs; the
    // cursor at 0 shows the start, and the editor must not reach past the range label.
    const auto seen = [&row] {
      std::vector<std::string> ignored;
      const bool whole = row->ValueEdit->width() >= textfit::NeededWidth(row->ValueEdit, ignored);
      EXPECT_EQ(CutLines(*row.panel), "");
      EXPECT_EQ(row->ValueEdit->cursorPosition(), 0);
      EXPECT_EQ(row->ValueEdit->toolTip(), whole ? QString() : row->ValueEdit->text());
      EXPECT_LE(row->ValueEdit->geometry().right(), row->RangeLabel->x());
    };
    seen();
    EXPECT_EQ(row->ValueEdit->width() > 120, !c.fitsTheBox);
    // Typed at its end and left: seen from its start again.
    row->ValueEdit->end(false);
    SendKey(row->ValueEdit, 0, "7");
    LeaveField(row->ValueEdit);
    seen();
  }
}

}  // namespace
