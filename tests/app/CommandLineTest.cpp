#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct StartCase {
  std::vector<std::string> args;
  std::string fileName;
  std::uint16_t kind;
  bool rirev;
};

TEST(StartArguments, AreJoinedAndJudgedByTheirLastThreeCharacters) {
  const StartCase cases[] = {
      {{}, "", kNoStartFile, false},
      {{"/home/u/a.rvk"}, "/home/u/a.rvk", kSettingsStartFile, false},
      {{"/home/u/e.slg"}, "/home/u/e.slg", kEventStartFile, false},
      {{"PRK10M.smr"}, "PRK10M.smr", kMsrConfigStartFile, false},
      {{"PRK10M.sme"}, "PRK10M.sme", kEventDescStartFile, false},
      // A path split at its blanks is joined back with single blanks.
      {{"/home/u/Мои", "уставки/ПС", "1.rvk"}, "/home/u/Мои уставки/ПС 1.rvk", kSettingsStartFile, false},
      // The first file ends the scan; what follows is not looked at.
      {{"a.rvk", "b.slg"}, "a.rvk", kSettingsStartFile, false},
      {{"a.smr", "rirev"}, "a.smr", kMsrConfigStartFile, false},
      // The word counts only while it is the whole joined text.
      {{"rirev"}, "rirev", kNoStartFile, true},
      {{"rirev", "/x/a.rvk"}, "rirev /x/a.rvk", kSettingsStartFile, true},
      {{"x", "rirev"}, "x rirev", kNoStartFile, false},
      {{"rirev", "more"}, "rirev more", kNoStartFile, true},
      {{"Rirev"}, "Rirev", kNoStartFile, false},
      // Empty and blank arguments vanish in the trimming.
      {{"", "  ", "a.rvk"}, "a.rvk", kSettingsStartFile, false},
      {{"notes.txt"}, "notes.txt", kNoStartFile, false},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.fileName);
    const TStartArguments r = ReadStartArguments(c.args);
    EXPECT_EQ(r.FileName, c.fileName);
    EXPECT_EQ(r.FileKind, c.kind);
    EXPECT_EQ(r.Rirev, c.rirev);
  }
}

TEST(StartArguments, ServiceFilesAreRefusedWithTheirOwnMessage) {
  ASSERT_NE(StartFileRefusal(kMsrConfigStartFile), nullptr);
  EXPECT_STREQ(StartFileRefusal(kMsrConfigStartFile)->Text, "Файлы *.smr служебные");
  ASSERT_NE(StartFileRefusal(kEventDescStartFile), nullptr);
  EXPECT_STREQ(StartFileRefusal(kEventDescStartFile)->Text, "Файлы *.sme служебные");
  EXPECT_STREQ(StartFileRefusal(kEventDescStartFile)->Caption, "Ошибка открытия файла");
  EXPECT_EQ(StartFileRefusal(kEventDescStartFile)->Kind, 3);
  for (std::uint16_t kind : {kNoStartFile, kSettingsStartFile, kEventStartFile}) EXPECT_EQ(StartFileRefusal(kind), nullptr);
}

struct HandOverCase {
  const char* text;
  bool rirevOn;
  THandOverAction action;
  const char* fileName;
};

