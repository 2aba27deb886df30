// Service mode's file conversion between the readable XML and the Base64
// form: the dialogs' questions and what ends up on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/app/AppTestSupport.h"
#include "tests/app/SettingsTextCases.h"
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
    std::string because;
  };
  const std::vector<Case> cases = {
      {"bad.sme", "not base64 at all!", false, "файл не в кодировке Base64 (неверный знак в строке 1, позиция 18)"},
      {"cut.smr", "PE1FTlU+PFNNRU5V", false, "файл обрезан"},  // "<MENU><SMENU" cut short
      {"cut.xml", "<?xml version=\"1.0\"?><MENU><SMENU>", true, "ошибка разметки XML: "},
      {"none.xml", "", true, "файл обрезан"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    files.requests.clear();
    std::ofstream(home.Path() + c.name) << c.content;
    files.Choose(InHome(c.name)).Choose(InHome("out.rvk"), 2).Choose(InHome("out.xml"));
    main->ConvertFiles(c.toNative);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].caption, "Ошибка открытия файла");
    EXPECT_EQ(dialogs.calls[0].text.rfind("Неверный формат файла:\n" + home.Path() + c.name + "\n" + c.because, 0), 0u)
        << dialogs.calls[0].text;
    EXPECT_EQ(files.requests.size(), 1u);
    files.answers.clear();
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "out.rvk"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "out.xml"));
  }
}

// Both conversions read a file as the open command does: what it refuses
// is refused here, with the same message, and nothing is written; what it
// opens is written in the other form with the same text (the document keeps
// its own encoding, so text beyond code page 1251 stays whole, and its
// comments, which only the settings model could not keep).
TEST_F(MainWindowConvertTest, ConversionsKeepTheTextWholeOrRefuseItAsOpenDoes) {
  using namespace settings_text;
  std::vector<TTextCase> cases = FileCases();
  // One character outside Base64 would decode as a zero.
  cases.push_back({"OneCharacterOutsideBase64", nullptr, TEnd::RefusedOnOpen, [](const std::string&) {
                     return std::string("файл не в кодировке Base64 (неверный знак в строке 3, позиция 10)");
                   },
                   {}, false, false});
  for (const bool toNative : {true, false}) {
    const bool readable = toNative;
    for (const TTextCase& c : cases) {
      if (!c.make && toNative) continue;
      SCOPED_TRACE(c.name + (toNative ? " xml => rvk" : " rvk => xml"));
      dialogs.calls.clear();
      files.requests.clear();
      const std::string from = readable ? ".xml" : ".rvk";
      const std::string to = readable ? ".rvk" : ".xml";
      const std::string source = home.Path() + c.name + from;
      const std::string target = home.Path() + "out-" + c.name + to;
      std::string text;
      std::string bytes;
      if (c.make) {
        text = c.make(FixtureText(readable));
        bytes = FileBytes(text, readable);
      } else {
        bytes = ReadBytes(AppFixturePath("prk10m.rvk"));
        bytes[2 * 78 + 9] = '#';  // line 3, character 10 (lines of 76 and CR LF)
      }
      std::ofstream(source, std::ios::binary) << bytes;
      files.Choose(QString::fromStdString(source), toNative ? 1 : 2)
          .Choose(QString::fromStdString(target), toNative ? 2 : 1);
      main->ConvertFiles(toNative);
      files.answers.clear();
      if (c.end == TEnd::RefusedOnOpen && !c.convertedWhole) {
        EXPECT_EQ(Shown(), std::vector<std::string>{"Ошибка открытия файла|Неверный формат файла:\n" + source + "\n" +
                                                    c.because(text)});
        EXPECT_FALSE(std::filesystem::exists(target));
        continue;
      }
      EXPECT_EQ(Shown(), std::vector<std::string>{"Сохранения файла|Файл:\n" + target + "\nуспешно сохранен"});
      const std::string expected = home.Path() + "expected-" + c.name + to;
      std::ofstream(expected, std::ios::binary) << FileBytes(c.make(FixtureText(!readable)), !readable);
      ExpectSameFile(target, expected, home.Path());
    }
  }
}

}  // namespace
