/*
 * Drives a serial device file through a platform line object: it opens the file, pushes speed,
 * framing, flow control and timeouts to it, writes and reads bytes, and reports port state to
 * registered links and to its own callbacks. The settings objects call back into the owner's Apply
 * methods, so a change reaches an open line at once. When events are watched, an event thread
 * watches the line for new bytes, drained output, hang-up and modem-line changes. It hands each
 * batch to HandleEvents, either on its own thread or queued to the Qt application object, and then
 * waits until the GUI thread has handled it. Errors go to OnException when that callback is set
 * and are thrown as ESerialPort otherwise.
 */
#include "link/SerialPort.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/ioctl.h>

#include "platform/SerialPorts.h"

namespace {

// Error number n maps to entry n - 1; SerialErrorText accepts 1..24, one number for each of the 24
// texts.
const char* const kErrorTexts[] = {
    "Unable to open com port",
    "WriteFile function failed",
    "ReadFile function failed",
    "Invalid Async parameter",
    "PurgeComm function failed",
    "Unable to get async status",
    "SetCommState function failed",
    "SetCommTimeouts failed",
    "SetupComm function failed",
    "ClearCommError function failed",
    "GetCommModemStatus function failed",
    "EscapeCommFunction function failed",
    "TransmitCommChar function failed",
    "Cannot set property while connected",
    "EnumPorts function failed",
    "Failed to store settings",
    "Failed to load settings",
    "Link (un)registration failed",
    "Cannot change led state if SerialPort is selected",
    "Cannot wait for event if event thread is created",
    "WaitForEvent method failed",
    "A component is linked to OnRxBuf event",
    "Registry error",
    "Port Not Open",
};

// Only ASCII A-Z is folded; every other byte, including each byte of a UTF-8 letter, must match
// exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Returns the position of the first case-insensitive match as the enum value, so the table order
// must match the enum. For example, "even" in ParityTexts gives position 2. Unknown text gives
// `fallback`.
template <class E>
E FromTable(const std::vector<std::string>& table, std::string_view text, E fallback) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (EqualNoCase(table[i], text)) return static_cast<E>(i);
  return fallback;
}

// An enum value past the table's end gives an empty string.
template <class E>
std::string ToTable(const std::vector<std::string>& table, E v) {
  auto i = static_cast<std::size_t>(v);
  return i < table.size() ? table[i] : std::string();
}

}  // namespace

// ---- errors and text tables ------------------------------------------------

std::string SerialErrorText(int number) {
  if (number < 1 || number > 24) return std::string();
  return kErrorTexts[number - 1];
}

// A code of 0 or below (-1 for errors with no system cause) adds nothing. MessageFor(1, 13) gives
// "Unable to open com port (Error: 13)".
std::string ESerialPort::MessageFor(int number, int systemCode) {
  std::string text = SerialErrorText(number);
  if (systemCode > 0) text += " (Error: " + std::to_string(systemCode) + ")";
  return text;
}

ESerialPort::ESerialPort(int number, int systemCode)
    : std::runtime_error(MessageFor(number, systemCode)), number_(number), systemCode_(systemCode) {}

