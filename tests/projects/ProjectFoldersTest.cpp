// Folder work on disk, above all deleting: nothing outside the chosen folder.
#include <gtest/gtest.h>

#include "projects/ProjectFolders.h"
#include "tests/projects/ProjectsTestSupport.h"

using namespace tabrin;
using namespace tabrin_test;

namespace {

// Makes any missing parent folders, then writes a one-byte file.
void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  platform::WriteFileAtomically(file, "x");
}

}  // namespace

TEST(ProjectFoldersTest, DeleteStaysInsideAndNeverFollowsLinks) {
  TempFolder home;
  const fs::path outside = home.Path() / "outside";
  const fs::path projects = home.Path() / "Проекты";
  Touch(outside / "keep.txt");
  Touch(outside / "deep" / "keep.txt");
  Touch(projects / "Объект" / "Ячейка" / "РЗ-1-0001" / "Уставки" / "РЗ-1.rvk");
  Touch(projects / "Другой" / "file");
  // There are three links into "outside": one to a folder deep in the tree, one to a file, and one
  // to a folder directly under the projects folder.
  fs::create_directory_symlink(outside, projects / "Объект" / "Ячейка" / "link");
  fs::create_symlink(outside / "keep.txt", projects / "Объект" / "filelink");
  fs::create_directory_symlink(outside, projects / "Ссылка");

  // Through a link or out of the tree: refused before anything is done.
  EXPECT_FALSE(IsPlainFolderBelow(projects, projects / "Ссылка"));
  EXPECT_FALSE(IsPlainFolderBelow(projects, projects / "Ссылка" / "deep"));
  // The ".." lexically leaves the tree, and the path is refused even though it names a real
  // folder.
  EXPECT_FALSE(IsPlainFolderBelow(projects, projects / ".." / "outside"));
  // The projects folder itself is not "below" itself, and spelling it with "." does not change
  // that.
  EXPECT_FALSE(IsPlainFolderBelow(projects, projects));
  EXPECT_FALSE(IsPlainFolderBelow(projects, projects / "."));
  EXPECT_FALSE(IsPlainFolderBelow(projects, projects / "Нет"));
  EXPECT_TRUE(IsPlainFolderBelow(projects, projects / "Объект" / "Ячейка"));

  // Passing true removes "Объект" itself. The links inside it go as links, so the files they point
  // to outside stay, as checked below.
  EXPECT_TRUE(DeleteDirTree(projects / "Объект", true));
  EXPECT_FALSE(fs::exists(projects / "Объект"));
  EXPECT_TRUE(fs::exists(projects / "Другой" / "file"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside / "deep" / "keep.txt"));

  // The whole tree, the folder itself kept: a link at the top goes as a link.
  EXPECT_TRUE(DeleteDirTree(projects, false));
  EXPECT_TRUE(fs::is_directory(projects));
  EXPECT_TRUE(IsDirEmpty(projects));
  EXPECT_TRUE(fs::exists(outside / "deep" / "keep.txt"));
  // A folder that is missing counts as deleted.
  EXPECT_TRUE(DeleteDirTree(projects / "missing", true));
}

TEST(ProjectFoldersTest, EmptyFoldersAreRemovedUpToTheProjectsFolder) {
  TempFolder home;
  const fs::path projects = home.Path() / "Проекты";
  const fs::path settings = projects / "Объект" / "ПС" / "Ячейка" / "РЗ-1-0001" / "Уставки";
  fs::create_directories(settings);
  Touch(projects / "Объект" / "other.txt");
  // Empty folders are removed from "Уставки" upward, and removal stops at "Объект", which still
  // holds other.txt.
  RemoveEmptyFoldersUp(settings, projects);
  EXPECT_FALSE(fs::exists(projects / "Объект" / "ПС"));
  EXPECT_TRUE(fs::exists(projects / "Объект" / "other.txt"));

  fs::create_directories(projects / "Один" / "Уставки");
  RemoveEmptyFoldersUp(projects / "Один" / "Уставки", projects);
  EXPECT_FALSE(fs::exists(projects / "Один"));
  fs::remove(projects / "Объект" / "other.txt");
  // Even when every folder below it is empty, the climb stops at the projects folder.
  RemoveEmptyFoldersUp(projects / "Объект", projects);
  EXPECT_TRUE(fs::is_directory(projects));  // never the projects folder itself
  EXPECT_TRUE(fs::is_directory(home.Path()));
}

