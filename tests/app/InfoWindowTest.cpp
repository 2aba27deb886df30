// The device-information window: the configuration column, the device
// column from the simulated relay, and the end of a request without device.
#include <QCheckBox>
#include <QLabel>

#include "tests/app/AppTestSupport.h"
#include "settings/Interrelations.h"
#include "tests/app/AppRelaySupport.h"
#include "app/SettingsExchange.h"
#include "link/UnitComm.h"
#include "app/UnitInfo.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"

namespace {

// Each test gets a fresh information window and the settings exchange on the main window's host;
// the window is destroyed before the base fixture tears down the main window.
class InfoWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    info = std::make_unique<TInfo>();
    InstallSettingsExchange(main->Host());
  }
  void TearDown() override {
    info.reset();
    MainWindowTest::TearDown();
  }
  // The unique pointer releases the parsed document to LoadMenusFromXml, so it is not freed here;
  // the interrelations are then built from the loaded menus.
  void Open(const std::string& document) {
    auto doc = TXmlDocument::Create();
    doc->ParseText(document);
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
  }
  // Reads rows 1 to 8 of the nine labels; entry 0 is not compared.
  std::vector<std::string> Column(const std::array<QLabel*, 9>& labels) const {
    std::vector<std::string> out;
    for (int n = 1; n <= 8; ++n) out.push_back(labels[n]->text().toStdString());
    return out;
  }
  std::unique_ptr<TInfo> info;
};

TEST_F(InfoWindowTest, ConfigurationColumnAndTheLinksModbusSettingsComeFromTheFile) {
  auto doc = TXmlDocument::Create();
  ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m.xml")));
  ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
  ASSERT_TRUE(BuildInterrelations());
  // The address is set to "1" first, so the check below shows that FillFromConfig overwrote it
  // with the file's "5", together with the parity.
  PortSettings.ModbusAddress = "1";
  info->FillFromConfig();
  EXPECT_EQ(Column(info->Fil), (std::vector<std::string>{"ПРК-10М.В2", "ПРК10М-В2-51", "10М-004217", "3.12.457",
                                                          "ЦЭС Запад", "ПС 110 Лесная", "Ввод 10кВ Т1", "5"}));
  EXPECT_EQ(PortSettings.ModbusAddress, "5");
  EXPECT_EQ(PortSettings.ModbusParity, "Нет");
  // No device was asked, so the device column keeps its "---" placeholders.
  EXPECT_EQ(Column(info->Dev), std::vector<std::string>(8, "---"));
}

TEST_F(InfoWindowTest, OtherNamesOfTheModificationRowAndPagesThatDoNotCount) {
  const std::string kInfoPage =
      "<SMENU name=\"ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ\" note=\"i\" index=\"1\" stage=\"0\" menuID=\"1\">"
      "<S name=\"Модиф.КАРН\" id=\"65537\" type=\"string\" ro=\"1\"><V>КАРН-1</V></S></SMENU>";
  // Single blanks: not the information page.
  const std::string kLookAlike =
      "<SMENU name=\"ИНФОРМАЦИЯ ОБ УСТРОЙСТВЕ\" note=\"i\" index=\"1\" stage=\"0\" menuID=\"1\">"
      "<S name=\"Модификация\" id=\"65537\" type=\"string\" ro=\"1\"><V>X</V></S></SMENU>";
  struct Case {
    std::string menu;
    const char* fil1;
  } cases[] = {{kInfoPage, "КАРН-1"}, {kLookAlike, "---"}};
  // CloseConfiguration before each case keeps the earlier file's values out. Only the page name
  // with its three blanks counts as the information page, so the look-alike's row is not read.
  for (const Case& c : cases) {
    CloseConfiguration();
    Open(std::string(kReplyDeclaration) + "<MENU name=\"D\">" + Utf8ToAnsi(c.menu, 1251) + "</MENU>");
    info->FillFromConfig();
    EXPECT_EQ(info->Fil[1]->text().toStdString(), c.fil1);
  }
  // A configuration without the rows leaves nothing of the one before.
  EXPECT_EQ(info->Fil[1]->text(), "---");
}

