#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the link needs of the main window: where completed replies go, how a
// dead link is reported, and the exchange state that the main window's unit
// shares with every other unit. The main window installs its implementation
// with SetMainWindowLink; until then (and in tests without one) calls go nowhere.
class TMainWindowLink {
 public:
  virtual ~TMainWindowLink() = default;
  // A complete text line, "ERROR" replies already turned into the empty text.
  virtual void ProcessTextReply(const std::string& reply) = 0;
  // A complete binary block or MODBUS frame: bytes[0..lastIndex].
  virtual void ProcessByteReply(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) = 0;
  // The repeats of a request are spent: dataError when some bytes had come.
  virtual void ConnectionLost(bool dataError) = 0;
  virtual void EnableControls(bool enable) = 0;
  // An empty text resets the progress bar.
  virtual void StepProgress(const std::string& text) = 0;
  // The scheduler; code 0 (idle) ends the running exchange.
  virtual void StartOperation(std::uint16_t code) = 0;
  // The user chose to take a reply whose check sum is wrong: it counts as an
  // error of the running exchange.
  virtual void BadReplyTaken() {}
  // The link waits for the line to fall quiet after a reply given up: called
  // when the wait begins and about once a second while it runs.
  virtual void AwaitingQuietLine() {}
  // That wait has ended: the line fell quiet, or it was still busy when the
  // wait's time ran out. A request that waited for the line has gone out by
  // then, or (busy) has been reported lost through ConnectionLost.
  virtual void QuietLineWaitEnded(bool /*quiet*/) {}
  // The user refused a reply whose check sum is wrong: the exchange has ended.
  // refusedReply is the id it was awaited under (ReplyId is already 0).
  virtual void BadReplyRefused(std::uint16_t /*refusedReply*/) {
    StepProgress("");
    EnableControls(true);
    StartOperation(0);
  }
};

void SetMainWindowLink(TMainWindowLink* link);
TMainWindowLink* MainWindowLink();

// Exchange state of the main window's unit that the link reads and writes:
// one instance, the names below being references into it, so a test resets
// it in one assignment.
struct TLinkExchangeState {
  std::uint16_t ReplyId = 0;             // the awaited reply; 0 = no exchange running
  bool TraceOn = false;                  // collect the exchange trace
  std::string TraceText;                 // the collected trace
  bool RirevMode = false;                // service mode
  std::string DevicePassword;            // typed by the user (UTF-8), empty or 4 characters
  std::uint16_t AccessLevel = 0;         // reported by the device; 0 = the password is needed
  std::vector<std::uint8_t> TxFrame;     // the MODBUS request being built, without CRC
};
extern TLinkExchangeState LinkExchange;
extern std::uint16_t& ReplyId;
extern bool& TraceOn;
extern std::string& TraceText;
extern bool& RirevMode;
extern std::string& DevicePassword;
extern std::uint16_t& AccessLevel;
extern std::vector<std::uint8_t>& TxFrame;
