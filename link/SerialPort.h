#pragma once
// The serial-port component: a port object that opens a serial device, applies
// line settings from small settings objects, reads and writes with time-outs,
// and runs one event thread per open port whose events are handled on the GUI
// thread, one at a time.
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/InputArrivals.h"
#include "platform/SerialLine.h"

enum TBaudRate {
  brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400,
  br19200, br38400, br56000, br57600, br115200, br128000, br256000
};
enum TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };
enum TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum TSerialEvent { evRxChar, evTxEmpty, evRxFlag, evRing, evBreak, evCTS, evDSR, evError, evRLSD, evRx80Full };
enum TSerialError { ceFrame, ceRxParity, ceOverrun, ceBreak, ceIO, ceMode, ceRxOver, ceTxFull };
enum TSerialSignal { ssCTS, ssDSR, ssRing, ssRLSD };
enum TSyncMethod { smThreadSync, smWindowSync, smNone };
enum TStoredProp { spBasic, spFlowControl, spBuffer, spTimeouts, spParity, spOthers };

// A small set of enumeration values (at most 32).
template <class E>
class TSetOf {
 public:
  constexpr TSetOf() = default;
  constexpr TSetOf(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  static constexpr TSetOf FromBits(std::uint32_t bits) {
    TSetOf s;
    s.bits_ = bits;
    return s;
  }
  constexpr bool Has(E v) const { return (bits_ >> static_cast<unsigned>(v)) & 1u; }
  constexpr TSetOf& Include(E v) {
    bits_ |= 1u << static_cast<unsigned>(v);
    return *this;
  }
  constexpr TSetOf& Exclude(E v) {
    bits_ &= ~(1u << static_cast<unsigned>(v));
    return *this;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint32_t Bits() const { return bits_; }
  constexpr bool operator==(const TSetOf&) const = default;

 private:
  std::uint32_t bits_ = 0;
};

using TSerialEvents = TSetOf<TSerialEvent>;
using TSerialErrors = TSetOf<TSerialError>;
using TSerialSignals = TSetOf<TSerialSignal>;
using TStoredProps = TSetOf<TStoredProp>;

// Error numbers of the component, 1 to 24.
enum TSerialExceptions {
  SE_OpenFailed = 1, SE_WriteFailed, SE_ReadFailed, SE_InvalidAsync, SE_PurgeFailed, SE_AsyncCheck,
  SE_SetStateFailed, SE_TimeoutsFailed, SE_SetupComFailed, SE_ClearComFailed, SE_ModemStatFailed,
  SE_EscapeComFailed, SE_TransmitFailed, SE_ConnChangeProp, SE_EnumPortsFailed, SE_StoreFailed,
  SE_LoadFailed, SE_RegFailed, SE_LedStateFailed, SE_ThreadCreated, SE_WaitFailed, SE_HasLink,
  SE_RegError, SEPortNotOpen
};

// The text of an error number ("" outside 1 to 24).
std::string SerialErrorText(int number);

// A failure of the serial-port component: the error number and the system's
// error code (-1 when there is none).
class ESerialPort : public std::runtime_error {
 public:
  ESerialPort(int number, int systemCode);
  int Number() const { return number_; }
  int SystemCode() const { return systemCode_; }
  // The table text, plus " (Error: code)" for a positive system code.
  static std::string MessageFor(int number, int systemCode);

 private:
  int number_;
  int systemCode_;
};

// Text tables of the line settings, in enumeration order. Conversions from
// text ignore case; a text that matches no entry gives the fallback.
const std::vector<std::string>& BaudRateTexts();
const std::vector<std::string>& StopBitsTexts();
const std::vector<std::string>& DataBitsTexts();
const std::vector<std::string>& ParityTexts();
const std::vector<std::string>& FlowControlTexts();
const std::vector<std::string>& DTRControlTexts();
const std::vector<std::string>& RTSControlTexts();

std::string BaudRateToText(TBaudRate v);
TBaudRate BaudRateFromText(std::string_view text);  // fallback br9600
std::string StopBitsToText(TStopBits v);
TStopBits StopBitsFromText(std::string_view text);  // fallback sbOneStopBit
std::string DataBitsToText(TDataBits v);
TDataBits DataBitsFromText(std::string_view text);  // fallback dbEight
std::string ParityToText(TParityBits v);
TParityBits ParityFromText(std::string_view text);  // fallback prNone
std::string FlowControlToText(TFlowControl v);
TFlowControl FlowControlFromText(std::string_view text);  // fallback fcCustom
std::string DTRControlToText(TDTRFlowControl v);
TDTRFlowControl DTRControlFromText(std::string_view text);  // fallback dtrDisable
std::string RTSControlToText(TRTSFlowControl v);
TRTSFlowControl RTSControlFromText(std::string_view text);  // fallback rtsDisable
std::string BoolToText(bool v);                 // "Yes" / "No"
bool BoolFromText(std::string_view text);       // "YES" in any case is true

// The line speed of a baud-rate value (0 for brCustom).
std::uint32_t BaudRateValue(TBaudRate v);

// The device a port name stands for: a name with a '/' is a path as it stands,
// a bare name ("ttyUSB0") lies in /dev.
std::string SerialDevicePath(const std::string& port);

// The serial ports of the machine as a sorted list of device paths; the list is
// left untouched when the ports cannot be enumerated.
void ListSerialPorts(std::vector<std::string>& list);

class TCustomSerialPort;

// Settings objects. Each keeps a back reference to its port and asks the port
// to apply its group again when a value changes.
class TSerialTimeouts {
 public:
  explicit TSerialTimeouts(TCustomSerialPort* owner) : owner_(owner) {}
  TSerialTimeouts& operator=(const TSerialTimeouts&) = delete;
  std::uint32_t ReadInterval() const { return v_.readInterval; }
  std::uint32_t ReadTotalMultiplier() const { return v_.readTotalMultiplier; }
  std::uint32_t ReadTotalConstant() const { return v_.readTotalConstant; }
  std::uint32_t WriteTotalMultiplier() const { return v_.writeTotalMultiplier; }
  std::uint32_t WriteTotalConstant() const { return v_.writeTotalConstant; }
  void SetReadInterval(std::uint32_t v) { Set(v_.readInterval, v); }
  void SetReadTotalMultiplier(std::uint32_t v) { Set(v_.readTotalMultiplier, v); }
  void SetReadTotalConstant(std::uint32_t v) { Set(v_.readTotalConstant, v); }
  void SetWriteTotalMultiplier(std::uint32_t v) { Set(v_.writeTotalMultiplier, v); }
  void SetWriteTotalConstant(std::uint32_t v) { Set(v_.writeTotalConstant, v); }
  const platform::SerialTimeoutValues& Values() const { return v_; }

 private:
  friend class TCustomSerialPort;
  void Set(std::uint32_t& field, std::uint32_t v);
  TCustomSerialPort* owner_;
  platform::SerialTimeoutValues v_;
};

class TSerialFlowControl {
 public:
  explicit TSerialFlowControl(TCustomSerialPort* owner) : owner_(owner) {}
  TSerialFlowControl& operator=(const TSerialFlowControl&) = delete;
  TDTRFlowControl ControlDTR() const { return controlDtr_; }
  TRTSFlowControl ControlRTS() const { return controlRts_; }
  bool OutCTSFlow() const { return outCtsFlow_; }
  bool OutDSRFlow() const { return outDsrFlow_; }
  bool DSRSensitivity() const { return dsrSensitivity_; }
  bool TxContinueOnXoff() const { return txContinueOnXoff_; }
  bool XonXoffIn() const { return xonXoffIn_; }
  bool XonXoffOut() const { return xonXoffOut_; }
  char XonChar() const { return xonChar_; }
  char XoffChar() const { return xoffChar_; }
  void SetControlDTR(TDTRFlowControl v) { Set(controlDtr_, v); }
  void SetControlRTS(TRTSFlowControl v) { Set(controlRts_, v); }
  void SetOutCTSFlow(bool v) { Set(outCtsFlow_, v); }
  void SetOutDSRFlow(bool v) { Set(outDsrFlow_, v); }
  void SetDSRSensitivity(bool v) { Set(dsrSensitivity_, v); }
  void SetTxContinueOnXoff(bool v) { Set(txContinueOnXoff_, v); }
  void SetXonXoffIn(bool v) { Set(xonXoffIn_, v); }
  void SetXonXoffOut(bool v) { Set(xonXoffOut_, v); }
  void SetXonChar(char v) { Set(xonChar_, v); }
  void SetXoffChar(char v) { Set(xoffChar_, v); }
  // The derived handshake kind; writing anything but fcCustom resets the
  // handshake switches first.
  TFlowControl FlowControl() const;
  void SetFlowControl(TFlowControl v);

 private:
  friend class TCustomSerialPort;
  template <class T>
  void Set(T& field, T v) {
    if (field == v) return;
    field = v;
    Changed();
  }
  void Changed();
  TCustomSerialPort* owner_;
  TDTRFlowControl controlDtr_ = dtrDisable;
  TRTSFlowControl controlRts_ = rtsDisable;
  bool outCtsFlow_ = false, outDsrFlow_ = false, dsrSensitivity_ = false, txContinueOnXoff_ = false;
  bool xonXoffIn_ = false, xonXoffOut_ = false;
  char xonChar_ = 17, xoffChar_ = 19;
};

class TSerialParity {
 public:
  explicit TSerialParity(TCustomSerialPort* owner) : owner_(owner) {}
  TSerialParity& operator=(const TSerialParity&) = delete;
  TParityBits Bits() const { return bits_; }
  bool Check() const { return check_; }
  bool Replace() const { return replace_; }
  char ReplaceChar() const { return replaceChar_; }
  void SetBits(TParityBits v) { Set(bits_, v); }
  void SetCheck(bool v) { Set(check_, v); }
  void SetReplace(bool v) { Set(replace_, v); }
  void SetReplaceChar(char v) { Set(replaceChar_, v); }

 private:
  friend class TCustomSerialPort;
  template <class T>
  void Set(T& field, T v) {
    if (field == v) return;
    field = v;
    Changed();
  }
  void Changed();
  TCustomSerialPort* owner_;
  TParityBits bits_ = prNone;
  bool check_ = false, replace_ = false;
  char replaceChar_ = 0;
};

class TSerialBuffer {
 public:
  explicit TSerialBuffer(TCustomSerialPort* owner) : owner_(owner) {}
  TSerialBuffer& operator=(const TSerialBuffer&) = delete;
  std::uint32_t InputSize() const { return inputSize_; }
  std::uint32_t OutputSize() const { return outputSize_; }
  // Sizes are kept even: an odd value is lowered by one.
  void SetInputSize(std::uint32_t v) { Set(inputSize_, v & ~1u); }
  void SetOutputSize(std::uint32_t v) { Set(outputSize_, v & ~1u); }

 private:
  friend class TCustomSerialPort;
  void Set(std::uint32_t& field, std::uint32_t v);
  TCustomSerialPort* owner_;
  std::uint32_t inputSize_ = 1024, outputSize_ = 1024;
};

// What another component registers with a port to follow its signals (the
// indicator light does). Every callback is optional.
struct TSerialLink {
  std::function<void(bool)> OnConn, OnCTS, OnDSR, OnRLSD, OnRx, OnTx;
  std::function<void()> OnRing;
  // A link with OnRxBuf wants the received bytes themselves: the port then
  // reads them in its event handling and hands them on.
  std::function<void(const std::uint8_t*, std::size_t)> OnRxBuf, OnTxBuf;
};

class TCustomSerialPort : public QObject {
 public:
  using TNotifyEvent = std::function<void(QObject* sender)>;
  using TRxCharEvent = std::function<void(QObject* sender, int count)>;
  using TRxBufEvent = std::function<void(QObject* sender, const std::uint8_t* data, std::size_t count)>;
  using TSignalEvent = std::function<void(QObject* sender, bool state)>;
  using TErrorEvent = std::function<void(QObject* sender, TSerialErrors errors)>;
  // Called instead of raising: number, message and the system's text for a positive code.
  using TExceptionEvent = std::function<void(QObject* sender, int number, int systemCode,
                                             const std::string& message, const std::string& systemText)>;

  explicit TCustomSerialPort(QObject* owner = nullptr);
  ~TCustomSerialPort() override;
  TCustomSerialPort(const TCustomSerialPort&) = delete;
  TCustomSerialPort& operator=(const TCustomSerialPort&) = delete;

  // Properties.
  bool Connected() const { return connected_; }
  void SetConnected(bool v);
  TBaudRate BaudRate() const { return baudRate_; }
  void SetBaudRate(TBaudRate v);
  std::int32_t CustomBaudRate() const { return customBaudRate_; }
  void SetCustomBaudRate(std::int32_t v);
  const std::string& Port() const { return port_; }
  void SetPort(const std::string& v);
  TStopBits StopBits() const { return stopBits_; }
  void SetStopBits(TStopBits v);
  TDataBits DataBits() const { return dataBits_; }
  void SetDataBits(TDataBits v);
  bool DiscardNull() const { return discardNull_; }
  void SetDiscardNull(bool v);
  char EventChar() const { return eventChar_; }
  void SetEventChar(char v);
  TSerialEvents Events() const { return events_; }
  void SetEvents(TSerialEvents v) { events_ = v; }  // takes effect at the next open
  TSerialParity& Parity() { return parity_; }
  TSerialFlowControl& FlowControl() { return flowControl_; }
  TSerialTimeouts& Timeouts() { return timeouts_; }
  TSerialBuffer& Buffer() { return buffer_; }
  void SetParity(const TSerialParity& v);
  void SetFlowControl(const TSerialFlowControl& v);
  void SetTimeouts(const TSerialTimeouts& v);
  void SetBuffer(const TSerialBuffer& v);
  TStoredProps StoredProps() const { return storedProps_; }
  void SetStoredProps(TStoredProps v) { storedProps_ = v; }
  bool TriggersOnRxChar() const { return triggersOnRxChar_; }
  void SetTriggersOnRxChar(bool v);
  TSyncMethod SyncMethod() const { return syncMethod_; }
  void SetSyncMethod(TSyncMethod v);
  std::uint32_t CodePage() const { return codePage_; }
  void SetCodePage(std::uint32_t v) { codePage_ = v; }

  // Events.
  TRxCharEvent OnRxChar;
  TRxBufEvent OnRxBuf;
  TNotifyEvent OnTxEmpty, OnBreak, OnRing, OnRxFlag, OnRx80Full;
  TSignalEvent OnCTSChange, OnDSRChange, OnRLSDChange;
  TErrorEvent OnError;
  TNotifyEvent OnBeforeOpen, OnAfterOpen, OnBeforeClose, OnAfterClose;
  TExceptionEvent OnException;

  // Operations; all run on the GUI thread.
  void Open();
  void Close();
  void PurgeBuffers(bool input, bool output);
  int WriteBytes(const void* buffer, std::size_t count);
  int WriteText(const std::string& text);
  int ReadBytes(void* buffer, std::size_t count);
  int ReadText(std::string& text, std::size_t count);
  int InputCount();
  // Waits up to timeoutMs for received bytes; true when some can be read.
  bool WaitForInput(int timeoutMs);
  // A moment by which every byte read so far had arrived: when the event
  // thread first saw the last of them waiting, else when it was read.
  std::chrono::steady_clock::time_point LastReadArrival() const { return arrivals_.LastReadArrival(); }
  // CTS, DSR, ring and RLSD; empty for a device without modem lines.
  TSerialSignals ModemSignals();
  // Line errors collected since the last call (a hang-up counts as ceIO).
  TSerialErrors LineErrors();
  // Settings are applied once when the outermost update ends.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

  void RegisterLink(TSerialLink* link);
  void UnregisterLink(TSerialLink* link);
  bool EventThreadRunning() const { return thread_.joinable(); }

 protected:
  void CreateHandle();
  void DestroyHandle();
  void ApplySettings();
  void ApplyBuffer();
  void ApplyDCB();
  void ApplyTimeouts();
  // Raises ESerialPort, or hands the error to OnException when that is set.
  void RaiseError(int number, int systemCode);

 private:
  friend class TSerialTimeouts;
  friend class TSerialFlowControl;
  friend class TSerialParity;
  friend class TSerialBuffer;
  struct EventThreadState;

  bool CanApply() const { return connected_ && updateCount_ == 0; }
  void StartEventThread();
  void StopEventThread();
  void EventThreadLoop(std::shared_ptr<EventThreadState> state);
  void Deliver(const std::shared_ptr<EventThreadState>& state, TSerialEvents events);
  void HandleEvents(TSerialEvents events);
  bool LinkWantsRxData() const;
  void NotifyLinks(const std::function<void(TSerialLink&)>& call);
  void ReportModemStates(bool off);

  bool connected_ = false;
  TBaudRate baudRate_ = br9600;
  std::int32_t customBaudRate_ = 9600;
  std::string port_ = "COM1";
  TSerialParity parity_{this};
  TStopBits stopBits_ = sbOneStopBit;
  TDataBits dataBits_ = dbEight;
  bool discardNull_ = false;
  char eventChar_ = 0;
  TSerialEvents events_ = TSerialEvents::FromBits(0x3FF);
  TSerialBuffer buffer_{this};
  TSerialFlowControl flowControl_{this};
  TSerialTimeouts timeouts_{this};
  TStoredProps storedProps_{spBasic};
  bool triggersOnRxChar_ = true;
  TSyncMethod syncMethod_ = smThreadSync;
  std::uint32_t codePage_ = 0;

  platform::SerialLine line_;
  int updateCount_ = 0;
  int errorsRaised_ = 0;  // counts reports, so callers see a failure that OnException took
  std::vector<TSerialLink*> links_;
  std::thread thread_;
  std::shared_ptr<EventThreadState> threadState_;
  std::atomic<std::uint64_t> bytesRead_{0};
  TInputArrivals arrivals_;
  std::atomic<std::uint32_t> pendingErrors_{0};
};

// The published port; it adds no behaviour.
class TSerialPort : public TCustomSerialPort {
 public:
  using TCustomSerialPort::TCustomSerialPort;
};