// Positions match TBaudRate and the rate table in BaudRateValue, so "Custom" sits at 0 beside a
// rate of 0.
const std::vector<std::string>& BaudRateTexts() {
  static const std::vector<std::string> t = {"Custom", "110",   "300",   "600",   "1200",   "2400",   "4800",  "9600",
                                             "14400",  "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
  return t;
}
const std::vector<std::string>& StopBitsTexts() {
  static const std::vector<std::string> t = {"1", "1.5", "2"};
  return t;
}
const std::vector<std::string>& DataBitsTexts() {
  static const std::vector<std::string> t = {"5", "6", "7", "8"};
  return t;
}
const std::vector<std::string>& ParityTexts() {
  static const std::vector<std::string> t = {"None", "Odd", "Even", "Mark", "Space"};
  return t;
}
const std::vector<std::string>& FlowControlTexts() {
  static const std::vector<std::string> t = {"Hardware", "Software", "None", "Custom"};
  return t;
}
const std::vector<std::string>& DTRControlTexts() {
  static const std::vector<std::string> t = {"Disable", "Enable", "Handshake"};
  return t;
}
const std::vector<std::string>& RTSControlTexts() {
  static const std::vector<std::string> t = {"Disable", "Enable", "Handshake", "Toggle"};
  return t;
}

std::string BaudRateToText(TBaudRate v) { return ToTable(BaudRateTexts(), v); }
// Unrecognised text falls back to 9600 baud, one stop bit, eight data bits, no parity, custom flow
// control and DTR and RTS disabled. A custom flow control is then ignored by SetFlowControl.
TBaudRate BaudRateFromText(std::string_view text) { return FromTable(BaudRateTexts(), text, br9600); }
std::string StopBitsToText(TStopBits v) { return ToTable(StopBitsTexts(), v); }
TStopBits StopBitsFromText(std::string_view text) { return FromTable(StopBitsTexts(), text, sbOneStopBit); }
std::string DataBitsToText(TDataBits v) { return ToTable(DataBitsTexts(), v); }
TDataBits DataBitsFromText(std::string_view text) { return FromTable(DataBitsTexts(), text, dbEight); }
std::string ParityToText(TParityBits v) { return ToTable(ParityTexts(), v); }
TParityBits ParityFromText(std::string_view text) { return FromTable(ParityTexts(), text, prNone); }
std::string FlowControlToText(TFlowControl v) { return ToTable(FlowControlTexts(), v); }
TFlowControl FlowControlFromText(std::string_view text) { return FromTable(FlowControlTexts(), text, fcCustom); }
std::string DTRControlToText(TDTRFlowControl v) { return ToTable(DTRControlTexts(), v); }
TDTRFlowControl DTRControlFromText(std::string_view text) { return FromTable(DTRControlTexts(), text, dtrDisable); }
std::string RTSControlToText(TRTSFlowControl v) { return ToTable(RTSControlTexts(), v); }
TRTSFlowControl RTSControlFromText(std::string_view text) { return FromTable(RTSControlTexts(), text, rtsDisable); }
std::string BoolToText(bool v) { return v ? "Yes" : "No"; }
// Only "yes" in any letter case is true; every other text is false.
bool BoolFromText(std::string_view text) { return EqualNoCase(text, "YES"); }

// brCustom and out-of-range values give 0; ApplyDCB takes customBaudRate_ for brCustom instead.
std::uint32_t BaudRateValue(TBaudRate v) {
  static const std::uint32_t kRates[] = {0,     110,   300,   600,   1200,   2400,   4800,   9600,
                                         14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
  auto i = static_cast<std::size_t>(v);
  return i < std::size(kRates) ? kRates[i] : 0;
}

// A name containing a slash is taken as a full path; a bare name gets /dev/ in front, so "ttyUSB0"
// becomes "/dev/ttyUSB0".
std::string SerialDevicePath(const std::string& port) {
  if (port.find('/') != std::string::npos) return port;
  return "/dev/" + port;
}

void ListSerialPorts(std::vector<std::string>& list) { platform::ListSerialPorts(list); }

// ---- settings objects --------------------------------------------------------

void TSerialTimeouts::Set(std::uint32_t& field, std::uint32_t v) {
  if (field == v) return;
  field = v;
  owner_->ApplyTimeouts();
}

// Derives a preset from RTS control, CTS output flow and the two XON/XOFF flags only. Any other
// combination, such as RTS handshake together with XON/XOFF, is fcCustom. DTR and DSR settings
// play no part.
TFlowControl TSerialFlowControl::FlowControl() const {
  if (controlRts_ == rtsHandshake && outCtsFlow_ && !xonXoffIn_ && !xonXoffOut_) return fcHardware;
  if (controlRts_ == rtsDisable && !outCtsFlow_ && xonXoffIn_ && xonXoffOut_) return fcSoftware;
  if (controlRts_ == rtsDisable && !outCtsFlow_ && !xonXoffIn_ && !xonXoffOut_) return fcNone;
  return fcCustom;
}

// fcCustom leaves every field as it is. The other presets first reset RTS, CTS and XON/XOFF, then
// set their own, and always push the settings to the owner even when nothing changed.
void TSerialFlowControl::SetFlowControl(TFlowControl v) {
  if (v == fcCustom) return;
  controlRts_ = rtsDisable;
  outCtsFlow_ = xonXoffIn_ = xonXoffOut_ = false;
  if (v == fcHardware) {
    controlRts_ = rtsHandshake;
    outCtsFlow_ = true;
  } else if (v == fcSoftware) {
    xonXoffIn_ = xonXoffOut_ = true;
  }
  Changed();
}

void TSerialFlowControl::Changed() { owner_->ApplyDCB(); }
void TSerialParity::Changed() { owner_->ApplyDCB(); }

// Like the timeouts, only a real change reaches the owner's ApplyBuffer.
void TSerialBuffer::Set(std::uint32_t& field, std::uint32_t v) {
  if (field == v) return;
  field = v;
  owner_->ApplyBuffer();
}

// ---- the event thread's shared state -----------------------------------------

// Shared between the port, its event thread and the deliveries queued to the
// GUI thread, so that none of them outlives what it touches.
struct TCustomSerialPort::EventThreadState {
  // Guards `stop` and `delivered`. The GUI-side delivery increments `delivered` under this mutex
  // and then signals `handled`.
  std::mutex mutex;
  std::condition_variable handled;
  // Set once by StopEventThread. Deliveries and the waiting thread read it under the mutex and
  // then give up.
  bool stop = false;
  std::uint64_t delivered = 0;  // deliveries the GUI thread has finished
  // Set by WriteBytes after each write and cleared by the thread once the output queue has
  // drained, at which point evTxEmpty is raised.
  std::atomic<bool> txPending{false};
  // Lets WriteBytes and StopEventThread interrupt the thread's wait on the line.
  platform::SerialWakeup wakeup;
};

// ---- the port ------------------------------------------------------------------

TCustomSerialPort::TCustomSerialPort(QObject* owner) : QObject(owner) {}

// Close does nothing on a closed port, so the thread and the handle are released explicitly even
// when Close threw or had nothing to do.
TCustomSerialPort::~TCustomSerialPort() {
  try {
    Close();
  } catch (...) {
    // A failing close must not escape a destructor; the handle is released below.
  }
  StopEventThread();
  DestroyHandle();
}

// Every raise is counted, so Open can see a failure that OnException absorbed. With a handler set,
// the method returns, and callers go on with their own fallback value.
void TCustomSerialPort::RaiseError(int number, int systemCode) {
  ++errorsRaised_;
  if (OnException) {
    std::string systemText = systemCode > 0 ? std::strerror(systemCode) : "";
    OnException(this, number, systemCode, SerialErrorText(number), systemText);
    return;
  }
  throw ESerialPort(number, systemCode);
}

void TCustomSerialPort::SetConnected(bool v) {
  if (v == connected_) return;
  if (v)
    Open();
  else
    Close();
}

// A connected port is reopened on the new path straight away.
void TCustomSerialPort::SetPort(const std::string& v) {
  if (v == port_) return;
  port_ = v;
  if (connected_) {
    Close();
    Open();
  }
}

// Each setter stores the value and reconfigures an open line at once; ApplyDCB returns early when
// the line cannot take settings.
void TCustomSerialPort::SetBaudRate(TBaudRate v) {
  if (v == baudRate_) return;
  baudRate_ = v;
  ApplyDCB();
}
void TCustomSerialPort::SetCustomBaudRate(std::int32_t v) {
  if (v == customBaudRate_) return;
  customBaudRate_ = v;
  ApplyDCB();
}
void TCustomSerialPort::SetStopBits(TStopBits v) {
  if (v == stopBits_) return;
  stopBits_ = v;
  ApplyDCB();
}
void TCustomSerialPort::SetDataBits(TDataBits v) {
  if (v == dataBits_) return;
  dataBits_ = v;
  ApplyDCB();
}
void TCustomSerialPort::SetDiscardNull(bool v) {
  if (v == discardNull_) return;
  discardNull_ = v;
  ApplyDCB();
}
void TCustomSerialPort::SetEventChar(char v) {
  if (v == eventChar_) return;
  eventChar_ = v;
  ApplyDCB();
}

// The fields are copied one by one and applied in a single call, with no equality check, so the
// line is always reconfigured.
void TCustomSerialPort::SetParity(const TSerialParity& v) {
  parity_.bits_ = v.bits_;
  parity_.check_ = v.check_;
  parity_.replace_ = v.replace_;
  parity_.replaceChar_ = v.replaceChar_;
  ApplyDCB();
}
void TCustomSerialPort::SetFlowControl(const TSerialFlowControl& v) {
  TSerialFlowControl& f = flowControl_;
  f.controlDtr_ = v.controlDtr_;
  f.controlRts_ = v.controlRts_;
  f.outCtsFlow_ = v.outCtsFlow_;
  f.outDsrFlow_ = v.outDsrFlow_;
  f.dsrSensitivity_ = v.dsrSensitivity_;
  f.txContinueOnXoff_ = v.txContinueOnXoff_;
  f.xonXoffIn_ = v.xonXoffIn_;
  f.xonXoffOut_ = v.xonXoffOut_;
  f.xonChar_ = v.xonChar_;
  f.xoffChar_ = v.xoffChar_;
  ApplyDCB();
}
void TCustomSerialPort::SetTimeouts(const TSerialTimeouts& v) {
  timeouts_.v_ = v.v_;
  ApplyTimeouts();
}
void TCustomSerialPort::SetBuffer(const TSerialBuffer& v) {
  buffer_.inputSize_ = v.inputSize_;
  buffer_.outputSize_ = v.outputSize_;
  ApplyBuffer();
}

// Refused while any link wants OnRxBuf, because HandleEvents then reads the data whatever this
// flag says.
void TCustomSerialPort::SetTriggersOnRxChar(bool v) {
  if (v == triggersOnRxChar_) return;
  if (LinkWantsRxData()) return RaiseError(SE_HasLink, -1);
  triggersOnRxChar_ = v;
}

// Refused while connected, because the event thread reads syncMethod_ each time it delivers.
void TCustomSerialPort::SetSyncMethod(TSyncMethod v) {
  if (v == syncMethod_) return;
  if (connected_) return RaiseError(SE_ConnChangeProp, -1);
  syncMethod_ = v;
}

// Nested updates apply their settings once, when the outermost one ends; an EndUpdate with no
// update open is ignored.
void TCustomSerialPort::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) ApplySettings();
}

