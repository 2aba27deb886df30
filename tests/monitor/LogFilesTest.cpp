// Event files: ".slg" and ".xml" written and opened again, the ".txt" copy
// of the tree, the save dialog's names and questions, and an event file
// named on the command line of a second start.
#include <QFileInfo>
#include <filesystem>

#include "app/CommandLineActions.h"
#include "platform/AtomicFile.h"
#include "settings/SettingsFiles.h"
#include "tests/monitor/LogWindowSupport.h"
#include "xml/XmlConvert.h"

namespace {

// Event times below are offsets from this day start: +10 and +70 fall on its first day, +86400 and
// +86460 on the next.
constexpr std::uint32_t kDay = 1772323200;  // 01.03.2026

// Each test starts with five events over two days shown in the event window, keeping the tree
// lines and events as shown so that a file written and opened again can be compared against them.
class LogFilesTest : public EventWindowTest {
 protected:
  void SetUp() override {
    EventWindowTest::SetUp();
    LogMask = RelayMask();
    DeviceName = DeviceNames[3] = "ПРК-10М";
    // Two days: three events (one without parameters), then two.
    const std::string reply =
        "<EVENTS>"
        "<E sec=\"" + std::to_string(kDay + 10) + "\" msec=\"5\" idx=\"0\" act=\"0\" lvl=\"0\" name=\"Пуск МТЗ-1\" prm1=\"Ia=5\" prm2=\"Ib=6\"/>"
        "<E sec=\"" + std::to_string(kDay + 10) + "\" msec=\"5\" idx=\"1\" act=\"1\" lvl=\"0\" name=\"Сраб. МТЗ-1\"/>"
        "<E sec=\"" + std::to_string(kDay + 70) + "\" msec=\"0\" idx=\"0\" act=\"7\" lvl=\"Своё\" name=\"Тест\" prm1=\"x\"/>"
        "<E sec=\"" + std::to_string(kDay + 86400) + "\" msec=\"999\" idx=\"0\" act=\"1\" lvl=\"0\" name=\"Откл\"/>"
        "<E sec=\"" + std::to_string(kDay + 86460) + "\" msec=\"1\" idx=\"3\" act=\"0\" lvl=\"0\" name=\"Вкл\" prm2=\"B\"/>"
        "</EVENTS>";
    auto doc = TXmlDocument::Create();
    doc->ParseText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + reply);
    // The reply goes through the same loader as a device reading, so the relay description turns
    // the codes into words in the tree.
    ASSERT_TRUE(log->LoadEventsXml(*doc));
    // Marked unsaved so the tests can see that a write, and only a write of the events, clears the
    // mark.
    EventsUnsaved = true;
    shownTree = log->TreeLines();
    shownEvents = EventsOnly(LogUnit);
    // Two day lines plus three and two event lines give 7.
    ASSERT_EQ(shownTree.size(), 7u);
  }
  std::vector<std::string> shownTree;
  std::vector<TLogData> shownEvents;
};

