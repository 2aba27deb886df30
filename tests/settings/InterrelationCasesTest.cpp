// Interrelation rules on small documents, one rule per table.
#include <string>

#include "tests/settings/ModelTestSupport.h"

namespace {

using std::string;

// Each attribute brings its own leading space, so calls can be chained straight after a tag name.
// The value goes in as it stands, so it must hold no double quote.
string Attr(const char* name, const string& value) { return string(" ") + name + "=\"" + value + "\""; }

// One item element of menu 1 (menuID 1); `n` is its number, so its id is 65536 + n.
string Item(int n, const string& name, const string& type, const string& children) {
  // Only name, id, type and the child elements vary. Every item gets mbaddr -1, linkedMenuIdx 0
  // and ro 0, so a test can state just the parts it is about.
  return "<S" + Attr("name", name) + Attr("id", std::to_string(65536 + n)) + Attr("type", type) +
         Attr("mbaddr", "-1") + Attr("linkedMenuIdx", "0") + Attr("ro", "0") + ">" + children + "</S>";
}
// Gives the same id text that Item writes, so a link written as Id(n) points at item n of menu 1;
// for example, Id(3) is "65539".
string Id(int n) { return std::to_string(65536 + n); }
// The text goes in unescaped, so element values must hold no markup characters.
string El(const char* name, const string& value) { return string("<") + name + ">" + value + "</" + name + ">"; }

// The stage tests pass index, stage, a maxStageStngID of Id(n) and their own menuID to tie a menu
// to a selector. Everywhere else the defaults make one plain menu.
string Menu(const string& items, const string& name = "М", int index = 1, int stage = 0,
            const string& maxStage = "0", int menuId = 1) {
  return "<SMENU" + Attr("name", name) + Attr("note", "") + Attr("index", std::to_string(index)) +
         Attr("stage", std::to_string(stage)) + Attr("maxStageStngID", maxStage) +
         Attr("menuID", std::to_string(menuId)) + ">" + items + "</SMENU>";
}

// The default analog names sit at positions 0 to 3, matching the idx values 0 to 3 of the list
// items in the documents below.
string Doc(const string& menus, const string& analog = "Нет;Ia;Ub;Xz;") {
  return "<MENU name=\"ПРК-10М\"><ANALOGSEL><L>" + analog + "</L></ANALOGSEL>" + menus + "</MENU>";
}

// Nominal selections (1, 2), a list selection (3), an input (4) fed by it,
// a phases row (5) fed by the input and a float (6) scaled through the phases.
string ScalingDoc(const string& inom, int phasesType, int inputCode, int selected) {
  // Item 1 selects its first entry (V 0), so the nominal current is `inom` and the nominal voltage
  // is 100. The float keeps 1.5 as its stored value; only the text shown is scaled.
  return Doc(Menu(
      Item(1, "Iном", "sel", El("L", inom + ";7;") + El("D", "0") + El("V", "0")) +
      Item(2, "Uном", "sel", El("L", "100;110;") + El("D", "0") + El("V", "0")) +
      Item(3, "Входы", "listSel",
           El("V", "0") + "<list><enumList name=\"все\"><item idx=\"0\" label=\"Нет\"/><item idx=\"1\" label=\"Ia\"/>"
                          "<item idx=\"2\" label=\"Ub\"/><item idx=\"3\" label=\"Xz\"/></enumList></list>") +
      Item(4, "Вход", "msrInp",
           El("paseSelStngID", Id(3) + ";") + El("nomCoefIStngID", Id(1)) + El("nomCoefUStngID", Id(2)) +
               El("V", std::to_string(inputCode))) +
      Item(5, "Фаза", "phases",
           El("phasesType", std::to_string(phasesType)) + El("PC", "1") + El("PV", "3") + El("PLI", "1;2;3;") +
               El("PLS", std::to_string(selected) + ";") + El("listOfValProvStngIDs", Id(4) + ";")) +
      Item(6, "Уставка", "float",
           El("pr", "2") + El("min", "0") + El("max", "1000") + El("D", "1") + El("V", "1.5") +
               El("paseSelStngID", Id(5) + ";"))));
}

// The shown text is the stored 1.5 times a coefficient. Phase type 1 takes the nominal current and
// type 2 the nominal voltage. Type 0 decides by the text of the input's selected code: Ia counts
// as a current, Ub as a voltage, and Xz as neither.
TEST_F(ModelTest, CoefficientOfAFloatFollowsItsPhaseInput) {
  struct Case {
    const char* what;
    string inom;
    int phasesType, inputCode, selected;
    const char* shown;
  };
  // Traced: 1.5 × 5 = 7.5 for a current. A nominal of "0" gives 1.5 × 1 = 1.5. For a voltage,
  // Uном's first entry gives 1.5 × 100 = 150. With `selected` 0 the phase sits on its first entry,
  // and the value stays unscaled at 1.5.
  const Case cases[] = {
      {"current phase takes the nominal current", "5", 1, 1, 1, "7.5"},
      {"a zero nominal counts as one", "0", 1, 1, 1, "1.5"},
      {"voltage phase takes the nominal voltage", "5", 2, 1, 1, "150"},
      {"kind from the text: I", "5", 0, 1, 1, "7.5"},
      {"kind from the text: U", "5", 0, 2, 2, "150"},
      {"kind from the text: neither", "5", 0, 3, 3, "1.5"},
      {"phase on its first entry", "5", 1, 1, 0, "1.5"},
  };
  // Each case loads its own document and closes it at the end, so no row or link carries over into
  // the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(LoadText(ScalingDoc(c.inom, c.phasesType, c.inputCode, c.selected)));
    ASSERT_TRUE(BuildInterrelations());
    EXPECT_EQ(Row(1, "Уставка")->ValueEdit->text(), c.shown);
    EXPECT_EQ(Row(1, "Уставка")->Value, 1.5);
    CloseConfiguration();
  }
}

