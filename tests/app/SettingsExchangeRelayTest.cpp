// Reading and writing the settings of the simulated relay through the
// scheduler, the information window, the settings exchange and the text
// dispatcher, with the real link on a pseudo-terminal.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/HandTimer.h"
#include "tests/app/AppRelaySupport.h"
#include "settings/Interrelations.h"
#include "settings/PageControl.h"
#include "app/SettingsExchange.h"
#include "link/UnitComm.h"
#include "app/UnitInfo.h"
#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

using namespace std::chrono_literals;

TMenuPanel* RowWithId(std::uint32_t id) {
  for (const auto& rows : MenuRows)
    for (TMenuPanel* row : rows)
      if (row && row->Id == id) return row;
  return nullptr;
}

// Row ids of the fixture.
constexpr std::uint32_t kObject = 131073;       // text, menu 2
constexpr std::uint32_t kResetTime = 131096;    // number 0..60, one place, menu 2
constexpr std::uint32_t kParity = 131078;       // selection "Нет;Чет;Нечет", menu 2
constexpr std::uint32_t kTripTime = 196611;     // number, МТЗ-1 (menu 3)
constexpr std::uint32_t kZmnTime = 393219;      // number, ЗМН (menu 6)

class SettingsExchangeRelayTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    port = std::make_unique<TSPort>(nullptr, std::move(t));
    SPort = port.get();
    info = std::make_unique<TInfo>();
    main->Host().CommandSender = [this](const std::string& command, std::uint16_t replyId) {
      sent.push_back({AnsiToUtf8(command, 1251), replyId});
      SPort->SendCommand(command, replyId, true);
    };
    main->Host().PasswordAsker = [this] {
      passwordAsked++;
      return password;
    };
    InstallSettingsExchange(main->Host());
  }
  void TearDown() override {
    info.reset();
    port.reset();
    SPort = nullptr;
    MainWindowTest::TearDown();
  }
  bool StartRelay(std::vector<std::string> extra = {}, const std::string& settings = AppFixturePath("prk10m.xml")) {
    relay = StartAppRelay(*port, "usb", extra, settings);
    return relay != nullptr;
  }
  void OpenFixture() {
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m.xml")));
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
  }
  void ShowMenu(std::uint16_t menu) { main->Menu->setCurrentWidget(MenuPages.at(menu - 1)); }
  // Runs the operation until the exchange has ended with `messages` dialogs.
  bool RunUntilDialogs(std::size_t messages, int ms = 15000) {
    return PumpUntil([&] { return dialogs.calls.size() >= messages && ReplyId == 0; }, ms);
  }
  // The relay's value of an item, asked on the line after the program let go
  // of the port: V (or PLS for phases) of the item in the menu's reply.
  std::string RelayValue(const std::string& menuArgs, std::uint32_t id) {
    main->TimerSysTimer();  // releases the port
    if (!relay->OpenLine()) return "<no line>";
    relay->Write("GETSUBITEMS " + menuArgs + " 0\n");
    const std::string reply = relay->ReadLine(3000ms);  // code page 1251, as declared
    relay->CloseLine();
    auto doc = TXmlDocument::Create();
    doc->ParseText(std::string(kReplyDeclaration) + "<MENU>" + reply + "</MENU>");
    const TXmlNode* root = doc->RootElement();
    if (!root) return "<no reply>";
    const TXmlNode* menu = root->ChildCount() > 0 ? root->ChildAt(0) : nullptr;
    for (int i = 0; menu && i < menu->ChildCount(); ++i) {
      const TXmlNode* s = menu->ChildAt(i);
      if (!s || s->NodeName() != "S" || s->AttributeValueUtf8("id") != std::to_string(id)) continue;
      for (int j = 0; j < s->ChildCount(); ++j)
        if (s->ChildAt(j)->NodeName() == "V" || s->ChildAt(j)->NodeName() == "PLS") return s->ChildAt(j)->ValueUtf8();
    }
    return "<no item>";
  }
  std::size_t CountSent(const std::string& word) const {
    std::size_t n = 0;
    for (const auto& c : sent)
      if (c.command.rfind(word, 0) == 0) ++n;
    return n;
  }
  bool LastSentIs(const std::string& word) const { return !sent.empty() && sent.back().command.rfind(word, 0) == 0; }
  void EditRows() {
    RowWithId(kObject)->ValueEdit->setText("ЦЭС Восток");
    RowWithId(kResetTime)->ValueEdit->setText("12.5");
    RowWithId(kParity)->SelCombo->setCurrentText("Чет");
    RowWithId(kTripTime)->ValueEdit->setText("0.75");
    RowWithId(kZmnTime)->ValueEdit->setText("4.5");
  }

  HandTimer* timer = nullptr;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<TInfo> info;
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  std::string password;
  int passwordAsked = 0;
};

