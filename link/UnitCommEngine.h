#pragma once
#include "link/MainWindowLink.h"
#include "link/SerialPort.h"
#include "link/Trace.h"
#include "link/UnitCommTimer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComm;

// The request/answer engine: one request at a time, a text command of the USB
// protocol or a MODBUS RTU frame, named by the reply id it waits for. It frames
// and sends the request, watches the reply with one timer (1000 ms to the first
// byte, 5000 ms after each chunk), sends it again twice on silence, bad CRC or
// a MODBUS exception, keeps the exchange trace, and hands the finished reply to
// the main window. When the repeats are spent it reports the lost connection.
class TRequestEngine {
 public:
  static constexpr int kFirstByteMs = 1000;
  static constexpr int kNextChunkMs = 5000;
  static constexpr std::uint16_t kRepeats = 2;
  // No reply may take longer than this from its request, however slowly a
  // device keeps sending; nor may a text reply run past the receiver's longest line.
  static constexpr std::chrono::milliseconds kLongestExchange{120000};

  // Answers of the message dialog: 1 means "Да".
  using AskFunction = std::function<std::uint8_t(const std::string& caption, const std::string& text,
                                                 std::uint8_t kind, std::uint8_t buttons)>;

  explicit TRequestEngine(std::unique_ptr<TReplyTimer> timer = MakeQtReplyTimer(),
                          TraceClock clock = [] { return std::chrono::system_clock::now(); });
  ~TRequestEngine();
  TRequestEngine(const TRequestEngine&) = delete;
  TRequestEngine& operator=(const TRequestEngine&) = delete;

  // A text command; the answer is one line (lineReply) or a binary block whose
  // length was set before with SetReplyLength.
  void SendCommand(const std::string& command, std::uint16_t replyId, bool lineReply);
  // A MODBUS request from frame[0..lastIndex] (address, function, data; no CRC).
  void SendModbusFrame(const std::vector<std::uint8_t>& frame, std::size_t lastIndex, std::uint16_t replyId);
  // The byte count that completes a binary reply.
  void SetReplyLength(std::uint16_t n);
  // The pending request says what holds at the moment it goes out (the
  // clock): each repeat of it, and its first sending when that waited for
  // the line to fall quiet, is built anew at its sending, as the command
  // text or as the MODBUS frame without CRC; an empty one sends the request
  // as it was. The next request forgets this.
  void RebuildTextOnRepeat(std::function<std::string()> build);
  void RebuildFrameOnRepeat(std::function<std::vector<std::uint8_t>()> build);
  // (Re)sends the pending request and starts the reply timer.
  void Transmit();

  // Traces a request and its reply that went through the link object directly
  // (the device identification): the reply's bytes as the receiver shows them.
  void TraceDirectExchange(const std::string& request, const std::uint8_t* reply, std::size_t count);

  // The running exchange is given up: its reply is no longer awaited (nor its
  // request repeated), and as the device may still be sending it, the line
  // is watched from the event loop until it falls quiet, what comes
  // meanwhile dropped; a request started meanwhile waits and goes out then.
  void Abandon();

  // The rest of a reply given up may still be on the line.
  bool StrayReplyExpected() const;
  // Waits for the line to fall quiet when a reply given up may still be on
  // it (the line it came over is opened again when it was let go): true
  // while that wait runs. The wait ends, at the latest after
  // TComm::kQuietWaitLimitMs, with the main window's QuietLineWaitEnded.
  bool AwaitQuietLine();
  bool QuietLineWaitRuns() const { return quietWaitRuns_; }
  // The last request never went out: the line did not fall quiet for it.
  bool LineStayedBusy() const { return lineStayedBusy_; }

  // Creates the link object when there is none; then refreshes the port lists.
  void EnsurePort();
  // Closes and frees the link object.
  void ReleasePort();
  TComm* Comm() const { return comm_.get(); }

  // Hooks of the window that hosts the engine. Ask shows the message dialog
  // (without scope choice) unless replaced.
  std::function<void()> RefreshPortLists;
  AskFunction Ask;

  // The port is to be released when the running exchange ends (served by the
  // main window's timer).
  bool ClosePortPending = false;

  // Handlers bound to the link object and the timer.
  void OnRxStart();
  void OnRxData(const std::string& chunk);
  void OnLineReceived();
  void OnPacketReceived();
  void ReplyTimerTimer();
  // The line hung up: the awaited reply can no longer come.
  void OnLineHungUp();

  // State, for the window and for tests.
  const std::string& TxText() const { return txText_; }
  const std::vector<std::uint8_t>& TxBytes() const { return txBytes_; }
  bool DataReceived() const { return dataReceived_; }
  std::uint16_t RetriesLeft() const { return retries_; }
  bool Awaiting() const { return awaiting_; }
  TReplyTimer& Timer() { return *timer_; }

 private:
  void Trace(const std::string& text);
  // Sends the pending request again (one repeat spent), built anew where it
  // says what holds at its sending.
  void Repeat();
  void RebuildRequest();
  // The reply of the running exchange is no longer awaited but may still be
  // coming: the next request waits for the line to fall quiet, also after
  // the port was let go and opened again.
  void MarkReplyStray();
  // Notes the open line as the one a reply given up comes over.
  void NoteStrayLine();
  // The pending MODBUS request becomes `request` (without CRC).
  void SetModbusRequest(const std::vector<std::uint8_t>& request);
  void EndOnCrcRefusal();
  // The reply ran past its time or length: the exchange ends as a lost connection.
  bool ReplyOutOfBounds(const std::string& chunk) const;
  void GiveUp();
  // Creates the link object and binds its events.
  void MakeComm();
  // Opens the line a reply given up came over, when it is still the
  // configured one.
  bool ReopenStrayLine();
  void QuietLineTick();
  void EndQuietLineWait(bool quiet);
  void StopQuietLineWait();

  std::unique_ptr<TReplyTimer> timer_;
  TraceClock clock_;
  std::unique_ptr<TComm> comm_;
  std::uint16_t retries_ = 0;
  std::string txText_;
  std::vector<std::uint8_t> txBytes_;
  std::function<std::string()> rebuildText_;
  std::function<std::vector<std::uint8_t>()> rebuildFrame_;
  bool dataReceived_ = false;
  // A request is out and its reply not yet handed on. Bytes that come when
  // nothing is awaited (a trailing line end, a late answer) start no timer, so
  // they can never make the engine send a finished request again.
  bool awaiting_ = false;
  std::chrono::system_clock::time_point requestSent_{};
  // An exchange was given up and the line has not been seen quiet since; kept
  // across a release of the port, as the device goes on sending regardless.
  bool strayReply_ = false;
  // The line that reply came over.
  std::string strayPort_;
  TBaudRate strayBaudRate_ = br9600;
  TParityBits strayParity_ = prNone;
  // The wait for the line to fall quiet: its timer, its end, and when the
  // main window hears of it next.
  std::unique_ptr<TReplyTimer> quietTimer_;
  bool quietWaitRuns_ = false;
  std::chrono::steady_clock::time_point quietWaitUntil_{};
  std::chrono::steady_clock::time_point nextQuietNotice_{};
  // The pending request waits for the line to fall quiet; it has not gone out.
  bool requestHeld_ = false;
  bool lineStayedBusy_ = false;
  // The open line has hung up; it stays so until the port is released.
  bool lineHungUp_ = false;
};

// The empty text when the text holds "ERROR" anywhere (exact case), else the text.
std::string FilterErrorReply(const std::string& text);