TEST_F(ModelTest, ChangingTheNominalRescalesAndKeepsTheStoredValue) {
  ASSERT_TRUE(LoadText(ScalingDoc("5", 1, 1, 1)));
  ASSERT_TRUE(BuildInterrelations());
  TMenuPanel* setting = Row(1, "Уставка");
  // Picking the entry "7" makes the coefficient 7, so the field shows 1.5 × 7 = 10.5 and the range
  // max becomes 1000 × 7 = 7000.
  Choose(Row(1, "Iном"), "7");
  EXPECT_EQ(setting->ValueEdit->text(), "10.5");
  EXPECT_EQ(setting->RangeLabel->text(), "(0 .. 7000)");
  Choose(Row(1, "Iном"), "5");
  EXPECT_EQ(setting->ValueEdit->text(), "7.5");
  EXPECT_EQ(setting->Value, 1.5);
}

// Cell position 3 looks at the third character of the code. In "AB5", letter '5' sets item 2 to
// entry 2 ("c"); its pair for the float item 3 is ignored. In "AB1", letter '1' sets item 2 to 0
// and then to 9, and "a" is what ends up selected. "AB7" has no matching letter, and "AB" has no
// third character, so both keep V 1, which is "b".
TEST_F(ModelTest, OrderCodeLettersSelectEntries) {
  struct Case {
    const char* code;
    const char* selected;
  };
  const Case cases[] = {{"AB5", "c"}, {"AB1", "a"}, {"AB7", "b"}, {"AB", "b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(LoadText(Doc(Menu(
        Item(1, "Код заказа", "orderCode",
             El("D", "") + El("V", c.code) +
                 "<Config><Cell pos=\"3\"><Letter chr=\"5\"><StngVal stngID=\"" + Id(2) +
                 "\" val=\"2\"/><StngVal stngID=\"" + Id(3) + "\" val=\"0\"/></Letter>"
                 "<Letter chr=\"1\"><StngVal stngID=\"" + Id(2) + "\" val=\"0\"/><StngVal stngID=\"" + Id(2) +
                 "\" val=\"9\"/></Letter></Cell></Config>") +
        Item(2, "Выбор", "sel", El("L", "a;b;c;") + El("D", "0") + El("V", "1")) +
        Item(3, "Число", "float", El("pr", "0") + El("min", "0") + El("max", "9") + El("V", "4"))))));
    ASSERT_TRUE(BuildInterrelations());
    TMenuPanel* sel = Row(1, "Выбор");
    EXPECT_EQ(sel->SelCombo->currentText(), c.selected);
    EXPECT_EQ(sel->CurrentEdit->text(), c.selected);  // taken as the current value
    // A preset applied while the interrelations are built becomes the current value and does not
    // count as a change.
    EXPECT_FALSE(sel->Changed);
    EXPECT_EQ(Row(1, "Число")->ValueEdit->text(), "4");  // not a selection: skipped
    CloseConfiguration();
  }
}

