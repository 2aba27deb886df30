#include "link/UnitCommEngine.h"

#include "link/Comm.h"
#include "link/Crc16.h"
#include "settings/MessageDialog.h"
#include "link/ModbusFrame.h"
#include "link/PortProblems.h"
#include "link/PortSettings.h"
#include "link/Receiver.h"

namespace {

// Bytes above this count end a binary reply whatever was announced.
constexpr std::uint16_t kLongestReply = 1000;

// How often the line is looked at while it is awaited to fall quiet, and how
// often the main window hears that the wait goes on.
constexpr int kQuietTickMs = 50;
constexpr std::chrono::seconds kQuietNoticeEvery{1};

}  // namespace

std::string FilterErrorReply(const std::string& text) {
  return text.find("ERROR") != std::string::npos ? std::string() : text;
}

TRequestEngine::TRequestEngine(std::unique_ptr<TReplyTimer> timer, TraceClock clock)
    : timer_(std::move(timer)), clock_(std::move(clock)), quietTimer_(MakeQtReplyTimer()) {
  timer_->SetEnabled(false);
  timer_->SetInterval(kFirstByteMs);
  timer_->OnTimer = [this] { ReplyTimerTimer(); };
  quietTimer_->SetEnabled(false);
  quietTimer_->SetInterval(kQuietTickMs);
  quietTimer_->OnTimer = [this] { QuietLineTick(); };
  Ask = [](const std::string& caption, const std::string& text, std::uint8_t kind, std::uint8_t buttons) {
    return MessageDialog(caption, text, kind, buttons, false, false);
  };
}

TRequestEngine::~TRequestEngine() {
  timer_->SetEnabled(false);
  timer_->OnTimer = nullptr;
  ReleasePort();
  quietTimer_->SetEnabled(false);
  quietTimer_->OnTimer = nullptr;
}

void TRequestEngine::Trace(const std::string& text) {
  if (TraceOn) TraceText += text;
}

void TRequestEngine::TraceDirectExchange(const std::string& request, const std::uint8_t* reply, std::size_t count) {
  if (!TraceOn) return;
  TraceText += TraceRequestLine(clock_(), request);
  TraceText += TraceReplyStart(clock_()) + (HexTrace ? TReceiver::HexText(reply, count) : std::string()) + "\n";
}

void TRequestEngine::Abandon() {
  timer_->SetEnabled(false);
  if (!awaiting_) return;
  awaiting_ = false;
  if (requestHeld_) {
    // It never went out: nothing of it can come.
    requestHeld_ = false;
    return;
  }
  MarkReplyStray();
  if (comm_ && comm_->Connected()) AwaitQuietLine();
}

void TRequestEngine::MarkReplyStray() {
  strayReply_ = true;
  if (!comm_) return;
  comm_->ReplyAbandoned();
  NoteStrayLine();
}

void TRequestEngine::NoteStrayLine() {
  if (!comm_ || !comm_->Connected()) return;
  strayPort_ = comm_->Port();
  strayBaudRate_ = comm_->BaudRate();
  strayParity_ = comm_->Parity().Bits();
}

bool TRequestEngine::StrayReplyExpected() const { return comm_ ? comm_->StrayReplyExpected() : strayReply_; }

bool TRequestEngine::ReopenStrayLine() {
  if (strayPort_.empty()) return false;
  // After the configured port was changed, the reply on the old one concerns no request.
  const std::string& configured =
      PortSettings.ModbusMode != 0 ? PortSettings.ModbusPortName : PortSettings.UsbPortName;
  if (!IsSamePort(configured, strayPort_)) return false;
  if (!comm_) MakeComm();
  return comm_->OpenPort(strayPort_, strayBaudRate_, strayParity_);
}

