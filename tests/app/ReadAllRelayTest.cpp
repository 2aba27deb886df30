// Reading all settings from the simulated relay through the scheduler, the
// identity step and the text dispatcher, with the real link.
#include <QCheckBox>
#include <QProgressBar>

#include "tests/support/HandTimer.h"
#include "tests/app/AppRelaySupport.h"
#include "app/CommandLine.h"
#include "app/CommandLineActions.h"
#include "settings/SettingsFiles.h"
#include "settings/Interrelations.h"
#include "settings/PageControl.h"
#include "link/UnitComm.h"
#include "xml/XmlDocument.h"

namespace {

// What a loaded configuration looks like from outside.
struct ModelPicture {
  std::vector<std::string> pages;
  std::vector<std::size_t> rows;
  std::vector<std::string> signalNames;
  std::vector<int> signalTabs;
  std::vector<std::string> providers;
  bool operator==(const ModelPicture&) const = default;
};

ModelPicture TakePicture() {
  ModelPicture p;
  for (const TTabSheet* page : MenuPages) p.pages.push_back(page->Caption().toStdString());
  for (const auto& rows : MenuRows) p.rows.push_back(rows.size());
  for (const TDiscSel& s : DiscSels) {
    p.signalNames.push_back(s.L.toStdString());
    p.signalTabs.push_back(s.Tab);
  }
  for (const QString& name : AnalogSelNames) p.providers.push_back(name.toStdString());
  return p;
}

class ReadAllRelayTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    auto t = std::make_unique<HandTimer>();
    timer = t.get();
    port = std::make_unique<TSPort>(nullptr, std::move(t));
    SPort = port.get();
    // Requests go out through the port; the test only watches them.
    main->Host().CommandSender = [this](const std::string& command, std::uint16_t replyId) {
      sent.push_back({command, replyId});
      menusLoadedAtSend.push_back(CurrentMenu);
      progressAtSend.push_back({main->ProgressBar->value(), main->ProgressBar->maximum()});
      SPort->SendCommand(command, replyId, true);
    };
    // The start of operation 1 and the settings read after the identity, as
    // the information window and the settings exchange do them.
    main->Host().Operations[1] = [this] {
      PendingAction = PendingReadSettings;
      main->Host().EnableControls(false);
      if (main->Host().IdentifyDevice().empty()) main->Host().EndExchange("", "", 0);
      else main->Host().CommandSender("GETINFO", 20);
    };
    main->Host().SettingsExchange.ReadSettingsFromDevice = [this] {
      if (!main->Host().ConfirmDevice(true) || ExchangeScope != 0) {
        main->Host().EndExchange("", "", 0);
        return;
      }
      CloseConfiguration();
      main->Host().StartDescriptionRead();
    };
  }
  void TearDown() override {
    port.reset();
    SPort = nullptr;
    MainWindowTest::TearDown();
  }
  bool StartRelay(std::vector<std::string> extra = {}) {
    relay = StartAppRelay(*port, "usb", extra);
    return relay != nullptr;
  }

  HandTimer* timer = nullptr;
  std::unique_ptr<TSPort> port;
  std::unique_ptr<relaysim::testing::RelaysimProcess> relay;
  std::vector<std::uint16_t> menusLoadedAtSend;
  std::vector<std::pair<int, int>> progressAtSend;  // bar position and maximum as each request went out
};

