// The device archive folders: names from a device or a configuration never
// lead out of the archive, and each level gets a folder of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/AtomicFile.h"
#include "settings/ArchiveFolders.h"
#include "settings/UnitData.h"
#include "tests/support/SavedGlobals.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class ArchiveFoldersTest : public SavedGlobalsTest {
 protected:
  void SetUp() override {
    Keep(SiteNames);
    Keep(DeviceName);
  }
  TempFolder folder;
};

TEST_F(ArchiveFoldersTest, ArchivePath) {
  const std::string base = folder.Path();
  struct Case {
    std::array<std::string, 5> sites;
    const char* device;
    std::string expected;
  } cases[] = {
      {{"", "O", "---", "C", "12"}, "D", "O/C/D-0000/"},
      {{"", "", "", "", "10М-004217"}, "ПРК-10М", "ПРК-10М-4217/"},
      // Blank names are absent too.
      {{"", "  ", "S", "\t", ""}, "D", "S/D-0000/"},
      // Names from the device never leave the archive, and keep a level of their own.
      {{"", "..", "a/b", ".", "x\\y/1234"}, "..", "__/a_b/_/..-1234/"},
      {{"", "Obj", "", "", "../../../ab"}, "/etc", "Obj/_etc-._ab/"},
      // Control characters are replaced, blanks at the ends dropped.
      {{"", " Obj\x01\n ", "Sub\x7F", "", ""}, " D\tE", "Obj_/Sub_/D_E-0000/"},
      // Every blank counts: no-break, em and ideographic spaces at the ends go, inside they stay.
      {{"", "\u00A0Obj\u3000", "Sub\u2003", "С\u00A01", ""}, "D", "Obj/Sub/С\u00A01/D-0000/"},
      // A name too long for the system is cut, never left out.
      {{"", std::string(300, 'o'), "", "", ""}, "D", std::string(kLongestFolderName, 'o') + "/D-0000/"},
      {{"", std::string(99, 'o') + "Ж", "", "", ""}, "D", std::string(99, 'o') + "/D-0000/"},
      {{"", std::string(98, 'o') + "\u00A0Ж", "", "", ""}, "D", std::string(98, 'o') + "/D-0000/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    SiteNames = c.sites;
    DeviceName = QString::fromUtf8(c.device);
    const std::string path = BuildArchivePath(base);
    EXPECT_EQ(path, base + c.expected);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(fs::weakly_canonical(path).string().rfind(fs::canonical(base).string(), 0), 0u);
  }
  EXPECT_EQ(SiteNames[SiteSubstation], "---");  // empty parts are named as absent
  // A base without its separator gets one.
  SiteNames = {"", "O", "---", "---", "1234"};
  DeviceName = "D";
  const std::string bare = base.substr(0, base.size() - 1);
  EXPECT_EQ(BuildArchivePath(bare), base + "O/D-1234/");
}

// Only a folder named exactly "Проекты" makes the folder above it the
// archive base.
TEST_F(ArchiveFoldersTest, ArchiveBaseOfASavedFile) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"/d/Проекты/ЦЭС/ПРК-10М-4217/События/ev.slg", "/d/"},
      {"/d/МоиПроекты2/ev.slg", ""},
      {"/d/Проекты2/ev.slg", ""},
      {"/d/x/Проекты/y/ev.slg", "/d/x/"},
      {"/d/Старые Проекты/a.txt", ""},
      {"/x/Проекты/Проекты/a.txt", "/x/"},
      {"/d/Проекты", ""},  // a file of that name is no folder
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchiveBaseOf(c.path), c.base) << c.path;
}

TEST_F(ArchiveFoldersTest, LevelThatCannotBeCreatedIsLeftOut) {
  ASSERT_TRUE(platform::WriteFileAtomically(folder.Path() + "O", "a file in the way"));
  SiteNames = {"", "O", "S", "---", "1"};
  DeviceName = "D";
  EXPECT_EQ(BuildArchivePath(folder.Path()), folder.Path() + "S/D-0000/");
}

TEST_F(ArchiveFoldersTest, ForceSubDirRefusesNamesThatLeaveTheFolder) {
  for (const char* name : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(ForceSubDir(folder.Path(), name)) << name;
  EXPECT_FALSE(ForceSubDir(folder.Path(), std::string("a\0b", 3)));
  EXPECT_TRUE(ForceSubDir(folder.Path(), "ok"));
  EXPECT_TRUE(ForceSubDir(folder.Path(), "ok"));  // already there
  EXPECT_TRUE(fs::is_directory(folder.Path() + "ok"));

  // A link planted in the archive is not followed out of it.
  TempFolder outside;
  fs::create_directory_symlink(outside.Path(), folder.Path() + "planted");
  EXPECT_FALSE(ForceSubDir(folder.Path(), "planted"));
  SiteNames = {"", "planted", "---", "---", "1234"};
  DeviceName = "D";
  EXPECT_EQ(BuildArchivePath(folder.Path()), folder.Path() + "D-1234/");
  EXPECT_TRUE(fs::is_empty(outside.Path()));
}

}  // namespace