// "X2" has '2' at position 2, so item 2 is preset to entry 1. Because this happens after building,
// the current value stays "a" and the row is marked changed.
TEST_F(ModelTest, EditedOrderCodePresetsWithoutTouchingTheCurrentValue) {
  ASSERT_TRUE(LoadText(Doc(Menu(
      Item(1, "Код заказа", "orderCode",
           El("V", "X1") + "<Config><Cell pos=\"2\"><Letter chr=\"2\"><StngVal stngID=\"" + Id(2) +
               "\" val=\"1\"/></Letter></Cell></Config>") +
      Item(2, "Выбор", "sel", El("L", "a;b;") + El("V", "0"))))));
  ASSERT_TRUE(BuildInterrelations());
  Row(1, "Код заказа")->ValueEdit->setText("X2");
  TMenuPanel* sel = Row(1, "Выбор");
  EXPECT_EQ(sel->SelCombo->currentText(), "b");
  EXPECT_EQ(sel->CurrentEdit->text(), "a");
  EXPECT_TRUE(sel->Changed);
}

// The selector stands at "2", and four stage menus with stages 0 to 3 are tied to it through
// Id(1). A stage menu is shown only while its stage is below the selected count.
TEST_F(ModelTest, StageMenusFollowTheirSelector) {
  string menus = Menu(Item(1, "Ступени", "sel", El("L", "0;1;2;3;4;") + El("V", "2")), "Общие");
  for (int stage = 0; stage < 4; ++stage)
    menus += Menu(Item(1, "Ток", "float", El("pr", "0") + El("max", "9")), "Ступень " + std::to_string(stage + 1), 3,
                  stage, Id(1), 2 + stage);
  ASSERT_TRUE(LoadText(Doc(menus)));
  ASSERT_TRUE(BuildInterrelations());
  // Page 0 is the selector's own menu "Общие", so only the four stage menus are collected.
  auto shown = [] {
    std::vector<bool> v;
    for (size_t m = 1; m < MenuPages.size(); ++m) v.push_back(MenuPages[m]->TabVisible());
    return v;
  };
  EXPECT_EQ(shown(), std::vector<bool>({true, true, false, false}));
  Choose(Row(1, "Ступени"), "3");
  EXPECT_EQ(shown(), std::vector<bool>({true, true, true, false}));
  // Tab numbers count the visible tabs: "Общие" is 1, stages 1 and 2 are 2 and 3, so the third
  // stage menu becomes "4. Ступень 3".
  EXPECT_EQ(MenuPages[3]->Caption(), "4. Ступень 3");
  Choose(Row(1, "Ступени"), "0");
  EXPECT_EQ(shown(), std::vector<bool>({false, false, false, false}));
}

// The limited selection offers the entries up to the limiter's position plus one. Position 1
// offers a and b; position 4 offers a to e. Position 0 leaves a single entry and the row is
// hidden; position 2 shows it again.
TEST_F(ModelTest, SelectionLimitedByAnotherOffersPositionPlusOne) {
  ASSERT_TRUE(LoadText(Doc(Menu(
      Item(1, "Сколько", "sel", El("L", "0;1;2;3;4;5;") + El("V", "1")) +
      Item(2, "Какая", "sel", El("L", "a;b;c;d;e;f;") + El("V", "0") + El("maxItemIdxStngID", Id(1) + ";"))))));
  ASSERT_TRUE(BuildInterrelations());
  TMenuPanel* which = Row(1, "Какая");
  EXPECT_EQ(BoxItems(which->SelCombo), QStringList({"a", "b"}));
  Choose(Row(1, "Сколько"), "4");
  EXPECT_EQ(BoxItems(which->SelCombo), QStringList({"a", "b", "c", "d", "e"}));
  Choose(Row(1, "Сколько"), "0");
  EXPECT_TRUE(Hidden(which));
  Choose(Row(1, "Сколько"), "2");
  EXPECT_FALSE(Hidden(which));
}

