// Reads arbitrary text as Config.ini, writes what was read and reads that
// again: the values read the second time must be the ones read the first
// time, and the second writing the same text as the first, so a value that
// was taken is never changed by saving it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/ConfigIni.h"
#include "platform/IniFile.h"

namespace {
// The values read, side by side.
std::string Describe(const TConfigData& d) {
  std::string text = std::to_string(d.Port.ModbusMode) + '\x1F' + d.Port.UsbPortName + '\x1F' + d.Port.UsbBaudRate +
                     '\x1F' + d.Port.ModbusAddress + '\x1F' + d.Port.ModbusPortName + '\x1F' +
                     d.Port.ModbusBaudRate + '\x1F' + d.Port.ModbusParity + '\x1F' + d.ArchiveDir;
  for (const TColorCheck& m : d.Msr) text += '\x1E' + m.Name + '\x1F' + m.Dimension;
  return text;
}
}  // namespace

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
  if (Describe(second) != Describe(first)) std::abort();  // a value read was changed by writing it
  return 0;
}
