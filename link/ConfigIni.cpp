/*
 * Maps Config.ini to and from the link settings: ReadConfig turns an IniFile into a TConfigData,
 * with a default for every missing or unparsable key, and WriteConfig turns one back into keys.
 * LoadConfigIni and SaveConfigIni connect these to the shared globals PortSettings, ArchiveDir and
 * MsrSettings, so each call handles the whole file at once.
 */
#include "link/ConfigIni.h"

#include "platform/IniFile.h"
#include "platform/ProgramDir.h"

#include <charconv>
#include <system_error>

std::vector<TColorCheck> MsrSettings;
std::string ArchiveDir;

namespace {

// Whole text an integer (decimal, optional '-'), else nothing.
bool ParseInt(const std::string& text, long long& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first == last) return false;
  // from_chars takes no leading blank or '+', so " 5" fails; "12abc" stops early (ptr != last),
  // and a value beyond long long gives result_out_of_range, so both give false.
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

long long ReadInt(const platform::IniFile& ini, const std::string& section, const std::string& key,
                  long long fallback) {
  long long v = 0;
  return ParseInt(ini.ReadString(section, key, ""), v) ? v : fallback;
}

// Always reads the Msr section, and takes the value only when from_chars uses up the whole text,
// so "3,5" falls back while "3.5" and "1e2" parse.
double ReadDouble(const platform::IniFile& ini, const std::string& key, double fallback) {
  std::string text = ini.ReadString("Msr", key, "");
  double v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first == last) return fallback;
  auto [ptr, ec] = std::from_chars(first, last, v);
  return (ec == std::errc() && ptr == last) ? v : fallback;
}

// A present key with an empty value counts as missing for the link settings.
std::string ReadNonEmpty(const platform::IniFile& ini, const std::string& section, const std::string& key,
                         const std::string& fallback, const std::string& whenEmpty) {
  std::string v = ini.ReadString(section, key, fallback);
  return v.empty() ? whenEmpty : v;
}

std::string DoubleText(double v) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // Without a format, to_chars gives the shortest text that reads back to the same double, so
  // ReadDouble restores the value exactly.
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

bool EndsWithSeparator(const std::string& dir) { return !dir.empty() && dir.back() == '/'; }

}  // namespace

std::string ProgramFolder() {
  std::string dir = platform::ProgramDir().string();
  if (!EndsWithSeparator(dir)) dir += '/';
  return dir;
}

std::filesystem::path ConfigIniPath() { return std::filesystem::path(ProgramFolder()) / "Config.ini"; }

TConfigData ReadConfig(const platform::IniFile& ini, const std::string& programFolder) {
  TConfigData d;
  TStorage& p = d.Port;
  std::string mode = ini.ReadString("Connect", "Mode", "USB");
  // The match is case-sensitive: "USB" or an empty value selects mode 0, and any other text, such
  // as "usb" or "MODBUS", selects 1.
  p.ModbusMode = (mode.empty() || mode == "USB") ? 0 : 1;
  p.UsbPortName = ReadNonEmpty(ini, "USB", "PortName", "COM1", "COM1");
  p.UsbBaudRate = ReadNonEmpty(ini, "USB", "BaudRate", "115200", "115200");
  // A missing Address gives "1", but a present empty one gives "0".
  p.ModbusAddress = ReadNonEmpty(ini, "ModBus", "Address", "1", "0");
  p.ModbusPortName = ReadNonEmpty(ini, "ModBus", "PortName", "COM1", "COM1");
  p.ModbusBaudRate = ReadNonEmpty(ini, "ModBus", "BaudRate", "9600", "9600");
  p.ModbusParity = ReadNonEmpty(ini, "ModBus", "Parity", "Нет", "Нет");

  d.ArchiveDir = ini.ReadString("Path", "Dir", "");
  if (!d.ArchiveDir.empty()) {
    std::error_code ec;
    // A Dir that names no existing folder, or whose check fails, becomes the program folder; the
    // error_code keeps the check from throwing, and an empty Dir stays empty.
    if (!std::filesystem::is_directory(d.ArchiveDir, ec)) d.ArchiveDir = programFolder;
  }

  // Entries are added one by one as they are read, so a huge Count costs nothing.
  long long count = ReadInt(ini, "Msr", "Count", 0);
  for (long long i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    TColorCheck e;
    e.Name = ini.ReadString("Msr", "Name" + n, "");
    // The first missing Name ends the list: with Count=5 and no Name3, only entries 1 and 2 are
    // kept.
    if (e.Name.empty()) break;
    e.Dimension = ini.ReadString("Msr", "Dimension" + n, "");
    e.Visible = ReadInt(ini, "Msr", "Visible" + n, 1) != 0;
    e.ErrUp = ReadDouble(ini, "ErrUp" + n, 3.0);
    e.WarUp = ReadDouble(ini, "WarUp" + n, 2.0);
    e.WarDown = ReadDouble(ini, "WarDown" + n, 1.0);
    e.ErrDown = ReadDouble(ini, "ErrDown" + n, 0.0);
    e.sErrUp = ini.ReadString("Msr", "sErrUp" + n, "SystemHand");
    e.sWarUp = ini.ReadString("Msr", "sWarUp" + n, ".Default");
    e.sWarDown = ini.ReadString("Msr", "sWarDown" + n, ".Default");
    e.sErrDown = ini.ReadString("Msr", "sErrDown" + n, "WindowsUAC");
    // Keeps the low 16 bits, so a stored 65537 becomes 1.
    e.Mask = static_cast<std::uint16_t>(ReadInt(ini, "Msr", "Mask" + n, 0) & 0xFFFF);
    // Keeps the low 32 bits as int32: WriteConfig stores -1, and on reading -1 & 0xFFFFFFFF is
    // 4294967295, which casts back to -1.
    e.Color = static_cast<std::int32_t>(ReadInt(ini, "Msr", "Color" + n, 0) & 0xFFFFFFFF);
    e.Check = ReadInt(ini, "Msr", "Check" + n, 1) != 0;
    d.Msr.push_back(std::move(e));
  }
  return d;
}

