// A number typed into a rescaled settings row, followed everywhere it goes:
// what the row shows and stores, the settings file, the USB command, the
// MODBUS register, and what the simulated relay gives back over each link.
// The relay keeps the setting in its own unit at the row's decimals; the row
// shows that value times its coefficient.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/SettingsExchangeValues.h"
#include "app/SettingsModbus.h"
#include "app/UnitInfo.h"
#include "settings/Interrelations.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsWriter.h"
#include "tests/app/AppRelaySupport.h"
#include "tests/settings/TypingSupport.h"
#include "tests/support/HandTimer.h"
#include "tests/support/TextFit.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

using std::string;

string Attr(const char* name, const string& value) { return string(" ") + name + "=\"" + value + "\""; }
string Id(int n) { return std::to_string(65536 + n); }
string El(const char* name, const string& value) { return string("<") + name + ">" + value + "</" + name + ">"; }
string Item(int n, const string& name, const string& type, const string& children) {
  return "<S" + Attr("name", name) + Attr("id", Id(n)) + Attr("type", type) + Attr("mbaddr", std::to_string(0x0100 + n)) +
         Attr("linkedMenuIdx", "0") + Attr("ro", "0") + ">" + children + "</S>";
}

const int kCoefs[] = {1, 5, 100};

string SettingName(int coef, int digits) {
  return "Уставка x" + std::to_string(coef) + " " + std::to_string(digits);
}

// Three nominal current selections (1, 5 and 100) scale, each through an
// input and a phase, three settings with 0, 1 and 2 decimals: nine settings,
// each held within 0.05 .. 2 and holding 1 unless `values` (by setting name)
// says otherwise.
string ScaledDoc(const std::map<string, string>& values = {}) {
  string items;
  const string names[] = {"Ia", "Ib", "Ic"};
  for (int k = 0; k < 3; ++k)
    items += Item(1 + k, "Iном " + names[k], "sel", El("L", "1;5;100;") + El("D", "0") + El("V", std::to_string(k)));
  items += Item(4, "Uном", "sel", El("L", "100;") + El("D", "0") + El("V", "0"));
  items += Item(5, "Входы", "listSel",
                El("V", "0") + "<list><enumList name=\"все\"><item idx=\"0\" label=\"Нет\"/>"
                               "<item idx=\"1\" label=\"Ia\"/><item idx=\"2\" label=\"Ib\"/>"
                               "<item idx=\"3\" label=\"Ic\"/></enumList></list>");
  for (int k = 0; k < 3; ++k)
    items += Item(6 + k, "Вход " + names[k], "msrInp",
                  El("paseSelStngID", Id(5) + ";") + El("nomCoefIStngID", Id(1 + k)) + El("nomCoefUStngID", Id(4)) +
                      El("V", std::to_string(1 + k)));
  for (int k = 0; k < 3; ++k)
    items += Item(9 + k, "Фаза " + names[k], "phases",
                  El("phasesType", "1") + El("PC", "1") + El("PV", "1") + El("PLI", std::to_string(1 + k) + ";") +
                      El("PLS", std::to_string(1 + k) + ";") + El("listOfValProvStngIDs", Id(6 + k) + ";"));
  for (int k = 0; k < 3; ++k)
    for (int digits = 0; digits <= 2; ++digits) {
      const auto value = values.find(SettingName(kCoefs[k], digits));
      items += Item(12 + 3 * k + digits, SettingName(kCoefs[k], digits), "float",
                    El("pr", std::to_string(digits)) + El("min", "0.05") + El("max", "2") + El("D", "1") +
                        El("V", value == values.end() ? "1" : value->second) + El("paseSelStngID", Id(9 + k) + ";"));
    }
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><MENU name=\"ПРК-10М\"><ANALOGSEL><L>Нет;Ia;Ib;Ic;</L></ANALOGSEL>"
         "<SMENU name=\"МТЗ\" note=\"\" index=\"3\" stage=\"0\" maxStageStngID=\"0\" menuID=\"1\">" +
         items + "</SMENU></MENU>";
}

TMenuPanel* Setting(int coef, int digits) {
  for (TMenuPanel* row : MenuRows.at(0))
    if (row->NameLabel->text() == QString::fromStdString(SettingName(coef, digits))) return row;
  return nullptr;
}