// PLI pairs each phase's codes: A is 1 or 4, B is 2 or 5, C is 3 or 6. Since A and C hold set 1,
// choosing Ib2 for B is turned back to Ib1, while "Нет" (code 0) is taken as chosen.
TEST_F(ModelTest, PhaseBoxKeepsTheCodeOfTheOthers) {
  // A three-phase row whose boxes offer set 1 (code 1) or set 2 (code 2) of each phase.
  ASSERT_TRUE(LoadText(Doc(Menu(
      Item(1, "Iном", "sel", El("L", "1;5;") + El("V", "1")) +
      Item(2, "Фазы", "phases",
           El("phasesType", "1") + El("PC", "3") + El("PV", "2") + El("PLI", "1;4;2;5;3;6;") + El("PLS", "1;2;3;")),
      "М"), "Нет;Ia1;Ib1;Ic1;Ia2;Ib2;Ic2;")));
  ASSERT_TRUE(BuildInterrelations());
  TMenuPanel* phases = Row(1, "Фазы");
  phases->PhaseCombo2->setCurrentIndex(phases->PhaseCombo2->findText("Ib2"));
  EXPECT_EQ(phases->PhaseCombo2->currentText(), "Ib1");
  phases->PhaseCombo2->setCurrentIndex(phases->PhaseCombo2->findText("Нет"));
  EXPECT_EQ(phases->PhaseCombo2->currentText(), "Нет");
}

// A list is offered only when each of its labels is what some feeding input currently selects.
// With the input on Ia, "одна" ({Ia}) fits but "две" ({Ia, Ub}) does not. With the input on Ub,
// neither list fits.
TEST_F(ModelTest, ListSelectionOffersOnlyListsItsInputsFeed) {
  ASSERT_TRUE(LoadText(Doc(Menu(
      Item(1, "Iном", "sel", El("L", "1;5;") + El("V", "1")) +
      Item(2, "Входы", "listSel",
           El("V", "0") + "<list><enumList name=\"все\"><item idx=\"0\" label=\"Нет\"/><item idx=\"1\" label=\"Ia\"/>"
                          "<item idx=\"2\" label=\"Ub\"/></enumList></list>") +
      Item(3, "Вход", "msrInp",
           El("paseSelStngID", Id(2) + ";") + El("nomCoefIStngID", Id(1)) + El("nomCoefUStngID", Id(1)) +
               El("V", "1")) +
      Item(4, "Схема", "listSel",
           El("V", "0") + "<list><enumList name=\"одна\"><item idx=\"1\" label=\"Ia\"/></enumList>"
                          "<enumList name=\"две\"><item idx=\"1\" label=\"Ia\"/><item idx=\"2\" label=\"Ub\"/></enumList>"
                          "</list>" + El("listOfValProvStngIDs", Id(3) + ";"))))));
  ASSERT_TRUE(BuildInterrelations());
  TMenuPanel* scheme = Row(1, "Схема");
  EXPECT_EQ(BoxItems(scheme->SelCombo), QStringList({"одна"}));
  Choose(Row(1, "Вход"), "Ub");
  EXPECT_EQ(BoxItems(scheme->SelCombo), QStringList({}));
  Choose(Row(1, "Вход"), "Ia");
  EXPECT_EQ(BoxItems(scheme->SelCombo), QStringList({"одна"}));
}

TEST_F(ModelTest, LinkToAMissingOrWrongItemStopsTheEvaluation) {
  const string nominal = Item(1, "Iном", "sel", El("L", "1;5;") + El("V", "1"));
  const string number = Item(2, "Число", "float", El("pr", "0") + El("max", "9"));
  auto input = [](const string& coefI, const string& lists) {
    return Item(3, "Вход", "msrInp",
                El("paseSelStngID", lists) + El("nomCoefIStngID", coefI) + El("nomCoefUStngID", Id(1)) + El("V", "0"));
  };
  struct Case {
    const char* what;
    string menus;
    const char* tag;
  };
  // The tag names the kind of item a broken link had to reach: a selection ("nfloat Sel" for an
  // input's nominal, "Sel" for a menu's governor or a limiter) or a list selection ("ListSel"). It
  // can also be an input ("msrInp") for a provider, or "Phases" for an exclusion. An id of "0"
  // counts as no link at all.
  const Case cases[] = {
      {"input without nominal current", Menu(nominal + number + input("0", "")), "nfloat Sel"},
      {"input's nominal is not a selection", Menu(nominal + number + input(Id(2), "")), "nfloat Sel"},
      {"input's list from a float", Menu(nominal + number + input(Id(1), Id(2) + ";")), "ListSel"},
      {"menu governed by a float", Menu(nominal + number) + Menu("", "Б", 2, 0, Id(2), 2), "Sel"},
      {"selection limited by a missing item", Menu(nominal + number + Item(3, "С", "sel", El("L", "a;") + El("maxItemIdxStngID", Id(9) + ";"))), "Sel"},
      {"list selection fed by a float", Menu(nominal + number + Item(3, "Л", "listSel", El("V", "0") + El("listOfValProvStngIDs", Id(2) + ";"))), "msrInp"},
      {"phases fed by a float", Menu(nominal + number + Item(3, "Ф", "phases", El("PC", "1") + El("PV", "1") + El("PLI", "1;") + El("PLS", "0;") + El("listOfValProvStngIDs", Id(2) + ";"))), "msrInp"},
      {"phases excluded by a float", Menu(nominal + number + Item(3, "Ф", "phases", El("PC", "1") + El("PV", "1") + El("PLI", "1;") + El("PLS", "0;") + El("excludeListStngIDs", Id(2) + ";"))), "Phases"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is cleared per case, so the count of one checks that each broken document reports
    // exactly one dialog.
    dialogs.calls.clear();
    ASSERT_TRUE(LoadText(Doc(c.menus)));
    EXPECT_FALSE(BuildInterrelations());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, string("Ошибка вычисления взаимосвязей\nуставка: \"") + c.tag + "\"");
    CloseConfiguration();
  }
}