TEST(HandOver, TableOfCommandLines) {
  using A = THandOverAction;
  const HandOverCase cases[] = {
      // The program's own quoted path in front is dropped; quotes around the file too.
      {R"("C:\Prog\Ravik.exe" "C:\Мои файлы\ПС 1.rvk")", false, A::OpenSettingsFile, R"(C:\Мои файлы\ПС 1.rvk)"},
      {R"("/opt/ravik/Ravik" /home/u/my file.rvk)", false, A::OpenSettingsFile, "/home/u/my file.rvk"},
      // Cut after the first ".rvk".
      {R"("/opt/ravik/Ravik" /home/u/a.rvk.bak rirev)", false, A::OpenSettingsFile, "/home/u/a.rvk"},
      {R"("/opt/ravik/Ravik" "/a b/c.rvk" rirev)", false, A::OpenSettingsFile, "/a b/c.rvk"},
      {R"("/opt/ravik/Ravik" /x/e.slg)", false, A::OpenEventFile, "/x/e.slg"},
      {R"("/opt/ravik/Ravik" /x/e.slg.rvk)", false, A::OpenSettingsFile, "/x/e.slg.rvk"},
      {R"("/opt/ravik/Ravik" /x/PRK10M.smr)", false, A::RefuseSmr, "/x/PRK10M.smr"},
      {R"("/opt/ravik/Ravik" /x/PRK10M.sme)", false, A::RefuseSme, "/x/PRK10M.sme"},
      // A text that ends in a file's extension names the whole text, as the
      // arguments of a first start do, whatever it holds before.
      {R"("/opt/ravik/Ravik" /b/x.rvk.bak.rvk)", false, A::OpenSettingsFile, "/b/x.rvk.bak.rvk"},
      {R"("/opt/ravik/Ravik" /b/old.rvk.d/ПС 1.rvk)", false, A::OpenSettingsFile, "/b/old.rvk.d/ПС 1.rvk"},
      {R"("/opt/ravik/Ravik" /b/x.rvk/e.slg)", false, A::OpenEventFile, "/b/x.rvk/e.slg"},
      {R"("/opt/ravik/Ravik" /b/a.rvk.smr)", false, A::RefuseSmr, "/b/a.rvk.smr"},
      // A whole text is judged as a first start's arguments are: by its last
      // three characters, a dot before them or not.
      {R"("/opt/ravik/Ravik" .rvk)", false, A::OpenSettingsFile, ".rvk"},
      {R"("/opt/ravik/Ravik" /x/notes.xrvk)", false, A::OpenSettingsFile, "/x/notes.xrvk"},
      {R"("/opt/ravik/Ravik" /x/a.rvk.bak xslg)", false, A::OpenEventFile, "/x/a.rvk.bak xslg"},
      // ".rvk" inside a text that names no file counts from the second character on.
      {R"("/opt/ravik/Ravik" .rvk.bak)", false, A::AlreadyRunning, ""},
      {R"("/opt/ravik/Ravik" rirev)", false, A::SwitchRirevOn, ""},
      {R"("/opt/ravik/Ravik" rirev please)", false, A::SwitchRirevOn, ""},
      {R"("/opt/ravik/Ravik" rirev)", true, A::AlreadyRunning, ""},
      {R"("/opt/ravik/Ravik" x rirev)", false, A::AlreadyRunning, ""},
      {R"("/opt/ravik/Ravik" notes.txt)", false, A::AlreadyRunning, ""},
      // No arguments at all, in every shape.
      {R"("/opt/ravik/Ravik")", false, A::AlreadyRunning, ""},
      {"  \"/opt/ravik/Ravik\"   \r\n", false, A::AlreadyRunning, ""},
      {"", false, A::AlreadyRunning, ""},
      // An unclosed quote: all of it is the program's path.
      {R"("/opt/ravik/Ravik a.rvk)", false, A::AlreadyRunning, ""},
  };
  for (const HandOverCase& c : cases) {
    SCOPED_TRACE(c.text);
    const THandOver r = ReadHandOver(c.text, c.rirevOn);
    EXPECT_EQ(r.Action, c.action);
    EXPECT_EQ(r.FileName, c.fileName);
  }
}

TEST(HandOver, MessagesOfTheActions) {
  using A = THandOverAction;
  EXPECT_STREQ(HandOverMessage(A::AlreadyRunning)->Caption, "Внимание");
  EXPECT_STREQ(HandOverMessage(A::AlreadyRunning)->Text, "Программа уже запущена");
  EXPECT_EQ(HandOverMessage(A::AlreadyRunning)->Kind, 3);
  EXPECT_STREQ(HandOverMessage(A::SwitchRirevOn)->Caption, "Rirev");
  EXPECT_STREQ(HandOverMessage(A::SwitchRirevOn)->Text, "Включен режим администратора");
  EXPECT_EQ(HandOverMessage(A::SwitchRirevOn)->Kind, 1);
  EXPECT_STREQ(HandOverMessage(A::RefuseSmr)->Text, "Файлы *.smr служебные");
  EXPECT_STREQ(HandOverMessage(A::RefuseSme)->Text, "Файлы *.sme служебные");
  EXPECT_EQ(HandOverMessage(A::OpenSettingsFile), nullptr);
  EXPECT_EQ(HandOverMessage(A::OpenEventFile), nullptr);
}

