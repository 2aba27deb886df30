// Service mode's file conversion between the readable XML and the Base64
// form: the dialogs' questions and what ends up on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/app/AppTestSupport.h"
#include "settings/MainWindowPortSeam.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MainWindowConvertTest : public MainWindowTest {
 protected:
  QString InHome(const std::string& name) const { return QString::fromStdString(home.Path() + name); }
  ScriptedFileDialogs files;
};

TEST_F(MainWindowConvertTest, XmlToBase64AndBack) {
  // xml => rvk: the fixture's two forms are the same document.
  files.Choose(QString::fromStdString(AppFixturePath("prk10m.xml")), 1).Choose(InHome("out.rvk"), 2);
  main->ConvertFiles(true);
  ASSERT_EQ(files.requests.size(), 2u);
  EXPECT_FALSE(files.requests[0].Save);
  EXPECT_EQ(files.requests[0].Title, "Нужно выбрать файл *.xml");
  EXPECT_EQ(files.requests[0].FilterIndex, 1);
  EXPECT_TRUE(files.requests[1].Save);
  EXPECT_EQ(files.requests[1].FileName, "prk10m");
  EXPECT_EQ(files.requests[1].FilterIndex, 2);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Сохранения файла|Файл:\n" + home.Path() + "out.rvk\nуспешно сохранен"});
  EXPECT_EQ(ReadBytes(home.Path() + "out.rvk"), ReadBytes(AppFixturePath("prk10m.rvk")));

  // rvk => xml: the proposed name keeps the source's kind; ".xml" is added.
  dialogs.calls.clear();
  files.requests.clear();
  files.Choose(InHome("out.rvk"), 2).Choose(InHome("back"), 1);
  main->ConvertFiles(false);
  ASSERT_EQ(files.requests.size(), 2u);
  EXPECT_EQ(files.requests[1].FileName, "out_rvk");
  EXPECT_EQ(files.requests[1].Title, "Сохранение файла в формате *.xml");
  EXPECT_EQ(ReadBytes(home.Path() + "back.xml"), ReadBytes(AppFixturePath("prk10m.xml")));
}

TEST_F(MainWindowConvertTest, WrongExtensionsAskAgain) {
  std::filesystem::copy_file(AppFixturePath("prk10m.xml"), home.Path() + "a.xml");
  // A source of the wrong kind: "Да" returns to the open dialog.
  // A target of the wrong kind: "Да" returns to the save dialog.
  // An existing target: "Нет" asks for another name.
  std::ofstream(home.Path() + "taken.sme") << "old";
  files.Choose(InHome("a.txt")).Choose(InHome("a.xml")).Choose(InHome("b.xml"), 2).Choose(InHome("taken.sme"), 2)
      .Choose(InHome("new.smr"), 2);
  dialogs.Then(DialogAnswer::PressYes).Then(DialogAnswer::PressYes).Then(DialogAnswer::PressNo);
  main->ConvertFiles(true);

  EXPECT_EQ(files.requests.size(), 5u);
  const std::vector<std::string> expected = {
      "Ошибка открытия файла|Нужно выбрать файл *.xml",
      "Ошибка сохранения файла|Уточните необходимое расширение файла: *.rvk, *.sme, *.smr",
      "Ошибка сохранения файла|Файл: " + home.Path() + "taken.sme уже существует.\nПерезаписать?",
      "Сохранения файла|Файл:\n" + home.Path() + "new.smr\nуспешно сохранен",
  };
  EXPECT_EQ(Shown(), expected);
  EXPECT_EQ(ReadBytes(home.Path() + "taken.sme"), "old");
  EXPECT_TRUE(std::filesystem::exists(home.Path() + "new.smr"));
}

TEST_F(MainWindowConvertTest, BrokenSourceWritesNothing) {
  struct Case {
    const char* name;
    const char* content;
    bool toNative;
  };
  const std::vector<Case> cases = {
      {"bad.sme", "not base64 at all!", false},
      {"cut.smr", "PE1FTlU+PFNNRU5V", false},  // "<MENU><SMENU" cut short
      {"cut.xml", "<?xml version=\"1.0\"?><MENU><SMENU>", true},
      {"none.xml", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    files.requests.clear();
    std::ofstream(home.Path() + c.name) << c.content;
    files.Choose(InHome(c.name)).Choose(InHome("out.rvk"), 2).Choose(InHome("out.xml"));
    main->ConvertFiles(c.toNative);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Ошибка|Возможно неверный формат файла"});
    EXPECT_EQ(files.requests.size(), 1u);
    files.answers.clear();
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "out.rvk"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "out.xml"));
  }
}

}  // namespace