bool TRequestEngine::AwaitQuietLine() {
  if (quietWaitRuns_) return true;
  if (!StrayReplyExpected()) return false;
  if ((!comm_ || !comm_->Connected()) && !ReopenStrayLine()) {
    // The line it came over cannot be watched: what it carried is lost with it.
    strayReply_ = false;
    if (comm_) comm_->ForgetStrayReply();
    return false;
  }
  quietWaitRuns_ = true;
  const auto now = std::chrono::steady_clock::now();
  quietWaitUntil_ = now + std::chrono::milliseconds(TComm::kQuietWaitLimitMs);
  nextQuietNotice_ = now + kQuietNoticeEvery;
  quietTimer_->SetInterval(kQuietTickMs);
  quietTimer_->SetEnabled(true);
  if (TMainWindowLink* main = MainWindowLink()) main->AwaitingQuietLine();
  return true;
}

void TRequestEngine::QuietLineTick() {
  if (!quietWaitRuns_) {
    quietTimer_->SetEnabled(false);
    return;
  }
  // A line closed meanwhile is no longer watched; its next opening waits again.
  const bool quiet = !comm_ || !comm_->Connected() || comm_->StrayReplyOver();
  const auto now = std::chrono::steady_clock::now();
  if (!quiet && now < quietWaitUntil_) {
    if (now >= nextQuietNotice_) {
      nextQuietNotice_ = now + kQuietNoticeEvery;
      if (TMainWindowLink* main = MainWindowLink()) main->AwaitingQuietLine();
    }
    return;
  }
  EndQuietLineWait(quiet);
}

void TRequestEngine::EndQuietLineWait(bool quiet) {
  // Ended before anything is told: what the main window does then may start the next wait.
  StopQuietLineWait();
  TMainWindowLink* main = MainWindowLink();
  if (requestHeld_) {
    requestHeld_ = false;
    if (quiet) {
      // It goes out only now: what it says of the moment of its sending
      // (the clock) is said of this moment.
      RebuildRequest();
      Transmit();
    } else {
      // The request never went out; the line is still busy with the old reply.
      awaiting_ = false;
      retries_ = 0;
      lineStayedBusy_ = true;
      if (main) main->ConnectionLost(false);
    }
  }
  if (main) main->QuietLineWaitEnded(quiet);
}

void TRequestEngine::StopQuietLineWait() {
  quietTimer_->SetEnabled(false);
  quietWaitRuns_ = false;
}

void TRequestEngine::SendCommand(const std::string& command, std::uint16_t replyId, bool lineReply) {
  // A request started over one still awaited gives that one up.
  Abandon();
  rebuildText_ = nullptr;
  rebuildFrame_ = nullptr;
  lineStayedBusy_ = false;
  dataReceived_ = false;
  ReplyId = replyId;
  txText_ = command;
  retries_ = kRepeats;
  timer_->SetInterval(kFirstByteMs);
  if (lineReply) {
    SetReplyLength(0);
    ReceiveMode = 0;
  } else {
    ReceiveMode = 1;
  }
  Transmit();
}

void TRequestEngine::SendModbusFrame(const std::vector<std::uint8_t>& frame, std::size_t lastIndex,
                                     std::uint16_t replyId) {
  Abandon();
  rebuildText_ = nullptr;
  rebuildFrame_ = nullptr;
  lineStayedBusy_ = false;
  std::vector<std::uint8_t> request(frame.begin(),
                                    frame.begin() + static_cast<std::ptrdiff_t>(std::min(lastIndex + 1, frame.size())));
  dataReceived_ = false;
  ReplyId = replyId;
  SetReplyLength(ModbusReplyLength(request, RxExpected));
  SetModbusRequest(request);
  retries_ = kRepeats;
  timer_->SetInterval(kFirstByteMs);
  ReceiveMode = 2;
  Transmit();
}

void TRequestEngine::SetModbusRequest(const std::vector<std::uint8_t>& request) {
  txBytes_ = WithCrc(request);
  txText_ = TraceOn ? ModbusTraceText(request) : std::string();
}

void TRequestEngine::RebuildTextOnRepeat(std::function<std::string()> build) { rebuildText_ = std::move(build); }

