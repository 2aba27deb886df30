#pragma once
// The measurement configuration: which measurements, computed measurements,
// control values and control-panel items the device offers, how each is named
// and where each lies in the device's MODBUS map. Held as four tables, read
// from the configuration files of the program folder or from the device's
// replies, and written back to one configuration file.
//
// Plain C++ without widgets; the measurement window reaches the tables
// through the names below.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXmlDocument;
class TXmlNode;

// One measurement (MSR) or computed measurement (calcMSR).
struct TMsrMask {
  std::string name;
  std::uint16_t mfunc = 0;
  std::uint16_t mbaddr_kt = 0;    // primary value: two registers, a 32-bit float
  std::uint16_t mbaddr = 0;       // secondary value: one register
  std::uint16_t mbaddr_angl = 0;  // angle: one register
  std::uint16_t prec = 0;
  std::string unit1;
  std::string unit2;
};

// One control value (CHK).
struct TCtrMask {
  std::string name;
  std::uint32_t id = 0;
  std::uint16_t mfunc = 0;
  std::string type;  // "counter", "sel", "bitfield", "float"
  std::uint16_t mbaddr = 0;
  std::uint16_t bits = 0;
  std::uint16_t LSBFirst = 0;
  std::uint16_t pr = 0;
  std::string L;
};

// One option of a control-panel selector.
struct TBlock {
  std::string name;
  std::uint16_t but = 0;
  std::uint16_t invert = 0;
  std::uint16_t turnOn = 0;
};

// One control-panel item (SWITCH).
struct TSWMask {
  std::string name;
  std::string type;  // "ind", "sel", "str"
  std::uint16_t status = 0;
  std::uint16_t mbr = 0;
  std::uint16_t turn = 0;
  std::uint16_t mbw = 0;  // "sel": the register its options write; "ind": the breaker button it governs
  std::uint16_t invert = 0;
  std::vector<TBlock> B;
};

// The SWITCH section's addresses, in the order mrOn, mrOff, mwOn, mwOff.
enum : int { SwitchReadOn = 0, SwitchReadOff = 1, SwitchWriteOn = 2, SwitchWriteOff = 3 };

// Everything the configuration holds, in one place so that a test resets it in one call.
struct TMsrConfigState {
  std::vector<TMsrMask> MsrTable;
  std::uint16_t MsrCount = 0;
  std::uint16_t MsrStartAddr = 0;
  std::vector<TMsrMask> CalcMsrTable;
  std::uint16_t CalcMsrCount = 0;
  std::uint16_t CalcMsrStartAddr = 0;
  std::vector<TCtrMask> ChkTable;
  std::uint16_t ChkCount = 0;
  std::uint16_t ChkStartAddr = 0;
  std::uint16_t ChkTimeAddr = 0;
  std::vector<TSWMask> SwitchTable;
  std::array<std::uint16_t, 4> SwitchAddrs{};
  // Why the configuration is being fetched from the device: 1 the
  // measurement window, 2 the memory map; 0 when no fetch runs.
  std::uint16_t MsrConfigPurpose = 0;
};
extern TMsrConfigState MsrConfig;

inline std::vector<TMsrMask>& MsrTable = MsrConfig.MsrTable;
inline std::uint16_t& MsrCount = MsrConfig.MsrCount;
inline std::uint16_t& MsrStartAddr = MsrConfig.MsrStartAddr;
inline std::vector<TMsrMask>& CalcMsrTable = MsrConfig.CalcMsrTable;
inline std::uint16_t& CalcMsrCount = MsrConfig.CalcMsrCount;
inline std::uint16_t& CalcMsrStartAddr = MsrConfig.CalcMsrStartAddr;
inline std::vector<TCtrMask>& ChkTable = MsrConfig.ChkTable;
inline std::uint16_t& ChkCount = MsrConfig.ChkCount;
inline std::uint16_t& ChkStartAddr = MsrConfig.ChkStartAddr;
inline std::uint16_t& ChkTimeAddr = MsrConfig.ChkTimeAddr;
inline std::vector<TSWMask>& SwitchTable = MsrConfig.SwitchTable;
inline std::array<std::uint16_t, 4>& SwitchAddrs = MsrConfig.SwitchAddrs;
inline std::uint16_t& MsrConfigPurpose = MsrConfig.MsrConfigPurpose;

// The configuration files of the program folder.
inline constexpr const char* kMsrConfigFile = "PRK10M.smr";
inline constexpr const char* kMsrConfigXmlFile = "PRK10M_smr.xml";
// More child nodes than this in a SWITCH section or one of its options are refused.
inline constexpr int kMaxSwitchNodes = 125;

// Empties the measurement, computed and control tables and their counts and
// addresses; the control panel's table and addresses stay.
void ResetMsrConfig();

// Reads the root's sections (MSR, calcMSR, CHK, SWITCH) in order; false at
// the first child of another name or one whose section does not read, and
// for a root without children. What was read before a failure stays.
bool ParseMsrMask(const TXmlDocument& doc);
bool ParseMsrSection(const TXmlNode& section);
bool ParseCalcMsrSection(const TXmlNode& section);
bool ParseChkSection(const TXmlNode& section);
// Shows the length message when the section or an option has too many nodes.
bool ParseSwitchSection(const TXmlNode& section);

// Reads the configuration file of the program folder (programDir ends in
// '/'): "PRK10M.smr", or in service mode "PRK10M_smr.xml" when that is
// missing. True when it parsed and all three value tables hold entries.
bool LoadMsrConfigFile(const std::string& programDir, bool serviceMode);

// The document the tables give: MSR, calcMSR and CHK when they hold entries,
// and the SWITCH section of the table, or the standard one when it is empty.
std::unique_ptr<TXmlDocument> BuildMsrConfigDocument();
// Writes that document to the program folder: "PRK10M_smr.xml" in service
// mode while the fetch is for the measurement window, else "PRK10M.smr".
// False when nothing was written.
bool SaveMsrConfigFiles(const std::string& programDir, bool serviceMode);

// Numbers of the configuration: decimal text, 0 for anything else.
std::uint32_t ConfigNumber(std::string_view text);