TEST_F(SettingsExchangeRelayTest, ReadAllBuildsTheConfiguration) {
  ASSERT_TRUE(StartRelay());
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  main->Host().StartOperation(1);
  ASSERT_TRUE(RunUntilDialogs(2)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?",
                                               "Считывание данных|Данные успешно считаны"}));
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], (SentCommand{"GETINFO", 20}));
  EXPECT_EQ(sent[1], (SentCommand{"GETDESCSEL", 1}));
  EXPECT_EQ(MenuCount, 9);
  EXPECT_EQ(RowWithId(kObject)->CurrentEdit->text(), "ЦЭС Запад");
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(OperationCode, 0);
}

TEST_F(SettingsExchangeRelayTest, AnIdentityRefusedWithErrorEndsTheOperationSayingWhy) {
  ASSERT_TRUE(StartRelay({"--fault", "error:GETINFO:1"}));
  main->Host().StartOperation(1);
  ASSERT_TRUE(RunUntilDialogs(1)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), std::vector<std::string>{"Ошибка соединения|Ошибка считывания информации об устройстве"});
  EXPECT_EQ(CountSent("GETDESCSEL"), 0u);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(OperationCode, 0);
}

TEST_F(SettingsExchangeRelayTest, EachReadTracesExactlyItsOwnRequestsFromTheIdentityOn) {
  ASSERT_TRUE(StartRelay());
  OpenFixture();
  ShowMenu(2);
  RirevMode = true;
  const std::string debugFile = (std::filesystem::path(ArchiveDir) / "Debug.txt").string();

  // A read refused at the device check leaves the trace of what it asked.
  dialogs.Then(DialogAnswer::PressCancel);
  main->Host().StartOperation(1);
  ASSERT_TRUE(RunUntilDialogs(1)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?"});
  EXPECT_EQ(TracedRequests(debugFile), (std::vector<std::string>{"GETID", "GETINFO", "GETID"}));
  EXPECT_EQ(TracedReplies(debugFile), 3u);
  main->TimerSysTimer();  // the port is let go between the two operations

  // The next read's trace starts with its own identity request and holds nothing of the first.
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/false);
  main->Host().StartOperation(1);
  ASSERT_TRUE(RunUntilDialogs(3)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Считывание текущего меню|Данные успешно считаны");
  EXPECT_EQ(TracedRequests(debugFile), (std::vector<std::string>{"GETID", "GETINFO", "GETID", "GETSUBITEMS 2 0 0"}));
  EXPECT_EQ(TracedReplies(debugFile), 4u);
  EXPECT_FALSE(TraceOn);
  EXPECT_TRUE(TraceText.empty());
}

// The settings fixture with one text changed, written into folder; the path.
std::string ChangedFixture(const TempFolder& folder, const char* from, const char* to) {
  const std::string changed = folder.Path() + "changed.xml";
  std::ifstream in(AppFixturePath("prk10m.xml"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  const std::string was = Utf8ToAnsi(from, 1251), now = Utf8ToAnsi(to, 1251);
  xml.replace(xml.find(was), was.size(), now);
  std::ofstream(changed, std::ios::binary) << xml;
  return changed;
}

TEST_F(SettingsExchangeRelayTest, ReadCurrentRefillsTheShownMenuOnly) {
  // The relay holds other values than the open configuration.
  TempFolder folder;
  ASSERT_TRUE(StartRelay({}, ChangedFixture(folder, "ЦЭС Запад", "ЦЭС Восток")));
  OpenFixture();
  ShowMenu(2);
  RowWithId(kTripTime)->ValueEdit->setText("0.75");  // an edit on another page stays
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/false);
  main->Host().StartOperation(1);
  ASSERT_TRUE(RunUntilDialogs(2)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?",
                                               "Считывание текущего меню|Данные успешно считаны"}));
  EXPECT_EQ(sent, (std::vector<SentCommand>{{"GETINFO", 20}, {"GETSUBITEMS 2 0 0", 5}}));
  EXPECT_EQ(RowWithId(kObject)->CurrentEdit->text(), "ЦЭС Восток");
  EXPECT_EQ(RowWithId(kTripTime)->ValueEdit->text(), "0.75");
  EXPECT_EQ(MenuCount, 9);
  EXPECT_TRUE(ControlsEnabled());
}