// A failed open is reported with the line's own error code.
void TCustomSerialPort::CreateHandle() {
  if (!line_.Open(SerialDevicePath(port_))) RaiseError(SE_OpenFailed, line_.Error());
}

void TCustomSerialPort::DestroyHandle() { line_.Close(); }

// The buffer settings are applied first, then the line settings, then the timeouts.
void TCustomSerialPort::ApplySettings() {
  ApplyBuffer();
  ApplyDCB();
  ApplyTimeouts();
}

// Nothing is sent to the line. The stored input size is read by the event thread when it starts.
void TCustomSerialPort::ApplyBuffer() {
  // Queue sizes are a hint only; the input size sets the 80 % mark of evRx80Full.
  if (!CanApply()) return;
}

void TCustomSerialPort::ApplyDCB() {
  if (!CanApply()) return;
  platform::SerialLineSettings s;
  s.baudRate = baudRate_ == brCustom ? static_cast<std::uint32_t>(customBaudRate_) : BaudRateValue(baudRate_);
  // The data-bits enum counts from 5 bits, so dbEight (position 3) gives 8.
  s.dataBits = 5 + static_cast<int>(dataBits_);
  s.stopBits = static_cast<int>(stopBits_);
  s.parity = static_cast<int>(parity_.bits_);
  s.parityCheck = parity_.check_;
  // Bad characters are replaced only when parity is checked at all.
  s.parityReplace = parity_.check_ && parity_.replace_;
  s.discardNull = discardNull_;
  s.outCtsFlow = flowControl_.outCtsFlow_;
  s.outDsrFlow = flowControl_.outDsrFlow_;
  s.dsrSensitivity = flowControl_.dsrSensitivity_;
  s.txContinueOnXoff = flowControl_.txContinueOnXoff_;
  s.xonXoffIn = flowControl_.xonXoffIn_;
  s.xonXoffOut = flowControl_.xonXoffOut_;
  s.xonChar = flowControl_.xonChar_;
  s.xoffChar = flowControl_.xoffChar_;
  s.controlDtr = static_cast<int>(flowControl_.controlDtr_);
  s.controlRts = static_cast<int>(flowControl_.controlRts_);
  if (!line_.Configure(s)) RaiseError(SE_SetStateFailed, line_.Error());
}

