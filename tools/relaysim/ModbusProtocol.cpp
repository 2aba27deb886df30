/*
 * Answers MODBUS RTU frames on the relay's holding registers. Handle offers each frame to the
 * event log first, then sends function 3 to ReadHolding and functions 6 and 16 to WriteSingle and
 * WriteMultiple, which both go through WriteRegisters; any other function gets an exception reply.
 * Reads look in the fixed registers (identity texts, access word, address) before the model's
 * settings. Writes run on a copy of the model, so a request that fails partway leaves the model,
 * the login and the commit count unchanged.
 */
#include "tools/relaysim/ModbusProtocol.h"

#include <vector>

#include "tools/relaysim/SimCrc.h"
#include "tools/relaysim/SimText.h"

namespace relaysim {
namespace {

// Reads the big-endian word at `at`; the caller must already have checked that both bytes exist.
std::uint16_t Be16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) << 8 | static_cast<std::uint8_t>(bytes[at + 1]));
}

void PutBe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

// A result of 0 means no exception, which callers test as false; any status other than Ok and
// BadValue becomes an illegal address.
std::uint8_t ExceptionFor(WriteStatus status) {
  switch (status) {
    case WriteStatus::Ok: return 0;
    case WriteStatus::BadValue: return exc::kIllegalValue;
    default: return exc::kIllegalAddress;
  }
}

}  // namespace

// Fixed-size functions take 8 bytes: address, function, two words and the CRC. Functions 15 and 16
// carry a byte count at offset 6, so the length is 7 header bytes, that count and 2 CRC bytes: a
// count of 4 gives 13.
int ModbusProtocol::RequestLength(std::string_view head) {
  if (head.size() < 2) return 0;
  switch (static_cast<std::uint8_t>(head[1])) {
    case 1: case 2: case 3: case 4: case 5: case 6:
      return 8;
    case 15: case 16:
      if (head.size() < 7) return 0;
      return 9 + static_cast<std::uint8_t>(head[6]);
    default:
      return -1;
  }
}

std::string ModbusProtocol::ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
  std::string reply;
  reply.push_back(static_cast<char>(address));
  reply.push_back(static_cast<char>(function | 0x80));
  reply.push_back(static_cast<char>(code));
  AppendCrc(reply);
  return reply;
}

std::optional<std::string> ModbusProtocol::Handle(std::string_view frame) {
  if (frame.size() < 4) return std::nullopt;
  auto address = static_cast<std::uint8_t>(frame[0]);
  if (address != address_ && address != 0) return std::nullopt;
  auto function = static_cast<std::uint8_t>(frame[1]);
  std::string reply;
  // The event log sees every frame first, broadcasts included, and its answer wins over the
  // settings registers; for a broadcast its work is done but the reply is dropped.
  if (auto events = events_ ? events_->HandleModbus(frame, address_, access_.MayWrite()) : std::nullopt) {
    if (address == 0) return std::nullopt;
    return events;
  }
  switch (function) {
    case 3: reply = ReadHolding(frame); break;
    case 6: reply = WriteSingle(frame); break;
    case 16: reply = WriteMultiple(frame); break;
    case 2:
    case 4:
      // With measurements the relay has inputs: an address that no function
      // holds is no register; without them the function is not there.
      reply = ExceptionReply(address_, function, hasInputs_ ? exc::kIllegalAddress : exc::kIllegalFunction);
      break;
    default: reply = ExceptionReply(address_, function, exc::kIllegalFunction);
  }
  if (address == 0) return std::nullopt;  // a broadcast is carried out but not answered
  return reply;
}

std::optional<std::uint16_t> ModbusProtocol::FixedRegister(std::uint16_t address) const {
  if (address >= reg::kIdentityFirst && address < reg::kIdentityEnd) {
    Identity id = model_.GetIdentity();
    const std::string* texts[] = {&model_.DeviceName(), &id.orderCode,  &id.serial,    &id.firmware,
                                  &id.object,           &id.substation, &id.connection};
    // Each text takes 8 registers: address 0x000A is block 1, the order code, at offset 2, the
    // word made from bytes 4 and 5.
    int block = (address - reg::kIdentityFirst) / 8;
    int offset = (address - reg::kIdentityFirst) % 8;
    // 16 bytes of code page 1251, first character in the high byte, zeros after the text.
    std::string bytes = Utf8ToCp1251(*texts[block]);
    // Pads with zeros and cuts a longer text to its first 16 bytes.
    bytes.resize(16, '\0');
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * offset]) << 8 |
                                      static_cast<std::uint8_t>(bytes[2 * offset + 1]));
  }
  if (address == reg::kAccessWord) return static_cast<std::uint16_t>(access_.Level());
  if (address == reg::kAddress) return address_;
  return std::nullopt;
}

