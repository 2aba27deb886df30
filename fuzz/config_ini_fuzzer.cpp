// Reads arbitrary text as Config.ini, writes what was read and reads that
// again: the second writing must give the same text as the first, so a value
// that was taken is never changed by saving it (a line break inside a value
// must not turn into something else).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/ConfigIni.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::IniFile ini;
  ini.SetText(text);
  const TConfigData first = ReadConfig(ini, "/program/");
  platform::IniFile written;
  WriteConfig(first, written);
  const std::string once = written.Text();

  platform::IniFile reread;
  reread.SetText(once);
  const TConfigData second = ReadConfig(reread, "/program/");
  platform::IniFile again;
  WriteConfig(second, again);
  if (again.Text() != once) std::abort();
  return 0;
}