// What a second start sends must read back, in the running instance, as the
// file the user meant, wherever the two programs were started.
class HandOverText : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ravik-cmdline-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Мои уставки");
    std::ofstream(dir_ / "Мои уставки" / "ПС 1.rvk") << "x";
    std::ofstream(dir_ / "a.rvk") << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(HandOverText, ReadsBackAsTheFileMeant) {
  const std::string program = "/opt/ravik/Ravik";
  const std::string full = (dir_ / "Мои уставки" / "ПС 1.rvk").string();
  struct Case {
    std::vector<std::string> args;
    THandOverAction action;
    std::string fileName;
    std::string ignored = "";  // the arguments the second start says it did not hand over
  };
  const Case cases[] = {
      {{full}, THandOverAction::OpenSettingsFile, full},
      // Split at blanks, and relative to the second start's folder.
      {{"Мои", "уставки/ПС", "1.rvk"}, THandOverAction::OpenSettingsFile, full},
      {{"Мои уставки/ПС 1.rvk"}, THandOverAction::OpenSettingsFile, full},
      {{"a.rvk"}, THandOverAction::OpenSettingsFile, (dir_ / "a.rvk").string()},
      // A name of no existing file goes with this start's folder too: the
      // running instance reports it missing and never looks in its own folder.
      {{"missing.rvk"}, THandOverAction::OpenSettingsFile, (dir_ / "missing.rvk").string()},
      {{"Нет", "таких/ПС 2.rvk"}, THandOverAction::OpenSettingsFile, (dir_ / "Нет таких" / "ПС 2.rvk").string()},
      {{"../e.slg"}, THandOverAction::OpenEventFile, (dir_ / ".." / "e.slg").string()},
      {{"PRK10M.smr"}, THandOverAction::RefuseSmr, (dir_ / "PRK10M.smr").string()},
      // A name that only holds an extension inside names no file to a first
      // start, so nothing is opened, even with "a.rvk" beside it.
      {{"a.rvk.bak"}, THandOverAction::AlreadyRunning, "", "a.rvk.bak"},
      {{"rirev", "a.rvk.bak"}, THandOverAction::SwitchRirevOn, "", "rirev a.rvk.bak"},
      {{"rirev", "b.rvk"}, THandOverAction::OpenSettingsFile, (dir_ / "rirev b.rvk").string()},
      // The file named is the one a first start with these arguments opens:
      // the arguments up to the one that ends in the extension.
      {{"x.rvk.bak.rvk"}, THandOverAction::OpenSettingsFile, (dir_ / "x.rvk.bak.rvk").string()},
      {{"x.rvk.bak.rvk", "rirev"}, THandOverAction::OpenSettingsFile, (dir_ / "x.rvk.bak.rvk").string()},
      {{"a", "b.rvk", "c.rvk"}, THandOverAction::OpenSettingsFile, (dir_ / "a b.rvk").string()},
      {{"..x..rvk"}, THandOverAction::OpenSettingsFile, (dir_ / "..x..rvk").string()},
      {{"ПС.rvk 2.slg"}, THandOverAction::OpenEventFile, (dir_ / "ПС.rvk 2.slg").string()},
      {{"old.rvk.d/a.rvk"}, THandOverAction::OpenSettingsFile, (dir_ / "old.rvk.d" / "a.rvk").string()},
      {{"\xCF\xD1 \xEF.rvk"}, THandOverAction::OpenSettingsFile, (dir_ / "\xCF\xD1 \xEF.rvk").string()},
      // Switches and other words go as they are.
      {{"rirev"}, THandOverAction::SwitchRirevOn, ""},
      {{"rirev", "please"}, THandOverAction::SwitchRirevOn, "", "rirev please"},
      {{"notes.txt"}, THandOverAction::AlreadyRunning, "", "notes.txt"},
      // Only the whole word switches service mode on at a first start.
      {{"rirevx"}, THandOverAction::AlreadyRunning, "", "rirevx"},
      {{"x", "rirev"}, THandOverAction::AlreadyRunning, "", "x rirev"},
      {{}, THandOverAction::AlreadyRunning, ""},
  };
  for (const Case& c : cases) {
    const TOutgoingHandOver out = BuildHandOver(program, c.args, dir_);
    SCOPED_TRACE(out.Text);
    EXPECT_EQ(out.Text.rfind("\"" + program + "\"", 0), 0u);
    const THandOver r = ReadHandOver(out.Text, false);
    EXPECT_EQ(r.Action, c.action);
    EXPECT_EQ(r.FileName, c.fileName);
    // The second start says which file or switch it handed over, and what it did not.
    const bool switched = c.action == THandOverAction::SwitchRirevOn;
    EXPECT_EQ(out.Named, switched ? "rirev" : c.fileName);
    EXPECT_EQ(out.Ignored, c.ignored);
  }
}

