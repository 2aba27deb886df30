// Writing the open configuration as a settings document.
#include <QApplication>
#include <QKeyEvent>

#include "platform/AtomicFile.h"
#include "tests/settings/TypingSupport.h"
#include "tests/settings/ModelTestSupport.h"
#include "settings/SettingsWriter.h"
#include "xml/XmlConvert.h"
#include "xml/XmlNode.h"

namespace {

std::string ReadFixture(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadWholeFile(FixturePath(name), bytes));
  return bytes;
}

class SettingsWriterTest : public ModelTest {
 protected:
  // The written document, readable layout, as UTF-8 text.
  static std::string WrittenText() {
    auto doc = BuildSettingsDocument();
    doc->SetLayout(1);
    return AnsiToUtf8(doc->AsText(), 1251);
  }
  // The S element written for the row of menu 1 named `name`.
  struct WrittenItem {
    std::unique_ptr<TXmlDocument> doc;
    TXmlNode* s = nullptr;
    std::string Attr(std::string_view n) const { return s ? s->AttributeValueUtf8(n) : "<no S>"; }
    std::string Child(std::string_view n) const {
      const TXmlNode* c = s ? s->FindChild(n) : nullptr;
      return c ? c->ValueUtf8() : "<absent>";
    }
  };
  static WrittenItem Written(const std::string& name) {
    WrittenItem item{BuildSettingsDocument()};
    const TXmlNode* menu = item.doc->RootElement()->FindChild("SMENU");
    for (int i = 0; menu && i < menu->ChildCount(); ++i) {
      TXmlNode* c = menu->ChildAt(i);
      if (c->NodeName() == "S" && c->AttributeValueUtf8("name") == name) item.s = c;
    }
    return item;
  }
};

// The fixture is the writer's own form: loading it and writing it again
// gives the same bytes, element for element and number for number.
TEST_F(SettingsWriterTest, FixtureIsWrittenBackByteForByte) {
  ASSERT_TRUE(LoadFile("prk10m.xml"));
  auto doc = BuildSettingsDocument();
  doc->SetLayout(1);
  EXPECT_EQ(doc->AsText(), ReadFixture("prk10m.xml"));
}