// The number and caption every row shows.
std::vector<std::string> RowTitles() {
  std::vector<std::string> titles;
  for (const auto& rows : MenuRows)
    for (const TMenuPanel* row : rows)
      titles.push_back(row->NumLabel->text().toStdString() + " " + row->NameLabel->text().toStdString());
  return titles;
}

TEST_F(SettingsExchangeRelayTest, AFailedReadOfTheCurrentMenuKeepsTheReadOfAllUnsaved) {
  ASSERT_TRUE(StartRelay({"--fault", "error:GETSUBITEMS:1"}));
  OpenFixture();
  ReadNotSaved = true;  // all menus were read and not saved
  ShowMenu(2);
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/false);
  main->Host().StartOperation(1);
  ASSERT_TRUE(RunUntilDialogs(2)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Считывание текущего меню|Ошибка считывания данных");
  EXPECT_TRUE(ReadNotSaved);
}

TEST_F(SettingsExchangeRelayTest, WriteAllStoresTheEditedRowsAndReadsThemBack) {
  ASSERT_TRUE(StartRelay());
  OpenFixture();
  EditRows();
  const std::vector<std::string> titles = RowTitles();
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  main->Host().StartOperation(2);
  ASSERT_TRUE(RunUntilDialogs(2, 30000)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nЗаписать данные?",
                                               "Запись текущего меню|Данные успешно записаны"}));
  // Kind-1 menu first, every writable shown row, one SAVE per written menu,
  // then every menu read back.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], (SentCommand{"GETINFO", 20}));
  EXPECT_EQ(sent[1].command.rfind("SETSSTR 2 1 131073 ", 0), 0u) << sent[1];
  EXPECT_EQ(CountSent("SAVE"), 5u);         // menus 2, 3, 4, 6, 7 (1 is read-only, 5 hidden)
  EXPECT_EQ(CountSent("GETSUBITEMS"), 6u);  // the same and menu 1
  EXPECT_EQ(CountSent("SETSVAL 3 1 327"), 0u);  // the hidden stage menu МТЗ-3 is not written

  // The relay now holds the edited values ...
  EXPECT_EQ(RelayValue("2 0", kObject), "ЦЭС Восток");
  EXPECT_EQ(RelayValue("2 0", kResetTime), "12.5");
  EXPECT_EQ(RelayValue("2 0", kParity), "1");
  EXPECT_EQ(RelayValue("3 0", kTripTime), "0.75");
  EXPECT_EQ(RelayValue("4 0", kZmnTime), "4.5");
  // ... and the read-back shows them as the rows' current values.
  EXPECT_EQ(RowWithId(kObject)->CurrentEdit->text(), "ЦЭС Восток");
  EXPECT_EQ(RowWithId(kResetTime)->CurrentEdit->text(), "12.5");
  EXPECT_EQ(RowWithId(kParity)->CurrentEdit->text(), "Чет");
  EXPECT_EQ(RowWithId(kTripTime)->CurrentEdit->text(), "0.75");
  // Rows keep their numbers, so messages name the same items as before.
  EXPECT_EQ(RowTitles(), titles);
  EXPECT_FALSE(WriteInProgress);
  EXPECT_TRUE(ControlsEnabled());
}

