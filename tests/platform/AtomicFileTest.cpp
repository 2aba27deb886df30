#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/OrdinaryUser.h"

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("atomic-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  std::string Read(const fs::path& p) {
    std::string s;
    EXPECT_TRUE(platform::ReadWholeFile(p, s));
    return s;
  }
  fs::path dir;
};

TEST_F(AtomicFileTest, ReplacesContentAndLeavesNoTemporaryFile) {
  auto target = dir / "a.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
  ASSERT_TRUE(platform::WriteFileAtomically(target, "new content"));
  EXPECT_EQ(Read(target), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, AbortedWriteKeepsOldFile) {
  auto target = dir / "a.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
  {
    platform::AtomicFileWriter w;
    ASSERT_TRUE(w.Open(target));
    ASSERT_TRUE(w.Write("partial"));
  }  // destroyed without Commit
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Root writes anywhere, so the write is tried as an ordinary user.
TEST_F(AtomicFileTest, UnwritableFolderIsReportedAndOldFileKept) {
  auto target = dir / "a.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
  fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
  AsOrdinaryUser user(dir);
  ASSERT_TRUE(user.Active()) << user.Error();
  std::string error;
  EXPECT_FALSE(platform::WriteFileAtomically(target, "new", &error));
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, MissingFolderIsReported) {
  std::string error;
  EXPECT_FALSE(platform::WriteFileAtomically(dir / "no" / "such" / "a.txt", "x", &error));
  EXPECT_FALSE(error.empty());
}

// A disk that fills up part way: as root too, the write fails, is reported,
// the old bytes stay and no temporary file is left behind.
TEST_F(AtomicFileTest, FullDiskIsReportedAndOldFileKept) {
  auto target = dir / "a.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
  std::string error;
  {
    FileSizeLimit limit(1024);
    EXPECT_FALSE(platform::WriteFileAtomically(target, std::string(8192, 'x'), &error));
  }
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The temporary file starts as 0600, so only modes other than that show
// whether the old one's were carried over.
TEST_F(AtomicFileTest, ReplacedFileKeepsItsPermissions) {
  for (const unsigned mode : {0600u, 0640u, 0444u}) {
    SCOPED_TRACE(std::to_string(mode / 64) + std::to_string(mode / 8 % 8) + std::to_string(mode % 8));
    auto target = dir / "kept.rvk";
    fs::remove(target);
    ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
    fs::permissions(target, fs::perms(mode));
    ASSERT_TRUE(platform::WriteFileAtomically(target, "new"));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(static_cast<unsigned>(fs::status(target).permissions() & fs::perms::all), mode);
  }
}

// A write that failed on the way (here a full disk) is not made good by a
// later Commit: the commit fails too and the old file stays.
TEST_F(AtomicFileTest, CommitAfterAFailedWriteKeepsOldFile) {
  auto target = dir / "a.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
  platform::AtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(target));
  {
    FileSizeLimit limit(1024);
    EXPECT_FALSE(writer.Write(std::string(8192, 'x')));
  }
  EXPECT_FALSE(writer.Commit());
  EXPECT_FALSE(writer.Error().empty());
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, NewFileFollowsTheUmaskWhichStaysUnchanged) {
  mode_t before = ::umask(027);
  ASSERT_TRUE(platform::WriteFileAtomically(dir / "new.txt", "x"));
  mode_t during = ::umask(before);
  EXPECT_EQ(during, 027u);
  EXPECT_EQ(fs::status(dir / "new.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A target that is a symbolic link is written through: the link stays, the
// file it points to gets the new bytes. A link that points nowhere is refused.
TEST_F(AtomicFileTest, LinkTargetIsWrittenThroughAndDanglingLinkRefused) {
  fs::create_directories(dir / "real");
  ASSERT_TRUE(platform::WriteFileAtomically(dir / "real" / "Config.ini", "old"));
  fs::create_symlink(dir / "real" / "Config.ini", dir / "Config.ini");
  ASSERT_TRUE(platform::WriteFileAtomically(dir / "Config.ini", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "Config.ini"));
  EXPECT_EQ(Read(dir / "real" / "Config.ini"), "new");

  fs::create_symlink(dir / "nowhere", dir / "dangling.ini");
  std::string error;
  EXPECT_FALSE(platform::WriteFileAtomically(dir / "dangling.ini", "x", &error));
  EXPECT_NE(error.find("points to no file"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(AtomicFileTest, NameNearTheLengthLimitStillSaves) {
  auto target = dir / (std::string(250, 'n') + ".rvk");
  ASSERT_TRUE(platform::WriteFileAtomically(target, "data"));
  EXPECT_EQ(Read(target), "data");
}

// What is not a regular file is refused at once with a message, never waited on.
TEST_F(AtomicFileTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero-link");
  fs::create_directories(dir / "folder");
  struct Case {
    fs::path path;
    const char* message;
  } cases[] = {
      {dir / "fifo", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir / "zero-link", "not a regular file"},
      {dir / "folder", "not a regular file"},
      {dir / "missing", "file not found"},
  };
  for (const auto& c : cases) {
    std::string bytes, error;
    EXPECT_FALSE(platform::ReadWholeFile(c.path, bytes, &error)) << c.path;
    EXPECT_EQ(error, c.message) << c.path;
  }
}
