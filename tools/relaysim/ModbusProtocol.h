#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/relaysim/Access.h"
#include "tools/relaysim/DeviceModel.h"
#include "tools/relaysim/EventLog.h"

namespace relaysim {

// Fixed holding registers of the relay.
namespace reg {
constexpr std::uint16_t kIdentityFirst = 0x0000;  // 7 texts of 8 registers: name, order code,
constexpr std::uint16_t kIdentityEnd = 0x0038;    // serial, firmware, object, substation, connection
constexpr std::uint16_t kAccessWord = 0x0088;
constexpr std::uint16_t kCommit = 0x0089;  // 0x54FC stores the written settings
constexpr std::uint16_t kCommitValue = 0x54FC;
constexpr std::uint16_t kPassword = 0x008B;  // two registers, the 4 characters in order
constexpr std::uint16_t kAddress = 0x0F44;
}  // namespace reg

// MODBUS exception codes the relay answers with.
namespace exc {
constexpr std::uint8_t kIllegalFunction = 0x01;  // also: a write refused without access
constexpr std::uint8_t kIllegalAddress = 0x02;   // no such register, or not writable
constexpr std::uint8_t kIllegalValue = 0x03;     // bad count or a value the setting refuses
}  // namespace exc

// The relay's side of MODBUS RTU: functions 3, 6 and 16 on its holding registers.
class ModbusProtocol {
 public:
  ModbusProtocol(DeviceModel& model, Access& access, std::uint8_t address)
      : model_(model), access_(access), address_(address) {}

  // Length of the request frame that starts with `head` (CRC included): 0 while too few
  // bytes are there to tell, -1 for a function whose length the relay cannot know (the
  // frame then ends with a pause in the line).
  static int RequestLength(std::string_view head);

  // The reply (with CRC) to a frame whose CRC has been checked; nothing for a frame to
  // another address or a broadcast.
  std::optional<std::string> Handle(std::string_view frame);

  std::uint8_t Address() const { return address_; }
  // The event log that serves its command block and event records.
  void SetEventLog(SimEventLog* log) { events_ = log; }
  // The relay serves measurements: it has discrete inputs and input registers.
  void SetHasInputs(bool has) { hasInputs_ = has; }
  int Commits() const { return commits_; }

  static std::string ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code);

 private:
  std::string ReadHolding(std::string_view frame);
  std::string WriteSingle(std::string_view frame);
  std::string WriteMultiple(std::string_view frame);
  std::optional<std::uint16_t> FixedRegister(std::uint16_t address) const;
  // Writes registers one after the other on a copy of the model, which replaces the
  // model only when every register was taken; otherwise the exception code.
  std::uint8_t WriteRegisters(std::uint16_t first, const std::uint16_t* values, std::size_t count);

  DeviceModel& model_;
  Access& access_;
  std::uint8_t address_;
  int commits_ = 0;
  SimEventLog* events_ = nullptr;
  bool hasInputs_ = false;
};

}  // namespace relaysim
