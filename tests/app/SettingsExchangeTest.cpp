// The settings exchange without a device: the write commands of every row
// type, texts that cannot go into a command, and which menus a write walks.
#include <QLineEdit>

#include "tests/app/AppTestSupport.h"
#include "settings/Interrelations.h"
#include "settings/PageControl.h"
#include "app/SettingsExchange.h"
#include "app/SettingsExchangeValues.h"
#include "app/UnitInfo.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"

namespace {

TMenuPanel* RowWithId(std::uint32_t id, std::uint16_t* menuOut = nullptr) {
  for (std::size_t m = 0; m < MenuRows.size(); ++m)
    for (TMenuPanel* row : MenuRows[m])
      if (row && row->Id == id) {
        if (menuOut) *menuOut = static_cast<std::uint16_t>(m + 1);
        return row;
      }
  return nullptr;
}

class SettingsExchangeTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    info = std::make_unique<TInfo>();
    InstallSettingsExchange(main->Host());
    main->Host().IdentifyDevice = [this] {
      AccessLevel = 1;
      return deviceName;
    };
  }
  void TearDown() override {
    info.reset();
    MainWindowTest::TearDown();
  }
  void OpenFixture() {
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m.xml")));
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
  }
  // Builds a configuration from menu texts (SMENU elements).
  void OpenMenus(const std::string& menus) {
    auto doc = TXmlDocument::Create();
    doc->ParseText(std::string(kReplyDeclaration) + "<MENU name=\"D\">" + Utf8ToAnsi(menus, 1251) + "</MENU>");
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
    deviceName = "D";
  }
  std::vector<std::string> SentTexts() const {
    std::vector<std::string> out;
    for (const auto& c : sent) out.push_back(AnsiToUtf8(c.command, 1251));
    return out;
  }

  std::string deviceName = "ПРК-10М";
  std::unique_ptr<TInfo> info;
};

TEST_F(SettingsExchangeTest, WriteCommandOfEveryRowType) {
  OpenFixture();
  struct Case {
    std::uint32_t id;
    const char* command;  // UTF-8; the wire gets code page 1251
  } cases[] = {
      {131073, "SETSSTR 2 1 131073 \"ЦЭС Запад\""},   // text
      {131076, "SETSVAL 2 1 131076 5"},               // number
      {131077, "SETSVAL 2 1 131077 3"},               // selection: the entry's code
      {131087, "SETSVAL 2 1 131087 7"},               // measurement input: its code word
      {131092, "SETSVAL 2 1 131092 1"},               // list selection
      {131094, "SETSVAL 2 1 131094 5"},               // bit field
      {131096, "SETSVAL 2 1 131096 2.5"},             // number with a decimal place
      {196609, "SETPHASES 3 1 196609 1 2 3"},         // three phases
      {196610, "SETSVAL 3 1 196610 1.5"},             // number shown scaled: the device value goes
      {196613, "SETSVAL 3 1 196613 129"},             // signal: its DESCSEL code
      {262145, "SETPHASES 3 1 262145 1 2 3"},         // the second stage of the same menu index
  };
  for (const Case& c : cases) {
    std::uint16_t menu = 0;
    TMenuPanel* row = RowWithId(c.id, &menu);
    ASSERT_NE(row, nullptr) << c.id;
    std::string refusal;
    EXPECT_EQ(AnsiToUtf8(ItemWriteCommand(MenuStages[menu - 1], *row, &refusal), 1251), c.command) << c.id;
    EXPECT_EQ(refusal, "") << c.id;
  }
}

TEST_F(SettingsExchangeTest, EditedValuesGoOutAsTheUserSeesThem) {
  OpenFixture();
  std::uint16_t menu = 0;
  TMenuPanel* text = RowWithId(131073, &menu);
  text->ValueEdit->setText("  ");  // an empty text is sent, and shown, as "---"
  EXPECT_EQ(ItemWriteCommand(MenuStages[menu - 1], *text), "SETSSTR 2 1 131073 \"---\"");
  EXPECT_EQ(text->ValueEdit->text(), "---");

  TMenuPanel* number = RowWithId(131096, &menu);  // 0..60, one decimal place
  number->ValueEdit->setText("75");
  EXPECT_EQ(ItemWriteCommand(MenuStages[menu - 1], *number), "SETSVAL 2 1 131096 60");
  number->ValueEdit->setText("not a number");  // keeps the last valid value
  EXPECT_EQ(ItemWriteCommand(MenuStages[menu - 1], *number), "SETSVAL 2 1 131096 60");

  TMenuPanel* selection = RowWithId(131077, &menu);
  selection->SelCombo->addItem("no such entry");
  selection->SelCombo->setCurrentIndex(selection->SelCombo->count() - 1);
  EXPECT_EQ(ItemWriteCommand(MenuStages[menu - 1], *selection), "SETSVAL 2 1 131077 -1");
}

