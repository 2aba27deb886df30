#pragma once
// Assembles the device's replies from the chunks the serial line delivers:
// text lines of the USB text protocol, byte blocks whose length the sender
// announced, and MODBUS RTU frames. Plain C++: fed bytes, it raises events.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The receiver state that other units read (one set for the program lives
// beside the link object; tests make their own).
struct TRxState {
  std::string RxText;                // text reply being received
  std::vector<std::uint8_t> RxFrame;  // byte reply being received
  std::uint16_t RxCount = 0;          // bytes stored in RxFrame
  std::uint16_t RxExpected = 0;       // announced length of a byte reply (0: none)
  std::uint8_t ReceiveMode = 0;       // 0 text line, 1 byte block of the text protocol, 2 MODBUS frame
  bool HexTrace = false;              // received bytes also go to OnRxData as hex text
};

class TReceiver {
 public:
  // A byte reply without an announced length is complete once it is longer
  // than this; an announced reply completes at its own length.
  static constexpr std::uint16_t kUnannouncedLimit = 1000;
  // A MODBUS exception reply: address, function | 0x80, code, two CRC bytes.
  static constexpr std::uint16_t kModbusExceptionLength = 5;
  // A text line is never held longer than this, whatever a device streams
  // without a line end; the engine gives such a reply up. The longest reply
  // a device gives is its record list: written out in full (time,
  // milliseconds, an 18-byte start reason) a record takes 52 bytes, and this
  // leaves 64 for each of the 65,535 rows the recorder window shows.
  static constexpr std::size_t kLongestLine = 4u << 20;

  explicit TReceiver(TRxState& state) : s_(state) {}
  ~TReceiver() { *alive_ = false; }
  TReceiver(const TReceiver&) = delete;
  TReceiver& operator=(const TReceiver&) = delete;

  std::function<void()> OnRxStart;                    // first bytes of a reply
  std::function<void(const std::string&)> OnRxData;  // each chunk (text, or its hex form / empty)
  std::function<void()> OnLine;                       // a text line is complete (RxText)
  std::function<void()> OnPacket;                     // a byte reply is complete (RxFrame, RxCount)

  // One received chunk, handled by the current ReceiveMode. A handler may
  // free the receiver together with its owner (a reply given up releases the
  // link); the rest of the chunk is then left alone.
  void Receive(const std::uint8_t* data, std::size_t count);
  void ReceiveText(std::string_view chunk);
  void ReceiveFrame(const std::uint8_t* data, std::size_t count);
  // Starts a new byte reply (RxText is left alone).
  void Reset();

  // Two upper-case hex digits and a blank per byte: 01 A3 -> "01 A3 ".
  static std::string HexText(const std::uint8_t* data, std::size_t count);

 private:
  TRxState& s_;
  bool complete_ = false;  // the byte reply has been handed on
  // False once the receiver is gone; a chunk being handled holds its own
  // copy to see that after each event.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
