#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/relaysim/Access.h"
#include "tools/relaysim/DeviceModel.h"
#include "tools/relaysim/Faults.h"
#include "tools/relaysim/Measurement.h"
#include "tools/relaysim/ModbusProtocol.h"
#include "tools/relaysim/Recorder.h"
#include "tools/relaysim/UsbProtocol.h"

namespace relaysim {

enum class Protocol { Usb, Modbus };

// One piece of what the relay sends: bytes after a pause, or the hang-up.
struct Output {
  std::string bytes;
  int pauseBeforeMs = 0;
  bool hangup = false;
};

struct RelayOptions {
  Protocol protocol = Protocol::Usb;
  std::uint8_t modbusAddress = 1;
  std::string password;  // UTF-8; empty: no login needed
  int accessLevel = 1;
  std::vector<Fault> faults;
  int recorderRecords = -1;  // records the recorder starts with; -1: all of its fixture
  int recorderListed = 0;    // list-only entries of the record list (USB and MODBUS)
  int recorderMemory = 0;    // records the recorder holds at most; 0: no limit
  std::shared_ptr<SimEventLog> events;  // none: the relay keeps no event log
};

// The whole relay without the line: bytes in, bytes out. It frames the requests of its
// protocol, answers them from its device model, and plays the faults it was given.
class Relay {
 public:
  Relay(DeviceModel model, RelayOptions options);
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Every request and reply as one line of text (no time stamp; the caller adds it).
  void SetLog(std::function<void(std::string_view)> sink) { log_ = std::move(sink); }

  // Bytes from the line; what to send in answer, in order.
  std::vector<Output> Receive(std::string_view bytes);
  // The line has been quiet for a while: on MODBUS this ends a frame the relay could
  // not measure, and drops the rest of a broken one.
  std::vector<Output> InputPause();
  bool HasPendingInput() const { return !input_.empty(); }
  // True when received bytes wait for a pause in the line to end their frame.
  bool WaitsForPause() const { return options_.protocol == Protocol::Modbus && !input_.empty(); }
  // The request now starting came too early after the last byte on the line;
  // with the fault "early" it gets no reply and is not carried out.
  void RequestCameEarly();

  const DeviceModel& Model() const { return model_; }
  // The measurements the relay serves besides its settings (none without one).
  void SetMeasurement(std::optional<Measurement> measurement) {
    measurement_ = std::move(measurement);
    modbus_->SetHasInputs(measurement_.has_value());
  }
  int Commits() const { return modbus_->Commits(); }
  int AccessLevel() const { return access_.Level(); }

 private:
  std::vector<Output> UsbLine(std::string line);
  std::vector<Output> ModbusFrame(std::string frame);
  // Silence and hang-up; true when the request gets no reply.
  bool Suppressed(std::string_view name, std::vector<Output>& out);
  // Lost, garble, bad CRC and split on a reply that is ready to go. `alias` is a
  // second name of the request (a MODBUS event command's text-protocol word)
  // that lost and bad CRC faults also take.
  void Send(std::string reply, std::string_view name, std::vector<Output>& out, std::string_view alias = {});
  void Log(std::string_view line) {
    if (log_) log_(line);
  }

  DeviceModel model_;
  Access access_;
  RelayOptions options_;
  std::unique_ptr<UsbProtocol> usb_;
  std::unique_ptr<ModbusProtocol> modbus_;
  std::unique_ptr<Recorder> recorder_;
  std::optional<Measurement> measurement_;
  std::function<void(std::string_view)> log_;
  std::string input_;
  int requests_ = 0;
  bool hungUp_ = false;
  bool dropEarly_ = false;  // the frame being received came too early and is refused
};

}  // namespace relaysim