TEST_F(LogFilesTest, SlgAndXmlAreWrittenAndReadBackEqual) {
  for (const char* ending : {"slg", "xml"}) {
    SCOPED_TRACE(ending);
    const std::string path = home.Path() + "events." + ending;
    ASSERT_TRUE(log->WriteEventFile(path));
    // A successful write of either ending counts as saving the events.
    EXPECT_FALSE(EventsUnsaved);
    // The words are written, not the codes; empty parameters are left out.
    auto doc = ReadEventFile(path);
    // The file text is in code page 1251 and is turned into UTF-8 before the searches.
    const std::string text = AnsiToUtf8(doc->AsText(), 1251);
    EXPECT_NE(text.find("name=\"ПРК-10М\""), std::string::npos);
    EXPECT_EQ(text.find("prm1=\"\""), std::string::npos);
    // Opened again, with no description loaded: the same words, the same tree.
    ClearEventLogMask(LogMask);
    DeviceName.clear();
    log->OpenEventFile(path);
    EXPECT_EQ(log->TreeLines(), shownTree);
    EXPECT_EQ(EventsOnly(LogUnit), shownEvents);
    EXPECT_EQ(DeviceName, "ПРК-10М");
    EXPECT_EQ(log->windowTitle().toStdString(), path + " - ПРК-10М");
    EXPECT_FALSE(EventsUnsaved);
    // The description is restored before the next ending is written.
    LogMask = RelayMask();
  }
  // Neither a write nor an opening shows any dialog on this path.
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(LogFilesTest, TheTextCopyHasTheTreesLinesAndColumns) {
  std::string expected;
  // Each tree line ends with CR LF, and the whole text is in code page 1251.
  for (const std::string& line : shownTree) expected += line + "\r\n";
  EXPECT_EQ(EventsText(LogUnit), Utf8ToAnsi(expected, 1251));
  // A day line at the start, an event line after a TAB with its columns.
  EXPECT_EQ(shownTree[0], "02.03.2026 (2)");
  // 86460 seconds after the first day start is 60 seconds into the second day, with msec 1, giving
  // 00:01:00.001.
  EXPECT_EQ(shownTree[1], "\t00:01:00.001     Вкл             B                              Пуск         Авария");
  EXPECT_EQ(shownTree[3], "01.03.2026 (3)");
  // The first day's newest event is kDay + 70, that is 00:01:10 with msec 0.
  EXPECT_EQ(shownTree[4], "\t00:01:10.000     Тест           x                               7            Своё");
}

TEST_F(LogFilesTest, TheSaveDialogsFilterGivesTheEnding) {
  struct Case {
    const char* name;
    int filter;
    const char* saved;
  };
  // Filters 1, 2 and 3 give ".slg", ".txt" and ".xml"; an ending is added unless the name already
  // has the one of the chosen filter, so "a.slg" under filter 3 becomes "a.slg.xml".
  for (const Case& c : {Case{"a", 1, "a.slg"}, Case{"a", 2, "a.txt"}, Case{"a", 3, "a.xml"},
                        Case{"a.slg", 1, "a.slg"}, Case{"a.slg", 3, "a.slg.xml"}, Case{"a.txt", 1, "a.txt.slg"},
                        Case{"ab", 2, "ab.txt"}})
    EXPECT_EQ(EventFileNameFor(c.name, c.filter), c.saved) << c.name << " " << c.filter;
}

TEST_F(LogFilesTest, SavingGoesToTheArchiveAndAsksBeforeOverwriting) {
  // With these names the dialog opens under Проекты/Объект/ПС/Ввод, in a folder joining the device
  // name with 4217 taken from "10М-004217".
  SiteNames = {"", "Объект", "ПС", "Ввод", "10М-004217"};
  // Filter 2 asks for the text copy, so "first" is saved as "first.txt".
  files.Choose(QString::fromStdString(home.Path() + "first"), 2);
  log->SaveEventsAs();
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_EQ(files.requests[0].Folder.toStdString(),
            home.Path() + "Проекты/Объект/ПС/Ввод/ПРК-10М-4217/События/");
  EXPECT_EQ(files.requests[0].FileName, "ПРК-10М");
  EXPECT_TRUE(std::filesystem::exists(home.Path() + "first.txt"));
  EXPECT_TRUE(EventsUnsaved);  // the text copy is no saving of the events
  EXPECT_EQ(LastShown(), "Сохранения файла|Файл: " + home.Path() + "first.txt\nуспешно сохранен");

  // "Нет" to the overwrite question opens the dialog again where the user
  // was, with the name and type chosen; "Отмена" ends.
  files.Choose(QString::fromStdString(home.Path() + "first"), 2).Choose(QString::fromStdString(home.Path() + "x"), 2);
  // The first overwrite question is answered No, the second Cancel.
  dialogs.Then(DialogAnswer::PressNo).Then(DialogAnswer::PressCancel);
  std::string old;
  ASSERT_TRUE(platform::ReadWholeFile(home.Path() + "first.txt", old));
  // The queued second answer is renamed to "first" as well, so the reopened dialog again meets an
  // existing file; Cancel to that question ends the save and "x.txt" never appears.
  files.answers.back().FileName = QString::fromStdString(home.Path() + "first");
  log->SaveEventsAs();
  ASSERT_EQ(files.requests.size(), 3u);
  // The reopened dialog starts in the folder of the file chosen, with its full name and the text
  // filter.
  EXPECT_EQ(files.requests[2].Folder.toStdString(), home.Path());
  EXPECT_EQ(files.requests[2].FileName, "first.txt");
  EXPECT_EQ(files.requests[2].FilterIndex, 2);
  EXPECT_EQ(ExchangeScope, 3);
  EXPECT_EQ(LastShown(), "Ошибка сохранения файла|Файл:  " + home.Path() + "first.txt\nуже существует. Перезаписать?");
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "x.txt"));
}

