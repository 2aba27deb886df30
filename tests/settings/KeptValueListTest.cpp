// A value the item's description does not cover is what the row stores until
// the user picks an entry: the new-value list shows that value, marked as the
// current-value box shows it, and never an entry the row would not store. A
// pick stores the entry picked, and the kept value is no entry to go back to.
#include "settings/RowValues.h"
#include "tests/settings/ModelTestSupport.h"

namespace {

class KeptValueListTest : public ModelTest {
 protected:
  // The file as opened: a pick in one row changes others, so each case
  // starts from it.
  void Open() {
    CloseConfiguration();
    ASSERT_TRUE(LoadFile("prk10m_odd.xml"));
    ASSERT_TRUE(BuildInterrelations());
  }
  // The entries of every box of every row.
  static QStringList AllLists() {
    QStringList lists;
    for (const auto& rows : MenuRows)
      for (const TMenuPanel* row : rows)
        for (const QComboBox* box : {row->SelCombo, row->PhaseCombo2, row->PhaseCombo3})
          if (box) lists << row->NameLabel->text() + ": " + BoxItems(box).join(";");
    return lists;
  }
};

TRowCombo* BoxOf(TMenuPanel* row, int phase) {
  return phase == 1 ? row->SelCombo : phase == 2 ? row->PhaseCombo2 : row->PhaseCombo3;
}
const QLineEdit* CurrentOf(const TMenuPanel* row, int phase) {
  return phase == 1 ? row->CurrentEdit : phase == 2 ? row->PhaseEdit2 : row->PhaseEdit3;
}

// What the row stores for the box of a phase: its code, or a phase's provider.
int64_t Stored(const TMenuPanel& row, int phase) {
  return row.GetLineType() == Fphases ? RowPhases(row)[size_t(phase - 1)] : RowCode(row);
}

// The user picks an entry of the list, as the box does on a click.
void Pick(TRowCombo* box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

constexpr int kEntryShown = -1;  // the entry the box falls back to

struct Kept {
  uint16_t menu;
  const char* row;
  int phase;            // the box: 1 first, 2 and 3 the phases
  const char* shown;    // the kept value, marked
  int64_t stored;       // the code the row stores until a pick
  int pick;             // the entry then picked
};
const Kept kKept[] = {
    {2, "Modbus четн.", 1, "5 (вне описания)", 5, 2},
    {2, "Схема ТТ", 1, "5 (вне описания)", 5, kEntryShown},
    {2, "Вход 4", 1, "12 (вне описания)", 12, kEntryShown},
    {2, "Вход 4", 1, "12 (вне описания)", 12, 1},
    {3, "Блокировка от", 1, "2047 (вне описания)", 2047, kEntryShown},
    {3, "Фазы", 3, "Ua (вне описания)", 8, kEntryShown},
};

TEST_F(KeptValueListTest, TheNewValueListShowsTheKeptValueUntilAnEntryIsPicked) {
  for (const Kept& k : kKept) {
    SCOPED_TRACE(std::string(k.row) + ", box " + std::to_string(k.phase));
    Open();
    TMenuPanel* row = Row(k.menu, QString::fromUtf8(k.row));
    ASSERT_NE(row, nullptr);
    TRowCombo* box = BoxOf(row, k.phase);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(CurrentOf(row, k.phase)->text().toStdString(), k.shown);
    EXPECT_EQ(box->ShownText().toStdString(), k.shown);
    EXPECT_EQ(Stored(*row, k.phase), k.stored);
    EXPECT_FALSE(BoxItems(box).contains(QString::fromUtf8(k.shown)));
    EXPECT_FALSE(row->Changed);

    const QStringList lists = AllLists();
    const int pick = k.pick == kEntryShown ? box->currentIndex() : k.pick;
    Pick(box, pick);
    const QString picked = box->itemText(pick);
    EXPECT_EQ(box->ShownText(), picked);
    const TListEntries& entries = k.phase == 1 ? row->ListItems : k.phase == 2 ? row->PhaseList2 : row->PhaseList3;
    const int64_t code = row->GetLineType() == Fdiscrete ? DiscSelCode(picked)
                         : row->GetLineType() == Fphases ? ProviderNameIndex(picked).toInt()
                                                         : static_cast<int16_t>(ListCodeByText(picked, entries));
    EXPECT_EQ(Stored(*row, k.phase), code);
    // The entry shown picked moves no box: no other list changes.
    if (k.pick == kEntryShown) {
      EXPECT_EQ(AllLists(), lists);
    }
    EXPECT_TRUE(row->Changed);
    // The current value is still the one read; the list offers it no more.
    EXPECT_EQ(CurrentOf(row, k.phase)->text().toStdString(), k.shown);
    // Whatever the other rows make of a pick, the box shows what it holds.
    for (int i = 0; i < box->count(); ++i) {
      Pick(box, i);
      EXPECT_EQ(box->ShownText(), box->currentText());
    }
    EXPECT_FALSE(BoxItems(box).contains(QString::fromUtf8(k.shown)));
    Pick(box, box->findText(picked));
    EXPECT_EQ(Stored(*row, k.phase), code);
  }
}

// A pick in one phase's list leaves the value another phase keeps as it is.
TEST_F(KeptValueListTest, APickInOnePhaseKeepsTheOthersKeptValue) {
  Open();
  TMenuPanel* phases = Row(3, "Фазы");
  ASSERT_NE(phases, nullptr);
  const std::array<uint16_t, 3> before = RowPhases(*phases);
  ASSERT_EQ(before[2], 8);  // Ua
  ASSERT_EQ(phases->SelCombo->ShownText(), "Ia1");
  Pick(phases->SelCombo, phases->SelCombo->findText("Нет"));
  EXPECT_EQ(phases->SelCombo->ShownText(), "Нет");
  EXPECT_EQ(phases->PhaseCombo3->ShownText().toStdString(), "Ua (вне описания)");
  EXPECT_EQ(RowPhases(*phases), (std::array<uint16_t, 3>{0, before[1], 8}));
  EXPECT_TRUE(phases->Changed);
}

}  // namespace

namespace {

// An input whose value list has no "Нет" (a list selection, an input fed by
// it, a phases row fed by the input), the input's code 9 in no entry.
const char kInputWithoutNone[] =
    "<MENU name=\"ПРК-10М\"><ANALOGSEL><L>Нет;Ia;Ub;Xz;</L></ANALOGSEL>"
    "<SMENU name=\"М\" note=\"\" index=\"1\" stage=\"0\" maxStageStngID=\"0\" menuID=\"1\">"
    "<S name=\"Iном\" id=\"65537\" type=\"sel\" mbaddr=\"-1\" linkedMenuIdx=\"0\" ro=\"0\">"
    "<L>1;5;</L><D>0</D><V>0</V></S>"
    "<S name=\"Uном\" id=\"65538\" type=\"sel\" mbaddr=\"-1\" linkedMenuIdx=\"0\" ro=\"0\">"
    "<L>100;110;</L><D>0</D><V>0</V></S>"
    "<S name=\"Входы\" id=\"65539\" type=\"listSel\" mbaddr=\"-1\" linkedMenuIdx=\"0\" ro=\"0\"><V>0</V>"
    "<list><enumList name=\"все\"><item idx=\"1\" label=\"Ia\"/><item idx=\"2\" label=\"Ub\"/>"
    "<item idx=\"3\" label=\"Xz\"/></enumList></list></S>"
    "<S name=\"Вход\" id=\"65540\" type=\"msrInp\" mbaddr=\"-1\" linkedMenuIdx=\"0\" ro=\"0\">"
    "<paseSelStngID>65539;</paseSelStngID><nomCoefIStngID>65537</nomCoefIStngID>"
    "<nomCoefUStngID>65538</nomCoefUStngID><V>9</V></S>"
    "<S name=\"Фаза\" id=\"65541\" type=\"phases\" mbaddr=\"-1\" linkedMenuIdx=\"0\" ro=\"0\">"
    "<phasesType>1</phasesType><PC>1</PC><PV>3</PV><PLI>1;2;3;</PLI><PLS>0;</PLS>"
    "<listOfValProvStngIDs>65540;</listOfValProvStngIDs></S>"
    "</SMENU></MENU>";

// Picking the entry the input fell back to stores it and leaves the lists
// the input feeds as they were: the input still gives what it gave.
TEST_F(KeptValueListTest, PickingTheEntryAnInputFellBackToKeepsWhatItFeeds) {
  CloseConfiguration();
  ASSERT_TRUE(LoadText(kInputWithoutNone));
  ASSERT_TRUE(BuildInterrelations());
  TMenuPanel* input = Row(1, "Вход");
  TMenuPanel* phase = Row(1, "Фаза");
  ASSERT_TRUE(input && phase);
  ASSERT_EQ(input->SelCombo->currentText(), "Ia");
  EXPECT_EQ(input->SelCombo->ShownText().toStdString(), "9 (вне описания)");
  EXPECT_EQ(RowCode(*input), 9);
  const QStringList offered = BoxItems(phase->SelCombo);
  ASSERT_TRUE(offered.contains("Ia")) << offered.join(";").toStdString();

  Pick(input->SelCombo, input->SelCombo->currentIndex());
  EXPECT_EQ(input->SelCombo->ShownText(), "Ia");
  EXPECT_EQ(RowCode(*input), 1);
  EXPECT_TRUE(input->Changed);
  EXPECT_EQ(BoxItems(phase->SelCombo), offered);
}

}  // namespace