TEST_F(InfoWindowTest, NoDeviceWithAPendingReadSaysSoAndEnds) {
  // An empty identity means no device: the window says so, and only a pending settings read adds a
  // message. Either way the pending action is cleared, nothing is sent and the controls come back.
  main->Host().IdentifyDevice = [] { return std::string(); };
  struct Case {
    std::uint8_t pending;
    std::vector<std::string> shown;
  } cases[] = {{PendingNone, {}}, {PendingReadSettings, {"Поиск устройства|Устройство не подключено"}}};
  for (const Case& c : cases) {
    dialogs.calls.clear();
    PendingAction = c.pending;
    info->ReadDeviceInfo();
    EXPECT_EQ(info->Dev[1]->text(), "Не подключено");
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(PendingAction, PendingNone);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(ControlsEnabled());
  }
}

TEST_F(InfoWindowTest, ReplyWithoutVariantIsNoDevice) {
  struct Case {
    const char* reply;
    bool valid;
    const char* serial;
  } cases[] = {
      {"<INFO><VariantPRK>ПРК-10М</VariantPRK><SerialNmbr>42</SerialNmbr></INFO>", true, "42"},
      {"<INFO><OrderCode>A</OrderCode><SerialNmbr>43</SerialNmbr><VersionFW>1</VersionFW><Object>O</Object>"
       "<Substation>S</Substation><Connection>C</Connection><ModBusAddr>5</ModBusAddr></INFO>",
       false, "43"},
  };
  // Validity follows the VariantPRK element, yet the serial number is shown even from a reply
  // without it.
  for (const Case& c : cases) {
    auto doc = TXmlDocument::Create();
    doc->ParseText(std::string(kReplyDeclaration) + Utf8ToAnsi(c.reply, 1251));
    EXPECT_EQ(info->ParseInfoReply(*doc), c.valid) << c.reply;
    EXPECT_EQ(info->Dev[3]->text().toStdString(), c.serial);
  }
  // Closing the window returns both columns to "---".
  info->ButCloseClick();
  EXPECT_EQ(Column(info->Dev), std::vector<std::string>(8, "---"));
  EXPECT_EQ(Column(info->Fil), std::vector<std::string>(8, "---"));
}

TEST_F(InfoWindowTest, ShowingTheWindowAsksTheRelayForItsIdentity) {
  TSPort port;
  SPort = &port;
  const auto relay = StartAppRelay(port, "usb");
  ASSERT_TRUE(relay);
  // The sender records each command before passing it to the port, so the exchange can be checked
  // as sent.
  main->Host().CommandSender = [this](const std::string& command, std::uint16_t replyId) {
    sent.push_back({command, replyId});
    SPort->SendCommand(command, replyId, true);
  };
  info->show();
  // The wait ends once row 8 shows "5". The port pointer is cleared before the asserts, so a
  // failed assert cannot leave it pointing at the local port.
  const bool arrived = PumpUntil([&] { return info->Dev[8]->text() == "5"; }, 10000);
  info->hide();
  SPort = nullptr;
  ASSERT_TRUE(arrived) << "awaiting reply " << ReplyId;
  EXPECT_EQ(sent, (std::vector<SentCommand>{{"GETINFO", 20}}));
  // The device column differs from the file's column only in row 1: "ПРК-10М" against
  // "ПРК-10М.В2".
  EXPECT_EQ(Column(info->Dev), (std::vector<std::string>{"ПРК-10М", "ПРК10М-В2-51", "10М-004217", "3.12.457",
                                                          "ЦЭС Запад", "ПС 110 Лесная", "Ввод 10кВ Т1", "5"}));
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(OperationCode, 0);
}

}  // namespace
