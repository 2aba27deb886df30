#include "link/Receiver.h"

void TReceiver::Receive(const std::uint8_t* data, std::size_t count) {
  if (s_.ReceiveMode == 0)
    ReceiveText(std::string_view(reinterpret_cast<const char*>(data), count));
  else
    ReceiveFrame(data, count);
}

void TReceiver::ReceiveText(std::string_view chunk) {
  if (chunk.empty()) return;
  const std::shared_ptr<const bool> alive = alive_;
  if (s_.RxText.empty() && OnRxStart) {
    OnRxStart();
    if (!*alive) return;
  }
  std::string text(chunk);
  if (OnRxData) {
    OnRxData(text);
    if (!*alive) return;
  }
  if (s_.RxText.size() < kLongestLine) s_.RxText.append(text, 0, kLongestLine - s_.RxText.size());
  // Only a chunk that ENDS in LF closes the line; an inner LF stays in the text.
  if (chunk.back() == '\n') {
    if (!s_.RxText.empty() && s_.RxText.back() == '\n') s_.RxText.pop_back();
    if (OnLine) OnLine();
  }
}

void TReceiver::ReceiveFrame(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  const std::shared_ptr<const bool> alive = alive_;
  if (s_.RxCount == 0 && !complete_ && OnRxStart) {
    OnRxStart();
    if (!*alive) return;
  }
  if (OnRxData) {
    OnRxData(s_.HexTrace ? HexText(data, count) : std::string());
    if (!*alive) return;
  }
  // Bytes after a completed reply belong to no reply: they are traced, not kept.
  if (complete_) return;

  // Room is taken only up to the length that completes the reply, so the count
  // stays within its 16 bits whatever a device streams.
  std::size_t have = s_.RxCount;
  std::size_t take = count;
  bool announced = s_.RxExpected > 0;
  std::size_t cap = announced ? s_.RxExpected : kUnannouncedLimit + 1;
  if (s_.ReceiveMode == 2) {
    std::uint8_t function = have >= 2 ? s_.RxFrame[1] : (have == 1 ? data[0] : (count >= 2 ? data[1] : 0));
    bool twoBytesSeen = have + count >= 2;
    if (twoBytesSeen && (function & 0x80) != 0) {
      cap = kModbusExceptionLength;
      announced = true;
    }
  }
  // An announced reply ends at its length, and what follows it is no part of
  // it; without an announcement the chunk that passes the limit is kept whole.
  std::size_t room = announced ? (have < cap ? cap - have : 0) : 0xFFFFu - have;
  if (take > room) take = room;
  s_.RxFrame.resize(have);
  s_.RxFrame.insert(s_.RxFrame.end(), data, data + take);
  s_.RxCount = static_cast<std::uint16_t>(have + take);
  if (s_.RxCount >= cap) {
    complete_ = true;
    if (OnPacket) OnPacket();
  }
}

void TReceiver::Reset() {
  s_.RxFrame.clear();
  s_.RxCount = 0;
  complete_ = false;
}

std::string TReceiver::HexText(const std::uint8_t* data, std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0x0F];
    text += ' ';
  }
  return text;
}
