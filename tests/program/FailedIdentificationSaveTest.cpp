// A monitoring window that finds no relay leaves the program's device as the
// open configuration's: saving that configuration afterwards proposes its own
// archive folder and name, and makes no folder before the user confirms.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ExchangeHost.h"
#include "app/OperationCodes.h"
#include "app/UnitMain.h"
#include "link/PortSettings.h"
#include "monitor/UnitMsr.h"
#include "platform/IniFile.h"
#include "program/ProgramWindows.h"
#include "settings/MainWindowPortSeam.h"
#include "settings/SettingsFiles.h"
#include "tests/app/AppTestSupport.h"
#include "tests/program/ProgramTestSupport.h"

namespace {

class FailedIdentificationSaveTest : public ProgramHomeTest {};

TEST_F(FailedIdentificationSaveTest, SaveProposesTheOpenConfigurationsFolderAndNameAndMakesItOnlyWhenConfirmed) {
  const std::string settings = home.Path() + "given/prk10m.xml";
  std::filesystem::create_directories(home.Path() + "given");
  std::filesystem::copy_file(AppFixturePath("prk10m.xml"), settings);
  // The configuration's object, substation, connection and serial number's end.
  const std::string projects = home.Path() + "Проекты/";
  const std::string device = projects + "ЦЭС Запад/ПС 110 Лесная/Ввод 10кВ Т1/ПРК-10М-4217/";
  const std::string folder = device + "Уставки/";

  struct Case {
    const char* window;
    std::function<void(TProgramWindows&)> read;
  } cases[] = {
      {"measurement", [](TProgramWindows& w) { w.msr->ButGetMsr->trigger(); }},
      {"events", [](TProgramWindows& w) { w.main->Host().StartOperation(OpReadAllEvents); }},
      {"recorder", [](TProgramWindows& w) { w.main->Host().StartOperation(OpRefreshRecords); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    TProgramWindows windows;
    ScriptedDialogs dialogs;
    ScriptedFileDialogs files;
    // The relay is gone: its port is no longer there.
    PortSettings.ModbusMode = 1;
    PortSettings.ModbusPortName = home.Path() + "gone";
    OpenSettingsFile(QString::fromStdString(settings));
    ASSERT_GT(MenuCount, 0);
    ASSERT_TRUE(dialogs.calls.empty());

    c.read(windows);
    ASSERT_TRUE(PumpUntil([] { return ReplyId == 0; }, 10000));
    ASSERT_FALSE(dialogs.calls.empty()) << "the failed search is reported";
    EXPECT_EQ(DeviceName, "ПРК-10М");
    EXPECT_TRUE(windows.main->windowTitle().startsWith("ПРК-10М - ")) << windows.main->windowTitle().toStdString();

    // Cancelled: the proposal is the configuration's, and nothing was made.
    files.Cancel();
    windows.main->SaveAsM->trigger();
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].Folder.toStdString(), folder);
    EXPECT_EQ(files.requests[0].FileName.toStdString(), "ПРК-10М");
    EXPECT_FALSE(std::filesystem::exists(projects));

    // Confirmed: the folders are made and the device is filed where it belongs.
    files.Choose(QString::fromStdString(folder + "ПРК-10М.rvk"));
    windows.main->SaveAsM->trigger();
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[1].Folder.toStdString(), folder);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "ПРК-10М.rvk"));
    platform::IniFile ini;
    ASSERT_TRUE(ini.Load(folder + "Path.ini"));
    EXPECT_EQ(ini.ReadString("Dirs", "Device", ""), "ПРК-10М-4217");
    EXPECT_EQ(dialogs.calls.back().caption + "|" + dialogs.calls.back().text, "Сохранение файла|Файл успешно сохранен");

    std::filesystem::remove_all(projects);
    CloseConfiguration();
  }
}

}  // namespace
