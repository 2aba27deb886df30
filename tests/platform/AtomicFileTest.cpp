#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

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

TEST_F(AtomicFileTest, UnwritableFolderIsReportedAndOldFileKept) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  auto target = dir / "a.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
  fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
  std::string error;
  EXPECT_FALSE(platform::WriteFileAtomically(target, "new", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(target), "old");
}

TEST_F(AtomicFileTest, MissingFolderIsReported) {
  std::string error;
  EXPECT_FALSE(platform::WriteFileAtomically(dir / "no" / "such" / "a.txt", "x", &error));
  EXPECT_FALSE(error.empty());
}