TEST_F(SettingsExchangeRelayTest, WriteOfTheCurrentMenuTouchesNoOtherMenu) {
  ASSERT_TRUE(StartRelay());
  OpenFixture();
  EditRows();
  ShowMenu(3);  // МТЗ-1
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/false);
  main->Host().StartOperation(2);
  ASSERT_TRUE(RunUntilDialogs(2)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(Shown().back(), "Запись текущего меню|Данные успешно записаны");
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[1], (SentCommand{"SETPHASES 3 1 196609 1 2 3", 6}));
  EXPECT_EQ(CountSent("SAVE"), 1u);
  EXPECT_EQ(sent.back(), (SentCommand{"GETSUBITEMS 3 0 0", 5}));
  for (const auto& c : sent) EXPECT_EQ(c.command.find(" 2 1 "), std::string::npos) << c;  // nothing of menu 2
  EXPECT_EQ(RelayValue("3 0", kTripTime), "0.75");
  EXPECT_EQ(RelayValue("2 0", kObject), "ЦЭС Запад");
  EXPECT_EQ(RowWithId(kObject)->ValueEdit->text(), "ЦЭС Восток");  // the other edits wait
}

TEST_F(SettingsExchangeRelayTest, WriteIsRefusedAtAccessLevelZeroUntilThePasswordIsGiven) {
  ASSERT_TRUE(StartRelay({"--password", "1234"}));
  OpenFixture();
  EditRows();
  // Cancelled password: nothing is written, no message.
  password = "";
  main->Host().StartOperation(2);
  ASSERT_TRUE(PumpUntil([&] { return passwordAsked > 0 && ReplyId == 0 && ControlsEnabled(); }, 10000));
  EXPECT_EQ(CountSent("SET"), 0u);
  EXPECT_TRUE(dialogs.calls.empty());
  main->TimerSysTimer();
  EXPECT_EQ(RelayValue("2 0", kObject), "ЦЭС Запад");

  // With the password the device grants access and takes the settings.
  password = "1234";
  passwordAsked = 0;
  dialogs.Then(DialogAnswer::PressYes, true);
  main->Host().StartOperation(2);
  ASSERT_TRUE(RunUntilDialogs(2, 30000)) << "awaiting reply " << ReplyId;
  EXPECT_EQ(passwordAsked, 1);
  EXPECT_EQ(Shown().back(), "Запись текущего меню|Данные успешно записаны");
  EXPECT_EQ(RelayValue("2 0", kObject), "ЦЭС Восток");
}

TEST_F(SettingsExchangeRelayTest, ErrorAnswerToOneItemEndsTheWriteWithTheItem) {
  struct Case {
    const char* fault;
    const char* message;  // the start of it
    std::uint16_t menusStored;
  } cases[] = {
      // The first SETSVAL is the fourth row of the configuration menu.
      {"error:SETSVAL:1", "Ошибка записи!\nМеню: 2. КОНФИГУРАЦИЯ   УСТРОЙСТВА\nПункт: 4 Modbus адрес", 0},
      // The first SETPHASES is the first row of МТЗ-1, after the configuration menu was stored.
      {"error:SETPHASES:1", "Ошибка записи!\nМеню: 3. МТЗ-1\nПункт: 1 Фазы", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    CloseConfiguration();
    dialogs.calls.clear();
    sent.clear();
    ASSERT_TRUE(StartRelay({"--fault", c.fault}));
    OpenFixture();
    EditRows();
    dialogs.Then(DialogAnswer::PressYes, true);
    main->Host().StartOperation(2);
    ASSERT_TRUE(RunUntilDialogs(2)) << "awaiting reply " << ReplyId;
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].caption, "Запись текущего меню");
    EXPECT_EQ(dialogs.calls[1].text.rfind(c.message, 0), 0u) << dialogs.calls[1].text;
    EXPECT_EQ(dialogs.calls[1].kind, 4);
    EXPECT_EQ(CountSent("SAVE"), c.menusStored);
    // Every item before the refused one was taken, and the write says so.
    EXPECT_EQ(ItemsWritten, CountSent("SET") - 1);
    EXPECT_EQ(MenusStored, c.menusStored);
    EXPECT_NE(PartialWriteNote(), "");
    EXPECT_FALSE(WriteInProgress);
    EXPECT_TRUE(ControlsEnabled());
    main->TimerSysTimer();
  }
}

