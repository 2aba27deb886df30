/*
 * Checks that RAVIK_HOME, when set, becomes ProgramDir, and that otherwise the folder holding the
 * test executable is used.
 */
#include "platform/ProgramDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ProgramDir, EnvironmentOverridesExecutableFolder) {
  ::setenv("RAVIK_HOME", "/tmp/ravik-home-test", 1);
  EXPECT_EQ(platform::ProgramDir(), std::filesystem::path("/tmp/ravik-home-test"));
  ::unsetenv("RAVIK_HOME");
  EXPECT_TRUE(std::filesystem::exists(platform::ProgramDir() / "platform_tests"));
}
