#include "app/CommandLineActions.h"

#include "app/CommandLine.h"
#include "app/ExchangeState.h"
#include "settings/DialogSeam.h"
#include "link/MainWindowLink.h"
#include "link/PortSettings.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// Records what the command line asked of the windows.
class CommandLineActions : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void Reset() {
    opened.clear();
    caption.clear();
    conversionItems = -1;
    restored = 0;
    dialogs.calls.clear();
    RirevMode = false;
    ConnectionText = "USB,  /dev/ttyUSB0";
    StartFileName.clear();
    StartFileKind = kNoStartFile;
    CommandLineTargets.OpenSettingsFile = [this](const std::string& f) {
      opened.push_back("settings:" + f);
      return true;
    };
    CommandLineTargets.OpenEventFile = [this](const std::string& f) { opened.push_back("events:" + f); };
    CommandLineTargets.SetCaption = [this](const std::string& c) { caption = c; };
    CommandLineTargets.SetConversionItemsVisible = [this](bool v) { conversionItems = v; };
    CommandLineTargets.RestoreWindow = [this] { ++restored; };
  }
  void TearDown() override {
    CommandLineTargets = {};
    RirevMode = false;
    ConnectionText.clear();
    StartFileName.clear();
    StartFileKind = kNoStartFile;
  }

  ScriptedDialogs dialogs;
  std::vector<std::string> opened;
  std::string caption;
  int conversionItems = -1;
  int restored = 0;
};

struct FirstStartCase {
  std::vector<std::string> args;
  bool waits;
  const char* opened;        // what the first tick opened, "" for nothing
  const char* message;       // the text the first tick showed, "" for none
  bool rirev;
};

TEST_F(CommandLineActions, FirstStartActsOnItsFileAtTheFirstTickOnly) {
  const FirstStartCase cases[] = {
      {{"/home/u/ПС", "1.rvk"}, true, "settings:/home/u/ПС 1.rvk", "", false},
      {{"/home/u/e.slg"}, true, "events:/home/u/e.slg", "", false},
      {{"PRK10M.smr"}, true, "", "Файлы *.smr служебные", false},
      {{"PRK10M.sme"}, true, "", "Файлы *.sme служебные", false},
      {{"rirev"}, false, "", "", true},
      {{"rirev", "a.rvk"}, true, "settings:rirev a.rvk", "", true},
      {{}, false, "", "", false},
  };
  for (const FirstStartCase& c : cases) {
    SCOPED_TRACE(c.opened);
    Reset();
    EXPECT_EQ(ReadCommandLine(c.args), c.waits);
    EXPECT_TRUE(opened.empty()) << "nothing is opened before the first tick";
    EXPECT_EQ(RirevMode, c.rirev);
    EXPECT_EQ(caption, c.rirev ? "Rirev" : "");
    EXPECT_EQ(conversionItems, c.rirev ? 1 : 0);

    HandleStartFile();
    HandleStartFile();  // later ticks find nothing waiting
    EXPECT_EQ(StartFileKind, kNoStartFile);
    EXPECT_EQ(StartFileName, "");
    EXPECT_EQ(opened, std::string(c.opened).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(dialogs.calls.empty());
    } else {
      ASSERT_EQ(dialogs.calls.size(), 1u);
      EXPECT_EQ(dialogs.calls[0].caption, "Ошибка открытия файла");
      EXPECT_EQ(dialogs.calls[0].text, c.message);
      EXPECT_EQ(dialogs.calls[0].kind, 3);
    }
  }
}

