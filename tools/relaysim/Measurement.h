#pragma once
// The relay's measurements: a measurement configuration (root MSRMASK) whose
// entries carry, in a `sim` field the program does not read, the values the
// relay serves in turn, one set per reading. It answers the measurement
// commands of the USB text protocol and the MODBUS reads of presence bits,
// values and the clock, and keeps a clock that can be set.
//
// `sim` of a measurement: "primary/secondary/angle;" per reading, the angle a
// number of degrees, "---" (no angle) or "none" (no vector). `sim` of a
// control value: its raw register value per reading. An entry without `sim`
// is not present in the device. `sim` of a control-panel item: its value.
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/relaysim/Breaker.h"
#include "tools/relaysim/SimElement.h"

namespace relaysim {

struct SimMeasurement {
  std::string name;
  std::uint16_t mfunc = 4;
  std::uint16_t kt = 0, reg = 0, angle = 0, prec = 0;
  std::string unit1, unit2;
  struct Values {
    float primary = 0;
    std::int16_t secondary = 0;  // raw: secondary x 10^prec
    std::int16_t angle = 0;      // degrees, or -1000 / 1000
  };
  std::vector<Values> values;  // empty: not present
};

struct SimControl {
  std::string name;
  std::uint32_t id = 0;
  std::uint16_t mfunc = 4;
  std::string type;
  std::uint16_t reg = 0, bits = 0, lsbFirst = 0, pr = 0;
  std::string list;
  std::vector<std::uint16_t> values;  // raw per reading; empty: not present
};

class Measurement {
 public:
  // Reads the configuration; nothing (with the reason) when it holds no MSR section.
  static std::optional<Measurement> FromDocument(const SimElement& root, std::string* error);

  // The reply to a measurement command of the text protocol (UTF-8); nothing
  // for other commands.
  std::optional<std::string> HandleUsb(std::string_view word, std::string_view arguments);
  // The reply (with CRC) to a MODBUS request whose CRC has been checked, when
  // the measurement side serves it; nothing for requests of the settings.
  std::optional<std::string> HandleModbus(std::string_view frame, std::uint8_t address);

  // The device clock: local time as seconds since 1970.
  std::int64_t ClockSeconds() const;
  void SetClock(std::int64_t seconds);
  // Number of readings begun (GETMSR, or the MSR presence bits over MODBUS).
  int Readings() const { return readings_; }
  // The text replies GETMSR and GETCHECK put their presence masks after the
  // rows instead of before them.
  void SetMasksLast(bool last) { masksLast_ = last; }

 private:
  std::uint16_t Mask(const std::vector<SimMeasurement>& table) const;
  std::string ValuesReply() const;
  std::string ChecksReply() const;
  std::string ConfigReply(bool checks) const;
  std::size_t Pick(std::size_t count) const;
  std::optional<bool> DiscreteInput(std::uint16_t address) const;
  std::optional<std::uint16_t> InputRegister(std::uint16_t address) const;
  std::optional<std::uint16_t> HoldingRegister(std::uint16_t address) const;
  void BeginReading();
  std::optional<std::string> ModbusReply(std::string_view frame, std::uint8_t address);

  SimElement config_;  // as served, without the `sim` fields
  std::uint16_t msrStart_ = 0, calcStart_ = 0, chkStart_ = 0, timeAddr_ = 0;
  std::vector<SimMeasurement> msr_, calc_;
  std::vector<SimControl> chk_;
  std::int64_t clockOffset_ = 0;  // device local time minus the machine's UTC time
  int readings_ = 0;
  bool masksLast_ = false;
  std::optional<Breaker> breaker_;  // the SWITCH section, when there is one
};

}  // namespace relaysim