void TCustomSerialPort::ApplyTimeouts() {
  if (!CanApply()) return;
  line_.SetTimeouts(timeouts_.v_);
}

// Failures can arrive as a throw or through OnException. Comparing errorsRaised_ before and after
// each step catches the second kind, and in both cases the handle is released and the port stays
// closed. Counters and input-arrival records are reset before the settings are applied.
void TCustomSerialPort::Open() {
  if (connected_) return;
  if (OnBeforeOpen) OnBeforeOpen(this);
  int errorsBefore = errorsRaised_;
  CreateHandle();
  if (errorsRaised_ != errorsBefore) return;  // reported through OnException; the port stays closed
  connected_ = true;
  pendingErrors_ = 0;
  bytesRead_ = 0;
  arrivals_.Emptied();
  arrivals_.Read(0, {});
  try {
    ApplySettings();
  } catch (...) {
    DestroyHandle();
    connected_ = false;
    throw;
  }
  if (errorsRaised_ != errorsBefore) {
    // Settings the device refused leave it closed, also when OnException took the report.
    DestroyHandle();
    connected_ = false;
    return;
  }
  // The event thread runs only when some event is watched; otherwise input has to be read by the
  // caller.
  if (!events_.Empty()) StartEventThread();
  NotifyLinks([](TSerialLink& l) {
    if (l.OnConn) l.OnConn(true);
  });
  if (OnAfterOpen) OnAfterOpen(this);
  ReportModemStates(false);
}

void TCustomSerialPort::Close() {
  if (!connected_) return;
  // Links and callbacks hear that every modem line is off before the close callbacks run.
  ReportModemStates(true);
  if (OnBeforeClose) OnBeforeClose(this);
  // Nothing is pending between calls here, so aborting means only that the
  // event thread stops; it purges both queues on its way out.
  StopEventThread();
  line_.Purge(true, true);  // what was still queued is dropped, as the thread does on its way out
  DestroyHandle();
  connected_ = false;
  NotifyLinks([](TSerialLink& l) {
    if (l.OnConn) l.OnConn(false);
  });
  if (OnAfterClose) OnAfterClose(this);
}

