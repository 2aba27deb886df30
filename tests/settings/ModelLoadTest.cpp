// Building the settings model from a settings document.

#include "tests/settings/ModelTestSupport.h"
#include "settings/PageControl.h"

namespace {

// Loads the full fixture and checks each of its nine menus against one table, then the analog and
// discrete signal lists that the document declares outside the menus.
TEST_F(ModelTest, FixtureBuildsEveryMenuWithItsRows) {
  ASSERT_TRUE(LoadFile("prk10m.xml"));
  EXPECT_EQ(DeviceName, "ПРК-10М");
  EXPECT_EQ(DeviceNames[1], "ПРК-10М");
  ASSERT_EQ(MenuCount, 9);

  // One entry per menu: its caption, the row count shared by MenuItemCounts and MenuRows, and the
  // kind, index and stage that MenuStages must carry.
  struct Expected {
    const char* caption;
    uint16_t rows;
    uint16_t kind;
    uint16_t index, stage;
  };
  // The three МТЗ menus share index 3 and differ only in stage (0, 1, 2). Kind 100 is the service
  // menu. The last menu has no rows and kind 0.
  const Expected menus[] = {
      {"1. ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ", 4, 2, 1, 0},
      {"2. КОНФИГУРАЦИЯ   УСТРОЙСТВА", 26, 1, 2, 0},
      {"3. МТЗ-1", 7, 2, 3, 0},
      {"4. МТЗ-2", 7, 2, 3, 1},
      {"5. МТЗ-3", 7, 2, 3, 2},
      {"6. ЗМН", 3, 2, 4, 0},
      {"7. АПВ", 4, 2, 5, 0},
      {"8. НАСТРОЙКА КАНАЛОВ", 3, 100, 6, 0},
      {"9. РЕГИСТРАТОР", 0, 0, 7, 0},
  };
  for (size_t m = 0; m < std::size(menus); ++m) {
    SCOPED_TRACE(menus[m].caption);
    EXPECT_EQ(MenuPages[m]->Caption(), menus[m].caption);
    // Checking the tab text as well as the page caption confirms that each page was added to the
    // window's page control in document order.
    EXPECT_EQ(window.tabs.tabText(int(m)), menus[m].caption);
    EXPECT_EQ(MenuItemCounts[m], menus[m].rows);
    EXPECT_EQ(MenuRows[m].size(), menus[m].rows);
    EXPECT_EQ(MenuStages[m].kind, menus[m].kind);
    EXPECT_EQ(MenuStages[m].index, menus[m].index);
    EXPECT_EQ(MenuStages[m].stage, menus[m].stage);
    EXPECT_EQ(MenuStages[m].menuID, m + 1);
    // Only the service menu's tab is hidden outside service mode.
    EXPECT_EQ(MenuPages[m]->TabVisible(), menus[m].kind != 100);
  }
  // Index 2 is the first МТЗ menu; its hint and maxStageStngID come through unchanged from the
  // document.
  EXPECT_EQ(MenuPages[2]->Hint(), "Максимальная токовая защита, ступень 1");
  EXPECT_EQ(MenuStages[2].maxStageStngID, 131081u);

  // The count field and the name list must agree: 12 analog names, of which the ninth (index 8) is
  // checked.
  EXPECT_EQ(AnalogSelCount, 12);
  ASSERT_EQ(AnalogSelNames.size(), 12u);
  EXPECT_EQ(AnalogSelNames[8], "Ua");
  ASSERT_EQ(DiscSels.size(), 16u);
  EXPECT_EQ(DiscSels[0].Tab, 9);
}

// Row() takes a menu number starting at 1 and a row caption, and returns nullptr when either is
// absent, so each lookup is guarded before use.
TEST_F(ModelTest, RowsCarryTheirItemsValues) {
  ASSERT_TRUE(LoadFile("prk10m.xml"));
  TMenuPanel* order = Row(1, "Код заказа");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->GetLineType(), ForderCode);
  EXPECT_EQ(order->ValueEdit->text(), "ПРК10М-В2-51");
  EXPECT_EQ(order->Ro, 1);
  ASSERT_EQ(order->Cells.size(), 4u);
  EXPECT_EQ(order->Cells[0].letters[0].chr, '\xC2');  // "В" in code page 1251

