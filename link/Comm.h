#pragma once
// The link object: the program's one serial port with fixed line settings, its
// receiver and the two blocking exchanges used to identify a device.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/Receiver.h"
#include "link/SerialPort.h"

// The receiver state of the program's link (one set; read by the request/answer
// engine and the main window's reply handling).
extern TRxState CommRx;
extern std::string& RxText;
extern std::vector<std::uint8_t>& RxFrame;
extern std::uint16_t& RxCount;
extern std::uint16_t& RxExpected;
extern std::uint8_t& ReceiveMode;
extern bool& HexTrace;

class TComm : public TSerialPort {
 public:
  // A blocking text query ends after this much reading or this many
  // characters, so a device that streams without LF cannot hold the program.
  static constexpr int kQueryReadLimitMs = 1000;
  static constexpr std::size_t kQueryMaxLength = 256;
  // The time a device is given before its reply is read: a query's first
  // character may come until this plus one character's read time-out after
  // the request, a transaction's bytes until this plus one read time-out per
  // byte. A device that answers is read at once; only a silent one waits
  // this long.
  static constexpr int kQueryReplyDelayMs = 170;
  static constexpr int kTransactReplyDelayMs = 150;
  // MODBUS RTU: the shortest silence before a request, in character times,
  // and its fixed length above 19200 baud.
  static constexpr double kRtuSilenceChars = 3.5;
  static constexpr std::chrono::microseconds kRtuSilenceFast{1750};

  // After an exchange was given up while the device may still be sending its
  // reply, the next request waits until nothing has come for this long (far
  // above a character's time at any rate, below the first-byte time-out). A
  // device silent so far is given the time a reply may take to begin after
  // the request. The request engine waits from the event loop, at most the
  // wait limit; a blocking exchange (the identification) looks at the line
  // for at most the check limit and sends nothing onto a line still busy.
  static constexpr int kQuietLineMs = 300;
  static constexpr int kReplyStartMs = 1000;
  static constexpr int kQuietWaitLimitMs = 10000;
  static constexpr int kQuietCheckLimitMs = 700;

  // The owner is not passed on: the object is freed explicitly.
  explicit TComm(QObject* owner = nullptr);

  std::function<void()> OnLine;                       // a text line is complete (RxText)
  std::function<void()> OnPacket;                     // a byte reply is complete (RxFrame)
  std::function<void()> OnRxStart;                    // the first bytes of a reply arrived
  std::function<void(const std::string&)> OnRxData;  // each chunk (text, hex form or empty)

  // Opens the port with these settings; true at once when it is already open
  // with exactly them. Errors give false, never an exception.
  bool OpenPort(const std::string& name, TBaudRate baudRate, TParityBits parity);
  // The port is open with exactly these settings (OpenPort has nothing to do).
  bool IsOpenWith(const std::string& name, TBaudRate baudRate, TParityBits parity);
  // The system error code of the last failed OpenPort (0 after a success).
  int OpenError() const { return openError_; }
  void ClosePort();
  // Empties RxText, then (port open) purges, resets the receiver and writes the
  // text and one LF; true only when every byte was written.
  bool SendText(const std::string& text);
  // Purges, resets the receiver and writes buffer[0..lastIndex]; in MODBUS
  // mode (ReceiveMode 2) after the RTU silence.
  bool SendBytes(const std::vector<std::uint8_t>& buffer, int lastIndex);
  // Blocking text exchange: the reply line without its LF ("" when nothing
  // came). Reads until the line end, a pause of one character's read
  // time-out, or the time limits above. A reply cut short there, its line
  // end not come, counts as given up (ReplyAbandoned): its rest may follow.
  void Query(const std::string& text, std::string& reply);
  // Blocking MODBUS exchange: after the RTU silence writes
  // request[0..requestLastIndex], then reads up to replyLastIndex + 1 bytes
  // into reply (grown when short) until they are all there, an exception
  // reply is complete, a pause of one read time-out follows some bytes, or
  // the time limit runs out; a byte that did not come leaves its place
  // unchanged. True when no error occurred. A reply cut short there (some
  // bytes, but neither all nor a whole exception reply) counts as given up.
  bool Transact(const std::vector<std::uint8_t>& request, int requestLastIndex, int replyLastIndex,
                std::vector<std::uint8_t>& reply);
  // The number of bytes the last Transact received.
  std::size_t LastTransactCount() const { return lastTransactCount_; }
  void SetExpectedLength(std::uint16_t n) { RxExpected = n; }
  void ResetReceiver() { receiver_.Reset(); }
  void RxCharHandler(QObject* sender, int count);

  // The reply of the exchange in progress is no longer awaited but may still
  // be coming: the next request (sent or queried) goes out only once the
  // line has been quiet, and what comes until then is dropped.
  void ReplyAbandoned() { strayReply_ = true; }
  bool StrayReplyExpected() const { return strayReply_; }
  // The line can no longer be watched for it: whatever it carried is lost.
  void ForgetStrayReply() { strayReply_ = false; }
  // Reads and drops what has come of a reply given up, without waiting; true
  // (and no stray reply expected any more) once the line has been quiet long
  // enough. True at once when none is expected.
  bool StrayReplyOver();
  // The last blocking exchange sent nothing: the line still carried the rest
  // of a reply given up.
  bool LineWasBusy() const { return lineWasBusy_; }

  // The MODBUS RTU silence at the line's present settings.
  std::chrono::microseconds RtuSilence();
  // Waits until the line has been quiet for the RTU silence since the last
  // byte received or sent.
  void KeepRtuSilence();

 private:
  using Clock = std::chrono::steady_clock;
  // The read time-out of one character (milliseconds).
  int CharReadTimeoutMs();
  // The time one character takes on the line at its present settings.
  std::chrono::nanoseconds CharTime();
  // Writes count bytes and notes when the line will be quiet again.
  bool WriteAll(const void* data, std::size_t count);
  // Reads into out (at most max bytes): the first byte by firstBy, every
  // further one within one character's read time-out of the one before and
  // all by lastBy; ends early when complete(bytes read) is true.
  std::size_t ReadReply(std::uint8_t* out, std::size_t max, std::size_t chunk, Clock::time_point firstBy,
                        Clock::time_point lastBy, const std::function<bool(std::size_t)>& complete);
  // The line is quiet from the last byte received, counted from when it
  // arrived rather than when it was read: the reading may come late.
  void NoteReceived() { quietSince_ = std::max(quietSince_, LastReadArrival()); }

  // When the line will have been quiet long enough for a stray reply to
  // count as over, by what has been seen of it so far.
  Clock::time_point QuietLineDue();
  // Reads and drops what has come (without waiting for more).
  void DropInput();
  // When a stray reply is expected: reads and drops what comes until the
  // line has been quiet, for at most the check limit. False (nothing may be
  // sent) when the line is still busy then.
  bool AwaitQuietLine();

  Clock::time_point quietSince_{};  // the last byte on the line (received or sent)
  Clock::time_point sentUntil_{};  // the last byte of the last request left the line
  bool strayReply_ = false;
  bool lineWasBusy_ = false;
  void ReceiveText(int count);
  void ReceiveFrame(int count);
  TReceiver receiver_{CommRx};
  int openError_ = 0;
  std::size_t lastTransactCount_ = 0;
};