// A save under a folder named "Проекты" moves the archive base above it; a
// folder whose name only contains the word moves nothing.
TEST_F(LogFilesTest, OnlyAFolderNamedProjectsMovesTheArchiveBase) {
  // Only "x/Проекты/y/" holds a folder named exactly "Проекты", so only there the archive base
  // moves, to the folder above it.
  for (const char* folder : {"МоиПроекты2/", "Проекты2/", "x/Проекты/y/"}) {
    SCOPED_TRACE(folder);
    // The base is reset on each pass, so a move made by one folder cannot carry into the next.
    ArchiveDir = home.Path();
    std::filesystem::create_directories(home.Path() + folder);
    files.Choose(QString::fromStdString(home.Path() + folder + "ev.slg"), 1);
    log->SaveEventsAs();
    ASSERT_TRUE(std::filesystem::exists(home.Path() + folder + "ev.slg"));
    EXPECT_EQ(main->ArchiveDir().toStdString(),
              std::string(folder) == "x/Проекты/y/" ? home.Path() + "x/" : home.Path());
  }
}

TEST_F(LogFilesTest, AFailedSaveKeepsWhatWasThereAndSaysSo) {
  // A folder stands where the file would go: nothing can replace it.
  const std::string blocked = home.Path() + "blocked.slg";
  // A directory takes the file's path, so the write can only fail.
  std::filesystem::create_directory(blocked);
  files.Choose(QString::fromStdString(blocked), 1);
  // The path exists, so the overwrite question comes first and is answered Yes.
  dialogs.Then(DialogAnswer::PressYes);  // overwrite: yes
  log->SaveEventsAs();
  EXPECT_EQ(LastShown(), "Сохранения файла|Не удалось сохранить или создать файл\n" + blocked);
  EXPECT_EQ(dialogs.calls.back().kind, 4);
  // The failed save leaves the directory in place and the events still unsaved.
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  EXPECT_TRUE(EventsUnsaved);
}

// Events opened from a UTF-8 file may hold a character code page 1251
// cannot: no form of the save writes "?" for it or claims a saved file, and
// a file of that name keeps what it held.
TEST_F(LogFilesTest, TextTheCodePageCannotHoldIsNeverSaved) {
  // The check mark has no form in code page 1251, which every form of the save writes in.
  auto doc = TXmlDocument::Create();
  doc->ParseText("<?xml version=\"1.0\" encoding=\"UTF-8\"?><EVENTS><E sec=\"" + std::to_string(kDay + 10) +
                 "\" msec=\"5\" idx=\"0\" act=\"0\" lvl=\"0\" name=\"Пуск ✓\"/></EVENTS>");
  ASSERT_TRUE(log->LoadEventsXml(*doc));
  // Indices 1, 2 and 3 are the filters for ".slg", ".txt" and ".xml".
  for (const int index : {1, 2, 3}) {
    const std::string name = home.Path() + "ev." + (index == 1 ? "slg" : index == 2 ? "txt" : "xml");
    SCOPED_TRACE(name);
    // A file already holds "old", so the test can see that a refused save leaves it as it was.
    ASSERT_TRUE(platform::WriteFileAtomically(name, "old"));
    files.Choose(QString::fromStdString(name), index);
    dialogs.Then(DialogAnswer::PressYes);  // overwrite: yes
    log->SaveEventsAs();
    EXPECT_EQ(LastShown(), "Сохранения файла|Не удалось сохранить или создать файл\n" + name +
                               "\nв тексте есть символы, которые нельзя записать в кодировке windows-1251");
    EXPECT_EQ(dialogs.calls.back().kind, 4);
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(name, bytes));
    EXPECT_EQ(bytes, "old");
  }
}

TEST_F(LogFilesTest, BadFilesAreRefusedWithTheFormatMessage) {
  struct Case {
    const char* what;
    const char* name;
    std::string content;  // written as it stands
  };
  const std::vector<Case> cases = {
      {"no E element", "none.xml", "<?xml version=\"1.0\"?><EVENTS name=\"ПРК\"></EVENTS>"},
      {"last child not E", "last.xml", "<?xml version=\"1.0\"?><EVENTS><E sec=\"1\"/><X/></EVENTS>"},
      {"not Base64", "bad.slg", "%%%%"},
      {"another ending", "events.txt", "<EVENTS><E sec=\"1\"/></EVENTS>"},
  };
  // Each case is written as it stands and must be refused with the same format message, whether
  // its structure, its Base64 or its ending is wrong.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = home.Path() + c.name;
    ASSERT_TRUE(platform::WriteFileAtomically(path, c.content));
    log->OpenEventFile(path);
    EXPECT_EQ(LastShown(), "Ошибка открытия файла|Неверный формат файла:\n" + path);
  }
}