// The V element of every item of a written settings file, by item name.
std::map<string, string> WrittenValues(const string& file) {
  std::map<string, string> values;
  auto doc = TXmlDocument::Create();
  if (!doc->LoadDocumentFile(file)) return values;
  std::vector<TXmlNode*> items;
  doc->RootElement()->FindNodes("S", items);
  for (const TXmlNode* item : items)
    if (const TXmlNode* v = item->FindChild("V")) values[item->AttributeValueUtf8("name")] = v->ValueUtf8();
  return values;
}

class ScaledNumberEntryTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    port = std::make_unique<TSPort>(nullptr, std::make_unique<HandTimer>());
    SPort = port.get();
    info = std::make_unique<TInfo>();
    main->Host().CommandSender = [](const std::string& command, std::uint16_t replyId) {
      SPort->SendCommand(command, replyId, true);
    };
    InstallSettingsExchange(main->Host());
    docFile = home.Path() + "scaled.xml";
    std::ofstream(docFile, std::ios::binary) << ScaledDoc();
  }
  void TearDown() override {
    relay.reset();
    info.reset();
    port.reset();
    SPort = nullptr;
    MainWindowTest::TearDown();
  }
  void Open(const string& file) {
    CloseConfiguration();
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(file));
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
  }
  // Writes every setting to a relay speaking `protocol` that holds the
  // original values; the write ends with the program's own read-back.
  void WriteToRelay(const string& protocol) {
    relay = StartAppRelay(*port, protocol, {}, docFile);
    ASSERT_NE(relay, nullptr);
    PortSettings.ModbusAddress = "1";
    dialogs.calls.clear();
    dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
    main->Host().StartOperation(2);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.calls.size() >= 2 && ReplyId == 0 && OperationCode == 0; }, 20000))
        << "awaiting reply " << ReplyId;
    main->TimerSysTimer();  // lets go of the port
    EXPECT_NE(Shown().back().find("|Данные успешно записаны"), string::npos) << Shown().back();
  }

  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  string docFile;
};

TEST_F(ScaledNumberEntryTest, TheRowShowsWhatTheRelayHoldsAndEveryPathCarriesIt) {
  struct Case {
    int coef;
    int digits;
    const char* typed;
    const char* shown;   // at once, from the file, after each read-back
    double stored;       // in the relay's unit, at the row's decimals
    const char* sent;    // V in the file, the number of the USB command
    std::uint16_t reg;   // the MODBUS register: stored times 10^digits
    const char* range;   // the limits the relay can hold, as shown
  } cases[] = {
      {1, 0, "2.5", "2", 2, "2", 2, "(1 .. 2)"},  // halves to even; 0.05 has no place at 0 decimals
      {1, 1, "1.506", "1.5", 1.5, "1.5", 15, "(0.1 .. 2)"},
      {1, 2, "1.506", "1.51", 1.51, "1.51", 151, "(0.05 .. 2)"},
      {5, 0, "7.53", "10", 2, "2", 2, "(5 .. 10)"},
      {5, 1, "7.25", "7", 1.4, "1.4", 14, "(0.5 .. 10)"},  // 1.45 halves to even
      {5, 2, "7.53", "7.55", 1.51, "1.51", 151, "(0.25 .. 10)"},
      {100, 0, "151", "200", 2, "2", 2, "(100 .. 200)"},
      {100, 1, "71.37", "70", 0.7, "0.7", 7, "(10 .. 200)"},
      {100, 2, "71.37", "71", 0.71, "0.71", 71, "(5 .. 200)"},
  };
  const auto trace = [](const Case& c) {
    return "x" + std::to_string(c.coef) + ", " + std::to_string(c.digits) + " decimals, typed " + c.typed;
  };
  const auto expectShownAndStored = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const Case& c : cases) {
      SCOPED_TRACE(trace(c));
      const TMenuPanel* row = Setting(c.coef, c.digits);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->ValueEdit->text().toStdString(), c.shown);
      EXPECT_EQ(row->CurrentEdit->text().toStdString(), c.shown);
      EXPECT_EQ(row->Value, c.stored);
      EXPECT_FALSE(row->Changed);
    }
  };

  for (const string link : {"usb", "modbus"}) {
    SCOPED_TRACE(link);
    Open(docFile);
    for (const Case& c : cases) {
      SCOPED_TRACE(trace(c));
      TMenuPanel* row = Setting(c.coef, c.digits);
      ASSERT_NE(row, nullptr);
      ASSERT_EQ(row->Coef, float(c.coef));
      Type(row->ValueEdit, c.typed);
      SendKey(row->ValueEdit, Qt::Key_Return);
      EXPECT_EQ(row->ValueEdit->text().toStdString(), c.shown);
      EXPECT_EQ(row->Value, c.stored);
      EXPECT_EQ(row->RangeLabel->text().toStdString(), c.range);
      EXPECT_TRUE(row->Changed);
      EXPECT_EQ(ItemWriteCommand(MenuStages[0], *row), "SETSVAL 3 1 " + std::to_string(row->Id) + " " + c.sent);
      EXPECT_EQ(ItemRegisterValue(*row), std::optional<std::uint16_t>(c.reg));
    }

    const string saved = home.Path() + "saved-" + link + ".xml";
    ASSERT_TRUE(BuildSettingsXml(QString::fromStdString(saved)));
    const std::map<string, string> written = WrittenValues(saved);
    for (const Case& c : cases) EXPECT_EQ(written.at(SettingName(c.coef, c.digits)), c.sent) << trace(c);
    Open(saved);
    expectShownAndStored("opened from the saved file");

    // The rows are written as opened, without an edit; the read-back that
    // ends the write puts the relay's values into the current-value column.
    for (const Case& c : cases) Setting(c.coef, c.digits)->CurrentEdit->setText("?");
    WriteToRelay(link);
    expectShownAndStored("read back from the relay");
    relay.reset();
  }
}

