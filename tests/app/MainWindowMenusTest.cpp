// The main window's menus and tool bar: captions, hints, what the commands
// start and when they are enabled; the device documents and the help.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "tests/app/AppTestSupport.h"
#include "link/PortSettings.h"
#include "settings/FileOpenFailure.h"
#include "tests/support/FakeLinkOpener.h"

namespace {

class MainWindowMenusTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    main->ShellOpen = [this](const QString& path) {
      opened.push_back(path);
      return openResult;
    };
    for (std::uint16_t code = 1; code <= 15; ++code)
      main->Host().Operations[code] = [this, code] { started.push_back(code); };
  }
  std::vector<QString> opened;
  bool openResult = true;  // what the desktop answers
  std::vector<std::uint16_t> started;
};

TEST_F(MainWindowMenusTest, CaptionsAndHints) {
  struct Entry {
    QAction* action;
    const char* text;
  };
  const std::vector<Entry> captions = {
      {main->FileM->menuAction(), "Файл"},   {main->OpenM, "Открыть"},
      {main->SaveM, "Сохранить"},            {main->SaveAsM, "Сохранить как"},
      {main->SaveRepM, "Сохр. протокол"},    {main->SaveCartM, "Сохр. карту памяти"},
      {main->CloseM, "Закрыть все"},         {main->ExitM, "Выход"},
      {main->xmlTorvksmesmr, "xml => rvk, sme, smr"}, {main->rvksmesmrToxml, "rvk, sme, smr => xml"},
      {main->DeviceM->menuAction(), "Устройство"},   {main->ReadM, "Считать"},
      {main->WriteM, "Записать"},            {main->SetupM, "Настройки"},
      {main->HelpM->menuAction(), "Справка"}, {main->Helpmm, "Справка"},
      {main->AboutDev->menuAction(), "Описания Устройств   "}, {main->AboutM, "О программе"},
  };
  for (const Entry& e : captions) EXPECT_EQ(e.action->text(), QString::fromUtf8(e.text));
  const std::vector<Entry> hints = {
      {main->ButOpen, "Открыть"},
      {main->ButSave, "Сохранить"},
      {main->ButRead, "Считать с устройства"},
      {main->ButWrite, "Записать в устройство"},
      {main->ShowMsr, "Измерения/Контроль"},
      {main->ShowEvent, "Регистратор событий"},
      {main->ShowOsc, "Регистратор сигналов"},
      {main->ButInfo, "Информация об устройстве"},
  };
  for (const Entry& e : hints) {
    EXPECT_EQ(e.action->toolTip(), QString::fromUtf8(e.text));
    EXPECT_TRUE(main->MainCoolBar->actions().contains(e.action)) << e.text;
  }
}

TEST_F(MainWindowMenusTest, DeviceCommandsGoThroughTheScheduler) {
  for (QAction* command : {main->ReadM, main->ButRead, main->WriteM, main->ButWrite}) {
    command->trigger();
    main->Host().StartOperation(OpIdle);  // the exchange ends before the next command
  }
  EXPECT_EQ(started, (std::vector<std::uint16_t>{1, 1, 2, 2}));
}

TEST_F(MainWindowMenusTest, EnabledRules) {
  // The conversions belong to service mode only.
  EXPECT_FALSE(main->xmlTorvksmesmr->isVisible());
  EXPECT_FALSE(main->rvksmesmrToxml->isVisible());
  main->SetConversionItemsVisible(true);
  EXPECT_TRUE(main->xmlTorvksmesmr->isVisible());
  EXPECT_TRUE(main->rvksmesmrToxml->isVisible());

  main->Host().EnableControls(false);
  EXPECT_FALSE(main->FileM->menuAction()->isEnabled());
  EXPECT_FALSE(main->DeviceM->menuAction()->isEnabled());
  EXPECT_FALSE(main->AboutM->isEnabled());
  EXPECT_FALSE(main->SetupM->isEnabled());
  EXPECT_FALSE(main->MainCoolBar->isEnabled());
  // An automatic reading keeps the port settings closed when the rest opens.
  MsrAutoRead = true;
  main->Host().EnableControls(true);
  EXPECT_TRUE(main->FileM->menuAction()->isEnabled());
  EXPECT_TRUE(main->MainCoolBar->isEnabled());
  EXPECT_FALSE(main->SetupM->isEnabled());
  MsrAutoRead = false;
  main->Host().EnableControls(true);
  EXPECT_TRUE(main->SetupM->isEnabled());
}

