#include "link/ConnectDevice.h"

#include "link/Comm.h"
#include "link/Crc16.h"
#include "link/MainWindowLink.h"
#include "link/ModbusFrame.h"
#include "link/PortProblems.h"
#include "link/PortSettings.h"
#include "link/SerialPort.h"
#include "link/UnitCommEngine.h"
#include "xml/XmlConvert.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <thread>

namespace {

constexpr int kCodePage = 1251;

std::string ToWire(const std::string& utf8) { return Utf8ToAnsi(utf8, kCodePage); }
std::string FromWire(const std::string& bytes) { return AnsiToUtf8(bytes, kCodePage); }

// The identity reply of the text protocol; a reply too long to be an identity closes the port.
std::string AskIdentity(TRequestEngine& engine, TComm& comm, const std::string& command) {
  std::string reply;
  comm.Query(command, reply);
  engine.TraceDirectExchange(command, reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size());
  std::string id = FilterErrorReply(reply);
  if (id.size() > kMaxIdentityLength) {
    comm.ClosePort();
    id.clear();
  }
  return id;
}

// One MODBUS transaction of the identification step `step`; true with `reply`
// filled when all of the reply asked for came with a right CRC. Bytes that did
// not come are no data: a shorter reply is none, however its zeros add up to a
// check sum, and an exception frame is the device refusing the step, noted
// with its code.
bool Transaction(TRequestEngine& engine, TComm& comm, const std::vector<std::uint8_t>& frame,
                 std::size_t replyLength, std::vector<std::uint8_t>& reply, TRefusedStep step) {
  TxFrame = frame;
  std::vector<std::uint8_t> request = WithCrc(TxFrame);
  reply.assign(replyLength, 0);
  bool ok = comm.Transact(request, static_cast<int>(request.size()) - 1, static_cast<int>(replyLength) - 1, reply);
  const std::size_t got = std::min(comm.LastTransactCount(), reply.size());
  engine.TraceDirectExchange(TraceOn ? ModbusTraceText(TxFrame) : std::string(), reply.data(), got);
  if (!ok) return false;
  if (got == kModbusExceptionLength && IsModbusException(reply.data(), got) && CheckCrc(reply, got - 1)) {
    NoteDeviceRefusal(step, reply[2]);
    return false;
  }
  return got == replyLength && !IsModbusException(reply.data(), got) && CheckCrc(reply, replyLength - 1);
}

std::string IdentifyModbus(TRequestEngine& engine, TComm& comm, const std::string& passwordWire) {
  int address = 0;
  if (CheckModbusAddress(PortSettings.ModbusAddress, address) != ModbusAddressCheck::Ok) return {};
  const auto slave = static_cast<std::uint8_t>(address);
  std::vector<std::uint8_t> reply;
  std::string id;
  // Only a read reply of the 16 identity bytes holds the identity.
  if (Transaction(engine, comm, ReadHoldingRegistersFrame(slave, 0x0000, 8), 21, reply, TRefusedStep::Identity) &&
      reply[1] == 0x03 && reply[2] == 16) {
    for (std::size_t i = 3; i < 19 && reply[i] != 0; ++i) id += static_cast<char>(reply[i]);
  }
  if (!id.empty()) {
    bool passwordAccepted = true;
    if (!passwordWire.empty()) {
      // The two password registers take exactly four characters.
      std::vector<std::uint8_t> data(passwordWire.begin(), passwordWire.end());
      passwordAccepted = data.size() == 4 &&
                         Transaction(engine, comm, WriteRegistersFrame(slave, 0x008B, data), 8, reply,
                                     TRefusedStep::Password) &&
                         reply[1] == 0x10 && reply[3] == 0x8B;
    }
    if (passwordAccepted &&
        Transaction(engine, comm, ReadHoldingRegistersFrame(slave, 0x0088, 1), 7, reply, TRefusedStep::AccessLevel) &&
        reply[1] == 0x03 && reply[2] == 2) {
      AccessLevel = static_cast<std::uint16_t>(reply[3] * 256 + reply[4]);
    }
  }
  TxFrame.clear();
  return id;
}

}  // namespace

