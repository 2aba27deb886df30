// The main window with a settings file: opening it through the window's own
// command, saving it again, and the question when the program closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QFocusEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/app/AppTestSupport.h"
#include "tests/app/SettingsTextCases.h"
#include "tests/settings/TypingSupport.h"
#include "app/CommandLine.h"
#include "app/CommandLineActions.h"
#include "settings/MainWindowPortSeam.h"
#include "settings/PageControl.h"
#include "settings/SettingsFiles.h"
#include "link/UnitComm.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MainWindowFileTest : public MainWindowTest {
 protected:
  // A copy of the fixture in the test's folder, so saving cannot touch the original.
  std::string CopyFixture(const std::string& folder = "") {
    const std::string dir = home.Path() + folder;
    std::filesystem::create_directories(dir);
    const std::string copy = dir + "prk10m.xml";
    std::filesystem::copy_file(AppFixturePath("prk10m.xml"), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }
  void OpenThroughMenu(const std::string& path) {
    ScriptedFileDialogs open;
    open.Choose(QString::fromStdString(path));
    main->OpenM->trigger();
    ASSERT_EQ(open.requests.size(), 1u);
  }
  // No file dialog of a test may wait for a user.
  ScriptedFileDialogs files;
  std::vector<QString> VisibleTabs() const {
    std::vector<QString> tabs;
    for (int i = 0; i < main->Menu->count(); ++i)
      if (main->Menu->isTabVisible(i)) tabs.push_back(main->Menu->tabText(i));
    return tabs;
  }
};

TEST_F(MainWindowFileTest, OpenCommandShowsThePagesCaptionAndStatus) {
  const std::string path = CopyFixture();
  EXPECT_FALSE(main->Menu->isVisibleTo(main.get()));
  EXPECT_FALSE(main->HeadPanel->isVisibleTo(main.get()));
  OpenThroughMenu(path);

  EXPECT_TRUE(dialogs.calls.empty()) << ::testing::PrintToString(Shown());
  // Hidden menus (the third stage, the service menu, the empty recorder menu)
  // leave no gap in the numbering.
  const std::vector<QString> expected = {"1. ИНФОРМАЦИЯ ОБ   УСТРОЙСТВЕ", "2. КОНФИГУРАЦИЯ   УСТРОЙСТВА", "3. МТЗ-1",
                                         "4. МТЗ-2", "5. ЗМН"};
  const std::vector<QString> tabs = VisibleTabs();
  ASSERT_GE(tabs.size(), expected.size()) << ::testing::PrintToString(tabs);
  EXPECT_EQ(std::vector<QString>(tabs.begin(), tabs.begin() + 5), expected);
  EXPECT_EQ(main->windowTitle(), QString("ПРК-10М - ") + QString::fromStdString(path));
  EXPECT_EQ(main->StatusText->text(), "Файл успешно загружен");
  EXPECT_TRUE(main->HeadPanel->isVisibleTo(main.get()));
  EXPECT_TRUE(main->Menu->isVisibleTo(main.get()));
  EXPECT_EQ(main->Label2->text(), "Текущее значение");

  // The head of the tool bar follows the active page: caption and hint.
  const auto* first = dynamic_cast<const TTabSheet*>(main->Menu->currentWidget());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(main->CurTabName->text(), first->Caption() + " " + first->Hint());
  int zmn = -1;
  for (int i = 0; i < main->Menu->count(); ++i)
    if (main->Menu->tabText(i) == "5. ЗМН") zmn = i;
  ASSERT_GE(zmn, 0);
  WheelEnabled = false;
  main->Menu->setCurrentIndex(zmn);
  const auto* page = dynamic_cast<const TTabSheet*>(main->Menu->widget(zmn));
  EXPECT_EQ(main->CurTabName->text(), "5. ЗМН " + page->Hint());
  EXPECT_EQ(main->Menu->toolTip(), page->Hint());
  EXPECT_TRUE(WheelEnabled);

  // The status text goes after its ten half-seconds, not before.
  for (int tick = 0; tick < 10; ++tick) main->TimerSysTimer();
  EXPECT_EQ(main->StatusText->text(), "Файл успешно загружен");
  main->TimerSysTimer();
  EXPECT_TRUE(main->StatusText->text().isEmpty());
}