void TRequestEngine::RebuildFrameOnRepeat(std::function<std::vector<std::uint8_t>()> build) {
  rebuildFrame_ = std::move(build);
}

void TRequestEngine::Repeat() {
  if (retries_ > 0) --retries_;
  RebuildRequest();
  Transmit();
}

void TRequestEngine::RebuildRequest() {
  if (ReceiveMode == 2 && rebuildFrame_) {
    const std::vector<std::uint8_t> request = rebuildFrame_();
    if (!request.empty()) SetModbusRequest(request);
  } else if (ReceiveMode != 2 && rebuildText_) {
    std::string command = rebuildText_();
    if (!command.empty()) txText_ = std::move(command);
  }
}

void TRequestEngine::SetReplyLength(std::uint16_t n) {
  // The receiver's expected length is shared state; the link object may not exist yet.
  if (comm_) comm_->SetExpectedLength(n);
  else RxExpected = n;
}

void TRequestEngine::Transmit() {
  // The line still carries the rest of a reply given up: the request goes
  // out once it has fallen quiet, and its time-outs count from then.
  if (AwaitQuietLine()) {
    timer_->SetEnabled(false);
    requestHeld_ = true;
    awaiting_ = true;
    return;
  }
  if (comm_) {
    // A failed send is not reported here: the timer runs out and the request is repeated.
    if (ReceiveMode == 2) comm_->SendBytes(txBytes_, static_cast<int>(txBytes_.size()) - 1);
    else comm_->SendText(txText_);
  }
  awaiting_ = true;
  requestSent_ = clock_();
  if (lineHungUp_) {
    // The line is gone already: no reply can come, and no repeat can reach the device.
    retries_ = 0;
    timer_->SetInterval(1);
  }
  timer_->SetEnabled(true);
  if (TraceOn) TraceText += TraceRequestLine(clock_(), txText_);
}

void TRequestEngine::EnsurePort() {
  if (!comm_) MakeComm();
  if (RefreshPortLists) RefreshPortLists();
}

void TRequestEngine::MakeComm() {
  comm_ = std::make_unique<TComm>();
  comm_->OnLine = [this] { OnLineReceived(); };
  comm_->OnPacket = [this] { OnPacketReceived(); };
  comm_->OnRxStart = [this] { OnRxStart(); };
  comm_->OnRxData = [this](const std::string& chunk) { OnRxData(chunk); };
  // A line that hangs up (device unplugged, far end gone) says so at once;
  // waiting out the time-outs and repeats would only delay the same end.
  comm_->OnError = [this](QObject*, TSerialErrors errors) {
    if (!errors.Has(ceIO)) return;
    lineHungUp_ = true;
    OnLineHungUp();
  };
  comm_->OnAfterOpen = [this](QObject*) { lineHungUp_ = false; };
  if (strayReply_) comm_->ReplyAbandoned();
  HexTrace = RirevMode;
}

void TRequestEngine::ReleasePort() {
  if (!comm_) return;
  // Nothing waits for a line let go; a request held for it never went out.
  StopQuietLineWait();
  if (requestHeld_) {
    requestHeld_ = false;
    awaiting_ = false;
  }
  // The device goes on sending a reply given up regardless: the line it
  // comes over is watched when it is opened again.
  strayReply_ = comm_->StrayReplyExpected();
  if (strayReply_) NoteStrayLine();
  comm_->ClosePort();
  comm_.reset();
  lineHungUp_ = false;
}

void TRequestEngine::OnRxStart() {
  if (!awaiting_) return;
  timer_->SetEnabled(false);
  timer_->SetInterval(kNextChunkMs);
  dataReceived_ = true;
  if (TraceOn) TraceText += TraceReplyStart(clock_());
  timer_->SetEnabled(true);
}

bool TRequestEngine::ReplyOutOfBounds(const std::string& chunk) const {
  if (ReceiveMode == 0 && RxText.size() + chunk.size() > TReceiver::kLongestLine) return true;
  return clock_() - requestSent_ > kLongestExchange;
}