std::string ModbusProtocol::ReadHolding(std::string_view frame) {
  if (frame.size() != 8) return ExceptionReply(address_, 3, exc::kIllegalValue);
  std::uint16_t first = Be16(frame, 2);
  std::uint16_t count = Be16(frame, 4);
  // 125 registers is the most whose 250 data bytes fit the one-byte count.
  if (count < 1 || count > 125) return ExceptionReply(address_, 3, exc::kIllegalValue);
  // The sum is computed in int, so first 0xFFFF with count 2 gives 0x10001 and is refused instead
  // of wrapping to register 0.
  if (first + count > 0x10000) return ExceptionReply(address_, 3, exc::kIllegalAddress);
  std::string reply;
  reply.push_back(static_cast<char>(address_));
  reply.push_back(3);
  reply.push_back(static_cast<char>(2 * count));
  for (std::uint32_t a = first; a < first + count; ++a) {
    auto address = static_cast<std::uint16_t>(a);
    // The identity texts come first: register 0 is the device's name even where a
    // settings row shares the address.
    if (auto fixed = FixedRegister(address)) {
      PutBe16(reply, *fixed);
    } else if (auto ref = model_.FindRegister(address)) {
      PutBe16(reply, model_.ReadRegister(*ref->item, ref->offset));
    } else {
      // One unknown register anywhere in the range fails the whole read and drops the partial
      // reply.
      return ExceptionReply(address_, 3, exc::kIllegalAddress);
    }
  }
  AppendCrc(reply);
  return reply;
}

std::uint8_t ModbusProtocol::WriteRegisters(std::uint16_t first, const std::uint16_t* values, std::size_t count) {
  if (first + count > 0x10000) return exc::kIllegalAddress;
  DeviceModel copy = model_;
  bool commit = false;
  std::string password;
  for (std::size_t i = 0; i < count; ++i) {
    auto address = static_cast<std::uint16_t>(first + i);
    if (address == reg::kCommit) {
      if (values[i] != reg::kCommitValue) return exc::kIllegalValue;
      commit = true;
    } else if (address == reg::kPassword || address == reg::kPassword + 1) {
      password.push_back(static_cast<char>(values[i] >> 8));
      password.push_back(static_cast<char>(values[i] & 0xFF));
    } else if (auto ref = copy.FindRegister(address)) {
      // Access is checked as it stood before this request; a password in the same request logs in
      // only after the loop.
      if (!access_.MayWrite()) return exc::kIllegalFunction;
      if (std::uint8_t code = ExceptionFor(copy.WriteRegister(*ref->item, ref->offset, values[i]))) return code;
    } else {
      return exc::kIllegalAddress;
    }
  }
  if (!password.empty()) {
    if (password.size() != 4) return exc::kIllegalValue;  // both registers or nothing
    access_.Login(Cp1251ToUtf8(password));
  }
  // The commit counts only when every register of the request was taken.
  if (commit) ++commits_;
  model_ = std::move(copy);
  return 0;
}

std::string ModbusProtocol::WriteSingle(std::string_view frame) {
  if (frame.size() != 8) return ExceptionReply(address_, 6, exc::kIllegalValue);
  std::uint16_t address = Be16(frame, 2);
  std::uint16_t value = Be16(frame, 4);
  if (std::uint8_t code = WriteRegisters(address, &value, 1)) return ExceptionReply(address_, 6, code);
  // Repeats function, register and value from the request, with the address byte set to the
  // relay's own.
  std::string reply(frame.substr(0, 6));  // the echo of the request
  reply[0] = static_cast<char>(address_);
  AppendCrc(reply);
  return reply;
}

std::string ModbusProtocol::WriteMultiple(std::string_view frame) {
  if (frame.size() < 9) return ExceptionReply(address_, 16, exc::kIllegalValue);
  std::uint16_t first = Be16(frame, 2);
  std::uint16_t count = Be16(frame, 4);
  auto bytes = static_cast<std::uint8_t>(frame[6]);
  // 123 registers keeps the byte count under 256; that count must match both the register count
  // and the frame length including the 2 CRC bytes.
  if (count < 1 || count > 123 || bytes != 2 * count || frame.size() != 9u + bytes)
    return ExceptionReply(address_, 16, exc::kIllegalValue);
  std::vector<std::uint16_t> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(Be16(frame, 7 + 2 * i));
  if (std::uint8_t code = WriteRegisters(first, values.data(), values.size()))
    return ExceptionReply(address_, 16, code);
  std::string reply;
  reply.push_back(static_cast<char>(address_));
  reply.push_back(16);
  PutBe16(reply, first);
  PutBe16(reply, count);
  AppendCrc(reply);
  return reply;
}

}  // namespace relaysim
