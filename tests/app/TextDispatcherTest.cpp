// The text dispatcher on broken description replies: nothing half-built stays.
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "tests/app/AppTestSupport.h"
#include "app/PasswordDialog.h"

namespace {

const std::string kMenu1 =
    "<SMENU><name>A</name><note>a</note><index>1</index><stage>0</stage><menuID>1</menuID>"
    "<S name='x' id='65537' type='string' V='v'/></SMENU>";
const std::string kMenu2 =
    "<SMENU><name>B</name><note>b</note><index>2</index><stage>0</stage><menuID>2</menuID>"
    "<S name='y' id='131073' type='string' V='w'/></SMENU>";

class TextDispatcherTest : public MainWindowTest {
 protected:
  // Runs the description read up to the menus: a list of two menus.
  void ReadDescription() {
    DeviceName = "D";
    ReplyId = 1;
    main->Host().ProcessTextReply("<DESCSEL><PROTECT/></DESCSEL>");
    main->Host().ProcessTextReply("<AnalogSel>Нет;Ia;</AnalogSel>");
    main->Host().ProcessTextReply("<MENU>1 0;2 0;</MENU>");
  }
  void ExpectNothingHalfBuilt() {
    EXPECT_EQ(Shown(), std::vector<std::string>{"Ошибка соединения|Ошибка считывания данных"});
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(MenuCount, 0);
    EXPECT_TRUE(MenuPages.empty());
    EXPECT_TRUE(MenuStages.empty());
    EXPECT_TRUE(DiscSels.empty());
    EXPECT_TRUE(AnalogSelNames.empty());
    EXPECT_TRUE(ControlsEnabled());
  }
};

TEST_F(TextDispatcherTest, DescriptionOfTwoMenus) {
  ReadDescription();
  main->Host().ProcessTextReply(kMenu1);
  main->Host().ProcessTextReply(kMenu2);
  EXPECT_EQ(sent, (std::vector<SentCommand>{{"GETANALOGSEL", 2}, {"GETMAIN", 3}, {"GETSUBITEMS 1 0 0", 4},
                                            {"GETSUBITEMS 2 0 0", 4}}));
  EXPECT_EQ(Shown(), std::vector<std::string>{"Считывание данных|Данные успешно считаны"});
  EXPECT_EQ(MenuCount, 2);
  EXPECT_EQ(MenuPages.size(), 2u);
  EXPECT_EQ(main->windowTitle(), "D");
}

TEST_F(TextDispatcherTest, BrokenDescriptionRepliesLeaveNothingHalfBuilt) {
  struct Case {
    const char* what;
    std::vector<std::string> replies;  // after the list of two menus
  } cases[] = {
      {"ERROR for a menu", {""}},
      {"a reply with more menus than announced", {kMenu1 + kMenu2}},
      {"the last reply with two menus", {kMenu1, kMenu2 + kMenu2}},
      {"a menu without name", {"<SMENU><note>a</note><S name='x' id='1' type='string'/></SMENU>"}},
      {"a menu without note", {kMenu1, "<SMENU><name>B</name></SMENU>"}},
      {"an item the model refuses", {kMenu1, "<SMENU><name>B</name><note>b</note><S name='y' type='double'/></SMENU>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.calls.clear();
    ReadDescription();
    for (const auto& reply : c.replies) main->Host().ProcessTextReply(reply);
    ExpectNothingHalfBuilt();
    // The request that went out for the next menu is not awaited any more.
    main->Host().ProcessTextReply(kMenu2);
    EXPECT_EQ(MenuCount, 0);
  }
}

TEST_F(TextDispatcherTest, FailedDescriptionSteps) {
  struct Case {
    std::uint16_t id;
    std::string reply;
  } cases[] = {
      {1, ""}, {1, "<DESCSEL><LAMP/></DESCSEL>"}, {2, ""}, {2, "<AnalogSel>a</AnalogSel>"}, {3, ""},
      {3, "<MENU>1 0</MENU>"},
      // A well-formed reply that brings a document type is no reply of the device.
      {2, "<!DOCTYPE AnalogSel [<!ENTITY e \"Ia;\">]><AnalogSel>Нет;&e;</AnalogSel>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    dialogs.calls.clear();
    AnalogSelNames = {"left from before"};
    ReplyId = c.id;
    main->Host().ProcessTextReply(c.reply);
    ExpectNothingHalfBuilt();
  }
}

TEST_F(TextDispatcherTest, IdentityReply) {
  std::vector<std::uint8_t> continued;
  main->Host().Monitors.ContinueAfterInfo = [&](std::uint8_t action) { continued.push_back(action); };
  const std::string info = "<INFO><VariantPRK>P</VariantPRK><SerialNmbr>S1</SerialNmbr><Object>O</Object>"
                           "<Substation>Sub</Substation><Connection></Connection></INFO>";
  PendingAction = PendingMeasurements;
  ReplyId = 20;
  main->Host().ProcessTextReply(info);
  EXPECT_EQ(continued, std::vector<std::uint8_t>{PendingMeasurements});
  EXPECT_EQ(SiteNames, (std::array<std::string, 5>{"", "O", "Sub", "---", "S1"}));
  EXPECT_EQ(PendingAction, PendingNone);
  EXPECT_EQ(InfoValues.Dev[3], "---");  // cleared after the continuation

  // Without the variant it is no device: the continuation is dropped, and the
  // operation that waited for it says why it ends.
  PendingAction = PendingReadSettings;
  int reads = 0;
  main->Host().SettingsExchange.ReadSettingsFromDevice = [&] { ++reads; };
  main->Host().EnableControls(false);
  ReplyId = 20;
  main->Host().ProcessTextReply("<INFO><SerialNmbr>S1</SerialNmbr></INFO>");
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(InfoValues.Dev[1], "Не подключено");
  EXPECT_EQ(PendingAction, PendingNone);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(Shown(), std::vector<std::string>{"Ошибка соединения|Ошибка считывания информации об устройстве"});
  // The information window's own request ends without a message.
  dialogs.calls.clear();
  ReplyId = 20;
  main->Host().ProcessTextReply("");
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(TextDispatcherTest, RepliesNobodyWaitsForChangeNothing) {
  for (std::uint16_t id : {0, 19, 26, 300}) {
    ReplyId = id;
    main->Host().ProcessTextReply("<MENU>1 0;</MENU>");
    EXPECT_EQ(ReplyId, 0);
  }
  EXPECT_EQ(MenuCount, 0);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(dialogs.calls.empty());
}

// The replies of the monitoring windows' exchanges (events 8-12, measurement
// checks 13, signal recorder 14-18, clock and measurements 21-25) go on to
// them with their id, which is cleared first; ids of the main window's own
// exchanges and ids nobody awaits do not.
TEST_F(TextDispatcherTest, EveryMonitorReplyIdGoesOnToTheMonitoringWindows) {
  std::vector<std::uint16_t> passed;
  main->Host().Monitors.TextReply = [&](std::uint16_t id, const std::string& reply) {
    EXPECT_EQ(ReplyId, 0);
    EXPECT_EQ(reply, "reply " + std::to_string(id));
    passed.push_back(id);
  };
  const std::vector<std::uint16_t> monitorIds = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25};
  for (std::uint16_t id : monitorIds) {
    ReplyId = id;
    main->Host().ProcessTextReply("reply " + std::to_string(id));
  }
  EXPECT_EQ(passed, monitorIds);

  passed.clear();
  for (std::uint16_t id : {0, 19, 26, 49, 300}) {
    ReplyId = id;
    main->Host().ProcessTextReply("reply " + std::to_string(id));
    EXPECT_EQ(ReplyId, 0);
  }
  EXPECT_TRUE(passed.empty());
  main->Host().Monitors.TextReply = nullptr;
}

TEST_F(TextDispatcherTest, PasswordDialog) {
  TPasswordForm form;
  form.Edit->setText("12");
  form.PasswordButtonClick(form.ButYes);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Ошибка ввод пароля|Проверьте правильность ввода пароля"});
  EXPECT_EQ(form.result(), QDialog::Rejected);  // still open, nothing chosen
  form.Edit->setText("1234");
  form.PasswordButtonClick(form.ButYes);
  EXPECT_EQ(form.Password(), "1234");
  form.PasswordButtonClick(form.ButCancel);
  EXPECT_EQ(form.Password(), "");

  // Dots in a field wide enough for them; Enter confirms.
  TPasswordForm typed;
  EXPECT_EQ(typed.Edit->echoMode(), QLineEdit::Password);
  typed.Edit->setText("5678");
  EXPECT_GE(typed.Edit->width(), typed.Edit->fontMetrics().horizontalAdvance(typed.Edit->displayText()));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(typed.Edit, &enter);
  EXPECT_EQ(typed.Password(), "5678");
}

TEST_F(TextDispatcherTest, WriteAsksThePasswordUntilTheDeviceGrantsAccess) {
  std::vector<std::string> identified;
  main->Host().IdentifyDevice = [&] {
    identified.push_back(DevicePassword);
    AccessLevel = DevicePassword == "1234" ? 1 : 0;
    return std::string("D");
  };
  std::vector<std::string> typed = {"0000", "1234"};
  main->Host().PasswordAsker = [&] {
    std::string p = typed.front();
    typed.erase(typed.begin());
    return p;
  };
  ReplyId = 0;
  DeviceNames[1] = "D";
  MenuCount = 0;
  dialogs.Then(DialogAnswer::PressYes);
  // No configuration open: the device answers but the write is refused.
  EXPECT_FALSE(main->Host().ConfirmDevice(false));
  EXPECT_EQ(identified, (std::vector<std::string>{"", "0000", "1234"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Ввод пароля|Неверный пароль: устройство не разрешило запись.\nВведите пароль ещё раз.",
                         "Поиск устройства|Открытая конфигурация не совпадает\nс подключенным устройством!"}));
}

}  // namespace