TEST_F(CommandLineActions, HandOversSwitchServiceModeOnOnceAndOpenFiles) {
  TakeHandOver(R"("/opt/Ravik" rirev)");
  EXPECT_TRUE(RirevMode);
  EXPECT_EQ(conversionItems, 1);
  EXPECT_EQ(ConnectionText, "RirevMode, USB,  /dev/ttyUSB0");
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].caption, "Rirev");
  EXPECT_EQ(dialogs.calls[0].text, "Включен режим администратора");
  EXPECT_EQ(dialogs.calls[0].kind, 1);

  // Once on, the word is just another start.
  TakeHandOver(R"("/opt/Ravik" rirev)");
  EXPECT_EQ(ConnectionText, "RirevMode, USB,  /dev/ttyUSB0");
  ASSERT_EQ(dialogs.calls.size(), 2u);
  EXPECT_EQ(dialogs.calls[1].text, "Программа уже запущена");

  TakeHandOver(R"("/opt/Ravik" "/home/u/Мои уставки/ПС 1.rvk")");
  TakeHandOver(R"("/opt/Ravik" /home/u/e.slg)");
  EXPECT_EQ(opened, (std::vector<std::string>{"settings:/home/u/Мои уставки/ПС 1.rvk", "events:/home/u/e.slg"}));
  EXPECT_EQ(dialogs.calls.size(), 2u);

  TakeHandOver(R"("/opt/Ravik" /x/PRK10M.smr)");
  ASSERT_EQ(dialogs.calls.size(), 3u);
  EXPECT_EQ(dialogs.calls[2].text, "Файлы *.smr служебные");
  EXPECT_TRUE(opened.size() == 2u);

  EXPECT_EQ(restored, 5);  // every hand-over brings the window back
}

// A hand-over that arrives while a message is up, or while a reply is
// awaited, has its message shown and its file opened once neither holds, in
// the order the hand-overs came; service mode is on at once.
TEST_F(CommandLineActions, HandOverMessagesWaitForAnOpenMessageOrAnExchange) {
  const std::vector<std::string> handOvers = {R"("/opt/Ravik" rirev)", R"("/opt/Ravik")",
                                              R"("/opt/Ravik" /x/a.rvk)", R"("/opt/Ravik" /x/PRK10M.sme)"};
  const std::vector<std::string> later = {"Включен режим администратора", "Программа уже запущена",
                                          "Файлы *.sme служебные"};
  for (const bool exchange : {false, true}) {
    SCOPED_TRACE(exchange ? "a reply awaited" : "a message up");
    Reset();
    if (exchange) {
      ReplyId = 7;
      for (const std::string& h : handOvers) TakeHandOver(h);
    } else {
      dialogs.whileOpen = [&](const MessageDialogRequest&) {
        for (const std::string& h : handOvers) TakeHandOver(h);
      };
      MessageDialog("Внимание", "Проверьте связь", 3, 0, false, false);
      dialogs.whileOpen = nullptr;
    }
    EXPECT_TRUE(RirevMode);
    EXPECT_EQ(conversionItems, 1);
    EXPECT_EQ(restored, 4);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(dialogs.calls.size(), exchange ? 0u : 1u);
    HandleHandedOverFiles();
    if (exchange) {
      EXPECT_TRUE(dialogs.calls.empty());
      ReplyId = 0;
      HandleHandedOverFiles();
    } else {
      dialogs.calls.erase(dialogs.calls.begin());
    }
    // One at a time, the event loop turning in between.
    ASSERT_TRUE(PumpUntil([] { return !HandOversWait(); }, 10000));
    std::vector<std::string> shown;
    for (const MessageDialogRequest& call : dialogs.calls) shown.push_back(call.text);
    EXPECT_EQ(shown, later);
    EXPECT_EQ(opened, std::vector<std::string>{"settings:/x/a.rvk"});
    EXPECT_EQ(HandedOverFilesWaiting(), 0u);
  }
}

// Between its replies an operation may await none: its identity has come and
// what follows waits for a message to close, or it waits for an automatic
// reading to end. A handed-over file opened then would replace the
// configuration its next requests are built from, whatever the operation.
TEST_F(CommandLineActions, AHandedOverFileWaitsForTheEndOfAnyOperation) {
  for (const std::uint16_t operation : {OpReadSettings, OpReadNewEvents, OpSwitchPanelStep, OpReadDeviceInfo}) {
    SCOPED_TRACE(operation);
    Reset();
    OperationCode = operation;
    TakeHandOver(R"("/opt/Ravik" /x/a.rvk)");
    HandleHandedOverFiles();
    EXPECT_TRUE(opened.empty());
    OperationCode = OpIdle;
    HandleHandedOverFiles();
    EXPECT_EQ(opened, std::vector<std::string>{"settings:/x/a.rvk"});
  }
}

