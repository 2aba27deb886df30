#pragma once
#include "link/PortSettings.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
class IniFile;
}

// One measurement display entry of the [Msr] section: kept here between runs,
// used by the measurement window.
struct TColorCheck {
  std::string Name;
  std::string Dimension;
  bool Visible = true;
  double ErrUp = 3.0;
  double WarUp = 2.0;
  double WarDown = 1.0;
  double ErrDown = 0.0;
  std::string sErrUp = "SystemHand";
  std::string sWarUp = ".Default";
  std::string sWarDown = ".Default";
  std::string sErrDown = "WindowsUAC";
  std::uint16_t Mask = 0;
  std::int32_t Color = 0;
  bool Check = true;
};

extern std::vector<TColorCheck> MsrSettings;
// Base folder of the device archive and of the trace file; ends in '/'.
extern std::string ArchiveDir;

// Everything Config.ini holds.
struct TConfigData {
  TStorage Port;
  std::string ArchiveDir;  // as read: empty, or an existing folder, or the program folder
  std::vector<TColorCheck> Msr;
};

// The program folder with a trailing '/'.
std::string ProgramFolder();
// The file: program folder + "Config.ini".
std::filesystem::path ConfigIniPath();

// Reads all five sections; missing keys give their defaults (never fails).
TConfigData ReadConfig(const platform::IniFile& ini, const std::string& programFolder);
// Replaces the content of `ini` with every key in the program's own order.
void WriteConfig(const TConfigData& data, platform::IniFile& ini);

// Loads Config.ini into PortSettings, ArchiveDir and MsrSettings; a missing or
// unreadable file gives the defaults. ArchiveDir that is empty or does not end
// in '/' becomes the program folder. AutoSearch is switched on.
void LoadConfigIni();
// Writes PortSettings, ArchiveDir and MsrSettings to Config.ini (temporary file,
// then rename: a failure leaves the old file whole). False with a reason on failure.
bool SaveConfigIni(std::string* error = nullptr);