// Whatever file a first start with some arguments opens, a second start with
// the same arguments has the running instance open, and a second start never
// claims a file cannot be passed when a first start would open it.
TEST_F(HandOverText, ASecondStartHandsOverTheFileAFirstStartWouldOpen) {
  const std::vector<std::vector<std::string>> cases = {
      {"notes.xrvk"}, {"events.xslg"}, {"PRK10M.xsmr"}, {"rvk"},        {".rvk"},       {"a.rvk.bak"},
      {"x", "y.slg"}, {"a\"b.rvk"},    {"rirev"},       {"rirev", "c.rvk"}, {"Мои", "уставкиrvk"}, {"notes.txt"},
  };
  using A = THandOverAction;
  for (const std::vector<std::string>& args : cases) {
    const TStartArguments first = ReadStartArguments(args);
    const TOutgoingHandOver out = BuildHandOver("/opt/ravik/Ravik", args, dir_);
    SCOPED_TRACE(out.Text);
    const THandOver second = ReadHandOver(out.Text, false);
    const A expected = first.FileKind == kSettingsStartFile    ? A::OpenSettingsFile
                       : first.FileKind == kEventStartFile     ? A::OpenEventFile
                       : first.FileKind == kMsrConfigStartFile ? A::RefuseSmr
                       : first.FileKind == kEventDescStartFile ? A::RefuseSme
                       : first.Rirev                           ? A::SwitchRirevOn
                                                               : A::AlreadyRunning;
    EXPECT_EQ(second.Action, expected);
    EXPECT_EQ(second.FileName, first.FileKind == kNoStartFile ? "" : (dir_ / first.FileName).string());
    EXPECT_EQ(out.Unsent, "");
  }
}

// Folders whose names hold an extension are on the way like any other.
TEST_F(HandOverText, AFolderNamedLikeAFileIsOnlyOnTheWay) {
  const struct {
    fs::path folder;
    std::string arg;
    THandOverAction action;
  } cases[] = {
      {dir_ / "old.rvk.d", "rel.rvk", THandOverAction::OpenSettingsFile},
      {dir_ / "x.rvk", "e.slg", THandOverAction::OpenEventFile},
      {dir_ / "a.slg" / "b.rvk", "c.rvk", THandOverAction::OpenSettingsFile},
  };
  for (const auto& c : cases) {
    const TOutgoingHandOver out = BuildHandOver("/opt/ravik/Ravik", {c.arg}, c.folder);
    SCOPED_TRACE(out.Text);
    const THandOver r = ReadHandOver(out.Text, false);
    EXPECT_EQ(r.Action, c.action);
    EXPECT_EQ(r.FileName, (c.folder / c.arg).string());
    EXPECT_EQ(out.Named, (c.folder / c.arg).string());
    EXPECT_EQ(out.Unsent, "");
  }
}

// A relative name with no known folder to make a full path in: the hand-over
// names no file, so nothing is opened, and the second start says which file
// it did not hand over. A full name needs no folder.
TEST_F(HandOverText, NamesNoFileWhenNoFullPathCanBeMade) {
  const struct {
    std::string arg;
    fs::path folder;
    std::string unsent;
  } cases[] = {
      {"rel.rvk", fs::path(), "rel.rvk"},
      {"rel.rvk", fs::path("relative"), "rel.rvk"},
      {"/x/a.rvk", fs::path(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg + " in " + c.folder.string());
    const TOutgoingHandOver out = BuildHandOver("/opt/ravik/Ravik", {c.arg}, c.folder);
    EXPECT_EQ(out.Unsent, c.unsent);
    EXPECT_EQ(out.Named, c.unsent.empty() ? c.arg : "");
    EXPECT_EQ(ReadHandOver(out.Text, false).FileName, c.unsent.empty() ? c.arg : "");
  }
}

// The running instance drops the program's path up to its next quote: a
// quote in the path is left out of what goes, and the file still goes.
TEST_F(HandOverText, AQuoteInTheProgramsPathDoesNotCutTheFileOff) {
  const TOutgoingHandOver out = BuildHandOver("/opt/\"ravik\"/Ravik", {"rel.rvk"}, dir_);
  EXPECT_EQ(out.Text, "\"/opt/ravik/Ravik\" " + (dir_ / "rel.rvk").string());
  EXPECT_EQ(ReadHandOver(out.Text, false).FileName, (dir_ / "rel.rvk").string());
  EXPECT_EQ(out.Unsent, "");
}

}  // namespace