// A value from a file that the item cannot hold (more places than it keeps,
// or beyond its limits) is shown whole, times its coefficient, with its mark
// where the box has room for it: the number is never scrolled out of its box,
// and the box's tip names it.
TEST_F(ScaledNumberEntryTest, AValueOutsideTheDescriptionIsShownWholeWithItsMark) {
  enum Mark { kNone, kMarked, kMarkedWhereItFits };
  struct Case {
    int coef;
    int digits;
    const char* file;    // V in the settings file
    const char* number;  // as the current-value column shows it
    Mark mark;
  } cases[] = {
      {5, 2, "1.505", "7.525", kMarked},
      {5, 1, "45", "225", kMarked},  // above 2
      {1, 2, "12.3456", "12.3456", kMarked},
      {100, 2, "-1234.56789", "-123456.789", kMarkedWhereItFits},
      {100, 0, "1234567.891", "123456789.1", kMarkedWhereItFits},
      {1, 1, "1", "1", kNone},
  };
  std::map<string, string> values;
  for (const Case& c : cases) values[SettingName(c.coef, c.digits)] = c.file;
  const string file = home.Path() + "outside.xml";
  std::ofstream(file, std::ios::binary) << ScaledDoc(values);
  OpenSettingsFile(QString::fromStdString(file));
  main->resize(1000, 700);
  main->show();
  ASSERT_TRUE(PumpUntil([&] { return main->isVisible(); }, 5000));
  for (const Case& c : cases) {
    SCOPED_TRACE("x" + std::to_string(c.coef) + ", " + std::to_string(c.digits) + " decimals, " + c.file);
    const TMenuPanel* row = Setting(c.coef, c.digits);
    ASSERT_NE(row, nullptr);
    const string shown = row->CurrentEdit->text().toStdString();
    const string marked = string(c.number) + " (вне описания)";
    switch (c.mark) {
      case kNone: EXPECT_EQ(shown, c.number); break;
      case kMarked: EXPECT_EQ(shown, marked); break;
      case kMarkedWhereItFits: EXPECT_TRUE(shown == marked || shown == c.number) << shown; break;
    }
    EXPECT_EQ(row->CurrentEdit->toolTip().toStdString(),
              c.mark == kNone ? "" : "Значение " + string(c.number) + " вне описания пункта");
  }
  std::string cut;
  for (const std::string& line : textfit::CutTexts(*main)) cut += line + "\n";
  EXPECT_EQ(cut, "");
}

}  // namespace
