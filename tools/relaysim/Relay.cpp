/*
 * Turns raw line bytes into requests and replies for one simulated relay. Receive buffers input_
 * and cuts it into text lines ending in a line feed, or into MODBUS frames of the length
 * ModbusProtocol reports. InputPause ends a MODBUS frame whose length could not be told. UsbLine
 * and ModbusFrame count each request in requests_ and apply faults that withhold or replace the
 * reply. They then ask the recorder, the measurement and the protocol handler in turn, and Send
 * applies reply faults, logs, and cuts the reply into Output pieces.
 */
#include "tools/relaysim/Relay.h"

#include "tools/relaysim/SimCrc.h"
#include "tools/relaysim/SimText.h"

namespace relaysim {
namespace {

constexpr std::size_t kMaxLine = 64 * 1024;  // a longer "line" is noise, not a command
constexpr std::size_t kMaxFrame = 300;       // MODBUS RTU frames are at most 256 bytes

// The first register of a request (bytes 2 and 3) as four upper-case hex digits.
std::string RegisterHex(std::string_view frame) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 2; i < 4; ++i) {
    const auto b = static_cast<unsigned char>(frame[i]);
    hex += digits[b >> 4];
    hex += digits[b & 0x0F];
  }
  return hex;
}

}  // namespace

Relay::Relay(DeviceModel model, RelayOptions options)
    : model_(std::move(model)), access_(options.password, options.accessLevel), options_(std::move(options)) {
  usb_ = std::make_unique<UsbProtocol>(model_, access_, options_.modbusAddress);
  modbus_ = std::make_unique<ModbusProtocol>(model_, access_, options_.modbusAddress);
  recorder_ = std::make_unique<Recorder>(options_.recorderRecords, options_.recorderListed,
                                         options_.recorderMemory);
  usb_->SetEventLog(options_.events.get());
  modbus_->SetEventLog(options_.events.get());
}

std::vector<Output> Relay::Receive(std::string_view bytes) {
  std::vector<Output> out;
  if (hungUp_) return out;
  input_.append(bytes);
  if (options_.protocol == Protocol::Usb) {
    std::size_t lf;
    // hungUp_ is checked per line because a hang-up fault can fire partway through a batch. The
    // lines after it stay unprocessed.
    while (!hungUp_ && (lf = input_.find('\n')) != std::string::npos) {
      std::string line = input_.substr(0, lf);
      input_.erase(0, lf + 1);
      // A CR before the LF is dropped, and blank lines are skipped without counting as requests.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      for (auto& o : UsbLine(std::move(line))) out.push_back(std::move(o));
    }
    // What remains is an unfinished line. Past 64 KiB it is thrown away.
    if (input_.size() > kMaxLine) {
      Log("-- " + std::to_string(input_.size()) + " bytes without a line end dropped");
      input_.clear();
    }
    return out;
  }
  while (!hungUp_) {
    // A length of 0 or less means the frame's size cannot be told from its start. Such bytes wait
    // for InputPause.
    int length = ModbusProtocol::RequestLength(input_);
    if (length <= 0 || input_.size() < static_cast<std::size_t>(length)) break;
    std::string frame = input_.substr(0, static_cast<std::size_t>(length));
    input_.erase(0, static_cast<std::size_t>(length));
    for (auto& o : ModbusFrame(std::move(frame))) out.push_back(std::move(o));
  }
  // Bytes that still form no frame once past 300 are dropped with a log line.
  if (input_.size() > kMaxFrame) {
    Log("-- RX " + HexForLog(input_) + " (no frame, dropped)");
    input_.clear();
  }
  return out;
}

std::vector<Output> Relay::InputPause() {
  std::vector<Output> out;
  if (input_.empty() || hungUp_) return out;
  std::string rest;
  // input_ is emptied before ModbusFrame runs. On USB, the swap back restores the unfinished line
  // unchanged.
  rest.swap(input_);
  if (options_.protocol == Protocol::Modbus) return ModbusFrame(std::move(rest));
  input_.swap(rest);  // a text line simply waits for its end
  return out;
}

bool Relay::Suppressed(std::string_view name, std::vector<Output>& out) {
  // A hang-up fires once more requests have arrived than f.remaining, so with remaining 3 the
  // fourth request gets the hang-up Output. It is checked before silence.
  for (auto& f : options_.faults)
    if (f.kind == Fault::Kind::Hangup && requests_ > f.remaining) {
      Log("-- hang-up");
      hungUp_ = true;
      out.push_back(Output{{}, 0, true});
      return true;
    }
  for (auto& f : options_.faults)
    if (f.kind == Fault::Kind::Silence && f.Take(name)) {
      Log("-- no reply (silence)");
      return true;
    }
  return false;
}