// All three lines are reported to each link and callback even when nothing changed. A closed port,
// an `off` report or a failed query reports them all as off.
void TCustomSerialPort::ReportModemStates(bool off) {
  TSerialSignals s;
  if (!off && line_.IsOpen()) {
    int bits = line_.ModemLines();
    if (bits > 0) {
      if (bits & TIOCM_CTS) s.Include(ssCTS);
      if (bits & TIOCM_DSR) s.Include(ssDSR);
      if (bits & TIOCM_CAR) s.Include(ssRLSD);
    }
  }
  bool cts = s.Has(ssCTS), dsr = s.Has(ssDSR), rlsd = s.Has(ssRLSD);
  NotifyLinks([&](TSerialLink& l) {
    if (l.OnCTS) l.OnCTS(cts);
    if (l.OnDSR) l.OnDSR(dsr);
    if (l.OnRLSD) l.OnRLSD(rlsd);
  });
  if (OnCTSChange) OnCTSChange(this, cts);
  if (OnDSRChange) OnDSRChange(this, dsr);
  if (OnRLSDChange) OnRLSDChange(this, rlsd);
}

// Purging the input also tells the arrival record that its bytes are gone.
void TCustomSerialPort::PurgeBuffers(bool input, bool output) {
  if (!line_.IsOpen()) return RaiseError(SEPortNotOpen, -1);
  if (!line_.Purge(input, output)) RaiseError(SE_PurgeFailed, line_.Error());
  if (input) arrivals_.Emptied();
}

// Links see OnTx(true) before the write. After a successful write, the event thread is woken to
// watch the output drain and raise evTxEmpty. OnTxBuf gets only the n bytes actually written.
int TCustomSerialPort::WriteBytes(const void* buffer, std::size_t count) {
  if (!line_.IsOpen()) return RaiseError(SEPortNotOpen, -1), 0;
  if (count == 0) return 0;
  NotifyLinks([](TSerialLink& l) {
    if (l.OnTx) l.OnTx(true);
  });
  long n = line_.Write(buffer, count);
  if (n < 0) return RaiseError(SE_WriteFailed, line_.Error()), 0;
  if (threadState_) {
    threadState_->txPending = true;
    threadState_->wakeup.Wake();
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  NotifyLinks([&](TSerialLink& l) {
    if (l.OnTxBuf) l.OnTxBuf(bytes, static_cast<std::size_t>(n));
  });
  return static_cast<int>(n);
}

int TCustomSerialPort::WriteText(const std::string& text) { return WriteBytes(text.data(), text.size()); }

// EIO is kept as a pending line error for LineErrors. Only non-empty reads update the byte count
// and the arrival record. Once no input is left, links see OnRx(false).
int TCustomSerialPort::ReadBytes(void* buffer, std::size_t count) {
  if (!line_.IsOpen()) return RaiseError(SEPortNotOpen, -1), 0;
  long n = line_.Read(buffer, count);
  if (n < 0) {
    if (line_.Error() == EIO) pendingErrors_ |= 1u << ceIO;
    return RaiseError(SE_ReadFailed, line_.Error()), 0;
  }
  bytesRead_ += static_cast<std::uint64_t>(n);
  if (n > 0) arrivals_.Read(bytesRead_.load(), TInputArrivals::Clock::now());
  if (line_.InputCount() == 0) {
    NotifyLinks([](TSerialLink& l) {
      if (l.OnRx) l.OnRx(false);
    });
  }
  return static_cast<int>(n);
}

// The string is sized to `count` and then cut to the bytes read; a failed read leaves it empty.
int TCustomSerialPort::ReadText(std::string& text, std::size_t count) {
  text.assign(count, '\0');
  int n = ReadBytes(text.data(), count);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return n;
}

// Gives false on a closed port, a timeout, a hang-up or a failure alike. No wakeup object is
// passed, so only input or the timeout ends the wait.
bool TCustomSerialPort::WaitForInput(int timeoutMs) {
  if (!line_.IsOpen()) return false;
  return line_.WaitReadable(nullptr, timeoutMs) == platform::SerialWait::Readable;
}

int TCustomSerialPort::InputCount() {
  if (!line_.IsOpen()) return RaiseError(SEPortNotOpen, -1), 0;
  long n = line_.InputCount();
  if (n < 0) return RaiseError(SE_ClearComFailed, line_.Error()), 0;
  return static_cast<int>(n);
}

TSerialSignals TCustomSerialPort::ModemSignals() {
  TSerialSignals s;
  if (!line_.IsOpen()) return RaiseError(SEPortNotOpen, -1), s;
  int bits = line_.ModemLines();
  if (bits < 0) {
    // A device without modem lines (a pseudo-terminal) simply has none raised.
    if (line_.Error() == ENOTTY || line_.Error() == EINVAL) return s;
    return RaiseError(SE_ModemStatFailed, line_.Error()), s;
  }
  if (bits & TIOCM_CTS) s.Include(ssCTS);
  if (bits & TIOCM_DSR) s.Include(ssDSR);
  if (bits & TIOCM_RNG) s.Include(ssRing);
  if (bits & TIOCM_CAR) s.Include(ssRLSD);
  return s;
}

TSerialErrors TCustomSerialPort::LineErrors() {
  // The exchange clears the pending bits, so each error is reported once. Parity errors are
  // dropped while parity is not checked.
  TSerialErrors e = TSerialErrors::FromBits(pendingErrors_.exchange(0));
  if (!parity_.check_) e.Exclude(ceRxParity);
  return e;
}

// A null link, or one already registered, is refused with SE_RegFailed.
void TCustomSerialPort::RegisterLink(TSerialLink* link) {
  if (link == nullptr || std::find(links_.begin(), links_.end(), link) != links_.end())
    return RaiseError(SE_RegFailed, -1);
  links_.push_back(link);
}

void TCustomSerialPort::UnregisterLink(TSerialLink* link) {
  auto it = std::find(links_.begin(), links_.end(), link);
  if (it == links_.end()) return RaiseError(SE_RegFailed, -1);
  links_.erase(it);
}

bool TCustomSerialPort::LinkWantsRxData() const {
  return std::any_of(links_.begin(), links_.end(), [](const TSerialLink* l) { return bool(l->OnRxBuf); });
}

void TCustomSerialPort::NotifyLinks(const std::function<void(TSerialLink&)>& call) {
  // A copy: a link may unregister itself from its own notification.
  std::vector<TSerialLink*> copy = links_;
  // The membership check skips a link that an earlier link's callback removed.
  for (TSerialLink* l : copy)
    if (std::find(links_.begin(), links_.end(), l) != links_.end()) call(*l);
}

// ---- event thread ------------------------------------------------------------------

void TCustomSerialPort::StartEventThread() {
  // Each start gets fresh shared state, and the thread keeps its own reference to it.
  auto state = std::make_shared<EventThreadState>();
  threadState_ = state;
  thread_ = std::thread([this, state] { EventThreadLoop(state); });
}

void TCustomSerialPort::StopEventThread() {
  // Taking the state away first means WriteBytes no longer touches it. The stop flag is set under
  // the mutex, `handled` frees a Deliver that is waiting, and the wakeup breaks the wait on the
  // line.
  std::shared_ptr<EventThreadState> state = std::move(threadState_);
  threadState_.reset();
  if (!state) return;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->stop = true;
  }
  state->handled.notify_all();
  state->wakeup.Wake();
  if (!thread_.joinable()) return;
  if (std::this_thread::get_id() == thread_.get_id()) {
    // Closed from a handler that runs on the event thread itself (smNone): the
    // thread sees the stop flag when the handler returns and ends on its own.
    thread_.detach();
    return;
  }
  thread_.join();
}