TEST_F(MainWindowMenusTest, DeviceDocumentsAndHelp) {
  // No documents folder: the submenu stays disabled.
  main->BuildDeviceDocsMenu();
  EXPECT_FALSE(main->AboutDev->isEnabled());
  EXPECT_TRUE(main->AboutDev->actions().isEmpty());

  const std::string docs = home.Path() + "Технические описания/";
  std::filesystem::create_directories(docs);
  for (const char* name : {"ПРК-10М.pdf", "Схемы & монтаж.pdf", "readme.txt"}) std::ofstream(docs + name) << "x";
  main->BuildDeviceDocsMenu();
  ASSERT_TRUE(main->AboutDev->isEnabled());
  const QList<QAction*> items = main->AboutDev->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "ПРК-10М");
  // A "&" in a name is shown as itself, not taken as a shortcut mark.
  EXPECT_EQ(items[1]->text(), "Схемы && монтаж");
  EXPECT_EQ(items[1]->data().toInt(), 1);

  items[1]->trigger();
  const QString folder = QString::fromStdString(ExeDir);
  // Without the help file the command says so and opens nothing.
  main->Helpmm->trigger();
  EXPECT_EQ(Shown(), std::vector<std::string>{"Справка|Файл справки не найден:\n" + ExeDir + "Ravik_help.chm"});
  EXPECT_EQ(opened.size(), 1u);
  std::ofstream(ExeDir + "Ravik_help.chm") << "help";
  main->Helpmm->trigger();
  EXPECT_EQ(opened, (std::vector<QString>{folder + "Технические описания/Схемы & монтаж.pdf",
                                          folder + "Ravik_help.chm"}));

  // A desktop without a program for a document or the help: said on screen, with the reason.
  openResult = false;
  dialogs.calls.clear();
  items[0]->trigger();
  main->Helpmm->trigger();
  const QString pdf = folder + "Технические описания/ПРК-10М.pdf";
  const QString help = folder + "Ravik_help.chm";
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Описания Устройств|Не удалось открыть файл:\n" + pdf.toStdString() + "\n" +
                             WhyFileNotOpened(pdf).toStdString(),
                         "Справка|Не удалось открыть файл:\n" + help.toStdString() + "\n" +
                             WhyFileNotOpened(help).toStdString()}));
  ASSERT_FALSE(dialogs.calls.empty());
  EXPECT_EQ(dialogs.calls[0].kind, 3);
}

// The desktop's own opener takes the help file or a device document and
// only then finds no program for its type: the failure is said once the
// opener has ended, naming the file and what the system lacks.
class MainWindowDesktopOpenerTest : public MainWindowTest {};

TEST_F(MainWindowDesktopOpenerTest, AFailureTheOpenerReportsWhenItEndsIsSaid) {
  const std::string docs = ExeDir + "Технические описания/";
  std::filesystem::create_directories(docs);
  std::ofstream(docs + "ПРК-10М.pdf") << "x";
  std::ofstream(ExeDir + "Ravik_help.chm") << "help";
  main->BuildDeviceDocsMenu();
  ASSERT_EQ(main->AboutDev->actions().size(), 1);
  const QString pdf = QString::fromStdString(docs + "ПРК-10М.pdf");
  const QString help = QString::fromStdString(ExeDir + "Ravik_help.chm");
  const struct {
    bool document;
    int exitCode;
    const char* said;
    std::string shown;  // empty: nothing shown
  } cases[] = {
      {false, 3, "xdg-open: no method available for opening 'Ravik_help.chm'",
       "Справка|Не удалось открыть файл:\n" + help.toStdString() + "\n" + WhyFileNotOpened(help).toStdString()},
      {true, 3, "xdg-open: no method available for opening 'ПРК-10М.pdf'",
       "Описания Устройств|Не удалось открыть файл:\n" + pdf.toStdString() + "\n" + WhyFileNotOpened(pdf).toStdString()},
      {true, 4, "gio: Operation not supported",
       "Описания Устройств|Не удалось открыть файл:\n" + pdf.toStdString() +
           "\nпрограмма xdg-open завершилась с кодом 4: gio: Operation not supported"},
      {false, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.document ? "document, " : "help, ") + std::to_string(c.exitCode));
    FakeLinkOpener opener(c.exitCode, c.said);
    dialogs.calls.clear();
    if (c.document) main->AboutDev->actions()[0]->trigger();
    else main->Helpmm->trigger();
    ASSERT_TRUE(FakeLinkOpener::WaitForOpeners(*main));
    EXPECT_EQ(opener.Links(), (c.document ? pdf : help).toStdString() + "\n");
    if (c.shown.empty()) {
      EXPECT_TRUE(dialogs.calls.empty());
      continue;
    }
    EXPECT_EQ(Shown(), std::vector<std::string>{c.shown});
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls[0].kind, 3);
  }
}

