// Where a device's settings folder is now in a projects tree: found by its
// Path.ini, never through a link, and never guessed among equals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/SettingsFilePlace.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

struct Device {
  const char* folder;  // below the projects folder
  TPathIniDirs named;  // what its Path.ini says
};

TEST(DeviceSettingsFolder, FoundByItsPathIniAmongTheTreesFolders) {
  const TPathIniDirs wanted = {"ЦЭС Запад", "ПС 110", "---", "ПРК-10М-0005"};
  struct Case {
    const char* what;
    std::vector<Device> devices;
    std::vector<std::pair<const char*, const char*>> links;  // link, target below the projects folder
    const char* found;  // empty: none
  } cases[] = {
      {"its object renamed",
       {{"ЦЭС Запад2/ПС 110/ПРК-10М-0005", {"ЦЭС Запад2", "ПС 110", "---", "ПРК-10М-0005"}},
        {"ЦЭС Запад2/ПС 110/ПРК-10М-0006", {"ЦЭС Запад2", "ПС 110", "---", "ПРК-10М-0006"}}},
       {},
       "ЦЭС Запад2/ПС 110/ПРК-10М-0005/Уставки"},
      {"a folder of its name whose Path.ini names other groups",
       {{"Архив/ПРК-10М-0005", {"ЦЭС Запад", "ПС 110", "---", "ПРК-10М-0005"}}},
       {},
       ""},
      {"of two, the one sharing more group names",
       {{"ЦЭС Восток/ПРК-10М-0005", {"ЦЭС Восток", "---", "---", "ПРК-10М-0005"}},
        {"ЦЭС Запад2/ПС 110/ПРК-10М-0005", {"ЦЭС Запад2", "ПС 110", "---", "ПРК-10М-0005"}}},
       {},
       "ЦЭС Запад2/ПС 110/ПРК-10М-0005/Уставки"},
      {"two as near as each other",
       {{"А/ПС 110/ПРК-10М-0005", {"А", "ПС 110", "---", "ПРК-10М-0005"}},
        {"Б/ПС 110/ПРК-10М-0005", {"Б", "ПС 110", "---", "ПРК-10М-0005"}}},
       {},
       ""},
      {"only through a link",
       {},
       {{"ЦЭС Запад2", "elsewhere"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder home;
    const fs::path projects = fs::path(home.Path()) / "Проекты";
    fs::create_directories(projects);
    // A device elsewhere on the disk, as it would be found through a link.
    const fs::path elsewhere = fs::path(home.Path()) / "elsewhere" / "ПС 110" / "ПРК-10М-0005" / "Уставки";
    fs::create_directories(elsewhere);
    ASSERT_TRUE(WritePathIniDirs(elsewhere / "Path.ini", {"ЦЭС Запад2", "ПС 110", "---", "ПРК-10М-0005"}));
    for (const Device& d : c.devices) {
      fs::create_directories(projects / d.folder / "Уставки");
      ASSERT_TRUE(WritePathIniDirs(projects / d.folder / "Уставки" / "Path.ini", d.named));
    }
    for (const auto& [link, target] : c.links) fs::create_directory_symlink(fs::path("..") / target, projects / link);
    const fs::path found = FindDeviceSettingsFolder(projects, wanted);
    EXPECT_EQ(found.empty() ? std::string() : found.lexically_relative(projects).string(), c.found);
  }
}

}  // namespace