void TRequestEngine::GiveUp() {
  timer_->SetEnabled(false);
  awaiting_ = false;
  Trace("\n");
  // The device is still sending it: the rest is no reply to the next request.
  MarkReplyStray();
  if (TMainWindowLink* main = MainWindowLink()) main->ConnectionLost(true);
}

void TRequestEngine::OnLineHungUp() {
  if (!awaiting_) return;
  timer_->SetEnabled(false);
  awaiting_ = false;
  retries_ = 0;
  Trace("\n");
  if (TMainWindowLink* main = MainWindowLink()) main->ConnectionLost(dataReceived_);
}

void TRequestEngine::OnRxData(const std::string& chunk) {
  if (!awaiting_) return;
  if (ReplyOutOfBounds(chunk)) {
    GiveUp();
    return;
  }
  timer_->SetEnabled(false);
  timer_->SetInterval(kNextChunkMs);
  Trace(chunk);
  timer_->SetEnabled(true);
}

void TRequestEngine::OnLineReceived() {
  if (!awaiting_) return;
  timer_->SetEnabled(false);
  awaiting_ = false;
  Trace("\n");
  if (TMainWindowLink* main = MainWindowLink()) main->ProcessTextReply(FilterErrorReply(RxText));
}

void TRequestEngine::EndOnCrcRefusal() {
  // The exchange ends here, so nothing may still look as if it were waiting for a reply.
  const std::uint16_t refusedReply = ReplyId;
  ReplyId = 0;
  if (TMainWindowLink* main = MainWindowLink()) main->BadReplyRefused(refusedReply);
}

void TRequestEngine::OnPacketReceived() {
  if (!awaiting_) return;
  timer_->SetEnabled(false);
  awaiting_ = false;
  Trace("\n");
  TMainWindowLink* main = MainWindowLink();
  const std::vector<std::uint8_t> frame(RxFrame.begin(), RxFrame.begin() + std::min<std::size_t>(RxCount, RxFrame.size()));
  const std::size_t lastIndex = frame.empty() ? 0 : frame.size() - 1;
  auto handOn = [&] {
    if (main) main->ProcessByteReply(frame, lastIndex);
  };
  if (ReceiveMode != 2) {
    handOn();
    return;
  }
  const bool exception = IsModbusException(frame.data(), frame.size());
  if (!exception && CheckCrc(frame, lastIndex)) {
    handOn();
    return;
  }
  // The device refused a write: sending it again would only be refused again.
  if (exception && CheckCrc(frame, lastIndex) && IsModbusWrite(txBytes_)) {
    handOn();
    return;
  }
  if (retries_ > 0) {
    Repeat();
    return;
  }
  if (exception || frame.size() > kLongestReply) {
    handOn();  // the dispatcher reports the exception
    return;
  }
  const std::uint8_t answer =
      Ask ? Ask("Считывание даных", "Ошибка CRC\nИгнорировать ошибку и продолжить?", 4, 1) : 3;
  if (answer == 1) {
    if (main) main->BadReplyTaken();
    handOn();
  } else {
    EndOnCrcRefusal();
  }
}

void TRequestEngine::ReplyTimerTimer() {
  timer_->SetEnabled(false);
  if (!awaiting_) return;
  timer_->SetInterval(kNextChunkMs);
  Trace("\n");
  if (ReceiveMode == 1 && RxCount > 0 && RxCount <= RxFrame.size() && RxFrame[RxCount - 1] == 0x0A) {
    // A binary answer of the text protocol may end early with LF.
    awaiting_ = false;
    if (TMainWindowLink* main = MainWindowLink()) {
      const std::vector<std::uint8_t> block(RxFrame.begin(), RxFrame.begin() + RxCount);
      main->ProcessByteReply(block, block.size() - 1);
    }
    return;
  }
  if (retries_ > 0) {
    Repeat();
    return;
  }
  awaiting_ = false;
  if (TMainWindowLink* main = MainWindowLink()) main->ConnectionLost(dataReceived_);
}