TEST_F(MainWindowFileTest, SaveWritesTheOpenFileAndReportsAFailure) {
  const std::string path = CopyFixture("keep/");
  OpenThroughMenu(path);
  ASSERT_GT(MenuCount, 0);
  ConfigChanged = true;

  // An opened file has no name to save to yet: "Сохранить" asks for one.
  main->SaveM->trigger();
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_TRUE(files.requests[0].Save);
  EXPECT_TRUE(ConfigChanged);

  // Once saved under a name, "Сохранить" writes that file without a dialog.
  SettingsFileName = QString::fromStdString(path);
  std::filesystem::remove(path);
  main->SaveM->trigger();
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(files.requests.size(), 1u);
  EXPECT_TRUE(dialogs.calls.empty()) << ::testing::PrintToString(Shown());
  EXPECT_FALSE(ConfigChanged);

  // A file that cannot be written is reported, and the changes stay marked.
  ConfigChanged = true;
  std::filesystem::remove_all(home.Path() + "keep/");
  main->ButSave->trigger();
  EXPECT_EQ(Shown(), std::vector<std::string>{"Сохранение файла|Не удалось сохранить или создать файл\n" + path});
  EXPECT_TRUE(ConfigChanged);
}

TEST_F(MainWindowFileTest, CloseAllAndExit) {
  OpenThroughMenu(CopyFixture());
  ASSERT_GT(MenuCount, 0);
  main->CloseM->trigger();
  EXPECT_EQ(MenuCount, 0);
  EXPECT_FALSE(main->HeadPanel->isVisibleTo(main.get()));
  EXPECT_EQ(main->windowTitle(), "Ravik");

  // "Выход" closes the window through the same question as its close box.
  OpenThroughMenu(CopyFixture());
  ConfigChanged = true;
  main->show();
  dialogs.Then(DialogAnswer::PressCancel);
  main->ExitM->trigger();
  EXPECT_TRUE(main->isVisible());
  dialogs.Then(DialogAnswer::PressNo);
  main->ExitM->trigger();
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(dialogs.calls.size(), 2u);
}

// Closing the program: what the user answers decides whether it closes,
// whether the configuration is saved, and whether Config.ini is written.
struct CloseCase {
  const char* name;
  bool changed;
  bool exchangeRunning;
  std::vector<DialogAnswer::Action> answers;
  bool closes;
  const char* question;  // caption of the one question asked; "" for none
};

class MainWindowCloseTest : public MainWindowFileTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowCloseTest, CloseQuery) {
  const CloseCase& c = GetParam();
  TSPort port;
  SPort = &port;
  const std::string path = CopyFixture();
  OpenThroughMenu(path);
  ASSERT_GT(MenuCount, 0);
  const std::string before = ReadBytes(path);
  ConfigChanged = c.changed;
  if (c.exchangeRunning) ReplyId = 7;
  for (auto a : c.answers) dialogs.Then(a);
  const std::string configIni = home.Path() + "Config.ini";
  std::filesystem::remove(configIni);

  const bool closed = main->close();

