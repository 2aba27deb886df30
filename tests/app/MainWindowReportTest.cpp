// The main window's report commands: "Сохр. карту памяти" and "Сохр.
// протокол" write the open configuration's reports with the identity that the
// device-information window shows for it.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>

#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "app/UnitInfo.h"
#include "platform/AtomicFile.h"
#include "settings/MainWindowPortSeam.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Gives a file's bytes as one string, so the reports are compared byte for byte, line endings
// included.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  return bytes;
}

// Everything after the first line (the date and time of writing).
std::string AfterFirstLine(const std::string& text) {
  // Only "\r\n" marks a line end, so a text with "\n" endings or a single line gives an empty
  // string. The kept part begins with that "\r\n": "12:00\r\nA" gives "\r\nA".
  const std::size_t end = text.find("\r\n");
  return end == std::string::npos ? std::string() : text.substr(end);
}

class MainWindowReportTest : public MainWindowTest {
 protected:
  // Opens the prk10m.xml fixture through the open command, then clears the dialog log so each test
  // sees only its own messages.
  void OpenFixture() {
    ScriptedFileDialogs open;
    open.Choose(QString::fromStdString(AppFixturePath("prk10m.xml")));
    main->OpenM->trigger();
    ASSERT_EQ(open.requests.size(), 1u);
    dialogs.calls.clear();
  }
};

TEST_F(MainWindowReportTest, MapCommandWritesTheMapAndGivesBackTheInformationWindow) {
  TInfo info;
  OpenFixture();
  ASSERT_TRUE(main->SaveCartM->isEnabled());
  ASSERT_TRUE(main->SaveRepM->isEnabled());
  const std::string map = home.Path() + "map.txt";
  const std::string protocol = home.Path() + "protocol.txt";
  ScriptedFileDialogs save;
  // The answers are handed out in order: the map command's dialog gets map.txt, the protocol
  // command's dialog gets protocol.txt.
  save.Choose(QString::fromStdString(map)).Choose(QString::fromStdString(protocol));
  main->SaveCartM->trigger();
  main->SaveRepM->trigger();

  EXPECT_EQ(AfterFirstLine(ReadBytes(map)), AfterFirstLine(ReadBytes(AppFixturePath("prk10m_ModBus.txt"))));
  EXPECT_EQ(AfterFirstLine(ReadBytes(protocol)), AfterFirstLine(ReadBytes(AppFixturePath("prk10m_protocol.txt"))));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Создание карты памяти|Карта памяти успешно создана",
                                               "Создание протокола|Протокол успешно создан"}));
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(InfoValues.Fil[std::size_t(n)], "---") << n;
    EXPECT_EQ(InfoValues.Dev[std::size_t(n)], "---") << n;
  }
}

TEST_F(MainWindowReportTest, NoReportWhileTheSettingsAreBeingRead) {
  OpenFixture();
  // Code 1 is what the read command starts, so the protocol command behaves as during a reading:
  // no save dialog and a refusal message.
  OperationCode = 1;
  ScriptedFileDialogs save;
  main->SaveRepMClick();
  EXPECT_TRUE(save.requests.empty());
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Создание протокола|Нет открытой конфигурации"}));
}

}  // namespace