// Hand-overs by the thousand arrive while a message is up (a script, a file
// manager gone wild). The running instance keeps no more than it can hold,
// in number and in bytes, and says once how many it did not take and which
// files those named; then it takes one waiting thing per turn of the event
// loop, so an event posted and a timer started while one file opens are both
// served before the next file opens.
TEST_F(CommandLineActions, HandOversByTheThousandAreBoundedAndTakenOnePerTurn) {
  const struct {
    const char* name;
    int sent;
    std::size_t padding;  // bytes added to each file name
  } cases[] = {
      {"ten thousand short names", 10000, 0},
      {"a thousand names of 60 KB", 1000, 60 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    auto nameOf = [&](int i) { return "/x/" + std::string(c.padding, 'n') + std::to_string(i) + ".rvk"; };
    bool probesServed = true;
    bool postedProbeDone = true;
    bool timerProbeDone = true;
    QTimer timerProbe;
    timerProbe.setSingleShot(true);
    QObject::connect(&timerProbe, &QTimer::timeout, [&] { timerProbeDone = true; });
    CommandLineTargets.OpenSettingsFile = [&](const std::string& f) {
      opened.push_back(f);
      probesServed = probesServed && postedProbeDone && timerProbeDone;
      postedProbeDone = timerProbeDone = false;
      QMetaObject::invokeMethod(qApp, [&] { postedProbeDone = true; }, Qt::QueuedConnection);
      timerProbe.start(0);
      return true;
    };
    std::size_t accepted = 0;  // the second starts told their text was taken
    dialogs.whileOpen = [&](const MessageDialogRequest&) {
      for (int i = 0; i < c.sent; ++i) accepted += TakeHandOver("\"/opt/Ravik\" " + nameOf(i)) ? 1 : 0;
    };
    MessageDialog("Внимание", "Проверьте связь", 3, 0, false, false);
    dialogs.whileOpen = nullptr;
    dialogs.calls.clear();
    EXPECT_TRUE(opened.empty());

    // The next tick takes one thing only.
    HandleHandedOverFiles();
    EXPECT_EQ(opened.size() + dialogs.calls.size(), 1u);
    ASSERT_TRUE(PumpUntil([] { return !HandOversWait(); }, 60000));
    PumpUntil([&] { return postedProbeDone && timerProbeDone; }, 5000);
    EXPECT_TRUE(probesServed) << "two files opened in one turn of the event loop";

    // What was taken is the first that came, as many as the bounds hold.
    const std::size_t taken = opened.size();
    ASSERT_GT(taken, 0u);
    ASSERT_LT(taken, static_cast<std::size_t>(c.sent));
    EXPECT_EQ(accepted, taken);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < taken; ++i) {
      EXPECT_TRUE(opened[i] == nameOf(static_cast<int>(i))) << "opened as " << i + 1 << ": " << opened[i].substr(0, 80);
      bytes += nameOf(static_cast<int>(i)).size();
    }
    EXPECT_TRUE(taken == kMaxHandOversWaiting || bytes + nameOf(static_cast<int>(taken)).size() > kMaxHandOverBytesWaiting);
    EXPECT_LE(bytes, kMaxHandOverBytesWaiting);

    // What was not is told once: how many, and the first of them by name.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    const std::string& told = dialogs.calls[0].text;
    EXPECT_NE(told.find(std::to_string(c.sent - taken)), std::string::npos) << told;
    EXPECT_NE(told.find(c.padding ? std::to_string(taken) + ".rvk" : nameOf(static_cast<int>(taken))), std::string::npos)
        << told;
    EXPECT_LT(told.size(), 4000u) << "the message names a few files, shortened, not all of them";
  }
}

TEST_F(CommandLineActions, HandOverLeavesThisStartsWaitingFileAlone) {
  ASSERT_TRUE(ReadCommandLine({"/x/first.rvk"}));
  TakeHandOver(R"("/opt/Ravik" /x/second.rvk)");
  HandleStartFile();
  EXPECT_EQ(opened, (std::vector<std::string>{"settings:/x/second.rvk", "settings:/x/first.rvk"}));
}

}  // namespace