TEST(ProjectFoldersTest, RenameNeverReplaces) {
  TempFolder home;
  fs::create_directories(home.Path() / "a");
  fs::create_directories(home.Path() / "b");  // an empty folder would be replaced by rename(2)
  // The move is refused when the target exists, even as an empty folder, and the source stays
  // where it is.
  EXPECT_FALSE(RenameFolder(home.Path() / "a", home.Path() / "b"));
  EXPECT_TRUE(fs::exists(home.Path() / "a"));
  EXPECT_TRUE(RenameFolder(home.Path() / "a", home.Path() / "c"));
  EXPECT_TRUE(fs::exists(home.Path() / "c"));
}

TEST(ProjectFoldersTest, KeptFoldersStayWhereTheyAre) {
  TempFolder home;
  const fs::path shared = home.Path() / "Х";
  Touch(shared / "Ячейка" / "РЗ-1-0001" / "Уставки" / "РЗ-1.rvk");  // moves
  Touch(shared / "Ячейка" / "РЗ-1-0002" / "Уставки" / "РЗ-1.rvk");  // kept, two levels down
  Touch(shared / "РЗ-1-0003" / "Уставки" / "РЗ-1.rvk");             // kept
  Touch(shared / "notes.txt");                                      // moves
  const std::vector<fs::path> keep = {shared / "Ячейка" / "РЗ-1-0002", shared / "РЗ-1-0003"};

  // Moving into a folder that already exists, here the source itself, is refused.
  EXPECT_FALSE(MoveDirTreeKeeping(shared, home.Path() / "Х", keep));  // into a folder that is there
  ASSERT_TRUE(MoveDirTreeKeeping(shared, home.Path() / "Y", keep));
  // Parents of kept folders, such as "Ячейка", exist on both sides afterwards: one side holds the
  // moved entries and the other holds the kept ones.
  EXPECT_TRUE(fs::exists(home.Path() / "Y" / "Ячейка" / "РЗ-1-0001" / "Уставки" / "РЗ-1.rvk"));
  EXPECT_TRUE(fs::exists(home.Path() / "Y" / "notes.txt"));
  EXPECT_TRUE(fs::exists(shared / "Ячейка" / "РЗ-1-0002" / "Уставки" / "РЗ-1.rvk"));
  EXPECT_TRUE(fs::exists(shared / "РЗ-1-0003" / "Уставки" / "РЗ-1.rvk"));
  EXPECT_FALSE(fs::exists(shared / "notes.txt"));
  // Kept folders are not copied into the target.
  EXPECT_FALSE(fs::exists(home.Path() / "Y" / "РЗ-1-0003"));

  // Deleting keeps the same way; a folder that is itself kept is left whole.
  Touch(shared / "Ячейка" / "old.txt");
  // Everything else goes, but "Ячейка" stays because it holds a kept folder. The call still
  // reports success.
  EXPECT_TRUE(DeleteDirTree(shared, true, keep));
  EXPECT_FALSE(fs::exists(shared / "Ячейка" / "old.txt"));
  EXPECT_TRUE(fs::exists(shared / "Ячейка" / "РЗ-1-0002" / "Уставки" / "РЗ-1.rvk"));
  EXPECT_TRUE(fs::exists(shared / "РЗ-1-0003" / "Уставки" / "РЗ-1.rvk"));
  // Asking to delete a kept folder succeeds without removing anything from it.
  EXPECT_TRUE(DeleteDirTree(shared / "РЗ-1-0003", true, keep));
  EXPECT_TRUE(fs::exists(shared / "РЗ-1-0003" / "Уставки" / "РЗ-1.rvk"));
  // With an empty keep list, the whole tree goes.
  EXPECT_TRUE(DeleteDirTree(shared, true, {}));
  EXPECT_FALSE(fs::exists(shared));
}

TEST(ProjectFoldersTest, FoldersAreMadeOnlyInsideRealFolders) {
  TempFolder home;
  const fs::path projects = home.Path() / "Проекты";
  const fs::path outside = home.Path() / "outside";
  fs::create_directories(projects / "Объект");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, projects / "Объект" / "Линк");
  Touch(projects / "Файл");
  const struct {
    fs::path folder;
    bool made;
  } cases[] = {
      {projects / "Объект" / "ПС" / "РЗ-1-0001" / "Уставки", true},
      {projects / "Новый" / "Линк", true},
      {projects / "Объект" / "Линк" / "РЗ-1-0001" / "Уставки", false},
      {projects / "Файл" / "РЗ-1-0001", false},
      {projects / "Новый2" / ".." / ".." / "outside" / "x", false},
      {projects, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    EXPECT_EQ(MakeFoldersBelow(projects, c.folder), c.made);
    // The projects folder already exists, so it is a folder even though the call refused it.
    EXPECT_EQ(fs::is_directory(c.folder), c.made || c.folder == projects);
  }
  EXPECT_TRUE(fs::is_empty(outside));
  // "Новый2" is never made, so the whole path is refused before any of its folders is created.
  EXPECT_FALSE(fs::exists(projects / "Новый2"));
}
