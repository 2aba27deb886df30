/*
 * Tests ListSerialPortsFrom on a made-up class folder. Each entry with a device link becomes
 * /dev/<name>, and the colon-separated extra paths are added without duplicates or empty parts.
 * The whole list is returned sorted as text.
 */
#include "platform/SerialPorts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(SerialPorts, ListsRealDevicesAndExtraPathsSortedWithoutCase) {
  fs::path root = fs::temp_directory_path() / "ravik-tty-class-test";
  fs::remove_all(root);
  // ttyS10 sorts before ttyS2 as text; tty1 has no device behind it.
  for (const char* name : {"ttyS2", "ttyS10", "ttyUSB0", "tty1", "ttyACM0"}) fs::create_directories(root / name);
  // tty1 gets no device link, so it is left out of the list.
  for (const char* name : {"ttyS2", "ttyS10", "ttyUSB0", "ttyACM0"})
    fs::create_directory_symlink(root / "ttyS2", root / name / "device");

  std::vector<std::string> ports;
  // The empty part between "::" adds nothing, and /dev/ttyUSB0, found both ways, appears once.
  ASSERT_TRUE(platform::ListSerialPortsFrom(root, "/dev/pts/7::/dev/ttyUSB0", ports));
  std::vector<std::string> expected = {"/dev/pts/7", "/dev/ttyACM0", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0"};
  EXPECT_EQ(ports, expected);
  fs::remove_all(root);
}

// On an unreadable folder the call returns false and does not touch the caller's list.
TEST(SerialPorts, UnreadableClassFolderLeavesTheListUntouched) {
  std::vector<std::string> ports = {"/dev/keep"};
  EXPECT_FALSE(platform::ListSerialPortsFrom("/nonexistent/ravik/tty", "/dev/pts/1", ports));
  EXPECT_EQ(ports, std::vector<std::string>{"/dev/keep"});
}