bool PasswordIsSendable(const std::string& password) {
  for (unsigned char c : password)
    if (c == '"' || c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string GetIdCommand(const std::string& password, bool quoted) {
  if (password.empty() || !PasswordIsSendable(password)) return "GETID";
  return quoted ? "GETID \"" + password + "\"" : "GETID " + password;
}

bool SplitAccessLevel(std::string& id, std::uint16_t& level) {
  const std::size_t open = id.find('<');
  if (open == std::string::npos) return false;
  const std::size_t close = id.find('>');
  level = 0;
  if (close != std::string::npos && close > open + 1) {
    unsigned value = 0;
    const char* first = id.data() + open + 1;
    const char* last = id.data() + close;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && ptr == last && value <= 0xFFFF) level = static_cast<std::uint16_t>(value);
  }
  id.erase(open);
  return true;
}

std::string ConnectDevice(TRequestEngine& engine, const TIdentifyPorts& ports) {
  // Only what this device reports in this identification counts.
  AccessLevel = 0;
  NotePortProblem("", 0);
  NoteDeviceRefusal(TRefusedStep::None, 0);
  if (!PortsPresent && engine.RefreshPortLists) engine.RefreshPortLists();
  if (!PortsPresent) {
    if (engine.Ask) engine.Ask("Поиск порта", "В системе нет последовательных портов", 4, 0);
    return {};
  }
  engine.EnsurePort();
  TComm& comm = *engine.Comm();

  const bool modbus = PortSettings.ModbusMode != 0;
  const std::string passwordWire = ToWire(DevicePassword);
  std::string id;
  const std::string& portName = modbus ? PortSettings.ModbusPortName : PortSettings.UsbPortName;
  const TBaudRate baudRate = BaudRateFromText(modbus ? PortSettings.ModbusBaudRate : PortSettings.UsbBaudRate);
  const auto parity = modbus ? static_cast<TParityBits>(ParityBitsFromText(PortSettings.ModbusParity)) : prNone;
  const bool wasOpen = comm.IsOpenWith(portName, baudRate, parity);
  const bool opened = comm.OpenPort(portName, baudRate, parity);
  if (!opened) NotePortProblem(portName, comm.OpenError());
  if (opened) {
    // A text link opened just now gets a moment to settle; one already open
    // needs none. A MODBUS device needs only the framing silence, which the
    // first request keeps counted from the opening.
    if (!wasOpen && !modbus) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    id = modbus ? IdentifyModbus(engine, comm, passwordWire)
                : AskIdentity(engine, comm, GetIdCommand(passwordWire, true));
    if (id.empty() && comm.LineWasBusy()) {
      // The device is there, still sending a reply given up: nothing was
      // asked of it, and no other port is searched for it.
      NoteLineBusy(portName);
      engine.ReleasePort();
      return {};
    }
  }
  if (id.size() > kMaxIdentityLength) {
    comm.ClosePort();
    id.clear();
  }

  const bool search = id.empty() && !modbus && ports.AutoPortChecked && ports.AutoPortChecked() &&
                      SearchBeyondConfiguredPort(engine.Ask, PortSettings.UsbPortName);
  if (search && ports.UsbPortList) {
    for (const std::string& port : ports.UsbPortList()) {
      if (!comm.OpenPort(port, BaudRateFromText(PortSettings.UsbBaudRate), prNone)) continue;
      id = AskIdentity(engine, comm, GetIdCommand(passwordWire, false));
      if (!id.empty()) {
        NotePortProblem("", 0);
        // A configured stable link to this very port keeps its name.
        if (!IsSamePort(port, PortSettings.UsbPortName)) PortSettings.UsbPortName = port;
        ConnectionText = ConnectionSummary(false, PortSettings.UsbPortName, "", RirevMode);
        break;
      }
    }
  }

  if (id.empty()) {
    engine.ReleasePort();
    return {};
  }
  std::uint16_t level = 0;
  if (SplitAccessLevel(id, level)) AccessLevel = level;
  return FromWire(id);
}