TEST_F(SettingsExchangeTest, TextsThatWouldBreakTheCommandAreRefused) {
  struct Case {
    const char* text;
    bool refused;
  } cases[] = {
      {"ЦЭС Запад", false},
      {"ПС \"Лесная\"", true},  // a quote would end the quoted text early
      {"a\nGETMAIN", true},     // a line feed would end the command and start another
      {"a\rb", true},
      {"tab\there", true},
      {"日本", true},  // no code in the wire's code page: would arrive as "??"
      {"№ 5 ‰", false},
      {"ERROR 5", true},  // every reply holding the text would read as a refusal
  };
  for (const Case& c : cases)
    EXPECT_EQ(!TextRefusal(QString::fromUtf8(c.text)).empty(), c.refused) << c.text;
}

TEST_F(SettingsExchangeTest, RefusedTextStopsTheWriteBeforeAnythingIsSent) {
  OpenFixture();
  RowWithId(131075)->ValueEdit->setText("Ввод \"Т1\"");  // third text row of the first menu written
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  WriteSettingsToDevice();
  EXPECT_TRUE(sent.empty()) << sent.front();
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[1].caption, "Запись данных");
  EXPECT_NE(dialogs.calls[1].text.find("Пункт: 3 Присоединение"), std::string::npos) << dialogs.calls[1].text;
  EXPECT_NE(dialogs.calls[1].text.find("Ничего не записано"), std::string::npos);
  EXPECT_EQ(dialogs.calls[1].kind, 4);
  EXPECT_FALSE(WriteInProgress);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(RowWithId(131075)->ValueEdit->text(), "Ввод \"Т1\"");  // the user's text is kept
}

// Two menus: the configuration menu (kind 1) has only read-only rows, the
// other one writable rows.
const std::string kReadOnlyConfig =
    "<SMENU name=\"КОНФИГУРАЦИЯ\" note=\"c\" index=\"4\" stage=\"0\" menuID=\"1\">"
    "<S name=\"a\" id=\"65537\" type=\"string\" ro=\"1\"><V>x</V></S></SMENU>"
    "<SMENU name=\"ЗАЩИТА\" note=\"z\" index=\"7\" stage=\"0\" menuID=\"2\">"
    "<S name=\"b\" id=\"131073\" type=\"string\" ro=\"1\"><V>y</V></S>"
    "<S name=\"c\" id=\"131074\" type=\"string\" ro=\"0\"><V>z</V></S></SMENU>";

TEST_F(SettingsExchangeTest, WriteOfAllMenusPassesOverAMenuWithNothingWritable) {
  OpenMenus(kReadOnlyConfig);
  ASSERT_EQ(MenuStages.at(0).kind, MenuKindConfiguration);
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  WriteSettingsToDevice();
  EXPECT_EQ(SentTexts(), std::vector<std::string>{"SETSSTR 7 1 131074 \"z\""});
  EXPECT_EQ(dialogs.calls.size(), 1u);  // only the question
  main->Host().ProcessTextReply("OK");
  main->Host().ProcessTextReply("OK");  // SAVE
  EXPECT_EQ(SentTexts(), (std::vector<std::string>{"SETSSTR 7 1 131074 \"z\"", "SAVE", "GETSUBITEMS 4 0 0"}));
}

TEST_F(SettingsExchangeTest, NothingWritableAnywhere) {
  OpenMenus(
      "<SMENU name=\"КОНФИГУРАЦИЯ\" note=\"c\" index=\"4\" stage=\"0\" menuID=\"1\">"
      "<S name=\"a\" id=\"65537\" type=\"string\" ro=\"1\"><V>x</V></S></SMENU>");
  struct Case {
    bool all;
    const char* message;
  } cases[] = {
      {true, "Запись текущего меню|Нет меню для записи"},
      {false, "Запись текущего меню|Меню: 1. КОНФИГУРАЦИЯ   \nтолько для чтения"},
  };
  for (const Case& c : cases) {
    dialogs.calls.clear();
    dialogs.Then(DialogAnswer::PressYes, c.all);
    WriteSettingsToDevice();
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(Shown()[1], c.message);
    EXPECT_FALSE(WriteInProgress);
    EXPECT_TRUE(ControlsEnabled());
  }
}

TEST_F(SettingsExchangeTest, WriteWithoutConfigurationIsRefused) {
  StartSettingsExchange(false);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Ошибка записи|Нет открытой конфигурации"});
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(PendingAction, PendingNone);
  EXPECT_TRUE(ControlsEnabled());
}

TEST_F(SettingsExchangeTest, PartialWriteIsToldAfterAFailure) {
  OpenFixture();
  dialogs.Then(DialogAnswer::PressYes, true);
  WriteSettingsToDevice();
  // The first item is out, nothing acknowledged.
  EXPECT_EQ(PartialWriteNote(), "\nЗапись прервана: устройство не приняло ни одной уставки");
  main->Host().ProcessTextReply("OK");
  EXPECT_EQ(ItemsWritten, 1);
  EXPECT_EQ(PartialWriteNote(),
            "\nЗапись прервана: часть уставок уже записана в устройство (принято пунктов: 1, сохранено меню: 0)");
}

}  // namespace