TEST_F(SettingsWriterTest, NoProvidersAndNoSignalsWriteNeitherList) {
  ASSERT_TRUE(LoadText(R"(<MENU name="X"><SMENU name="A" note="n" index="1" stage="0">)"
                       R"(<S name="s" id="1" type="string" mbaddr="-1" linkedMenuIdx="0" ro="0"><D>d</D><V>v</V></S>)"
                       R"(</SMENU></MENU>)"));
  EXPECT_EQ(WrittenText(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
            "<MENU name=\"X\">\n"
            "\t<SMENU name=\"A\" note=\"n\" index=\"1\" stage=\"0\" maxStageStngID=\"0\" menuID=\"0\">\n"
            "\t\t<S name=\"s\" id=\"1\" type=\"string\" mbaddr=\"-1\" linkedMenuIdx=\"0\" ro=\"0\">\n"
            "\t\t\t<D>d</D>\n"
            "\t\t\t<V>v</V>\n"
            "\t\t</S>\n"
            "\t</SMENU>\n"
            "</MENU>\n");
}

TEST(SettingsNumberText, GeneralFormWithPointAndExponents) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},         {-0.0, "0"},         {2, "2"},           {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"}, {0.0001, "0.0001"}, {0.00001, "1E-5"},  {-0.0000123, "-1.23E-5"},
      {123456789012345, "123456789012345"},  {1e15, "1E15"},      {1.0 / 3, "0.333333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsNumberText(c.value), c.text) << c.value;
}

const char* const kCasesMenu =
    R"(<MENU name="X"><ANALOGSEL><L>Нет;Ia;Ib;Ic;</L></ANALOGSEL>)"
    R"(<SMENU name="A" note="n" index="1" stage="0">)"
    R"(<S name="Адрес" id="1" type="float" mbaddr="-1" linkedMenuIdx="0" ro="0"><pr>2</pr><min>0</min><max>10</max><D>1</D><V>1</V></S>)"
    R"(<S name="Маска12345678" id="2" type="bitfield" mbaddr="7" linkedMenuIdx="0" ro="0"><bits>8</bits><LSBFirst>1</LSBFirst><L>Биты</L><D>3</D><V>129</V></S>)"
    R"(<S name="Выбор" id="3" type="sel" mbaddr="8" linkedMenuIdx="0" ro="0"><L>Нет;Да;</L><D>0</D><V>1</V></S>)"
    R"(<S name="Одна фаза" id="4" type="phases" mbaddr="9" linkedMenuIdx="0" ro="0"><phasesType>1</phasesType><PC>1</PC><PV>0</PV><PLI></PLI><PLS>0;</PLS></S>)"
    R"(<S name="Три фазы" id="5" type="phases" mbaddr="10" linkedMenuIdx="0" ro="0"><phasesType>1</phasesType><PC>3</PC><PV>1</PV><PLI>1;2;3;</PLI><PLS>1;0;3;</PLS><excludeListStngIDs>4;</excludeListStngIDs></S>)"
    R"(<S name="Пустые фазы" id="8" type="phases" mbaddr="13" linkedMenuIdx="0" ro="0"><phasesType>2</phasesType><PC>3</PC><PV>0</PV><PLI></PLI><PLS>0;0;0;</PLS></S>)"
    R"(<S name="Вход" id="6" type="msrInp" mbaddr="11" linkedMenuIdx="0" ro="0"><nomCoefIStngID>0</nomCoefIStngID><nomCoefUStngID>0</nomCoefUStngID><V>0</V></S>)"
    R"(<S name="Время" id="7" type="float" mbaddr="12" linkedMenuIdx="0" ro="0"><pr>1</pr><min>0.00001</min><max>1E20</max><D>0.5</D><V>2</V><paseSelStngID>1;</paseSelStngID></S>)"
    R"(</SMENU></MENU>)";

TEST_F(SettingsWriterTest, ItemCasesAsWritten) {
  ASSERT_TRUE(LoadText(kCasesMenu));
  Type(Row(1, "Адрес")->ValueEdit, "1.234");  // typed, not confirmed with Enter
  TMenuPanel* sel = Row(1, "Выбор");
  sel->SelCombo->addItem("Чужой");            // a text that is not in the row's list
  sel->SelCombo->setCurrentIndex(sel->SelCombo->count() - 1);
  TakeRowEdits();

  const struct {
    const char* row;
    const char* field;  // "@name" an attribute, otherwise a child element
    const char* text;
  } cases[] = {
      {"Адрес", "@mbaddr", "-1"},  // no register
      {"Адрес", "V", "1.23"},      // typed text rounded to the row's digits
      {"Адрес", "paseSelStngID", "<absent>"},
      {"Маска12345678", "@mbaddr", "7"},
      {"Маска12345678", "L", "Биты"},
      {"Маска12345678", "D", "3"},
      {"Маска12345678", "V", "129"},
      {"Маска12345678", "LSBFirst", "1"},
      {"Выбор", "V", "-1"},
      {"Выбор", "L", "Нет;Да;"},
      {"Выбор", "maxItemIdxStngID", "<absent>"},
      {"Одна фаза", "PV", "1"},  // its list holds only "Нет"
      {"Одна фаза", "PLI", "0"},
      {"Одна фаза", "PLS", "0;"},
      // Three phases without values: one empty provider per phase, so that
      // PLI holds PC times PV entries as the reader wants.
      {"Пустые фазы", "PV", "1"},
      {"Пустые фазы", "PLI", "0;0;0"},
      {"Пустые фазы", "PLS", "0;0;0;"},
      {"Три фазы", "PV", "1"},
      {"Три фазы", "PLI", "1;2;3;"},
      {"Три фазы", "PLS", "1;0;3;"},
      {"Три фазы", "excludeListStngIDs", "4;"},
      {"Три фазы", "listOfValProvStngIDs", "<absent>"},
      {"Вход", "paseSelStngID", ""},  // written, and empty
      {"Вход", "excludeListStngIDs", "<absent>"},
      {"Время", "min", "1E-5"},
      {"Время", "max", "1E20"},
      {"Время", "D", "0.5"},
      {"Время", "V", "2"},
      {"Время", "paseSelStngID", "1;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.field);
    const WrittenItem item = Written(c.row);
    ASSERT_NE(item.s, nullptr);
    const std::string field = c.field;
    EXPECT_EQ(field[0] == '@' ? item.Attr(field.substr(1)) : item.Child(field), c.text);
  }
}

TEST_F(SettingsWriterTest, AttributesAndChildrenComeInTheReadersOrder) {
  ASSERT_TRUE(LoadText(kCasesMenu));
  const WrittenItem item = Written("Три фазы");
  ASSERT_NE(item.s, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < item.s->ChildCount(); ++i) names.push_back(item.s->ChildAt(i)->NodeName());
  EXPECT_EQ(names, (std::vector<std::string>{"name", "id", "type", "mbaddr", "linkedMenuIdx", "ro", "phasesType",
                                             "PC", "PV", "PLI", "PLS", "excludeListStngIDs"}));
}

// What is written reads back: the bitfield caption loses its bit numbers
// again, and the one-phase row with only "Нет" is accepted by the reader.
TEST_F(SettingsWriterTest, WrittenCasesReadBack) {
  ASSERT_TRUE(LoadText(kCasesMenu));
  const std::string text = WrittenText();
  CloseConfiguration();
  auto doc = TXmlDocument::Create();
  doc->ParseText(Utf8ToAnsi(text, 1251, nullptr));
  ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
  ASSERT_NE(Row(1, "Маска"), nullptr);
  EXPECT_EQ(Row(1, "Маска")->SaveBits(), "129");
  EXPECT_EQ(BoxItems(Row(1, "Одна фаза")->SelCombo).front(), "Нет");
  ASSERT_NE(Row(1, "Пустые фазы"), nullptr);
  EXPECT_EQ(Row(1, "Пустые фазы")->PhaseCount, 3);
}

// A row left without an item (a fill that failed) is not written: the
// file stays readable with every other row.
TEST_F(SettingsWriterTest, RowWithoutItemIsLeftOut) {
  ASSERT_TRUE(LoadText(kCasesMenu));
  AddMenuPage("B", "m");
  MenuCount = CurrentMenu;
  MenuStages.back().menuID = 9;
  CurrentItem = 0;
  AddItemRow();  // a row that never got its type
  MenuItemCounts.back() = 1;
  const std::string text = WrittenText();
  EXPECT_EQ(text.find("<S/>"), std::string::npos);
  CloseConfiguration();
  auto doc = TXmlDocument::Create();
  doc->ParseText(Utf8ToAnsi(text, 1251, nullptr));
  ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
  EXPECT_EQ(MenuCount, 2);
  EXPECT_EQ(MenuItemCounts[0], 8);
}

}  // namespace
