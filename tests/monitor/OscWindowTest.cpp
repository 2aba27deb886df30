// The signal recorder window itself: its grid, the main window's button, the
// list commands, the file link, and the disk list when no device answers.
#include <QAction>
#include <QHeaderView>
#include <QProgressBar>

#include "monitor/ComtradeText.h"
#include "platform/AtomicFile.h"
#include "app/ExchangeHelpers.h"
#include "settings/Interrelations.h"
#include "tests/monitor/OscTestSupport.h"

namespace {

using OscWindowUiTest = OscWindowTest;

// The grid has nine titled columns. The main window's ShowOsc action toggles the window's
// visibility and its own checked state together.
TEST_F(OscWindowUiTest, GridTitlesAndTheMainWindowsButton) {
  const char* titles[] = {"  N", " Дата и время записи", " Причина пуска", " Cтатус", " Имя файла",
                          " Устройство", " Объект", " Подстанция", " Присоединение"};
  ASSERT_EQ(osc->OscList->columnCount(), 9);
  for (int c = 0; c < 9; ++c) EXPECT_EQ(osc->OscList->horizontalHeaderItem(c)->text().toStdString(), titles[c]);
  EXPECT_EQ(osc->OscList->columnWidth(1), 180);
  EXPECT_EQ(osc->windowTitle().toStdString(), "РЕГИСТРАТОР СИГНАЛОВ");

  ASSERT_TRUE(main->ShowOsc->isEnabled());
  main->ShowOsc->trigger();
  EXPECT_TRUE(osc->isVisible());
  EXPECT_TRUE(main->ShowOsc->isChecked());
  // Showing the window also turns on its stay-on-top option.
  EXPECT_TRUE(osc->OnTopO->isChecked());
  main->ShowOsc->trigger();
  EXPECT_FALSE(osc->isVisible());
  EXPECT_FALSE(main->ShowOsc->isChecked());

  // The controls follow the main window's.
  main->Host().EnableControls(false);
  EXPECT_FALSE(osc->ButDownload->isEnabled());
  main->Host().EnableControls(true);
  EXPECT_TRUE(osc->ButDownload->isEnabled());
}

TEST_F(OscWindowUiTest, ClearingTheList) {
  // With no rows, clearing only reports the empty list and asks nothing.
  osc->ClearListClick();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Регистратор сигналов|Список осциллограмм пуст"}));
  OscAddListRow("0", "0", "x");
  // Seconds and milliseconds of "0" show as the epoch.
  EXPECT_EQ(osc->OscList->item(0, OscColTime)->text().toStdString(), "01.01.1970  00:00:00.000");
  dialogs.Then(DialogAnswer::PressNo);
  osc->ClearListClick();
  EXPECT_EQ(OscRowCount, 1);
  dialogs.Then(DialogAnswer::PressYes);
  osc->ClearListClick();
  EXPECT_EQ(OscRowCount, 0);
  // The grid keeps its first row after clearing, with blank cells.
  EXPECT_TRUE(osc->OscList->item(0, OscColTime)->text().isEmpty());
}

TEST_F(OscWindowUiTest, TheFileLinkOpensTheSavedConfiguration) {
  OscAddListRow("0", "0", "x");
  OscCells[0][OscColFile] = "01011970_000000000.CFG";
  OscDeviceDir = "/archive/Dev-0000/";
  std::vector<std::string> opened;
  osc->ShellOpen = [&](const std::string& path) {
    opened.push_back(path);
    return false;
  };
  // Grid row 1 is list row 0, because row 0 is the header. A click opens the file only after a
  // mouse move has underlined the cell.
  osc->OscListMouseDown(1, OscColFile);  // not hovered yet
  EXPECT_TRUE(opened.empty());
  osc->OscListMouseMove(1, OscColFile);
  EXPECT_TRUE(osc->OscList->item(0, OscColFile)->font().underline());
  osc->OscListMouseDown(1, OscColFile);
  // The path is OscDeviceDir, then the Осциллограммы folder, then the file name. When ShellOpen
  // returns false, an error message is shown.
  EXPECT_EQ(opened, (std::vector<std::string>{"/archive/Dev-0000/Осциллограммы/01011970_000000000.CFG"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Открытие файла|Не удалось открыть файл"}));
  osc->OscListMouseMove(0, 0);
  EXPECT_FALSE(osc->OscList->item(0, OscColFile)->font().underline());
}

// IdentifyDevice returns nothing, so operation 3 reports no device. It then lists the CFG files
// found in the open configuration's record folder with status "На диске" and ends at once.
TEST_F(OscWindowUiTest, WithoutADeviceTheOpenConfigurationsRecordsAreListed) {
  auto doc = TXmlDocument::Create();
  ASSERT_TRUE(doc->LoadDocumentFile(AppFixturePath("prk10m.xml")));
  ASSERT_TRUE(LoadMenusFromXml(doc.release(), 2));
  DeviceName = GetDeviceName(1);
  SiteNames = {"", "ЦЭС Запад", "ПС 110 Лесная", "Ввод 10кВ Т1", "10М-004217"};
  std::filesystem::create_directories(RecordFolder());
  ASSERT_TRUE(platform::WriteFileAtomically(RecordFolder() / "a.CFG", "x\r\n03/07/24,14:05:09.042000\r\nASCII\r\n"));
  ASSERT_TRUE(platform::WriteFileAtomically(RecordFolder() / "a.DAT", ""));
  main->Host().IdentifyDevice = [] { return std::string(); };
  main->Host().StartOperation(3);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Поиск устройства|Устройство не подключено"}));
  EXPECT_EQ(OscRowCount, 1);
  EXPECT_EQ(OscCells[0][OscColStatus], "На диске");
  EXPECT_EQ(OperationCode, 0);
  EXPECT_TRUE(ControlsEnabled());

  // Without a configuration the list stays as it was.
  CloseConfiguration();
  // The status is changed by hand, so an unchanged value shows the second run did not rebuild the
  // list.
  OscCells[0][OscColStatus] = "Новая";
  main->Host().StartOperation(3);
  EXPECT_EQ(OscCells[0][OscColStatus], "Новая");
}

}  // namespace
