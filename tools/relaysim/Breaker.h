#pragma once
// The relay's breaker and its control panel, from the SWITCH section of the
// measurement configuration: the breaker's two state inputs, the panel's
// indicator inputs and selector registers (their `sim` field gives the value
// at the start), the on and off command coils and the latch-reset coils.
//
// A command to switch is carried out only while the panel's selector (the
// dispatcher control) is not at its first option ("Отключено"); otherwise it
// is refused with exception 04.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tools/relaysim/SimElement.h"

namespace relaysim {

class Breaker {
 public:
  explicit Breaker(const SimElement& section);

  // A discrete input of the panel, a holding register of a selector.
  std::optional<bool> Input(std::uint16_t address) const;
  std::optional<std::uint16_t> Register(std::uint16_t address) const;
  // Functions 5 and 6 addressed to the panel: the reply without CRC, or an
  // exception reply; nothing for other addresses.
  std::optional<std::string> Write(std::string_view frame, std::uint8_t address);

  bool IsOn() const { return on_; }

 private:
  std::uint16_t onInput_ = 0, offInput_ = 0, onCoil_ = 0, offCoil_ = 0;
  std::map<std::uint16_t, bool> indicators_;
  struct Selector {
    std::uint16_t value = 0;
    std::uint16_t options = 0;
  };
  std::map<std::uint16_t, Selector> selectors_;  // by the register read
  std::map<std::uint16_t, std::uint16_t> selectorWrites_;  // written register -> read register
  bool on_ = false;
};

}  // namespace relaysim
