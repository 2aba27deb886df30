#pragma once
// The link object: the program's one serial port with fixed line settings, its
// receiver and the two blocking exchanges used to identify a device.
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

  // The owner is not passed on: the object is freed explicitly.
  explicit TComm(QObject* owner = nullptr);

  std::function<void()> OnLine;                       // a text line is complete (RxText)
  std::function<void()> OnPacket;                     // a byte reply is complete (RxFrame)
  std::function<void()> OnRxStart;                    // the first bytes of a reply arrived
  std::function<void(const std::string&)> OnRxData;  // each chunk (text, hex form or empty)

  // Opens the port with these settings; true at once when it is already open
  // with exactly them. Errors give false, never an exception.
  bool OpenPort(const std::string& name, TBaudRate baudRate, TParityBits parity);
  // The system error code of the last failed OpenPort (0 after a success).
  int OpenError() const { return openError_; }
  void ClosePort();
  // Empties RxText, then (port open) purges, resets the receiver and writes the
  // text and one LF; true only when every byte was written.
  bool SendText(const std::string& text);
  // Purges, resets the receiver and writes buffer[0..lastIndex].
  bool SendBytes(const std::vector<std::uint8_t>& buffer, int lastIndex);
  // Blocking text exchange: the reply line without its LF ("" when nothing came).
  void Query(const std::string& text, std::string& reply);
  // Blocking byte exchange: writes request[0..requestLastIndex], then reads
  // replyLastIndex + 1 single bytes into reply (grown when short); a byte that
  // did not come leaves its place unchanged. True when no error occurred.
  bool Transact(const std::vector<std::uint8_t>& request, int requestLastIndex, int replyLastIndex,
                std::vector<std::uint8_t>& reply);
  void SetExpectedLength(std::uint16_t n) { RxExpected = n; }
  void ResetReceiver() { receiver_.Reset(); }
  void RxCharHandler(QObject* sender, int count);

 private:
  void ReceiveText(int count);
  void ReceiveFrame(int count);
  TReceiver receiver_{CommRx};
  int openError_ = 0;
};