void TCustomSerialPort::EventThreadLoop(std::shared_ptr<EventThreadState> state) {
  auto stopped = [&] {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->stop;
  };
  // Serial drivers signal new bytes once; a tty stays readable while bytes
  // wait. So an event is raised only when more bytes have arrived than were
  // there at the last event (bytes read since then counted back in).
  std::uint64_t arrivedSeen = 0;
  // Once the line has hung up, the loop only waits for a wakeup until it is stopped.
  bool hungUp = false;
  // Remembers the last fill state, so evRx80Full is raised only when the input crosses the 80 %
  // mark from below.
  bool above80 = false;
  // A negative result means the line has no modem lines, and modem watching stays off for the
  // whole life of the thread.
  int lastModem = line_.ModemLines();
  bool watchModem = lastModem >= 0 && (events_.Has(evCTS) || events_.Has(evDSR) || events_.Has(evRLSD) ||
                                       events_.Has(evRing));
  // The event set and the input size are copied once, so changes made while the thread runs take
  // effect only at the next start.
  const TSerialEvents watched = events_;
  const std::uint32_t inputSize = buffer_.inputSize_;

  // Counts the waiting bytes. A sighting of them is noted when they are new:
  // bytes read before the count plus those waiting had all come by the
  // moment after it (bytes read meanwhile would count twice in `arrived`).
  std::uint64_t ticket = 0, seenArrived = 0;
  TInputArrivals::Clock::time_point seenAt{};
  long waiting = 0;
  // The ticket is taken before counting so that arrivals_.Seen can match this count to reads that
  // happened meanwhile. With 10 bytes read and 5 waiting, arrived is 15; if 12 was the last value
  // seen, 3 new bytes have come. A purge lowers the total, and arrivedSeen is pulled down with it
  // so that later bytes still count.
  auto countWaiting = [&] {
    ticket = arrivals_.Ticket();
    const std::uint64_t readBefore = bytesRead_.load();
    waiting = line_.InputCount();
    seenAt = TInputArrivals::Clock::now();
    if (waiting < 0) waiting = 0;
    seenArrived = readBefore + static_cast<std::uint64_t>(waiting);
    const std::uint64_t arrived = bytesRead_.load() + static_cast<std::uint64_t>(waiting);
    if (arrived < arrivedSeen) arrivedSeen = arrived;  // the input was purged
    return arrived;
  };

  while (!stopped()) {
    TSerialEvents events;
    std::uint64_t arrived = arrivedSeen;
    waiting = 0;
    if (!hungUp) arrived = countWaiting();
    // With modem lines watched or a write still draining, the wait on the line is capped at 20 ms
    // so those can be checked; otherwise it lasts until input arrives or the thread is woken.
    bool polling = watchModem || state->txPending.load();
    if (hungUp) {
      state->wakeup.Wait(-1);
      state->wakeup.Drain();
      continue;
    }
    // No new bytes since the last event, so the thread waits before counting again.
    if (arrived == arrivedSeen) {
      platform::SerialWait w;
      if (waiting > 0) {
        // Unread bytes keep the line readable; watch for more with a short nap.
        w = state->wakeup.Wait(10) ? platform::SerialWait::Woken : platform::SerialWait::Timeout;
      } else {
        w = line_.WaitReadable(&state->wakeup, polling ? 20 : -1);
      }
      if (w == platform::SerialWait::Woken) state->wakeup.Drain();
      // A hang-up and a failed wait are treated alike: the line is marked hung up, an I/O error is
      // left for LineErrors, and evError is raised if watched.
      if (w == platform::SerialWait::HangUp || w == platform::SerialWait::Failed) {
        // Reported once; a hung-up line stays hung up until the port closes.
        hungUp = true;
        pendingErrors_ |= 1u << ceIO;
        if (watched.Has(evError)) events.Include(evError);
      }
      if (stopped()) break;
      if (!hungUp) arrived = countWaiting();
    }
    if (arrived > arrivedSeen) {
      arrivedSeen = arrived;
      arrivals_.Seen(ticket, seenArrived, seenAt);
      if (watched.Has(evRxChar)) events.Include(evRxChar);
      // The input counts as 80 % full when waiting × 5 ≥ size × 4. With a size of 4096 that is
      // 3277 bytes (16385 ≥ 16384), while 3276 bytes give 16380 and stay below.
      bool nowAbove = inputSize > 0 && static_cast<std::uint64_t>(waiting) * 5 >= static_cast<std::uint64_t>(inputSize) * 4;
      if (nowAbove && !above80 && watched.Has(evRx80Full)) events.Include(evRx80Full);
      above80 = nowAbove;
    }
    if (state->txPending.load() && !hungUp) {
      long out = line_.OutputCount();
      // An empty output queue, or a count that failed, ends the pending write and raises
      // evTxEmpty.
      if (out <= 0) {
        state->txPending = false;
        if (watched.Has(evTxEmpty)) events.Include(evTxEmpty);
      }
    }
    if (watchModem && !hungUp) {
      int bits = line_.ModemLines();
      if (bits >= 0) {
        int changed = bits ^ lastModem;
        if ((changed & TIOCM_CTS) && watched.Has(evCTS)) events.Include(evCTS);
        if ((changed & TIOCM_DSR) && watched.Has(evDSR)) events.Include(evDSR);
        if ((changed & TIOCM_CAR) && watched.Has(evRLSD)) events.Include(evRLSD);
        // CTS, DSR and carrier report any change, but Ring is raised only when the ring line goes
        // high.
        if ((changed & bits & TIOCM_RNG) && watched.Has(evRing)) events.Include(evRing);
        lastModem = bits;
      }
    }
    if (!events.Empty()) Deliver(state, events);
  }
}

