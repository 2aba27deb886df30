// Every save command with a dialog proposes the device's archive folder and
// makes no folder before the user confirms: a cancelled dialog leaves the
// disk as it was, a confirmed one puts the file where it was proposed, and a
// folder that cannot be made then is reported as such, never as a success.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/UnitMain.h"
#include "monitor/UnitLog.h"
#include "monitor/UnitMsr.h"
#include "program/ProgramWindows.h"
#include "settings/MainWindowPortSeam.h"
#include "settings/PathIniFile.h"
#include "settings/SettingsFiles.h"
#include "tests/app/AppTestSupport.h"
#include "tests/program/ProgramTestSupport.h"

namespace {

class SaveFoldersTest : public ProgramHomeTest {
 protected:
  void TearDown() override {
    SetFileDialogAnswerer({});
    ProgramHomeTest::TearDown();
  }
};

std::string LastMessage(const ScriptedDialogs& dialogs) {
  return dialogs.calls.empty() ? std::string() : dialogs.calls.back().caption + "|" + dialogs.calls.back().text;
}

TEST_F(SaveFoldersTest, FoldersAreMadeOnlyOnceTheUserConfirms) {
  const std::string settings = home.Path() + "given/prk10m.xml";
  std::filesystem::create_directories(home.Path() + "given");
  std::filesystem::copy_file(AppFixturePath("prk10m.xml"), settings);
  const std::string projects = home.Path() + "Проекты/";

  struct Case {
    const char* command;
    const char* own;   // the kind of file's folder in the device's folder
    const char* name;  // the file name proposed
    std::function<void(TProgramWindows&)> save;
    const char* saved;  // the message of a saved file
  } cases[] = {
      {"settings", "Уставки", "ПРК-10М", [](TProgramWindows& w) { w.main->SaveAsM->trigger(); },
       "Сохранение файла|Файл успешно сохранен"},
      {"settings protocol", "Протокол", "ПРК-10М.txt", [](TProgramWindows& w) { w.main->SaveRepM->trigger(); },
       "Создание протокола|Протокол успешно создан"},
      {"settings memory map", "Протокол", "ПРК-10М_ModBus.txt",
       [](TProgramWindows& w) { w.main->SaveCartM->trigger(); }, "Создание карты памяти|Карта памяти успешно создана"},
      {"measurement memory map", "Протокол", "ПРК-10М_Msr_ModBus.txt",
       [](TProgramWindows& w) { w.msr->ExportModbusMap(); }, "Создание карты памяти|Карта памяти успешно создана"},
      {"events", "События", "ПРК-10М", [](TProgramWindows& w) { w.log->SaveEventsAs(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TProgramWindows windows;
    ScriptedDialogs dialogs;
    OpenSettingsFile(QString::fromStdString(settings));
    ASSERT_GT(MenuCount, 0);
    dialogs.calls.clear();

    std::vector<TFileDialogRequest> requests;
    std::function<TFileDialogResult(const TFileDialogRequest&)> answer;
    SetFileDialogAnswerer([&](const TFileDialogRequest& request) {
      requests.push_back(request);
      return answer(request);
    });

    // Cancelled: a folder of the device's archive is proposed, and nothing
    // is made.
    answer = [](const TFileDialogRequest&) { return TFileDialogResult{}; };
    c.save(windows);
    ASSERT_EQ(requests.size(), 1u);
    const std::string folder = requests[0].Folder.toStdString();
    EXPECT_EQ(folder.rfind(projects, 0), 0u) << folder;
    EXPECT_TRUE(folder.ends_with(std::string("/") + c.own + "/")) << folder;
    EXPECT_GT(folder.size(), projects.size() + std::string(c.own).size() + 1) << "the device's folders";
    EXPECT_EQ(requests[0].FileName.toStdString(), c.name);
    EXPECT_FALSE(std::filesystem::exists(projects));

    // Confirmed as proposed: the folders are made and the file is there.
    const std::string file = folder + requests[0].FileName.toStdString();
    answer = [&](const TFileDialogRequest& r) { return TFileDialogResult{true, r.Folder + r.FileName, 1}; };
    dialogs.calls.clear();
    c.save(windows);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Folder.toStdString(), folder);
    const std::string written = std::filesystem::exists(file) ? file : file + (c.saved ? ".rvk" : ".slg");
    EXPECT_TRUE(std::filesystem::is_regular_file(written)) << written;
    EXPECT_EQ(LastMessage(dialogs), c.saved ? std::string(c.saved) : "Сохранения файла|Файл: " + written +
                                                                          "\nуспешно сохранен");
    std::filesystem::remove_all(projects);

    // Something takes the place of "Проекты" while the dialog is open: the
    // folder that cannot be made is named, nothing claims a saved file.
    answer = [&](const TFileDialogRequest& r) {
      std::ofstream(home.Path() + "Проекты") << "in the way";
      return TFileDialogResult{true, r.Folder + r.FileName, 1};
    };
    dialogs.calls.clear();
    c.save(windows);
    ASSERT_EQ(requests.size(), 3u);
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().text, "Не удалось создать папку\n" + projects);
    EXPECT_EQ(dialogs.calls.back().kind, 4);
    EXPECT_TRUE(std::filesystem::is_regular_file(home.Path() + "Проекты"));
    std::error_code ec;
    std::filesystem::remove(home.Path() + "Проекты", ec);

    SetFileDialogAnswerer({});
    CloseConfiguration();
  }
}

// The settings file Ravik opened is moved while it is open: Tabrin renames
// the device's object (rewriting Path.ini, then renaming the folder), or the
// device is deleted. A save says so, starts its dialog where the device's
// folder is now, or in the projects folder when it is nowhere, and never
// makes the old folders again beside the renamed ones.
TEST_F(SaveFoldersTest, ASaveAfterTheOpenedFileWasMovedMakesNoOldFolder) {
  const std::string projects = home.Path() + "Проекты/";
  const std::string group = projects + "ЦЭС Запад/";
  const std::string below = "ПС 110 Лесная/Ввод 10кВ Т1/ПРК-10М-4217/Уставки/";
  const std::string opened = group + below + "ПРК-10М.rvk";
  struct Case {
    const char* what;
    bool renamed;
    std::string start;  // where the dialog starts
  } cases[] = {
      {"the object renamed", true, projects + "ЦЭС Запад2/" + below},
      {"the device deleted", false, projects},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(projects);
    std::filesystem::create_directories(group + below);
    std::filesystem::copy_file(AppFixturePath("prk10m.rvk"), opened);
    ASSERT_TRUE(WritePathIniDirs(group + below + "Path.ini", {"ЦЭС Запад", "ПС 110 Лесная", "Ввод 10кВ Т1", "ПРК-10М-4217"}));
    TProgramWindows windows;
    ScriptedDialogs dialogs;
    OpenSettingsFile(QString::fromStdString(opened));
    ASSERT_GT(MenuCount, 0);
    if (c.renamed) {
      ASSERT_TRUE(WritePathIniDirs(group + below + "Path.ini",
                                   {"ЦЭС Запад2", "ПС 110 Лесная", "Ввод 10кВ Т1", "ПРК-10М-4217"}));
      std::filesystem::rename(projects + "ЦЭС Запад", projects + "ЦЭС Запад2");
    } else {
      std::filesystem::remove_all(group);
    }

    std::vector<TFileDialogRequest> requests;
    SetFileDialogAnswerer([&](const TFileDialogRequest& request) {
      requests.push_back(request);
      return TFileDialogResult{true, request.Folder + request.FileName, 1};
    });
    dialogs.calls.clear();
    dialogs.Then(DialogAnswer::PressYes).Then(DialogAnswer::PressYes);  // the notice, then "Перезаписать?"
    windows.main->SaveM->trigger();

    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls[0].caption + "|" + dialogs.calls[0].text,
              "Сохранение файла|Файл уставок, с которым открыта конфигурация, больше не находится на прежнем месте:\n" +
                  opened + "\nВозможно, папка устройства переименована или удалена. Укажите, куда сохранить файл.");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Folder.toStdString(), c.start);
    EXPECT_FALSE(std::filesystem::exists(group)) << "the old folder made again";
    EXPECT_TRUE(std::filesystem::is_regular_file(c.start + "ПРК-10М.rvk"));
    EXPECT_EQ(LastMessage(dialogs), "Сохранение файла|Файл успешно сохранен");
    if (c.renamed) {
      EXPECT_EQ(ReadPathIniDirs(c.start + "Path.ini")[0], "ЦЭС Запад2");
    }

    SetFileDialogAnswerer({});
    CloseConfiguration();
  }
}

}  // namespace