TEST_F(ReadAllRelayTest, ReadsEveryMenuOfTheRelay) {
  // What the relay's settings file gives when opened from disk.
  {
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m.xml")));
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
  }
  const ModelPicture fromFile = TakePicture();
  ASSERT_EQ(fromFile.pages.size(), 9u);
  CloseConfiguration();

  ASSERT_TRUE(StartRelay());
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);
  main->Host().StartOperation(1);
  ASSERT_TRUE(PumpUntil([&] { return dialogs.calls.size() >= 2 && ReplyId == 0; }, 15000))
      << "dialogs: " << dialogs.calls.size() << ", awaiting reply " << ReplyId;

  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?",
                                               "Считывание данных|Данные успешно считаны"}));
  std::vector<SentCommand> expected = {
      {"GETINFO", 20}, {"GETDESCSEL", 1}, {"GETANALOGSEL", 2}, {"GETMAIN", 3}};
  for (const char* menu : {"1 0", "2 0", "3 0", "3 1", "3 2", "4 0", "5 0", "6 0", "7 0"})
    expected.push_back({std::string("GETSUBITEMS ") + menu + " 0", 4});
  EXPECT_EQ(sent, expected);
  // Each menu's request went out before the previous menu's reply was loaded.
  for (std::size_t j = 1; j < 9; ++j) EXPECT_EQ(menusLoadedAtSend.at(4 + j), j - 1) << "menu " << j + 1;
  // The bar moves from the first reply on and never goes back.
  ASSERT_EQ(progressAtSend.size(), sent.size());
  EXPECT_GT(progressAtSend.at(2).first, 0) << "GETANALOGSEL went out on an empty bar";
  for (std::size_t k = 3; k < progressAtSend.size(); ++k) {
    const auto [before, beforeMax] = progressAtSend[k - 1];
    const auto [now, nowMax] = progressAtSend[k];
    EXPECT_GE(now * beforeMax, before * nowMax) << "request " << k;  // the share done, without rounding
  }

  const ModelPicture fromRelay = TakePicture();
  EXPECT_EQ(fromRelay.pages, fromFile.pages);
  EXPECT_EQ(fromRelay.rows, fromFile.rows);
  EXPECT_EQ(fromRelay.signalNames, fromFile.signalNames);
  EXPECT_EQ(fromRelay.signalTabs, fromFile.signalTabs);
  EXPECT_EQ(fromRelay.providers, fromFile.providers);
  EXPECT_EQ(MenuCount, 9);
  EXPECT_EQ(DeviceName, "ПРК-10М");
  EXPECT_EQ(main->windowTitle(), "ПРК-10М");
  EXPECT_TRUE(ReadNotSaved);
  EXPECT_EQ(SiteNames[SiteObject], "ЦЭС Запад");
  EXPECT_EQ(SiteNames[SiteSerial], "10М-004217");
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(OperationCode, 0);
  EXPECT_EQ(PendingAction, PendingNone);
  EXPECT_TRUE(SPort->Engine.ClosePortPending);  // released at the next tick
  main->TimerSysTimer();
  EXPECT_EQ(SPort->Engine.Comm(), nullptr);
}

TEST_F(ReadAllRelayTest, SilentRelayMidReadEndsWithTheConnectionError) {
  ASSERT_TRUE(StartRelay({"--fault", "silence:GETSUBITEMS"}));
  dialogs.Then(DialogAnswer::PressYes, true);
  main->Host().StartOperation(1);
  const auto awaitsSilent = [&] {
    return ReplyId == 4 && !sent.empty() && sent.back().command.rfind("GETSUBITEMS", 0) == 0;
  };
  ASSERT_TRUE(PumpUntil(awaitsSilent, 10000)) << "awaiting reply " << ReplyId;
  EXPECT_FALSE(ControlsEnabled());
  EXPECT_EQ(MenuStages.size(), 9u);  // the description is half-built
  ASSERT_TRUE(RunOutSilentRequest(*timer, awaitsSilent));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?",
                                               "Ошибка соединения|Устройство не отвечает"}));
  EXPECT_EQ(ReplyId, 0);
  EXPECT_TRUE(ControlsEnabled());
  EXPECT_EQ(MenuCount, 0);
  EXPECT_TRUE(MenuStages.empty());
  EXPECT_TRUE(DiscSels.empty());
  EXPECT_TRUE(AnalogSelNames.empty());
  EXPECT_EQ(SPort->Engine.Comm(), nullptr);  // the port is closed at once
}

