#pragma once
#include <string>
#include <string_view>

#include "tools/relaysim/Access.h"
#include "tools/relaysim/DeviceModel.h"
#include "tools/relaysim/EventLog.h"

namespace relaysim {

// The relay's side of the USB text protocol: one command line in, one reply line out.
// Lines are UTF-8 here; the caller converts the wire's code page 1251.
class UsbProtocol {
 public:
  UsbProtocol(DeviceModel& model, Access& access, int modbusAddress)
      : model_(model), access_(access), modbusAddress_(modbusAddress) {}

  // The reply to one command line (without its LF). "ERROR" for anything refused.
  std::string Handle(std::string_view line);
  // The event log that answers the event commands; none: they get "ERROR".
  void SetEventLog(SimEventLog* log) { events_ = log; }

  // The command word of a line: its text up to the first blank.
  static std::string_view CommandWord(std::string_view line);

  // Replies that do not depend on a request's arguments.
  std::string InfoReply() const;
  std::string DescSelReply() const;
  std::string AnalogSelReply() const;
  std::string MenuListReply() const;
  std::string SubItemsReply(const SimMenu& menu) const;

 private:
  std::string Identify(std::string_view argument);
  std::string SetValue(std::string_view arguments);
  std::string SetString(std::string_view arguments);
  std::string SetPhases(std::string_view arguments);
  std::string SubItems(std::string_view arguments) const;

  DeviceModel& model_;
  Access& access_;
  int modbusAddress_;
  SimEventLog* events_ = nullptr;
};

}  // namespace relaysim