// Evaluation must finish even though А and Б limit each other and the phases row names itself as
// its provider. Afterwards А at position 1 limits Б to two entries, and the phases row gives Ia a
// coefficient of 1.
TEST_F(ModelTest, CircularLinksEnd) {
  // Two selections that limit each other, and a phases row that is its own provider.
  ASSERT_TRUE(LoadText(Doc(Menu(
      Item(1, "А", "sel", El("L", "0;1;2;3;") + El("V", "3") + El("maxItemIdxStngID", Id(2) + ";")) +
      Item(2, "Б", "sel", El("L", "0;1;2;3;") + El("V", "3") + El("maxItemIdxStngID", Id(1) + ";")) +
      Item(3, "Ф", "phases", El("phasesType", "1") + El("PC", "1") + El("PV", "2") + El("PLI", "1;2;") +
                                 El("PLS", "1;") + El("listOfValProvStngIDs", Id(3) + ";")) +
      Item(4, "Уставка", "float", El("pr", "1") + El("max", "9") + El("V", "2") + El("paseSelStngID", Id(3) + ";"))))));
  ASSERT_TRUE(BuildInterrelations());
  Choose(Row(1, "А"), "1");
  EXPECT_EQ(Row(1, "Б")->SelCombo->count(), 2);
  EXPECT_EQ(PhaseCoef("Ia", Row(1, "Ф")), 1.0f);
}

TEST(ListLookups, FindTextsCodesAndProviderPositions) {
  const TListEntries list = {{"Нет", 0}, {"Ia", 4}, {"Ub", -2}, {"Ia", 7}};
  // "Ia" is found first at position 1, giving code 4; the second "Ia" with code 7 is never
  // reached.
  EXPECT_EQ(ListCodeByText("Ia", list, 3), 4);
  // The code comes back in 16 bits, so -2 reads as 0xFFFE, and 0xFFFF is what a failed search
  // returns.
  EXPECT_EQ(ListCodeByText("Ub", list, 3), 0xFFFE);
  // The search covers positions 0 to High only, and "Ub" sits at position 2.
  EXPECT_EQ(ListCodeByText("Ub", list, 1), 0xFFFF);  // beyond High
  EXPECT_EQ(ListCodeByText("ia", list, 3), 0xFFFF);  // exact comparison
  // A High past the end of the list still finds the entry, without reading beyond the list.
  EXPECT_EQ(ListCodeByText("Ia", list, 99), 4);
  EXPECT_EQ(ListTextByCode(7, list, 3), "Ia");
  EXPECT_EQ(ListTextByCode(5, list, 3), "");
  EXPECT_EQ(ListTextByCode(0, {}, 3), "");

  AnalogSelNames = {"Ia", "Ub", "Ia", "Xz"};
  // The result is the position as text. {"Ia", "Ub", "Ia", "Xz"} matches "Ia" at position 2 before
  // it could reach position 0.
  EXPECT_EQ(ProviderNameIndex("Ia"), "2");  // searched from the end
  EXPECT_EQ(ProviderNameIndex("Xz"), "3");
  AnalogSelNames = {"Ia", "Ub"};
  EXPECT_EQ(ProviderNameIndex("Ia"), "0");  // position 0 is never compared
  // A name that is not found gives "0", the same text as a match at position 0, so the two cannot
  // be told apart.
  EXPECT_EQ(ProviderNameIndex("Zz"), "0");
  AnalogSelNames.clear();
  EXPECT_EQ(ProviderNameIndex("Ia"), "0");
}

}  // namespace