  TMenuPanel* serial = Row(1, "Серийн.номер");
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->CurrentEdit->text(), "10М-004217");
  // MbAddr is read from the item as a plain number, even for a row that cannot be edited.
  EXPECT_EQ(serial->MbAddr, 16);
  EXPECT_FALSE(serial->ValueEdit->isEnabled());  // read-only rows cannot be edited

  TMenuPanel* baud = Row(2, "Modbus бод/с");
  ASSERT_NE(baud, nullptr);
  EXPECT_EQ(baud->NumLabel->text(), "5");
  // A selection row shows the chosen entry both in its box and in the current-value column.
  EXPECT_EQ(baud->SelCombo->currentText(), "19200");
  EXPECT_EQ(baud->CurrentEdit->text(), "19200");
  EXPECT_EQ(baud->Id, 131077u);

  // Bit numbers written after a bitfield's caption are not part of it.
  TMenuPanel* leds = Row(2, "Маска светодиодов");
  ASSERT_NE(leds, nullptr);
  EXPECT_EQ(leds->SaveBits(), "15");

  TMenuPanel* block = Row(3, "Блокировка от");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->SelCombo->currentText(), "ДВ1");
  // The row keeps the code that DiscSelCode gives for the chosen signal name.
  EXPECT_EQ(DiscSelCode("ДВ1"), block->Code);

  TMenuPanel* phases = Row(3, "Фазы");
  ASSERT_NE(phases, nullptr);
  EXPECT_EQ(phases->PhaseCount, 3);
  EXPECT_EQ(phases->SelCombo->currentText(), "Ia1");
  EXPECT_EQ(phases->PhaseCombo2->currentText(), "Ib1");
  EXPECT_EQ(phases->PhaseCombo3->currentText(), "Ic1");
  EXPECT_EQ(BoxItems(phases->PhaseCombo2), QStringList({"Нет", "Ib1", "Ib2"}));

  // Loading must leave every row unchanged, so the model reports no edits until the user makes
  // one.
  for (const auto& rows : MenuRows)
    for (const TMenuPanel* row : rows) EXPECT_FALSE(row->Changed) << row->NameLabel->text().toStdString();
}

// A number row shows the value it holds with every place it has; one the
// item's places or limits do not cover is marked in the current-value column.
TEST_F(ModelTest, ANumberIsShownAsHeldAndMarkedWhenTheItemCannotHoldIt) {
  // Each case gives pr (decimal places), the stored value, the text expected in ValueEdit, and the
  // text expected in CurrentEdit. For example, with 2 places, 1.506 needs three places and is
  // marked; with 0 places, 2.5 is marked; 75 lies above max 60 and is marked.
  struct Case {
    const char* pr;
    const char* v;
    const char* shown;
    const char* current;
  } cases[] = {
      {"2", "1.5", "1.5", "1.5"},
      {"2", "1.506", "1.506", "1.506 (вне описания)"},
      {"0", "2.5", "2.5", "2.5 (вне описания)"},
      {"1", "75", "75", "75 (вне описания)"},  // above the upper limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pr) + " places, " + c.v);
    // Each case starts from an empty model; SetUp only clears the model before the first case.
    CloseConfiguration();
    ASSERT_TRUE(LoadText(std::string("<MENU name=\"X\"><SMENU name=\"М\" note=\"\" index=\"1\" stage=\"0\" "
                                     "maxStageStngID=\"0\" menuID=\"1\"><S name=\"Время\" id=\"65537\" "
                                     "type=\"float\" mbaddr=\"1\" linkedMenuIdx=\"0\" ro=\"0\"><pr>") +
                         c.pr + "</pr><min>0</min><max>60</max><D>1</D><V>" + c.v + "</V></S></SMENU></MENU>"));
    const TMenuPanel* row = Row(1, "Время");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ValueEdit->text().toStdString(), c.shown);
    EXPECT_EQ(row->CurrentEdit->text().toStdString(), c.current);
    // Even a marked value is held exactly as written, not rounded to the item's places.
    EXPECT_EQ(row->Value, std::stod(c.v));
    EXPECT_FALSE(row->Changed);
  }
}

// Service mode is switched on before loading, and the service tab is checked as soon as the load
// ends.
TEST_F(ModelTest, ServiceMenuIsShownInServiceMode) {
  window.rirev = true;
  ASSERT_TRUE(LoadFile("prk10m.xml"));
  EXPECT_TRUE(MenuPages[7]->TabVisible());
  EXPECT_EQ(MenuStages[7].kind, 100);
}

TEST_F(ModelTest, BrokenDocumentsAreRefused) {
  const char* files[] = {"prk10m_bad_type.xml", "prk10m_bad_phases.xml"};
  // Each broken fixture must be refused on its own, with the model closed between attempts so that
  // one failure does not affect the next.
  for (const char* file : files) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(LoadFile(file));
    CloseConfiguration();
  }
}