void TCustomSerialPort::Deliver(const std::shared_ptr<EventThreadState>& state, TSerialEvents events) {
  // With smNone, the handlers run on the event thread itself, and any exception they throw is
  // swallowed there.
  if (syncMethod_ == smNone) {
    try {
      HandleEvents(events);
    } catch (...) {
      // Errors of a handler end with the handler.
    }
    return;
  }
  // The window-message form hands each event over on its own, in the order of
  // its message codes; the thread form hands the whole set over at once.
  std::vector<TSerialEvents> parts;
  if (syncMethod_ == smWindowSync) {
    static const TSerialEvent kCodeOrder[] = {evRxChar, evRxFlag, evTxEmpty, evCTS,  evDSR,
                                              evRLSD,   evBreak,  evError,   evRing, evRx80Full};
    for (TSerialEvent e : kCodeOrder)
      if (events.Has(e)) parts.push_back(TSerialEvents{e});
  } else {
    parts.push_back(events);
  }
  for (const TSerialEvents& part : parts) {
    std::uint64_t ticket;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (state->stop) return;
      // The thread waits for each delivery to finish before it queues the next, so the next
      // completion to arrive is the one for this ticket.
      ticket = state->delivered + 1;
    }
    // Tracks whether the port still exists when the queued call runs.
    QPointer<TCustomSerialPort> self(this);
    // Queued to the application object rather than to the port, so that a
    // handler may even free the port it runs for.
    QObject* gui = QCoreApplication::instance();
    // Without a Qt application object nothing can be delivered, so the events are dropped.
    if (gui == nullptr) return;
    QMetaObject::invokeMethod(
        gui,
        [self, state, part] {
          bool run;
          {
            std::lock_guard<std::mutex> lock(state->mutex);
            run = !state->stop;
          }
          // A delivery that arrives after a stop, after the port has been freed or after the port
          // has closed is skipped. `delivered` is still counted so that the waiting thread is
          // released.
          if (run && self && self->connected_) {
            try {
              self->HandleEvents(part);
            } catch (...) {
              // A failing handler (a read error, say) ends its own handling only.
            }
          }
          {
            std::lock_guard<std::mutex> lock(state->mutex);
            ++state->delivered;
          }
          state->handled.notify_all();
        },
        Qt::QueuedConnection);
    // Wait until the GUI thread has handled it, or the port closes meanwhile.
    std::unique_lock<std::mutex> lock(state->mutex);
    state->handled.wait(lock, [&] { return state->stop || state->delivered >= ticket; });
    if (state->stop) return;
  }
}

