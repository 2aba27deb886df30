#include "link/Comm.h"

#include <cerrno>
#include <chrono>
#include <thread>

TRxState CommRx;
std::string& RxText = CommRx.RxText;
std::vector<std::uint8_t>& RxFrame = CommRx.RxFrame;
std::uint16_t& RxCount = CommRx.RxCount;
std::uint16_t& RxExpected = CommRx.RxExpected;
std::uint8_t& ReceiveMode = CommRx.ReceiveMode;
bool& HexTrace = CommRx.HexTrace;

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TComm::TComm(QObject* /*owner*/) : TSerialPort(nullptr) {
  SetBaudRate(br115200);
  Timeouts().SetReadInterval(20);
  Timeouts().SetReadTotalMultiplier(20);
  Timeouts().SetReadTotalConstant(100);
  OnRxChar = [this](QObject* sender, int count) { RxCharHandler(sender, count); };
  receiver_.OnRxStart = [this] {
    if (OnRxStart) OnRxStart();
  };
  receiver_.OnRxData = [this](const std::string& text) {
    if (OnRxData) OnRxData(text);
  };
  receiver_.OnLine = [this] {
    if (OnLine) OnLine();
  };
  receiver_.OnPacket = [this] {
    if (OnPacket) OnPacket();
  };
  ReceiveMode = 0;
  ResetReceiver();
  HexTrace = false;
}

bool TComm::OpenPort(const std::string& name, TBaudRate baudRate, TParityBits parity) {
  if (Connected() && Port() == name && BaudRate() == baudRate && Parity().Bits() == parity) return true;
  openError_ = 0;
  try {
    SetPort(name);
    SetBaudRate(baudRate);
    Parity().SetBits(parity);
    Open();
  } catch (const ESerialPort& e) {
    openError_ = e.SystemCode() > 0 ? e.SystemCode() : EIO;
    return false;
  } catch (const std::exception&) {
    openError_ = EIO;
    return false;
  }
  return Connected();
}

void TComm::ClosePort() {
  try {
    Close();
  } catch (const std::exception&) {
  }
}

bool TComm::SendText(const std::string& text) {
  RxText.clear();
  if (!Connected()) return false;
  try {
    PurgeBuffers(true, true);
    ResetReceiver();
    std::string line = text + '\n';
    return WriteText(line) == static_cast<int>(line.size());
  } catch (const std::exception&) {
    return false;
  }
}

bool TComm::SendBytes(const std::vector<std::uint8_t>& buffer, int lastIndex) {
  if (!Connected() || lastIndex < 0 || static_cast<std::size_t>(lastIndex) >= buffer.size()) return false;
  try {
    PurgeBuffers(true, true);
    ResetReceiver();
    std::size_t count = static_cast<std::size_t>(lastIndex) + 1;
    return WriteBytes(buffer.data(), count) == static_cast<int>(count);
  } catch (const std::exception&) {
    return false;
  }
}

void TComm::Query(const std::string& text, std::string& reply) {
  reply.clear();
  if (!Connected()) return;
  try {
    PurgeBuffers(true, true);
    Pause(20);
    std::string line = text + '\n';
    if (WriteText(line) != static_cast<int>(line.size())) return;
    Pause(150);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueryReadLimitMs);
    while (reply.size() < kQueryMaxLength && std::chrono::steady_clock::now() < deadline) {
      char c;
      if (ReadBytes(&c, 1) != 1) break;
      reply += c;
      if (c == '\n') break;
    }
  } catch (const std::exception&) {
    // What came before the error stands.
  }
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
}

bool TComm::Transact(const std::vector<std::uint8_t>& request, int requestLastIndex, int replyLastIndex,
                     std::vector<std::uint8_t>& reply) {
  if (!Connected() || requestLastIndex < 0 || static_cast<std::size_t>(requestLastIndex) >= request.size() ||
      replyLastIndex < 0)
    return false;
  std::size_t replyCount = static_cast<std::size_t>(replyLastIndex) + 1;
  if (reply.size() < replyCount) reply.resize(replyCount, 0);
  try {
    PurgeBuffers(true, true);
    ResetReceiver();
    std::size_t count = static_cast<std::size_t>(requestLastIndex) + 1;
    if (WriteBytes(request.data(), count) != static_cast<int>(count)) return false;
    Pause(150);
    for (std::size_t i = 0; i < replyCount; ++i) {
      std::uint8_t b;
      if (ReadBytes(&b, 1) == 1) reply[i] = b;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TComm::RxCharHandler(QObject* /*sender*/, int count) {
  if (ReceiveMode == 0)
    ReceiveText(count);
  else
    ReceiveFrame(count);
}

void TComm::ReceiveText(int count) {
  std::string chunk;
  ReadText(chunk, static_cast<std::size_t>(count > 0 ? count : 0));
  receiver_.ReceiveText(chunk);
}

void TComm::ReceiveFrame(int count) {
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(count > 0 ? count : 0));
  int n = ReadBytes(chunk.data(), chunk.size());
  receiver_.ReceiveFrame(chunk.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}
