/*
 * Serial link that opens the port with fixed line settings, runs blocking text and MODBUS
 * exchanges, and passes event-driven reception to a receiver. Timing state ties the methods
 * together: quietSince_ and sentUntil_ record when the line last carried bytes, and strayReply_
 * marks a reply that was given up. Every send first passes AwaitQuietLine, which drops leftovers
 * until the line has been quiet long enough, then purges buffers and resets the receiver before
 * WriteAll. ReadReply serves both blocking exchanges, while RxCharHandler drops input for as long
 * as a stray reply is expected.
 */
#include "link/Comm.h"

#include "platform/PreciseSleep.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

// The old global names are references into CommRx, so code using them and the receiver bound to
// CommRx share one state.
TRxState CommRx;
std::string& RxText = CommRx.RxText;
std::vector<std::uint8_t>& RxFrame = CommRx.RxFrame;
std::uint16_t& RxCount = CommRx.RxCount;
std::uint16_t& RxExpected = CommRx.RxExpected;
std::uint8_t& ReceiveMode = CommRx.ReceiveMode;
bool& HexTrace = CommRx.HexTrace;

namespace {

// Whole milliseconds until t, rounded up, and never below 0.
int MsUntil(std::chrono::steady_clock::time_point t) {
  // For example, 2.3 ms left rounds up to 3, and a time already past gives 0.
  const auto left = t - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

// These settings make CharReadTimeoutMs 20 + 100 = 120 ms.
TComm::TComm(QObject* /*owner*/) : TSerialPort(nullptr) {
  SetBaudRate(br115200);
  Timeouts().SetReadInterval(20);
  Timeouts().SetReadTotalMultiplier(20);
  Timeouts().SetReadTotalConstant(100);
  OnRxChar = [this](QObject* sender, int count) { RxCharHandler(sender, count); };
  // The forwarders test the public callbacks when they fire, so those callbacks may be set after
  // construction.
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

bool TComm::IsOpenWith(const std::string& name, TBaudRate baudRate, TParityBits parity) {
  return Connected() && Port() == name && BaudRate() == baudRate && Parity().Bits() == parity;
}

bool TComm::OpenPort(const std::string& name, TBaudRate baudRate, TParityBits parity) {
  // An open port with identical settings is not reopened.
  if (IsOpenWith(name, baudRate, parity)) return true;
  openError_ = 0;
  try {
    SetPort(name);
    SetBaudRate(baudRate);
    Parity().SetBits(parity);
    Open();
    // The line counts as quiet from the moment it opened: the first MODBUS
    // request still keeps the framing silence after whatever the adapter did
    // while it was being set up.
    quietSince_ = Clock::now();
  } catch (const ESerialPort& e) {
    // A code that is not positive becomes EIO, so OpenError is non-zero after any failure.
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

int TComm::CharReadTimeoutMs() {
  // The multiplier is counted once, for one character: 20 + 100 = 120 ms with the constructor's
  // values.
  return static_cast<int>(Timeouts().ReadTotalMultiplier() + Timeouts().ReadTotalConstant());
}

std::chrono::nanoseconds TComm::CharTime() {
  const std::uint32_t baud = BaudRate() == brCustom ? static_cast<std::uint32_t>(CustomBaudRate())
                                                    : BaudRateValue(BaudRate());
  if (baud == 0) return std::chrono::nanoseconds(0);
  // Start bit, data bits, parity bit, stop bits (one and a half counted as two).
  const int bits = 1 + 5 + static_cast<int>(DataBits()) + (Parity().Bits() == prNone ? 0 : 1) +
                   (StopBits() == sbOneStopBit ? 1 : 2);
  // Integer division truncates; for example, 11 bits at 9600 baud give 1145833 ns.
  return std::chrono::nanoseconds(1'000'000'000LL * bits / baud);
}

std::chrono::microseconds TComm::RtuSilence() {
  const std::uint32_t baud = BaudRate() == brCustom ? static_cast<std::uint32_t>(CustomBaudRate())
                                                    : BaudRateValue(BaudRate());
  if (baud == 0 || baud > 19200) return kRtuSilenceFast;
  // For example, 3.5 times 1145833 ns is 4010415.5 ns, which rounds up to 4011 µs.
  return std::chrono::ceil<std::chrono::microseconds>(CharTime() * kRtuSilenceChars);
}

void TComm::KeepRtuSilence() {
  // After WriteAll, quietSince_ may lie in the future, so this sleep also covers the request's own
  // transmission.
  const Clock::time_point quietEnough = quietSince_ + RtuSilence();
  platform::PreciseSleepUntil(quietEnough);
}

TComm::Clock::time_point TComm::QuietLineDue() {
  // The later of two times: 300 ms after the last byte seen, and 1000 ms after the last request
  // left the line, so a device that has not begun its reply gets its start time.
  return std::max(std::max(quietSince_, LastReadArrival()) + std::chrono::milliseconds(kQuietLineMs),
                  sentUntil_ + std::chrono::milliseconds(kReplyStartMs));
}

void TComm::DropInput() {
  // Bounded, so that a device sending without pause cannot hold the caller here.
  constexpr int kMostReads = 16;
  // At most 16 reads of up to 4096 bytes each; each read moves quietSince_ forward through
  // NoteReceived.
  std::vector<std::uint8_t> dropped(4096);
  for (int reads = 0; reads < kMostReads; ++reads) {
    const int waiting = InputCount();
    if (waiting <= 0) return;
    if (ReadBytes(dropped.data(), std::min<std::size_t>(dropped.size(), static_cast<std::size_t>(waiting))) <= 0)
      return;
    NoteReceived();
  }
}

bool TComm::StrayReplyOver() {
  if (!strayReply_) return true;
  // A closed port keeps the flag set and returns false.
  if (!Connected()) return false;
  try {
    DropInput();
    if (Clock::now() < QuietLineDue() || InputCount() > 0) return false;
  } catch (const std::exception&) {
    // The line failed: nothing more of the reply can come over it.
  }
  strayReply_ = false;
  return true;
}

bool TComm::AwaitQuietLine() {
  lineWasBusy_ = false;
  if (!strayReply_ || !Connected()) return true;
  // Each pass waits for input until the earlier of the 700 ms limit and QuietLineDue, then checks
  // again.
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(kQuietCheckLimitMs);
  for (;;) {
    if (StrayReplyOver()) return true;
    if (Clock::now() >= limit) {
      lineWasBusy_ = true;
      return false;
    }
    WaitForInput(MsUntil(std::min(limit, QuietLineDue())));
  }
}

bool TComm::WriteAll(const void* data, std::size_t count) {
  const bool written = WriteBytes(data, count) == static_cast<int>(count);
  // The bytes leave the line only after their own line time.
  quietSince_ = Clock::now() + CharTime() * static_cast<long>(count);
  sentUntil_ = quietSince_;
  return written;
}

bool TComm::SendText(const std::string& text) {
  // Cleared before the connection check, so a failed send also leaves RxText empty.
  RxText.clear();
  if (!Connected()) return false;
  try {
    if (!AwaitQuietLine()) return false;
    PurgeBuffers(true, true);
    ResetReceiver();
    std::string line = text + '\n';
    return WriteAll(line.data(), line.size());
  } catch (const std::exception&) {
    return false;
  }
}

bool TComm::SendBytes(const std::vector<std::uint8_t>& buffer, int lastIndex) {
  if (!Connected() || lastIndex < 0 || static_cast<std::size_t>(lastIndex) >= buffer.size()) return false;
  try {
    if (!AwaitQuietLine()) return false;
    // Only MODBUS mode waits for the silence here; Transact always waits.
    if (ReceiveMode == 2) KeepRtuSilence();
    PurgeBuffers(true, true);
    ResetReceiver();
    return WriteAll(buffer.data(), static_cast<std::size_t>(lastIndex) + 1);
  } catch (const std::exception&) {
    return false;
  }
}

std::size_t TComm::ReadReply(std::uint8_t* out, std::size_t max, std::size_t chunk, Clock::time_point firstBy,
                             Clock::time_point lastBy, const std::function<bool(std::size_t)>& complete) {
  const auto gap = std::chrono::milliseconds(CharReadTimeoutMs());
  std::size_t got = 0;
  Clock::time_point lastByte{};
  while (got < max) {
    // The first byte has firstBy as its deadline; later ones have one read time-out after the
    // previous byte, capped by lastBy.
    const Clock::time_point by = got == 0 ? firstBy : std::min(lastBy, lastByte + gap);
    if (!WaitForInput(MsUntil(by))) break;
    // At least 1, so a wake-up that reports no count still reads a byte.
    const std::size_t waiting = static_cast<std::size_t>(std::max(InputCount(), 1));
    const int n = ReadBytes(out + got, std::min({max - got, waiting, chunk}));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    lastByte = Clock::now();
    NoteReceived();
    if (complete(got)) break;
  }
  return got;
}

void TComm::Query(const std::string& text, std::string& reply) {
  reply.clear();
  if (!Connected()) return;
  try {
    if (!AwaitQuietLine()) return;
    const Clock::time_point start = Clock::now();
    PurgeBuffers(true, true);
    std::string line = text + '\n';
    if (!WriteAll(line.data(), line.size())) return;
    // With the 120 ms time-out, the first character is due by 290 ms after start and the whole
    // line by 1170 ms.
    const auto firstBy = start + std::chrono::milliseconds(kQueryReplyDelayMs + CharReadTimeoutMs());
    const auto lastBy = start + std::chrono::milliseconds(kQueryReplyDelayMs + kQueryReadLimitMs);
    std::string bytes(kQueryMaxLength, '\0');
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    // One character at a time, so nothing after the line end is taken.
    const std::size_t n =
        ReadReply(data, kQueryMaxLength, 1, firstBy, lastBy, [&](std::size_t got) { return data[got - 1] == '\n'; });
    reply.assign(bytes, 0, n);
    // A line cut short by a pause or a limit may go on: its rest is no reply
    // to the next request.
    if (n > 0 && data[n - 1] != '\n') strayReply_ = true;
  } catch (const std::exception&) {
    // What came before the error stands.
  }
  // The line end is stripped outside the try block, after any path that filled the reply.
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
}

bool TComm::Transact(const std::vector<std::uint8_t>& request, int requestLastIndex, int replyLastIndex,
                     std::vector<std::uint8_t>& reply) {
  if (!Connected() || requestLastIndex < 0 || static_cast<std::size_t>(requestLastIndex) >= request.size() ||
      replyLastIndex < 0)
    return false;
  lastTransactCount_ = 0;
  // For example, replyLastIndex 7 gives 8 bytes and a limit of 150 + 8 × 120 = 1110 ms after
  // start.
  std::size_t replyCount = static_cast<std::size_t>(replyLastIndex) + 1;
  if (reply.size() < replyCount) reply.resize(replyCount, 0);
  try {
    if (!AwaitQuietLine()) return false;
    KeepRtuSilence();
    const Clock::time_point start = Clock::now();
    PurgeBuffers(true, true);
    ResetReceiver();
    if (!WriteAll(request.data(), static_cast<std::size_t>(requestLastIndex) + 1)) return false;
    const auto limit = start + std::chrono::milliseconds(kTransactReplyDelayMs +
                                                         static_cast<long>(replyCount) * CharReadTimeoutMs());
    std::vector<std::uint8_t> bytes(replyCount);
    const std::size_t n = ReadReply(bytes.data(), replyCount, replyCount, limit, limit, [&](std::size_t got) {
      // An exception reply is complete at its fixed length with the high bit of the function byte
      // set.
      return got == TReceiver::kModbusExceptionLength && (bytes[1] & 0x80) != 0;
    });
    // Only the n bytes received are copied; the rest of reply keeps its earlier contents.
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), reply.begin());
    lastTransactCount_ = n;
    // A reply cut short by a pause or the time limit may go on: its rest is
    // no reply to the next request.
    const bool exception = n == TReceiver::kModbusExceptionLength && (bytes[1] & 0x80) != 0;
    if (n > 0 && n < replyCount && !exception) strayReply_ = true;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TComm::RxCharHandler(QObject* /*sender*/, int count) {
  // Nothing is awaited of a reply given up: it is dropped as it comes.
  if (strayReply_) {
    DropInput();
    return;
  }
  if (ReceiveMode == 0)
    ReceiveText(count);
  else
    ReceiveFrame(count);
}

void TComm::ReceiveText(int count) {
  std::string chunk;
  // A negative count reads as 0.
  ReadText(chunk, static_cast<std::size_t>(count > 0 ? count : 0));
  NoteReceived();
  receiver_.ReceiveText(chunk);
}

void TComm::ReceiveFrame(int count) {
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(count > 0 ? count : 0));
  int n = ReadBytes(chunk.data(), chunk.size());
  NoteReceived();
  // A failed read, where n is negative, passes zero bytes to the receiver.
  receiver_.ReceiveFrame(chunk.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}