// An opener that fails while another message is up is told once that
// message has closed: the other message's refusal is nobody's answer, and
// the failure is not dropped with it.
TEST_F(MainWindowDesktopOpenerTest, AFailureThatEndsUnderAnotherMessageIsSaidAfterIt) {
  std::ofstream(ExeDir + "Ravik_help.chm") << "help";
  const QString help = QString::fromStdString(ExeDir + "Ravik_help.chm");
  FakeLinkOpener opener(3, "xdg-open: no method available for opening 'Ravik_help.chm'");
  bool ended = false;
  dialogs.whileOpen = [&](const MessageDialogRequest&) {
    dialogs.whileOpen = nullptr;
    main->Helpmm->trigger();
    ended = FakeLinkOpener::WaitForOpeners(*main);
  };
  MessageDialog("Другое", "Сообщение", 1, 0, false, false);
  ASSERT_TRUE(ended);
  const std::string failure =
      "Справка|Не удалось открыть файл:\n" + help.toStdString() + "\n" + WhyFileNotOpened(help).toStdString();
  EXPECT_TRUE(PumpUntil([&] { return dialogs.calls.size() == 2; }, 10000)) << ::testing::PrintToString(Shown());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Другое|Сообщение", failure}));
}

TEST_F(MainWindowMenusTest, ConnectionTextInTheMenuBar) {
  ConnectionText = "USB, 115200";
  main->ShowConnectionText();
  EXPECT_EQ(main->UM->text(), "USB, 115200");
  EXPECT_EQ(main->UM->palette().color(QPalette::WindowText), QColor(0x80, 0, 0x80));
  EXPECT_TRUE(main->UM->font().bold());
  RirevMode = true;
  main->TimerSysTimer();
  EXPECT_EQ(main->UM->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
  ConnectionText.clear();
}

}  // namespace

#include "link/UnitComm.h"

namespace {

// The end of one exchange asks for the port to be released at the next
// tick; an operation started before that tick keeps its port and its reply.
TEST_F(MainWindowMenusTest, OperationStartedBeforeTheTickKeepsItsPort) {
  TSPort port;
  SPort = &port;
  main->Host().Operations[1] = [] { ReplyId = 5; };  // the first request is out
  main->Host().StartOperation(0);
  EXPECT_TRUE(port.Engine.ClosePortPending);
  main->ReadM->trigger();
  main->TimerSysTimer();
  EXPECT_EQ(ReplyId, 5);
  EXPECT_FALSE(port.Engine.ClosePortPending);
  // Without a new operation the tick releases the port.
  ReplyId = 0;
  main->Host().StartOperation(0);
  main->TimerSysTimer();
  EXPECT_FALSE(port.Engine.ClosePortPending);
  SPort = nullptr;
}

}  // namespace

namespace {

TEST_F(MainWindowMenusTest, MonitorWindowButtonShowsAndClosesItsWindow) {
  for (const bool rirev : {false, true}) {
    SCOPED_TRACE(rirev ? "service mode" : "normal");
    RirevMode = rirev;
    QWidget window;
    QAction onTop;
    onTop.setCheckable(true);
    main->move(100, 50);
    main->ToggleMonitorWindow(main->ShowEvent, &window, &onTop, QPoint(40, 185));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(main->ShowEvent->isChecked());
    EXPECT_EQ(window.pos(), main->geometry().topLeft() + QPoint(40, 185));
    EXPECT_EQ(onTop.isChecked(), !rirev);
    EXPECT_EQ(bool(window.windowFlags() & Qt::WindowStaysOnTopHint), !rirev);
    main->ToggleMonitorWindow(main->ShowEvent, &window, &onTop, QPoint(40, 185));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(main->ShowEvent->isChecked());
  }
}

}  // namespace