// Small documents that must be refused rather than read out of bounds.
TEST_F(ModelTest, IndexesFromTheDocumentAreChecked) {
  // The head declares three analog names, so a provider index in PLI is valid only while it falls
  // within them. Index 7 is refused, while a PLS selection of 40 loads and is kept.
  const char* head = "<MENU name=\"X\"><ANALOGSEL><L>Нет;Ia;Ib;</L></ANALOGSEL>";
  struct Case {
    const char* what;
    std::string body;
    bool loads;
  };
  const Case cases[] = {
      {"well-formed phases", "<SMENU name=\"A\" note=\"\" menuID=\"1\"><S name=\"P\" id=\"65537\" type=\"phases\"><PC>1</PC><PV>2</PV><PLI>1;2;</PLI><PLS>1;</PLS></S></SMENU>", true},
      {"provider index beyond the names", "<SMENU name=\"A\" note=\"\" menuID=\"1\"><S name=\"P\" id=\"65537\" type=\"phases\"><PC>1</PC><PV>2</PV><PLI>1;7;</PLI><PLS>1;</PLS></S></SMENU>", false},
      // A selection the names do not cover is a value the row keeps.
      {"selected provider beyond the names", "<SMENU name=\"A\" note=\"\" menuID=\"1\"><S name=\"P\" id=\"65537\" type=\"phases\"><PC>1</PC><PV>1</PV><PLI>1;</PLI><PLS>40;</PLS></S></SMENU>", true},
      {"four phases", "<SMENU name=\"A\" note=\"\" menuID=\"1\"><S name=\"P\" id=\"65537\" type=\"phases\"><PC>4</PC><PV>1</PV><PLI>1;1;1;1;</PLI><PLS>1;1;1;1;</PLS></S></SMENU>", false},
      {"item before the menu's name", "<SMENU note=\"\"><S name=\"F\" id=\"1\" type=\"string\"/><name>A</name></SMENU>", false},
      {"menu without name", "<SMENU note=\"n\" index=\"3\"/>", false},
      {"menu numbers before the name", "<SMENU index=\"3\" stage=\"1\" name=\"A\" note=\"\"/>", true},
      {"selection value beyond its list", "<SMENU name=\"A\" note=\"\" menuID=\"1\"><S name=\"S\" id=\"65537\" type=\"sel\"><L>a;b;</L><V>9</V></S></SMENU>", true},
      {"list selection value beyond its lists", "<SMENU name=\"A\" note=\"\" menuID=\"1\"><S name=\"L\" id=\"65537\" type=\"listSel\"><V>-3</V><list><enumList name=\"x\"/></list></S></SMENU>", true},
      {"unknown element under the root", "<OTHER/>", false},
      {"signal without name", "<DESCSEL><P><L>Нет</L></P><P><M>1</M></P></DESCSEL>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case body is wrapped between the shared head and a closing root tag, so a case holds
    // only its own elements.
    EXPECT_EQ(LoadText(head + c.body + "</MENU>"), c.loads);
    CloseConfiguration();
  }
}

// The second menu lists index and stage before its name. Those numbers must land in that menu's
// own entry (index 3, stage 1), while its caption is still numbered 2 by its position.
TEST_F(ModelTest, MenuNumbersBeforeTheNameGoToTheirOwnMenu) {
  ASSERT_TRUE(LoadText("<MENU name=\"X\"><SMENU name=\"A\" note=\"\" index=\"1\"/>"
                       "<SMENU index=\"3\" stage=\"1\" note=\"\" name=\"B\"/></MENU>"));
  ASSERT_EQ(MenuStages.size(), 2u);
  EXPECT_EQ(MenuStages[0].index, 1);
  EXPECT_EQ(MenuStages[1].index, 3);
  EXPECT_EQ(MenuStages[1].stage, 1);
  EXPECT_EQ(MenuPages[1]->Caption(), "2. B");
}

TEST_F(ModelTest, CloseConfigurationEmptiesEverything) {
  ASSERT_TRUE(LoadFile("prk10m.xml"));
  // These are set by hand so that the test proves closing resets them, not merely that they start
  // out empty.
  SettingsFileName = "a.rvk";
  ConfigChanged = true;
  CloseConfiguration();
  EXPECT_EQ(MenuCount, 0);
  EXPECT_TRUE(MenuPages.empty());
  EXPECT_TRUE(MenuRows.empty());
  EXPECT_TRUE(MenuStages.empty());
  EXPECT_TRUE(DiscSels.empty());
  EXPECT_TRUE(AnalogSelNames.empty());
  EXPECT_EQ(AnalogSelCount, 0);
  EXPECT_EQ(window.tabs.count(), 0);
  EXPECT_EQ(window.caption, "Ravik");
  EXPECT_FALSE(window.headPanelVisible);
  EXPECT_TRUE(SettingsFileName.isEmpty());
  EXPECT_TRUE(DeviceNames[1].isEmpty());
  EXPECT_FALSE(ConfigChanged);
}

TEST_F(ModelTest, MoreMenusThanTheCountersHoldAreRefused) {
  // 65,535 menus are the most a 16-bit menu number counts; one more is refused
  // before a page is built.
  std::string body = "<?xml version=\"1.0\"?><MENU name=\"D\">";
  // Each menu element takes fewer than 32 bytes, so a single reservation holds all 65,536 of them.
  body.reserve(65536 * 32);
  for (int m = 0; m < 65536; ++m) body += "<SMENU name=\"M\" note=\"\"/>";
  body += "</MENU>";
  // The document is built here rather than through LoadText because the body already carries its
  // own XML declaration.
  auto doc = TXmlDocument::Create();
  doc->ParseText(body);
  EXPECT_FALSE(LoadMenusFromXml(doc.release(), 2));
  EXPECT_TRUE(MenuPages.empty());
  // The refusal leaves no current menu.
  EXPECT_EQ(CurrentMenu, 0);
}

}  // namespace