void WriteConfig(const TConfigData& d, platform::IniFile& ini) {
  // Clearing first drops keys the data no longer has, such as Name7 after the list shrank to five
  // entries.
  ini.Clear();
  const TStorage& p = d.Port;
  ini.WriteString("Connect", "Mode", p.ModbusMode == 0 ? "USB" : "MODBUS");
  ini.WriteString("USB", "PortName", p.UsbPortName);
  ini.WriteString("USB", "BaudRate", p.UsbBaudRate);
  ini.WriteString("ModBus", "Address", p.ModbusAddress);
  ini.WriteString("ModBus", "PortName", p.ModbusPortName);
  ini.WriteString("ModBus", "BaudRate", p.ModbusBaudRate);
  ini.WriteString("ModBus", "Parity", p.ModbusParity);
  ini.WriteString("Path", "Dir", d.ArchiveDir);
  ini.WriteString("Msr", "Count", std::to_string(d.Msr.size()));
  for (std::size_t i = 0; i < d.Msr.size(); ++i) {
    const TColorCheck& e = d.Msr[i];
    const std::string n = std::to_string(i + 1);
    ini.WriteString("Msr", "Name" + n, e.Name);
    ini.WriteString("Msr", "Dimension" + n, e.Dimension);
    ini.WriteString("Msr", "Visible" + n, e.Visible ? "1" : "0");
    ini.WriteString("Msr", "ErrUp" + n, DoubleText(e.ErrUp));
    ini.WriteString("Msr", "WarUp" + n, DoubleText(e.WarUp));
    ini.WriteString("Msr", "WarDown" + n, DoubleText(e.WarDown));
    ini.WriteString("Msr", "ErrDown" + n, DoubleText(e.ErrDown));
    ini.WriteString("Msr", "sErrUp" + n, e.sErrUp);
    ini.WriteString("Msr", "sWarUp" + n, e.sWarUp);
    ini.WriteString("Msr", "sWarDown" + n, e.sWarDown);
    ini.WriteString("Msr", "sErrDown" + n, e.sErrDown);
    ini.WriteString("Msr", "Mask" + n, std::to_string(e.Mask));
    ini.WriteString("Msr", "Color" + n, std::to_string(e.Color));
    ini.WriteString("Msr", "Check" + n, e.Check ? "1" : "0");
  }
}

void LoadConfigIni() {
  platform::IniFile ini;
  ini.Load(ConfigIniPath());  // a missing file reads as all defaults
  const std::string program = ProgramFolder();
  TConfigData d = ReadConfig(ini, program);
  PortSettings = d.Port;
  // AutoSearch is not read from the file; it is switched on after every load.
  PortSettings.AutoSearch = true;
  // ReadConfig gives an empty folder, an existing folder or the program folder, and only a value
  // ending in '/' is kept, so ArchiveDir always ends in a separator.
  ArchiveDir = EndsWithSeparator(d.ArchiveDir) ? d.ArchiveDir : program;
  MsrSettings = std::move(d.Msr);
}

bool SaveConfigIni(std::string* error) {
  TConfigData d{PortSettings, ArchiveDir, MsrSettings};
  platform::IniFile ini;
  WriteConfig(d, ini);
  return ini.Save(ConfigIniPath(), error);
}