void Relay::Send(std::string reply, std::string_view name, std::vector<Output>& out, std::string_view alias) {
  // Lost and bad CRC faults can match either the request name or its alias. Garble and split match
  // the name only.
  const auto takes = [&](Fault& f) { return f.Take(name) || (!alias.empty() && f.Take(alias)); };
  for (auto& f : options_.faults)
    if (f.kind == Fault::Kind::Lost && takes(f)) {
      Log("-- carried out, reply lost");
      return;
    }
  for (auto& f : options_.faults)
    if (f.kind == Fault::Kind::BadCrc && options_.protocol == Protocol::Modbus && reply.size() >= 3 && takes(f)) {
      reply.back() = static_cast<char>(reply.back() ^ 0xFF);
      Log("-- CRC spoiled");
    }
  for (auto& f : options_.faults)
    if (f.kind == Fault::Kind::Garble && !reply.empty() && f.Take(name)) {
      // The middle byte is XORed with 0x55, for example byte 5 of a 10-byte reply. If that would
      // make a line feed, 0x56 is used instead, which also changes the byte.
      std::size_t at = reply.size() / 2;
      char changed = static_cast<char>(reply[at] ^ 0x55);
      if (changed == '\n') changed = static_cast<char>(reply[at] ^ 0x56);  // never end a text line early
      reply[at] = changed;
      Log("-- byte " + std::to_string(at) + " garbled");
    }
  // Logged after garble and bad CRC, so the log shows the bytes actually sent. USB text is logged
  // in UTF-8 without its line feed.
  if (options_.protocol == Protocol::Usb) {
    std::string_view text(reply);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    Log("TX " + EscapeForLog(Cp1251ToUtf8(text)));
  } else {
    Log("TX " + HexForLog(reply));
  }
  for (auto& f : options_.faults)
    if (f.kind == Fault::Kind::Split && f.Take(name)) {
      // Cuts the reply into chunks of f.chunk bytes: the first goes without a pause, and every
      // later one waits f.pauseMs. A 10-byte reply in chunks of 4 goes as 4, 4 and 2 bytes.
      for (std::size_t at = 0; at < reply.size(); at += static_cast<std::size_t>(f.chunk))
        out.push_back(Output{reply.substr(at, static_cast<std::size_t>(f.chunk)), at == 0 ? 0 : f.pauseMs, false});
      return;
    }
  out.push_back(Output{std::move(reply), 0, false});
}

std::vector<Output> Relay::UsbLine(std::string line) {
  std::vector<Output> out;
  std::string text = Cp1251ToUtf8(line);
  Log("RX " + EscapeForLog(text));
  // Counted before the fault checks, so this request counts toward a hang-up threshold.
  ++requests_;
  std::string name(UsbProtocol::CommandWord(text));
  if (Suppressed(name, out)) return out;
  std::string reply;
  for (auto& f : options_.faults)
    if (f.kind == Fault::Kind::Error && f.Take(name)) {
      reply = "ERROR";
      Log("-- ERROR in place of the reply");
      break;
    }
  // A reply forced by an error fault skips every handler. The measurement gets the command word
  // and the rest of the line.
  if (reply.empty() && measurement_)
    if (auto answer = measurement_->HandleUsb(name, std::string_view(text).substr(name.size()))) reply = *answer;
  if (reply.empty()) {
    // The recorder's replies are in the line's code page already, or binary.
    if (auto recorded = recorder_->HandleUsb(text)) {
      Send(std::move(*recorded), name, out);
      return out;
    }
    reply = usb_->Handle(text);
  }
  // Handler replies are UTF-8 and are converted to code page 1251 here.
  Send(Utf8ToCp1251(reply) + "\n", name, out);
  return out;
}

void Relay::RequestCameEarly() {
  for (const auto& f : options_.faults)
    if (f.kind == Fault::Kind::Early) dropEarly_ = true;
}

std::vector<Output> Relay::ModbusFrame(std::string frame) {
  std::vector<Output> out;
  // The early frame is refused before its CRC is even checked.
  if (dropEarly_) {
    dropEarly_ = false;
    Log("-- RX " + HexForLog(frame) + " (too early, dropped)");
    return out;
  }
  if (!HasValidCrc(frame)) {
    Log("-- RX " + HexForLog(frame) + " (bad CRC, dropped)");
    return out;
  }
  auto address = static_cast<std::uint8_t>(frame[0]);
  // Frames for another address are logged and ignored without counting as requests. Address 0 is
  // broadcast.
  if (address != modbus_->Address() && address != 0) {
    Log("-- RX " + HexForLog(frame) + " (for address " + std::to_string(address) + ")");
    return out;
  }
  Log("RX " + HexForLog(frame));
  ++requests_;
  auto function = static_cast<std::uint8_t>(frame[1]);
  // Faults name a MODBUS request by function and first register, for example "F6@FF80" for a
  // single write to 0xFF80.
  std::string name = "F" + std::to_string(function);
  if (frame.size() >= 4) name += "@" + RegisterHex(frame);
  if (Suppressed(name, out)) return out;
  // A write of an event command is also named by the text protocol's word for it.
  const std::string command = options_.events && address != 0 ? options_.events->ModbusCommandWord(frame) : "";
  for (auto& f : options_.faults)
    if (f.kind == Fault::Kind::Exception && (f.Take(name) || (!command.empty() && f.Take(command)))) {
      Log("-- exception " + std::to_string(f.code) + " in place of the reply");
      // The exception carries the relay's own address.
      Send(ModbusProtocol::ExceptionReply(modbus_->Address(), function, static_cast<std::uint8_t>(f.code)), name, out);
      return out;
    }
  // Broadcasts skip the recorder and the measurement and go only to the protocol handler.
  if (address != 0)
    if (auto recorded = recorder_->HandleModbus(frame, modbus_->Address())) {
      Send(std::move(*recorded), name, out);
      return out;
    }
  std::optional<std::string> reply;
  if (measurement_ && address != 0) reply = measurement_->HandleModbus(frame, modbus_->Address());
  if (!reply) reply = modbus_->Handle(frame);
  // Any request the handler leaves without a reply is logged as a broadcast.
  if (!reply) {
    Log("-- broadcast, no reply");
    return out;
  }
  Send(std::move(*reply), name, out, command);
  return out;
}

}  // namespace relaysim