  EXPECT_EQ(closed, c.closes);
  if (*c.question) {
    ASSERT_EQ(dialogs.calls.size(), 1u) << ::testing::PrintToString(Shown());
    EXPECT_EQ(dialogs.calls[0].caption, c.question);
  } else {
    EXPECT_TRUE(dialogs.calls.empty()) << ::testing::PrintToString(Shown());
  }
  EXPECT_TRUE(files.requests.empty()) << "no save was asked for";
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(std::filesystem::exists(configIni), c.closes);
  // Staying open keeps the configuration and its changes.
  if (!c.closes) {
    EXPECT_GT(MenuCount, 0);
    EXPECT_EQ(ConfigChanged, c.changed);
  }
  SPort = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MainWindowCloseTest,
    ::testing::Values(CloseCase{"Unchanged", false, false, {}, true, ""},
                      CloseCase{"ChangedNo", true, false, {DialogAnswer::PressNo}, true, "Закрытие конфигурации"},
                      CloseCase{"ChangedCancel", true, false, {DialogAnswer::PressCancel}, false,
                                "Закрытие конфигурации"},
                      CloseCase{"ChangedNoAnswer", true, false, {}, false, "Закрытие конфигурации"},
                      CloseCase{"ExchangeYes", true, true, {DialogAnswer::PressYes}, true, "Закрытие программы"},
                      CloseCase{"ExchangeCancel", false, true, {DialogAnswer::PressCancel}, false,
                                "Закрытие программы"}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// A close asked for while a message is up (not by the user: the message
// blocks the window) is refused whatever the state: the message's answer is
// still awaited, so nothing is asked, the configuration stays open, and a
// running exchange keeps its scope.
TEST_F(MainWindowFileTest, CloseIsRefusedWhileAMessageIsUp) {
  const std::string path = CopyFixture();
  OpenThroughMenu(path);
  ASSERT_GT(MenuCount, 0);
  const struct {
    const char* name;
    bool changed;
    bool exchangeRunning;
  } cases[] = {{"Unchanged", false, false}, {"Changed", true, false}, {"Exchange", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigChanged = c.changed;
    ReplyId = c.exchangeRunning ? 7 : 0;
    ::ExchangeScope = 1;
    dialogs.calls.clear();
    bool closed = true;
    dialogs.whileOpen = [&](const MessageDialogRequest&) { closed = main->close(); };
    MessageDialog("Внимание", "Проверьте связь", 3, 0, false, false);
    dialogs.whileOpen = nullptr;
    EXPECT_FALSE(closed);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Внимание|Проверьте связь"});
    EXPECT_EQ(::ExchangeScope, 1);
    EXPECT_GT(MenuCount, 0);
    EXPECT_EQ(ConfigChanged, c.changed);
  }
  ReplyId = 0;
}

// The file named on the command line is handled at the first tick of the
// system timer, which then goes back to its half second.
TEST_F(MainWindowFileTest, FirstTickOpensTheStartFile) {
  const std::string path = home.Path() + "prk10m.rvk";
  std::filesystem::copy_file(AppFixturePath("prk10m.rvk"), path);
  Keep(CommandLineTargets);
  CommandLineTargets.OpenSettingsFile = OpenSettingsFileFromCommandLine;
  ASSERT_TRUE(ReadCommandLine({path}));
  main->TimerSys->setInterval(10);

  main->TimerSysTimer();

  EXPECT_EQ(main->TimerSys->interval(), 500);
  EXPECT_EQ(StartFileKind, 0);
  EXPECT_GT(MenuCount, 0);
  EXPECT_EQ(main->StatusText->text(), "Файл успешно загружен");
  // The clock came with the same tick.
  EXPECT_FALSE(main->StatusClock->text().isEmpty());
}

// The page control's hint is the active page's from the moment a file is
// open; closing the file takes it away, and another file brings its own.
TEST_F(MainWindowFileTest, ThePageControlsHintIsTheActivePagesHint) {
  const std::string other = home.Path() + "other.xml";
  std::string bytes = ReadBytes(AppFixturePath("prk10m.xml"));
  // The first page's note, "Идентификация устройства" in windows-1251.
  const std::string firstNote =
      "note=\"\xC8\xE4\xE5\xED\xF2\xE8\xF4\xE8\xEA\xE0\xF6\xE8\xFF \xF3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xE0\"";
  const std::size_t at = bytes.find(firstNote);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, firstNote.size(), "note=\"Another device's identity\"");
  std::ofstream(other, std::ios::binary) << bytes;

  OpenThroughMenu(CopyFixture());
  EXPECT_EQ(main->Menu->toolTip().toStdString(), "Идентификация устройства");
  main->Menu->setCurrentIndex(2);
  EXPECT_EQ(main->Menu->toolTip().toStdString(), "Максимальная токовая защита, ступень 1");
  main->CloseM->trigger();
  EXPECT_EQ(main->Menu->toolTip().toStdString(), "");

  OpenThroughMenu(CopyFixture());
  main->Menu->setCurrentIndex(2);
  OpenThroughMenu(other);
  EXPECT_EQ(main->Menu->toolTip().toStdString(), "Another device's identity");
}

// Ravik runs, started from a/; a second start from b/ names "rel.rvk", which
// b/ does not hold. The running Ravik must not open a/rel.rvk: it says that
// b/rel.rvk is missing and opens nothing.
TEST_F(MainWindowFileTest, AHandedOverNameIsFoundInTheFolderOfTheStartThatNamedIt) {
  namespace fs = std::filesystem;
  const fs::path running = fs::path(home.Path()) / "a";
  const fs::path second = fs::path(home.Path()) / "b";
  fs::create_directories(running);
  fs::create_directories(second);
  fs::copy_file(AppFixturePath("prk10m.rvk"), running / "rel.rvk");
  const fs::path ownFolder = fs::current_path();
  fs::current_path(running);
  struct BackHome {
    fs::path folder;
    ~BackHome() { fs::current_path(folder); }
  } backHome{ownFolder};
  Keep(CommandLineTargets);
  CommandLineTargets.OpenSettingsFile = OpenSettingsFileFromCommandLine;

  const TOutgoingHandOver handOver = BuildHandOver("/opt/Ravik", {"rel.rvk"}, second);
  EXPECT_EQ(handOver.Named, (second / "rel.rvk").string());  // what the second start says it handed over
  TakeHandOver(handOver.Text);

  EXPECT_EQ(MenuCount, 0);
  ASSERT_EQ(dialogs.calls.size(), 1u) << ::testing::PrintToString(Shown());
  EXPECT_EQ(dialogs.calls[0].caption, "Ошибка открытия файла");
  EXPECT_EQ(dialogs.calls[0].text, "Файл не найден:\n" + (second / "rel.rvk").string());
}

// A second start from b/ names a file whose name holds ".rvk", dots, blanks or
// bytes that are not UTF-8; b/ also holds the file a cut or re-encoded name
// would find, which is no settings file. The running Ravik opens exactly the
// file named.
TEST_F(MainWindowFileTest, AHandOverOpensExactlyTheNamedFile) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(home.Path()) / "b";
  Keep(CommandLineTargets);
  CommandLineTargets.OpenSettingsFile = OpenSettingsFileFromCommandLine;
  const struct {
    std::vector<std::string> args;
    std::string named;  // relative to b/
    std::string decoy;  // "" for none
  } cases[] = {
      {{"x.rvk.bak.rvk"}, "x.rvk.bak.rvk", "x.rvk"},
      {{"..x..rvk"}, "..x..rvk", ""},
      {{"Мои", "уставки/ПС.rvk 2.rvk"}, "Мои уставки/ПС.rvk 2.rvk", "Мои уставки/ПС.rvk"},
      {{"old.rvk.d/a.rvk"}, "old.rvk.d/a.rvk", "old.rvk"},
      // "ПС" in windows-1251, and the same with ".rvk" inside.
      {{"\xCF\xD1.rvk"}, "\xCF\xD1.rvk", "\xEF\xBF\xBD\xEF\xBF\xBD.rvk"},
      {{"\xCF\xD1.rvk.\xEF.rvk"}, "\xCF\xD1.rvk.\xEF.rvk", "\xCF\xD1.rvk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    fs::remove_all(folder);
    fs::create_directories((folder / c.named).parent_path());
    fs::copy_file(AppFixturePath("prk10m.rvk"), folder / c.named);
    if (!c.decoy.empty()) std::ofstream(folder / c.decoy) << "not a settings file";
    CloseConfiguration();
    dialogs.calls.clear();

    const TOutgoingHandOver handOver = BuildHandOver("/opt/Ravik", c.args, folder);
    const std::string full = (folder / c.named).string();
    EXPECT_EQ(handOver.Named, full);
    TakeHandOver(handOver.Text);

    EXPECT_TRUE(dialogs.calls.empty()) << ::testing::PrintToString(Shown());
    EXPECT_GT(MenuCount, 0);
    EXPECT_EQ(main->windowTitle(), "ПРК-10М - " + QString::fromStdString(full));
  }
}

// A second start from b/ names "a.rvk.bak"; b/ holds a.rvk beside it. A first
// start with that argument opens nothing, so the running Ravik opens nothing
// either: it only says it is already running.
TEST_F(MainWindowFileTest, AHandOverOfANameThatOnlyHoldsAnExtensionOpensNothing) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(home.Path()) / "b";
  fs::create_directories(folder);
  fs::copy_file(AppFixturePath("prk10m.rvk"), folder / "a.rvk");
  fs::copy_file(AppFixturePath("prk10m.rvk"), folder / "a.rvk.bak");
  Keep(CommandLineTargets);
  CommandLineTargets.OpenSettingsFile = OpenSettingsFileFromCommandLine;

  const TOutgoingHandOver handOver = BuildHandOver("/opt/Ravik", {"a.rvk.bak"}, folder);
  EXPECT_EQ(handOver.Named, "");
  EXPECT_EQ(handOver.Ignored, "a.rvk.bak");
  TakeHandOver(handOver.Text);

  EXPECT_EQ(MenuCount, 0);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Внимание|Программа уже запущена"});
}

// A file handed over while a message is up, or while the question to save the
// changed configuration is up, waits until no message is open: a question
// asked then would be refused as if cancelled. Then the question comes; a
// file not opened because the configuration was kept gets a message naming it.
TEST_F(MainWindowFileTest, AHandOverIsOpenedOrNamedWhateverIsUpWhenItArrives) {
  namespace fs = std::filesystem;
  Keep(CommandLineTargets);
  CommandLineTargets.OpenSettingsFile = OpenSettingsFileFromCommandLine;
  const std::string changed = CopyFixture();
  const fs::path second = fs::path(home.Path()) / "second" / "ПС 2.rvk";
  fs::create_directories(second.parent_path());
  fs::copy_file(AppFixturePath("prk10m.rvk"), second);
  const std::string handOver = BuildHandOver("/opt/Ravik", {second.string()}, home.Path()).Text;
  const std::string question = "Закрытие конфигурации|Текущая конфигурация ПРК-10М\nбыла изменена. Сохранить?";
  const std::string notOpened = "Ошибка открытия файла|" + NotOpenedText(second.string());
  const std::string message = "Внимание|Проверьте связь";

  enum class Arrives { Idle, WhileAMessageIsUp, WhileTheQuestionIsUp };
  const struct {
    const char* name;
    Arrives arrives;
    std::vector<DialogAnswer::Action> answers;  // for each dialog in turn
    bool opened;
    std::vector<std::string> shown;
  } cases[] = {
      {"IdleNo", Arrives::Idle, {DialogAnswer::PressNo}, true, {question}},
      {"IdleQuestionTimesOut", Arrives::Idle, {DialogAnswer::TimeOut}, false, {question, notOpened}},
      {"IdleCancel", Arrives::Idle, {DialogAnswer::PressCancel}, false, {question, notOpened}},
      {"MessageUpNo", Arrives::WhileAMessageIsUp, {DialogAnswer::PressYes, DialogAnswer::PressNo}, true,
       {message, question}},
      {"MessageUpQuestionTimesOut", Arrives::WhileAMessageIsUp, {DialogAnswer::TimeOut, DialogAnswer::TimeOut},
       false, {message, question, notOpened}},
      // Another start's file arrives while the question for the first is up.
      {"QuestionUp", Arrives::WhileTheQuestionIsUp, {DialogAnswer::TimeOut, DialogAnswer::PressYes, DialogAnswer::PressNo}, true,
       {question, notOpened, question}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloseConfiguration();
    ASSERT_TRUE(OpenSettingsFile(QString::fromStdString(changed)));
    ConfigChanged = true;
    dialogs.calls.clear();
    dialogs.answers.clear();
    for (DialogAnswer::Action a : c.answers) dialogs.Then(a);
    bool handedOver = false;
    dialogs.whileOpen = [&](const MessageDialogRequest&) {
      if (handedOver) return;
      handedOver = true;
      TakeHandOver(handOver);
    };

    switch (c.arrives) {
      case Arrives::Idle:
        dialogs.whileOpen = nullptr;
        TakeHandOver(handOver);
        break;
      case Arrives::WhileAMessageIsUp:
        MessageDialog("Внимание", "Проверьте связь", 3, 0, false, false);
        break;
      case Arrives::WhileTheQuestionIsUp:
        TakeHandOver(handOver);
        break;
    }
    dialogs.whileOpen = nullptr;
    // The half-second tick takes what had to wait.
    main->TimerSysTimer();
    main->TimerSysTimer();

    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(HandedOverFilesWaiting(), 0u);
    if (c.opened) {
      EXPECT_EQ(main->windowTitle(), "ПРК-10М - " + QString::fromStdString(second.string()));
    } else {
      EXPECT_EQ(main->windowTitle(), "ПРК-10М - " + QString::fromStdString(changed));
      EXPECT_TRUE(ConfigChanged);
    }
  }
}

}  // namespace

namespace {

// Texts from a settings file are shown as they stand, never read as markup:
// an item name or a page note holding tags shows the tags themselves.
TEST_F(MainWindowFileTest, FileTextsAreShownAsPlainTextNotMarkup) {
  const std::string path = home.Path() + "markup.xml";
  std::string bytes = ReadBytes(AppFixturePath("prk10m.xml"));
  auto replace = [&bytes](const std::string& from, const std::string& to) {
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
  };
  // The first page's note and the first page's first item name (both ASCII-safe in windows-1251).
  replace("note=\"\xC8\xE4\xE5\xED\xF2\xE8\xF4\xE8\xEA\xE0\xF6\xE8\xFF", "note=\"&lt;b&gt;bold&lt;/b&gt;");
  const std::size_t firstItem = bytes.find("<S name=\"");
  ASSERT_NE(firstItem, std::string::npos);
  bytes.insert(firstItem + 9, "&lt;i&gt;tag&lt;/i&gt;");
  std::ofstream(path, std::ios::binary) << bytes;
  OpenThroughMenu(path);
  ASSERT_EQ(main->StatusText->text(), "Файл успешно загружен");

  int shown = 0;
  for (QLabel* label : main->findChildren<QLabel*>()) {
    if (!label->text().contains("<b>") && !label->text().contains("<i>")) continue;
    ++shown;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // Shown literally, the tags take room of their own.
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(label->text()))
        << label->text().toStdString();
  }
  EXPECT_GE(shown, 2);  // the head of the tool bar and the item's row
  EXPECT_TRUE(main->Menu->toolTip().contains("&lt;b&gt;bold")) << main->Menu->toolTip().toStdString();
}

}  // namespace

