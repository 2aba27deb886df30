/*
 * Builds a model of the breaker and its panel from one configuration section and answers MODBUS
 * reads and writes for it. The constructor reads the coil and input addresses, the panel's
 * indicators and its selectors into maps. Input and Register answer reads from those maps and from
 * on_. Write handles functions 5 and 6: it changes a selector value or on_ and returns an echo
 * reply or an exception reply. Selector values set through Write are what later allow or refuse
 * switch commands.
 */
#include "tools/relaysim/Breaker.h"

#include <charconv>

namespace relaysim {
namespace {

// Returns 0 when the field is missing or does not start with decimal digits. from_chars stops at
// the first non-digit, so "12x" gives 12. Because of this, an address of 0 stands for "not
// configured".
std::uint16_t Word(const SimElement& e, std::string_view field) {
  const std::string* text = e.Field(field);
  std::uint16_t value = 0;
  if (text) std::from_chars(text->data(), text->data() + text->size(), value);
  return value;
}

// Reads a big-endian 16-bit value from the two bytes at `at` and `at + 1`. Write reads up to index
// 5, so its frame must hold at least six bytes.
std::uint16_t Be16(std::string_view frame, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(frame[at]) << 8 | static_cast<std::uint8_t>(frame[at + 1]));
}

// Builds an exception reply with no CRC: the address, the function with its high bit set, then the
// code. For example, function 6 with code 3 gives the bytes 0x86 0x03.
std::string Exception(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
  return std::string{static_cast<char>(address), static_cast<char>(function | 0x80), static_cast<char>(code)};
}

constexpr std::uint16_t kLatchRelays = 0x0010;
constexpr std::uint16_t kLatchIndication = 0x0011;

}  // namespace

Breaker::Breaker(const SimElement& section)
    : onInput_(Word(section, "mrOn")),
      offInput_(Word(section, "mrOff")),
      onCoil_(Word(section, "mwOn")),
      offCoil_(Word(section, "mwOff")) {
  for (const SimElement& s : section.children) {
    if (s.name != "S") continue;
    const std::string* type = s.Field("type");
    if (!type) continue;
    if (*type == "ind") indicators_[Word(s, "mbr")] = Word(s, "sim") != 0;
    if (*type == "sel") {
      Selector selector;
      selector.value = Word(s, "sim");
      for (const SimElement& b : s.children)
        if (b.name == "B") ++selector.options;
      selectors_[Word(s, "mbr")] = selector;
      // A selector is written through its mbw register but read and stored under its mbr register.
      selectorWrites_[Word(s, "mbw")] = Word(s, "mbr");
    }
  }
}

std::optional<bool> Breaker::Input(std::uint16_t address) const {
  // The `!= 0` tests stop an unconfigured input from answering reads of address 0.
  if (onInput_ != 0 && address == onInput_) return on_;
  if (offInput_ != 0 && address == offInput_) return !on_;
  if (auto it = indicators_.find(address); it != indicators_.end()) return it->second;
  return std::nullopt;
}

std::optional<std::uint16_t> Breaker::Register(std::uint16_t address) const {
  if (auto it = selectors_.find(address); it != selectors_.end()) return it->second.value;
  return std::nullopt;
}

std::optional<std::string> Breaker::Write(std::string_view frame, std::uint8_t address) {
  const auto function = static_cast<std::uint8_t>(frame[1]);
  const std::uint16_t reg = Be16(frame, 2);
  const std::uint16_t value = Be16(frame, 4);
  // A successful reply to function 5 or 6 repeats bytes 1 to 5 of the request (function, register,
  // value) after the relay's own address.
  const std::string echo = std::string{static_cast<char>(address)} + std::string(frame.substr(1, 5));
  if (function == 6) {
    auto write = selectorWrites_.find(reg);
    if (write == selectorWrites_.end()) return std::nullopt;
    Selector& selector = selectors_[write->second];
    // The value must be an option index. With three B children, 0 to 2 are accepted and 3 gives
    // exception 03.
    if (value >= selector.options) return Exception(address, function, 3);
    selector.value = value;
    return echo;
  }
  if (function != 5) return std::nullopt;
  // The latch-reset coils accept only 0x0000 and change no state.
  if (reg == kLatchRelays || reg == kLatchIndication) return value == 0x0000 ? echo : Exception(address, function, 3);
  if (reg != onCoil_ && reg != offCoil_) return std::nullopt;
  // 0xFF00 is the MODBUS value for switching a coil on. Any other value, including 0x0000, is
  // refused.
  if (value != 0xFF00) return Exception(address, function, 3);
  // Remote control switched off at the panel's selector: commands are refused.
  for (const auto& [readRegister, selector] : selectors_)
    if (selector.value == 0) return Exception(address, function, 4);
  // With no selectors configured the check above never refuses. The on coil sets on_ and the off
  // coil clears it.
  on_ = reg == onCoil_;
  return echo;
}

}  // namespace relaysim