// Events are handled in a fixed order: error, received data, output empty, break, ring, CTS, DSR,
// flag and carrier, with 80 % full last. After each handler the method stops if the port has
// closed or been freed.
void TCustomSerialPort::HandleEvents(TSerialEvents events) {
  // A handler may close or even free the port; stop as soon as it has.
  QPointer<TCustomSerialPort> self(this);
  auto gone = [&] { return self.isNull() || !connected_; };
  if (events.Has(evError)) {
    TSerialErrors errors = LineErrors();
    if (!errors.Empty() && OnError) OnError(this, errors);
    if (gone()) return;
  }
  if (events.Has(evRxChar)) {
    int count = InputCount();
    if (count > 0) {
      NotifyLinks([](TSerialLink& l) {
        if (l.OnRx) l.OnRx(true);
      });
    }
    // All waiting bytes are read and handed to the links and to OnRxBuf unless triggersOnRxChar_
    // is set and no link wants the data. In that case only OnRxChar learns the count, and the
    // bytes stay queued for the handler to read.
    if (count > 0 && (!triggersOnRxChar_ || LinkWantsRxData())) {
      std::vector<std::uint8_t> data(static_cast<std::size_t>(count));
      int n = ReadBytes(data.data(), data.size());
      data.resize(static_cast<std::size_t>(std::max(n, 0)));
      NotifyLinks([&](TSerialLink& l) {
        if (l.OnRxBuf) l.OnRxBuf(data.data(), data.size());
      });
      if (OnRxBuf) OnRxBuf(this, data.data(), data.size());
      if (gone()) return;
    }
    if (count > 0 && OnRxChar) OnRxChar(this, count);
    if (gone()) return;
  }
  if (events.Has(evTxEmpty)) {
    NotifyLinks([](TSerialLink& l) {
      if (l.OnTx) l.OnTx(false);
    });
    if (OnTxEmpty) OnTxEmpty(this);
    if (gone()) return;
  }
  if (events.Has(evBreak)) {
    if (OnBreak) OnBreak(this);
    if (gone()) return;
  }
  if (events.Has(evRing)) {
    NotifyLinks([](TSerialLink& l) {
      if (l.OnRing) l.OnRing();
    });
    if (OnRing) OnRing(this);
    if (gone()) return;
  }
  TSerialSignals modem;
  // The modem lines are read once for all three signal events; that read may itself raise an
  // error.
  if (events.Has(evCTS) || events.Has(evDSR) || events.Has(evRLSD)) modem = ModemSignals();
  if (events.Has(evCTS)) {
    bool on = modem.Has(ssCTS);
    NotifyLinks([&](TSerialLink& l) {
      if (l.OnCTS) l.OnCTS(on);
    });
    if (OnCTSChange) OnCTSChange(this, on);
    if (gone()) return;
  }
  if (events.Has(evDSR)) {
    bool on = modem.Has(ssDSR);
    NotifyLinks([&](TSerialLink& l) {
      if (l.OnDSR) l.OnDSR(on);
    });
    if (OnDSRChange) OnDSRChange(this, on);
    if (gone()) return;
  }
  if (events.Has(evRxFlag)) {
    if (OnRxFlag) OnRxFlag(this);
    if (gone()) return;
  }
  if (events.Has(evRLSD)) {
    bool on = modem.Has(ssRLSD);
    NotifyLinks([&](TSerialLink& l) {
      if (l.OnRLSD) l.OnRLSD(on);
    });
    if (OnRLSDChange) OnRLSDChange(this, on);
    if (gone()) return;
  }
  if (events.Has(evRx80Full) && OnRx80Full) OnRx80Full(this);
}