namespace {

TMenuPanel* RowNamed(const QString& name) {
  for (const auto& rows : MenuRows)
    for (TMenuPanel* row : rows)
      if (row && row->NameLabel->text() == name) return row;
  return nullptr;
}

// Open, then save as, in both forms and in service mode too: a text the file
// cannot keep as it is, whether it came with the file or was typed, is
// refused with what is wrong with it; what is saved is the text opened, byte
// for byte, and only that is reported as saved. What the settings do not
// keep (a comment, say) is named, with its line, by the first save of the
// opened file, which may be given up; the file saved is then the settings
// alone, the same as the fixture byte for byte and as xmllint reads it.
TEST_F(MainWindowFileTest, OpenAndSaveKeepTheTextWholeOrRefuseIt) {
  using namespace settings_text;
  std::vector<TTextCase> cases = FileCases();
  for (const TTextCase& c : TypedCases()) cases.push_back(c);
  const struct {
    bool rirev;
    bool readable;
  } forms[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& form : forms) {
    RirevMode = form.rirev;
    const std::string ending = form.readable ? ".xml" : ".rvk";
    for (const TTextCase& c : cases) {
      SCOPED_TRACE(c.name + ending + (form.rirev ? " (rirev)" : ""));
      dialogs.calls.clear();
      const std::string text = c.make(FixtureText(form.readable));
      const std::string source = home.Path() + c.name + ending;
      std::ofstream(source, std::ios::binary) << FileBytes(text, form.readable);
      const std::string target = home.Path() + "saved-" + c.name + ending;
      std::filesystem::remove(target);

      OpenThroughMenu(source);
      if (c.end == TEnd::RefusedOnOpen) {
        EXPECT_EQ(MenuCount, 0);
        EXPECT_EQ(Shown(), std::vector<std::string>{"Ошибка открытия файла|Неверный формат файла:\n" + source + "\n" +
                                                    c.because(text)});
        CloseConfiguration();
        continue;
      }
      ASSERT_GT(MenuCount, 0) << ::testing::PrintToString(Shown());
      EXPECT_EQ(main->StatusText->text(), "Файл успешно загружен");
      std::vector<std::string> expected;
      if (!c.typed.isEmpty()) {
        TMenuPanel* row = RowNamed("Подстанция");
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->ValueEdit, nullptr);
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(row->ValueEdit, &in);
        Type(row->ValueEdit, c.typed);
        EXPECT_EQ(row->ValueEdit->text(), c.typed);
        if (c.leaveField) {
          QFocusEvent out(QEvent::FocusOut);
          QApplication::sendEvent(row->ValueEdit, &out);
          EXPECT_EQ(row->ValueEdit->text(), "ПС 110 Лесная");
          expected.push_back(
              "Ввод значения|Недопустимый текст.\nТекст содержит символы, которые нельзя\nсохранить в файле уставок "
              "устройства.");
        }
      }
      const std::vector<std::string> unkept = c.unkept ? c.unkept(text) : std::vector<std::string>{};
      if (!unkept.empty()) {
        // The first save names what it will not keep; "Отмена" writes nothing.
        files.Choose(QString::fromStdString(target), form.readable ? 2 : 1);
        dialogs.Then(DialogAnswer::PressCancel);
        main->SaveAsM->trigger();
        expected.push_back(UnkeptNotice(unkept));
        EXPECT_EQ(Shown(), expected);
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_GT(MenuCount, 0) << "the configuration stays open";
        dialogs.Then(DialogAnswer::PressYes);
        expected.push_back(UnkeptNotice(unkept));
      }
      files.Choose(QString::fromStdString(target), form.readable ? 2 : 1);
      main->SaveAsM->trigger();
      if (c.end == TEnd::Kept) {
        expected.push_back("Сохранение файла|Файл успешно сохранен");
        EXPECT_EQ(Shown(), expected);
        std::string want = source;
        if (c.saved) {
          want = home.Path() + "expected-" + c.name + ending;
          std::ofstream(want, std::ios::binary) << FileBytes(c.saved(FixtureText(form.readable)), form.readable);
        }
        ExpectSameFile(target, want, home.Path());
        if (!unkept.empty()) {
          // Asked once for the opened file: the next save writes at once.
          dialogs.calls.clear();
          std::filesystem::remove(target);
          main->SaveM->trigger();
          EXPECT_EQ(Shown(), std::vector<std::string>{});
          ExpectSameFile(target, want, home.Path());
        }
      } else {
        expected.push_back("Сохранение файла|Не удалось сохранить или создать файл\n" + target + "\n" +
                           c.because(text));
        EXPECT_EQ(Shown(), expected);
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_GT(MenuCount, 0) << "the configuration stays open";
      }
      CloseConfiguration();
    }
  }
  RirevMode = false;
}

}  // namespace