TEST_F(SettingsExchangeRelayTest, SilentRelayMidWriteKeepsTheConfigurationAndItsEdits) {
  ASSERT_TRUE(StartRelay({"--fault", "silence:SETSVAL"}));
  OpenFixture();
  EditRows();
  dialogs.Then(DialogAnswer::PressYes, true);
  main->Host().StartOperation(2);
  ASSERT_TRUE(RunOutSilentRequest(*timer, [&] { return ReplyId == 6 && LastSentIs("SETSVAL"); }));
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[1].caption, "Ошибка соединения");
  EXPECT_EQ(dialogs.calls[1].text.rfind("Устройство не отвечает", 0), 0u) << dialogs.calls[1].text;
  EXPECT_EQ(ReplyId, 0);
  EXPECT_EQ(SPort->Engine.Comm(), nullptr);
  EXPECT_EQ(MenuCount, 9);
  EXPECT_EQ(RowWithId(kObject)->ValueEdit->text(), "ЦЭС Восток");
  EXPECT_EQ(RowWithId(kTripTime)->ValueEdit->text(), "0.75");
  EXPECT_FALSE(WriteInProgress);
  EXPECT_TRUE(ControlsEnabled());
}

// A write that fails tells what the relay holds: nothing, the items it took
// and the menus it stored, or everything stored with only the read-back lost.
TEST_F(SettingsExchangeRelayTest, AFailedWriteSaysWhatTheRelayTookAndStored) {
  enum Lost { NotLost, WhileWriting, WhileReadingBack };
  struct Case {
    const char* what;
    const char* fault;
    Lost lost;
    const char* ending;  // of the last message; "#" stands for the items the relay took
  } cases[] = {
      {"the first item refused", "error:SETSSTR:1", NotLost,
       "\nЗапись прервана: устройство не приняло ни одной уставки"},
      // МТЗ-1 begins with its phases, after the configuration menu was stored.
      {"connection lost while writing", "silence:SETPHASES", WhileWriting,
       "Ошибка соединения|Устройство не отвечает\nЗапись прервана: часть уставок уже записана в устройство "
       "(принято пунктов: #, сохранено меню: 1)"},
      {"connection lost while reading back", "silence:GETSUBITEMS", WhileReadingBack,
       "Ошибка соединения|Устройство не отвечает\nЗапись завершена, уставки сохранены в устройстве "
       "(принято пунктов: #, сохранено меню: 5); прервано их считывание для проверки"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseConfiguration();
    dialogs.calls.clear();
    sent.clear();
    ASSERT_TRUE(StartRelay({"--fault", c.fault}));
    OpenFixture();
    EditRows();
    dialogs.Then(DialogAnswer::PressYes, true);
    main->Host().StartOperation(2);
    if (c.lost == NotLost) {
      ASSERT_TRUE(RunUntilDialogs(2)) << "awaiting reply " << ReplyId;
    } else {
      const std::uint16_t awaited = c.lost == WhileWriting ? 6 : 5;
      const char* word = c.lost == WhileWriting ? "SETPHASES" : "GETSUBITEMS";
      ASSERT_TRUE(RunOutSilentRequest(*timer, [&] { return ReplyId == awaited && LastSentIs(word); }, 3, 15000));
    }
    // The items the relay answered "OK": every one sent but the one it did not.
    const std::size_t taken = CountSent("SET") - (c.lost == WhileReadingBack ? 0 : 1);
    std::string ending = c.ending;
    if (const auto hash = ending.find('#'); hash != std::string::npos) ending.replace(hash, 1, std::to_string(taken));
    ASSERT_EQ(dialogs.calls.size(), 2u);
    const std::string last = Shown().back();
    EXPECT_TRUE(last.size() >= ending.size() && last.compare(last.size() - ending.size(), ending.size(), ending) == 0)
        << last;
    EXPECT_FALSE(WriteInProgress);
    EXPECT_TRUE(ControlsEnabled());
    main->TimerSysTimer();
  }
}

// The requests the relay received, as its log shows them: text lines, or
// MODBUS frames in hexadecimal.
std::vector<std::string> RelayRequests(const std::string& log) {
  std::ifstream in(log, std::ios::binary);
  std::vector<std::string> requests;
  for (std::string line; std::getline(in, line);)
    if (const std::size_t rx = line.find(" RX "); rx != std::string::npos && line.find(" -- ") == std::string::npos)
      requests.push_back(line.substr(rx + 4));
  return requests;
}

// A write request of either link: a text command that sets or stores, or a
// MODBUS frame of function 6 or 16.
bool IsWriteRequest(const std::string& request) {
  const bool frame = request.size() >= 5 && request[2] == ' ';  // "05 06 ..."
  if (frame) return request.compare(3, 2, "06") == 0 || request.compare(3, 2, "10") == 0;
  for (const char* word : {"SETSVAL", "SETSSTR", "SETPHASES", "SAVE"})
    if (request.rfind(word, 0) == 0) return true;
  return false;
}

// A relay of the configuration's type with another order code is not written
// to, whatever was edited: the write stops at the device check and says why.
TEST_F(SettingsExchangeRelayTest, AWriteToARelayOfAnotherOrderCodeSendsNothing) {
  for (const char* protocol : {"usb", "modbus"}) {
    SCOPED_TRACE(protocol);
    CloseConfiguration();
    dialogs.calls.clear();
    sent.clear();
    TempFolder folder;
    const std::string log = folder.Path() + "relay.log";
    relay = StartAppRelay(*port, protocol, {"--log", log}, ChangedFixture(folder, "ПРК10М-В2-51", "ПРК10М-В3-51"));
    ASSERT_NE(relay, nullptr);
    PortSettings.ModbusAddress = "5";  // the fixture's own
    OpenFixture();
    EditRows();
    dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
    main->Host().StartOperation(OpWriteSettings);
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.calls.empty() && ReplyId == 0 && ControlsEnabled(); }, 15000))
        << "awaiting reply " << ReplyId;
    main->TimerSysTimer();  // the port is let go
    EXPECT_EQ(Shown(), std::vector<std::string>{
                           "Поиск устройства|Код заказа устройства не совпадает\nс кодом заказа открытой конфигурации"});
    relay->CloseInputAndWait();  // its log is complete
    const std::vector<std::string> requests = RelayRequests(log);
    EXPECT_FALSE(requests.empty()) << "the relay was asked for its identity";
    std::vector<std::string> writes;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(writes), IsWriteRequest);
    EXPECT_EQ(writes, std::vector<std::string>{});
    EXPECT_FALSE(WriteInProgress);
    EXPECT_EQ(OperationCode, OpIdle);
  }
}