TEST_F(ReadAllRelayTest, LinkGoneBeforeTheDescriptionCameKeepsTheOpenConfiguration) {
  {
    auto doc = TXmlDocument::Create();
    ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m.xml")));
    ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
    ASSERT_TRUE(BuildInterrelations());
  }
  const ModelPicture opened = TakePicture();
  // The read replaces the open configuration only as its replies come.
  main->Host().SettingsExchange.ReadSettingsFromDevice = [this] {
    if (!main->Host().ConfirmDevice(true) || ExchangeScope != 0) {
      main->Host().EndExchange("", "", 0);
      return;
    }
    main->Host().StartDescriptionRead();
  };
  ASSERT_TRUE(StartRelay({"--fault", "silence:GETDESCSEL"}));
  dialogs.Then(DialogAnswer::PressYes);  // the order codes of file and device differ: noted
  dialogs.Then(DialogAnswer::PressYes, true);
  main->Host().StartOperation(1);
  ASSERT_TRUE(PumpUntil([&] { return ReplyId == 1; }, 10000))
      << "awaiting reply " << ReplyId << "; " << ::testing::PrintToString(Shown());
  relay->TerminateAndWait();
  // Noticed from the line itself; the reply timer is never fired.
  ASSERT_TRUE(PumpUntil([] { return ReplyId == 0; }, 1000));
  ASSERT_FALSE(Shown().empty());
  EXPECT_EQ(Shown().back(), "Ошибка соединения|Устройство не отвечает");
  EXPECT_EQ(MenuCount, 9);
  EXPECT_EQ(TakePicture(), opened);
  EXPECT_TRUE(ControlsEnabled());
}

TEST_F(ReadAllRelayTest, PortThatCannotBeOpenedIsNamedWithItsCause) {
  const std::string gone = "/nonexistent/ttyUSB9";
  UseUsbPort(*port, gone);
  // The search is off: only the configured port is tried.
  EXPECT_FALSE(main->Host().ConfirmDevice(true));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0], "Поиск устройства|Порт " + gone + " не найден.\nПроверьте подключение устройства и настройки порта");
  EXPECT_EQ(SPort->Engine.Comm(), nullptr);
}

// A second start hands over a settings file while all settings are read from
// the relay: the file waits until the read has ended, so the read is neither
// cut short nor mixed with the file, and then the question to save what was
// read comes before the file is opened.
TEST_F(ReadAllRelayTest, AFileHandedOverDuringTheReadIsOpenedAfterIt) {
  Keep(CommandLineTargets);
  CommandLineTargets.OpenSettingsFile = OpenSettingsFileFromCommandLine;
  const std::filesystem::path file = std::filesystem::path(home.Path()) / "ПС 2.rvk";
  std::filesystem::copy_file(AppFixturePath("prk10m.rvk"), file);
  const std::string handOver = BuildHandOver("/opt/Ravik", {file.string()}, home.Path()).Text;
  // It arrives while the relay's answer to the second menu is awaited.
  auto send = main->Host().CommandSender;
  main->Host().CommandSender = [&, send](const std::string& command, std::uint16_t replyId) {
    send(command, replyId);
    if (command == "GETSUBITEMS 2 0 0") QTimer::singleShot(0, [&] { TakeHandOver(handOver); });
  };

  ASSERT_TRUE(StartRelay());
  dialogs.Then(DialogAnswer::PressYes, /*chooseAll=*/true);  // read all
  dialogs.Then(DialogAnswer::PressYes);                      // "Данные успешно считаны"
  dialogs.Then(DialogAnswer::PressNo);                       // what was read is not saved
  main->Host().StartOperation(1);
  ASSERT_TRUE(PumpUntil([&] { return dialogs.calls.size() >= 2 && ReplyId == 0; }, 15000))
      << "dialogs: " << dialogs.calls.size() << ", awaiting reply " << ReplyId;
  EXPECT_EQ(MenuCount, 9);
  EXPECT_EQ(main->windowTitle(), "ПРК-10М");
  EXPECT_EQ(HandedOverFilesWaiting(), 1u);

  main->TimerSysTimer();

  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Поиск устройства|Подключено устройство: ПРК-10М\nСчитать данные?",
                         "Считывание данных|Данные успешно считаны",
                         "Закрытие конфигурации|Текущая конфигурация ПРК-10М\nбыла считана с устройства но не сохранена. "
                         "Сохранить?"}));
  EXPECT_EQ(HandedOverFilesWaiting(), 0u);
  EXPECT_EQ(main->windowTitle(), "ПРК-10М - " + QString::fromStdString(file.string()));
  EXPECT_FALSE(ReadNotSaved);
}

}  // namespace