TEST_F(LogFilesTest, AFileWithADocumentTypeIsRefusedAndSaysWhy) {
  // An entity with a long title: shown unexpanded it would fill the tree.
  const std::string withDocType =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE EVENTS [<!ENTITY t \"" + std::string(60000, 'x') +
      "\">]><EVENTS name=\"ПРК\"><E sec=\"" + std::to_string(kDay) + "\" msec=\"0\" idx=\"1\" name=\"&t;\"/></EVENTS>";
  // The same text is tried as plain XML and, for ".slg", Base64-wrapped; both are refused before
  // anything is shown.
  for (const std::string name : {"doctype.xml", "doctype.slg"}) {
    SCOPED_TRACE(name);
    const std::string path = home.Path() + name;
    const bool slg = name.ends_with("slg");
    // An ".slg" file holds the XML text in Base64.
    ASSERT_TRUE(platform::WriteFileAtomically(path, slg ? EncodeBase64(withDocType) : withDocType));
    log->OpenEventFile(path);
    EXPECT_EQ(LastShown(), "Ошибка открытия файла|Неверный формат файла:\n" + path +
                               "\nфайл не может содержать описание типа документа (DOCTYPE)");
    // Nothing from the refused file reaches the events.
    EXPECT_TRUE(EventsOnly(LogUnit).empty());
  }
}

TEST_F(LogFilesTest, OneDayOfAHundredAndFiftyEventsShowsItsNewestNinetyNine) {
  std::vector<TLogData> many;
  // The 150 events lie within the first 150 seconds of one day.
  for (int k = 0; k < 150; ++k) {
    TLogData e;
    e.sec = std::to_string(kDay + std::uint32_t(k));
    e.name = "E" + std::to_string(k);
    many.push_back(e);
  }
  const std::string path = home.Path() + "many.slg";
  // The file is built and saved directly rather than through the window.
  ASSERT_TRUE(SaveXmlFile(*BuildEventsDocument("ПРК-10М", many), QString::fromStdString(path)));
  log->OpenEventFile(path);
  const auto tree = log->TreeLines();
  // One day line and 99 event lines: the newest, E149, first, down to E51, as 149 - 98 = 51; the
  // day line counts only the 99 shown.
  ASSERT_EQ(tree.size(), 100u);
  EXPECT_EQ(tree[0], "01.03.2026 (99)");
  EXPECT_NE(tree[1].find("E149"), std::string::npos);
  EXPECT_NE(tree[99].find("E51"), std::string::npos);
}

TEST_F(LogFilesTest, AnEventFileFromTheCommandLineOfASecondStartIsShown) {
  const std::string path = home.Path() + "from second start.slg";
  ASSERT_TRUE(log->WriteEventFile(path));
  log->ClearWindow();
  // The hook is set just for this test and cleared after the hand-over, so other tests see no
  // event-file target.
  CommandLineTargets.OpenEventFile = OpenEventFileFromCommandLine;
  // The hand-over line quotes the program path and then the file path, which holds spaces.
  TakeHandOver("\"/opt/ravik/Ravik\" \"" + path + "\"");
  CommandLineTargets = {};
  EXPECT_TRUE(log->isVisible());
  EXPECT_TRUE(main->ShowEvent->isChecked());
  EXPECT_EQ(log->TreeLines(), shownTree);
  log->close();
  // Closing the window unchecks the menu item that showing it checked.
  EXPECT_FALSE(main->ShowEvent->isChecked());
}

TEST_F(LogFilesTest, AnEventFileNamedAtStartOpensAtTheFirstTick) {
  const std::string path = home.Path() + "at start.slg";
  ASSERT_TRUE(log->WriteEventFile(path));
  log->ClearWindow();
  CommandLineTargets.OpenEventFile = OpenEventFileFromCommandLine;
  // The name is read from the start arguments, and the file is opened only when the start file is
  // handled.
  ASSERT_TRUE(ReadCommandLine({path}));
  HandleStartFile();
  CommandLineTargets = {};
  EXPECT_TRUE(log->isVisible());
  EXPECT_EQ(log->TreeLines(), shownTree);
  log->close();
}

}  // namespace

namespace {

TEST_F(LogFilesTest, ANameFromTheDeviceNeverLeadsOutOfTheArchive) {
  // Names with ".." and "/" stand in for what a device may report.
  DeviceName = "../../etc/x";
  SiteNames = {"", "..", "ПС/1", "---", "1"};
  // The dialog is cancelled, so only the folder and name it was offered are checked, and nothing
  // is written.
  files.Cancel();
  log->SaveEventsAs();
  ASSERT_EQ(files.requests.size(), 1u);
  const std::string folder = files.requests[0].Folder.toStdString();
  // The folder must begin inside the archive's Проекты folder, climb out of nowhere, and the
  // offered file name must hold no '/'.
  EXPECT_EQ(folder.rfind(home.Path() + "Проекты/", 0), 0u) << folder;
  EXPECT_EQ(folder.find("/../"), std::string::npos) << folder;
  EXPECT_EQ(files.requests[0].FileName.toStdString().find('/'), std::string::npos);
}

}  // namespace