// The relay's identity comes while a message of another window is up. What
// follows it asks the user (the password, the device question, the save
// question), which cannot be done under that message: nothing more goes to
// the relay and the controls stay off until the message has closed; the
// first half-second tick after that asks, and the exchange goes on.
TEST_F(SettingsExchangeRelayTest, AnIdentityTakenUnderAMessageGoesOnOnceTheMessageHasClosed) {
  struct Case {
    const char* name;
    const char* protocol;
    std::uint16_t operation;
    std::vector<std::string> relayArgs;
    bool edited;
    std::vector<DialogAnswer> answers;
    std::vector<std::string> shownAfter;
  };
  const std::string readQuestion = "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?";
  const Case cases[] = {
      {"read of the current menu", "usb", OpReadSettings, {}, false, {{DialogAnswer::PressYes, false}},
       {readQuestion, "Считывание текущего меню|Данные успешно считаны"}},
      {"write with the password", "usb", OpWriteSettings, {"--password", "1234"}, true,
       {{DialogAnswer::PressYes, false}},
       {"Поиск устройства|Подключено устройство: ПРК-10М\nЗаписать данные?",
        "Запись текущего меню|Данные успешно записаны"}},
      {"read of all with the save question", "usb", OpReadSettings, {}, true,
       {{DialogAnswer::PressYes, true}, {DialogAnswer::PressNo, false}},
       {readQuestion, "Закрытие конфигурации|Текущая конфигурация ПРК-10М\nбыла изменена. Сохранить?",
        "Считывание данных|Данные успешно считаны"}},
      {"MODBUS read of the current menu", "modbus", OpReadSettings, {}, false, {{DialogAnswer::PressYes, false}},
       {readQuestion, "Считывание данных|Данные успешно считаны"}},
  };
  const std::string other = "Осциллограммы|Сообщение другого окна";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseConfiguration();
    dialogs.calls.clear();
    sent.clear();
    relay = StartAppRelay(*port, c.protocol, c.relayArgs);
    ASSERT_NE(relay, nullptr);
    PortSettings.ModbusAddress = "5";  // the fixture's own
    OpenFixture();
    ShowMenu(3);
    if (c.edited) EditRows();
    password = "1234";
    passwordAsked = 0;
    bool passwordUnderMessage = false;
    main->Host().PasswordAsker = [&] {
      ++passwordAsked;
      passwordUnderMessage = passwordUnderMessage || MessageDialogOpen();
      return password;
    };

    main->Host().StartOperation(c.operation);
    ASSERT_NE(ReplyId, 0) << "the identity is asked for";
    bool identityTaken = false;
    dialogs.whileOpen = [&](const MessageDialogRequest& request) {
      if (request.caption != "Осциллограммы") return;
      identityTaken = PumpUntil([] { return ReplyId == 0; }, 10000);
      // A tick while the message is still up changes nothing.
      main->TimerSysTimer();
    };
    MessageDialog("Осциллограммы", "Сообщение другого окна", 3, 0, false, false);
    dialogs.whileOpen = nullptr;
    ASSERT_TRUE(identityTaken);
    EXPECT_EQ(Shown(), std::vector<std::string>{other});
    EXPECT_EQ(ReplyId, 0) << "no request awaits its answer";
    EXPECT_EQ(sent.size(), c.protocol == std::string("usb") ? 1u : 0u) << "nothing but the identity request went out";
    EXPECT_FALSE(ControlsEnabled()) << "the exchange is not over";
    EXPECT_TRUE(ExchangeRunning());
    EXPECT_EQ(passwordAsked, 0);

    for (const DialogAnswer& a : c.answers) dialogs.Then(a.action, a.chooseAll);
    main->TimerSysTimer();
    ASSERT_TRUE(RunUntilDialogs(1 + c.shownAfter.size(), 30000)) << "awaiting reply " << ReplyId;
    std::vector<std::string> expected{other};
    expected.insert(expected.end(), c.shownAfter.begin(), c.shownAfter.end());
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(passwordAsked, c.operation == OpWriteSettings ? 1 : 0);
    EXPECT_FALSE(passwordUnderMessage);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_EQ(OperationCode, OpIdle);
    main->TimerSysTimer();  // the port is let go
  }
}

}  // namespace
