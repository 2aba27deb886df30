// A number typed into a rescaled settings row: what the row shows and
// stores, what the settings file, the USB command and the MODBUS register
// carry for it.
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/settings/TypingSupport.h"
#include "app/SettingsExchangeValues.h"
#include "app/SettingsModbus.h"
#include "settings/Interrelations.h"
#include "settings/SettingsWriter.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

using std::string;

string Attr(const char* name, const string& value) { return string(" ") + name + "=\"" + value + "\""; }
string Id(int n) { return std::to_string(65536 + n); }
string El(const char* name, const string& value) { return string("<") + name + ">" + value + "</" + name + ">"; }
string Item(int n, const string& name, const string& type, int mbaddr, const string& children) {
  return "<S" + Attr("name", name) + Attr("id", Id(n)) + Attr("type", type) + Attr("mbaddr", std::to_string(mbaddr)) +
         Attr("linkedMenuIdx", "0") + Attr("ro", "0") + ">" + children + "</S>";
}

const char* const kNominals[] = {"1", "5", "100"};

// A nominal current selection (entry `nominal` of 1, 5, 100) scales, through
// an input and a phase, three settings with 0, 1 and 2 decimals, each held
// within 0.05 .. 2 and loaded as 1.
string ScaledDoc(int nominal) {
  string settings;
  for (int digits = 0; digits <= 2; ++digits)
    settings += Item(6 + digits, "Уставка " + std::to_string(digits), "float", 0x0100 + digits,
                     El("pr", std::to_string(digits)) + El("min", "0.05") + El("max", "2") + El("D", "1") +
                         El("V", "1") + El("paseSelStngID", Id(5) + ";"));
  return "<MENU name=\"ПРК-10М\"><ANALOGSEL><L>Нет;Ia;</L></ANALOGSEL>"
         "<SMENU name=\"МТЗ\" note=\"\" index=\"3\" stage=\"0\" maxStageStngID=\"0\" menuID=\"1\">" +
         Item(1, "Iном", "sel", 0x0010, El("L", "1;5;100;") + El("D", "0") + El("V", std::to_string(nominal))) +
         Item(2, "Uном", "sel", 0x0011, El("L", "100;") + El("D", "0") + El("V", "0")) +
         Item(3, "Входы", "listSel", 0x0012,
              El("V", "0") + "<list><enumList name=\"все\"><item idx=\"0\" label=\"Нет\"/>"
                             "<item idx=\"1\" label=\"Ia\"/></enumList></list>") +
         Item(4, "Вход", "msrInp", 0x0013,
              El("paseSelStngID", Id(3) + ";") + El("nomCoefIStngID", Id(1)) + El("nomCoefUStngID", Id(2)) +
                  El("V", "1")) +
         Item(5, "Фаза", "phases", 0x0014,
              El("phasesType", "1") + El("PC", "1") + El("PV", "1") + El("PLI", "1;") + El("PLS", "1;") +
                  El("listOfValProvStngIDs", Id(4) + ";")) +
         settings + "</SMENU></MENU>";
}

class ScaledNumberEntryTest : public MainWindowTest {
 protected:
  void Load(int nominal) {
    auto doc = TXmlDocument::Create();
    doc->ParseText("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + ScaledDoc(nominal));
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
    DeviceName = "ПРК-10М";
  }
  static TMenuPanel* Setting(int digits) {
    for (TMenuPanel* row : MenuRows[0])
      if (row->NameLabel->text() == QString::fromStdString("Уставка " + std::to_string(digits))) return row;
    return nullptr;
  }
  // The V element of the named item in a written settings file.
  static string WrittenValue(const string& file, const string& itemName) {
    auto doc = TXmlDocument::Create();
    if (!doc->LoadDocumentFile(file)) return "no file";
    std::vector<TXmlNode*> items;
    doc->RootElement()->FindNodes("S", items);
    for (const TXmlNode* item : items)
      if (item->AttributeValueUtf8("name") == itemName) {
        const TXmlNode* v = item->FindChild("V");
        return v ? v->ValueUtf8() : "no V";
      }
    return "no item";
  }
};

TEST_F(ScaledNumberEntryTest, TypedNumberIsRoundedAsShownThenUnscaledThenHeldInItsLimits) {
  struct Case {
    int nominal;  // position of the coefficient in 1, 5, 100
    int digits;
    const char* typed;
    const char* shown;
    double stored;
    const char* written;   // V in the file, the number the USB command sends
    std::uint16_t reg;     // the setting's own value in units of its last decimal
  } cases[] = {
      // Unscaled: brought to the row's decimals, halves to even.
      {0, 0, "1.5", "2", 2, "2", 2},
      {0, 1, "1.25", "1.2", 1.2, "1.2", 12},
      {0, 2, "1.234", "1.23", 1.23, "1.23", 123},
      // Times 5: the decimals apply to the value typed, the row keeps its fifth.
      {1, 0, "7.5", "8", 1.6, "1.6", 2},
      {1, 1, "7.53", "7.5", 1.5, "1.5", 15},
      {1, 2, "7.53", "7.53", 1.506, "1.506", 151},
      {1, 2, "0.1", "0.25", 0.05, "0.05", 5},     // below the lower limit once unscaled
      // Times 100.
      {2, 0, "71.6", "72", 0.72, "0.72", 1},
      {2, 1, "71.37", "71.4", 0.714, "0.714", 7},
      {2, 2, "71.37", "71.37", 0.7137, "0.7137", 71},
      {2, 2, "250", "200", 2, "2", 200},           // above the upper limit once unscaled
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(string("x") + kNominals[c.nominal] + ", " + std::to_string(c.digits) + " decimals, typed " + c.typed);
    Load(c.nominal);
    TMenuPanel* row = Setting(c.digits);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->Coef, std::stof(kNominals[c.nominal]));
    Type(row->ValueEdit, c.typed);
    SendKey(row->ValueEdit, Qt::Key_Return);
    EXPECT_EQ(row->ValueEdit->text().toStdString(), c.shown);
    EXPECT_DOUBLE_EQ(row->Value, c.stored);
    EXPECT_TRUE(row->Changed);

    EXPECT_EQ(ItemWriteCommand(MenuStages[0], *row), "SETSVAL 3 1 " + std::to_string(row->Id) + " " + c.written);
    EXPECT_EQ(ItemRegisterValue(*row), std::optional<std::uint16_t>(c.reg));

    const string file = home.Path() + "scaled" + std::to_string(n++) + ".xml";
    ASSERT_TRUE(BuildSettingsXml(QString::fromStdString(file)));
    EXPECT_EQ(WrittenValue(file, "Уставка " + std::to_string(c.digits)), c.written);
    // Saving takes the value as it stands: the row shows the same afterwards.
    EXPECT_EQ(row->ValueEdit->text().toStdString(), c.shown);
    CloseConfiguration();
  }
}

}  // namespace
