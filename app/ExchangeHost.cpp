#include "app/ExchangeHost.h"

#include <QTimer>
#include <algorithm>

#include "app/DescriptionParsers.h"
#include "app/ExchangeHelpers.h"
#include "app/ExchangeState.h"
#include "app/InfoReply.h"
#include "app/ReplyIds.h"
#include "link/PortProblems.h"
#include "link/PortSettings.h"
#include "link/UnitComm.h"
#include "settings/MessageDialog.h"
#include "settings/UnitData.h"

TExchangeHost* ExchangeHost = nullptr;

namespace {

constexpr int kFirstAutoReadMs = 100;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// A command that changes the device reaches it with its first sending: an
// answer lost or spoiled on the way does not mean it was not carried out.
const char* const kCommandUnansweredNote = "\nОтвет на команду не получен: команда могла быть выполнена";

}  // namespace

TExchangeHost::TExchangeHost() : timerAutoRead_(std::make_unique<QTimer>()) {
  TimerAutoRead = timerAutoRead_.get();
  TimerAutoRead->setInterval(kAutoReadMs);
  QObject::connect(TimerAutoRead, &QTimer::timeout, [this] { TimerAutoReadTimer(); });

  IdentifyDevice = [] {
    std::string id;
    if (SPort) SPort->ConnectDevice(id);
    return id;
  };
  CommandSender = [](const std::string& command, std::uint16_t replyId) {
    if (SPort) SPort->SendCommand(command, replyId, true);
  };

  ExchangeHost = this;
  SetMainWindowLink(this);
}

TExchangeHost::~TExchangeHost() {
  if (MainWindowLink() == this) SetMainWindowLink(nullptr);
  if (ExchangeHost == this) ExchangeHost = nullptr;
}

// ---------------------------------------------------------------------------
// Scheduler.
//
// One rule (ExchangeRunning) decides whether anything may go to the device,
// and one way of waiting serves everything that must wait for it: an
// operation asked for while an exchange runs joins WaitingOperations and
// takes its turn when that exchange ends (ExchangeEnded); the automatic
// reading's timer sends nothing while an exchange runs and is re-armed by
// the same end. Every end of an exchange comes here: StartOperation(0), the
// automatic cycle re-armed (StartAutoRead), the link lost (ConnectionLost),
// the exchange given up (GiveUpExchange) or the program left (StopEverything).

void TExchangeHost::StartOperation(std::uint16_t code) {
  if (code == OpIdle) {
    ExchangeEnded();
    return;
  }
  if (code > OpLast) {
    // Starts nothing and ends nothing.
    if (ExchangeRunning()) return;
    OperationCode = code;
    if (!(LogAutoRead || MsrAutoRead)) TimerAutoRead->stop();
    return;
  }
  // The rest of a reply given up may still be on the line: nothing goes out
  // before it has ended.
  if (ExchangeRunning() || HoldForQuietLine()) {
    WaitForTurn(code);
    return;
  }
  RunOperation(code);
}

void TExchangeHost::WaitForTurn(std::uint16_t code) {
  if (std::find(WaitingOperations.begin(), WaitingOperations.end(), code) == WaitingOperations.end())
    WaitingOperations.push_back(code);
  if (!ExchangeUnderWay() || OperationWaits || OperationCode == OpIdle || OperationCode > OpLast) {
    OperationCode = WaitingOperations.front();
    OperationWaits = true;
  }
  EnableControls(false);
  // Nothing is under way that would end and let it run: its turn comes now.
  if (!ExchangeUnderWay()) TakeTurnSoon();
}

void TExchangeHost::TakeTurnSoon() {
  // From the event loop: whoever asked finishes what it does first.
  QTimer::singleShot(0, TimerAutoRead, [this] { TakeWaitingTurn(); });
}

void TExchangeHost::RunOperation(std::uint16_t code) {
  OperationCode = code;
  OperationWaits = false;
  TimerAutoRead->stop();
  // The trace of an operation holds its own requests from the first one, the
  // device identification included, and nothing left by an earlier one.
  TraceText.clear();
  TraceOn = RirevMode;
  // A release asked for by the end of the previous exchange must not hit
  // this one at the next tick.
  if (SPort) SPort->Engine.ClosePortPending = false;
  if (Operations[code]) Operations[code]();
  else ExchangeEnded();  // nothing runs it: it ends at once
}

void TExchangeHost::ExchangeEnded() {
  // A reply is still awaited: the exchange that awaits it has not ended.
  if (ReplyId != 0) return;
  OperationCode = OpIdle;
  OperationWaits = false;
  AutoReadingRuns = false;
  if (!WaitingOperations.empty()) {
    // The first operation that waited runs next, from the event loop: what
    // the ended exchange still does after this call is done first, and
    // meanwhile the operation counts as running.
    OperationCode = WaitingOperations.front();
    OperationWaits = true;
    TakeTurnSoon();
    return;
  }
  if (LogAutoRead || MsrAutoRead) {
    // The automatic cycle goes on.
    TimerAutoRead->start();
    return;
  }
  TimerAutoRead->stop();
  RequestPortRelease();
}

void TExchangeHost::TakeWaitingTurn() {
  // A message is up, or waits to tell of what went before: the operation's
  // own questions would be refused under it, and its messages would come
  // before that one. The main window's tick tries again.
  if (!OperationWaits || WaitingOperations.empty() || ExchangeUnderWay() || MessageDialogBusy()) return;
  // The line still carries a reply given up: the end of that wait ends the
  // exchange again, and the turn is taken then.
  if (HoldForQuietLine()) return;
  const std::uint16_t code = WaitingOperations.front();
  WaitingOperations.pop_front();
  RunOperation(code);
}

void TExchangeHost::StartAutoRead() {
  TimerAutoRead->setInterval(kAutoReadMs);
  ExchangeEnded();
}

void TExchangeHost::ArmFirstAutoRead() {
  // The tick sends nothing while an exchange runs; once it has ended, the
  // first reading follows after a moment.
  TimerAutoRead->setInterval(kFirstAutoReadMs);
  TimerAutoRead->start();
}

void TExchangeHost::TimerAutoReadTimer() {
  if (!(LogAutoRead || MsrAutoRead)) {
    TimerAutoRead->stop();
    return;
  }
  // The link is taken (a reply awaited, an operation running or waiting, a
  // reading, a continuation): nothing goes out at this tick. The timer goes
  // on, and the end of that exchange arms it again. The rest of a reply given
  // up is waited for first too.
  if (ExchangeRunning() || HoldForQuietLine()) {
    TakeWaitingTurn();
    return;
  }
  // A message is up (or waits): the reading's question would be refused
  // under it, as if declined. The next tick tries again.
  if (MessageDialogBusy()) return;
  const std::function<void()>& reading = LogAutoRead ? Monitors.LogAutoReadTick : Monitors.MsrReadValues;
  if (!reading) return;
  TimerAutoRead->stop();
  AutoReadingRuns = true;
  reading();
}

void TExchangeHost::AbandonExchange() {
  ReplyId = 0;
  if (SPort) SPort->Engine.Abandon();
}

void TExchangeHost::GiveUpExchange(const std::string& caption) {
  AbandonExchange();
  MessageDialog(caption, "Операция была прервана пользователем", 3, 0, false, false);
  EnableControls(true);
  // The relay may still be sending the abandoned reply: an automatic reading
  // waits its full pause.
  TimerAutoRead->setInterval(kAutoReadMs);
  StartOperation(OpIdle);
}

void TExchangeHost::ReleasePortWhenIdle() {
  // A release asked for by an exchange that has ended never cuts off one
  // that runs now: its reply would be lost and its end never come.
  if (SPort && SPort->Engine.ClosePortPending && !ExchangeRunning()) {
    SPort->Engine.ClosePortPending = false;
    ReleasePort();
  }
}

void TExchangeHost::ServeReadAgain() {
  if (readAgainReplies_.empty() || MessageDialogBusy() || ExchangeRunning()) return;
  const std::uint16_t reply = readAgainReplies_.front();
  readAgainReplies_.pop_front();
  if (Monitors.CommandUnanswered) Monitors.CommandUnanswered(reply);
}

void TExchangeHost::ReadAgainAfter(std::uint16_t reply) {
  // One that waits already (a message up, an exchange running) keeps its
  // turn: a later command's reading does not take its place.
  if (std::find(readAgainReplies_.begin(), readAgainReplies_.end(), reply) == readAgainReplies_.end())
    readAgainReplies_.push_back(reply);
  ServeReadAgain();
}

void TExchangeHost::DropEveryExchange() {
  OperationCode = OpIdle;
  OperationWaits = false;
  WaitingOperations.clear();
  AutoReadingRuns = false;
  PendingAction = PendingNone;
}

void TExchangeHost::StopEverything() {
  readAgainReplies_.clear();
  TimerAutoRead->stop();
  LogAutoRead = false;
  MsrAutoRead = false;
  DropEveryExchange();
  ContinuationWaits = false;
  if (Monitors.DropSwitchSelection) Monitors.DropSwitchSelection();
  if (ReplyId != 0 && TraceOn) DumpDebugLog();
  ReplyId = 0;
  ReleasePort();
}

// ---------------------------------------------------------------------------
// Controls, progress and status.

void TExchangeHost::EnableControls(bool enable) {
  // Nothing may start while the line carries the rest of a reply given up;
  // the end of that wait brings the controls back.
  enable = enable && !LinkAwaitsQuietLine();
  // While an automatic reading is switched on, the port settings and the
  // event and measurement commands stay disabled.
  const bool enable2 = enable && !(LogAutoRead || MsrAutoRead);
  if (Window.EnableControls) Window.EnableControls(enable, enable2);
  if (Monitors.OscEnableCommands) Monitors.OscEnableCommands(enable);
  if (Monitors.LogEnableCommands) Monitors.LogEnableCommands(enable2);
  if (Monitors.MsrEnableCommands) Monitors.MsrEnableCommands(enable2);
}

void TExchangeHost::SetProgressMax(int maximum, int position) {
  if (Window.SetProgressMax) Window.SetProgressMax(maximum, position);
}

void TExchangeHost::StepProgress(const std::string& text) {
  if (Window.StepProgress) Window.StepProgress(text);
}

void TExchangeHost::ShowStatus(const QString& text, int ticks) {
  if (Window.ShowStatus) Window.ShowStatus(text, ticks);
}

// ---------------------------------------------------------------------------
// End and abort of an exchange.

void TExchangeHost::EndExchange(const std::string& caption, const std::string& text, std::uint8_t kind) {
  if (TraceOn) DumpDebugLog();
  if (!caption.empty()) MessageDialog(caption, text, kind, 0, false, false);
  StepProgress("");
  EnableControls(true);
  StartOperation(OpIdle);
}

void TExchangeHost::FinishExchange(bool continueModbus) {
  if (continueModbus) {
    if (SettingsExchange.ReadSettingsModbus) SettingsExchange.ReadSettingsModbus(ExchangeAllMenus);
    return;
  }
  if (TraceOn) DumpDebugLog();
  const bool write = WriteInProgress;
  ShowStatus(write ? Q("Запись данных...            100%") : Q("Считывание данных...        100%"), 5);
  const std::string caption = write ? "Запись данных" : "Считывание данных";
  if (ExchangeErrors == 0)
    MessageDialog(caption, write ? "Данные успешно записаны" : "Данные успешно считаны", 1, 0, false, false);
  else
    MessageDialog(caption,
                  std::string(write ? "Данные записаны с ошибками" : "Данные считаны с ошибками") +
                      "\nКоличество ошибок: " + std::to_string(ExchangeErrors),
                  3, 0, false, false);
  StepProgress("");
  EnableControls(true);
  StartOperation(OpIdle);
}

void TExchangeHost::ConnectionLost(bool dataError) {
  ReleasePort();
  if (ReplyId == 0) return;
  const std::uint16_t lostReply = ReplyId;
  ReplyId = 0;
  if (TraceOn) DumpDebugLog();
  // A request that waited for a line still busy never went out: a command of
  // it cannot have been carried out. A write still tells how far it got.
  const bool neverSent = SPort && SPort->Engine.LineStayedBusy();
  const bool readAgain = !neverSent && !WriteInProgress && AwaitsDeviceChange(lostReply);
  const std::string what = neverSent ? LineBusyText() : dataError ? "Ошибка данных" : "Устройство не отвечает";
  const std::string note = neverSent && !WriteInProgress ? std::string() : UnansweredNote(lostReply);
  MessageDialog("Ошибка соединения", what + note, 4, 0, false, false);
  // Only a description read builds a configuration that can be half-done,
  // and only once its first reply has replaced part of the open one; a write,
  // a current-menu read, an identity read or a read that got nothing yet keeps
  // the open configuration and its unsaved edits.
  if (!PortIsModbus() && lostReply >= TextValueProviders && lostReply <= TextMenuItems) DropDescription();
  StepProgress("");
  // Nothing of the broken exchange may start later, nor anything that waited
  // for it, a breaker or selector command that awaited its answer neither.
  DropEveryExchange();
  if (Monitors.DropSwitchSelection) Monitors.DropSwitchSelection();
  WriteInProgress = false;
  LogAutoRead = false;
  MsrAutoRead = false;
  TimerAutoRead->stop();
  EnableControls(true);
  if (Monitors.ResetAfterLostLink) Monitors.ResetAfterLostLink();
  if (readAgain) ReadAgainAfter(lostReply);
}

// A reply taken despite its check sum may hold anything: the exchange may
// not report success after it.
void TExchangeHost::BadReplyTaken() {
  if (ExchangeErrors < 0xFFFF) ++ExchangeErrors;
}

// A spoiled answer the user does not take is told as a lost one: a write
// stopped here may have changed part of the device's settings (after the
// commit, whether it stored them is not known), and any other command that
// changes the device may have been carried out.
void TExchangeHost::BadReplyRefused(std::uint16_t refusedReply) {
  const bool write = WriteInProgress;
  const std::string note = UnansweredNote(refusedReply);
  WriteInProgress = false;
  if (write) {
    EndExchange("Запись данных", "Ошибка CRC" + note, 4);
  } else if (AwaitsDeviceChange(refusedReply)) {
    // As with a lost answer: nothing of a panel command may go out again
    // with the next reading, and the window reads the device anew.
    if (Monitors.DropSwitchSelection) Monitors.DropSwitchSelection();
    EndExchange("Ошибка соединения", "Ошибка CRC" + note, 4);
    ReadAgainAfter(refusedReply);
  } else {
    EndExchange("", "", 0);
  }
}

bool TExchangeHost::AwaitsDeviceChange(std::uint16_t reply) const {
  if (!PortIsModbus()) return TextReplyDecidesChange(reply);
  if (reply == ByteEventCommandBlock) return Monitors.EventBlockDeletes && Monitors.EventBlockDeletes();
  return ByteReplyDecidesChange(reply);
}

std::string TExchangeHost::UnansweredNote(std::uint16_t reply) const {
  // The commit's answer may have said either: the device may or may not have
  // stored what it took.
  if (WriteInProgress) return PortIsModbus() && reply == ByteCommitEcho ? CommitUnansweredNote() : PartialWriteNote();
  return AwaitsDeviceChange(reply) ? kCommandUnansweredNote : "";
}

void TExchangeHost::DropDescription() {
  CloseConfiguration();
  IoDiscretes.clear();
  IoProtects.clear();
  ReplyXml.clear();
}

// ---------------------------------------------------------------------------
// The connected device.

std::string TExchangeHost::AskPassword() { return PasswordAsker ? PasswordAsker() : std::string(); }

bool TExchangeHost::ConfirmDevice(bool reading) {
  DeviceName = GetDeviceName(1);
  ::ExchangeScope = 3;
  std::string name = IdentifyDevice ? IdentifyDevice() : std::string();
  while (!name.empty() && !reading && AccessLevel == 0) {
    DevicePassword = AskPassword();
    if (DevicePassword.empty()) break;
    name = IdentifyDevice ? IdentifyDevice() : std::string();
    // The device refused the password: say so before asking again, with the
    // code of a refusal it answered with.
    if (!name.empty() && AccessLevel == 0) {
      const std::string refusal = DeviceRefusalText();
      MessageDialog("Ввод пароля",
                    (refusal.empty() ? std::string("Неверный пароль: устройство не разрешило запись.") : refusal) +
                        "\nВведите пароль ещё раз.",
                    3, 0, false, false);
    }
  }
  const char* caption = "Поиск устройства";
  if (PortIsModbus() && MenuCount == 0) {
    MessageDialog(caption, "Для подключения через MODBUS нужно открыть соответсвующую конфигурацию", 3, 0, false,
                  false);
    return false;
  }
  if (name.empty()) {
    MessageDialog(caption, NoDeviceText("Устройство не обнаружено. Проверте подключение и/или настройки порта"), 3,
                  0, false, false);
    return false;
  }
  bool match = QString::fromStdString(name) == DeviceName && MenuCount > 0;
  const bool orderCodesDiffer = InfoValues.Fil[2] != InfoValues.Dev[2];
  const char* mismatch = "Открытая конфигурация не совпадает\nс подключенным устройством!";
  const char* orderMismatch = "Код заказа устройства не совпадает\nс кодом заказа открытой конфигурации";
  if (reading) {
    if (PortIsModbus() && !match) {
      MessageDialog(caption, mismatch, 3, 0, false, false);
      return false;
    }
    if (match && orderCodesDiffer) {
      MessageDialog(caption, orderMismatch, 3, 0, false, false);
      match = false;
    }
    ::ExchangeScope = MessageDialog(caption, "Подключено устройство: " + name + "\nСчитать данные?", 2, 3, true, match);
  } else {
    if (AccessLevel == 0) return false;
    if (!match) {
      MessageDialog(caption, mismatch, 3, 0, false, false);
      return false;
    }
    if (orderCodesDiffer) {
      MessageDialog(caption, orderMismatch, 3, 0, false, false);
      return false;
    }
    ::ExchangeScope = MessageDialog(caption, "Подключено устройство: " + name + "\nЗаписать данные?", 2, 3, true, true);
  }
  if (::ExchangeScope == 3) return false;
  DeviceName = QString::fromStdString(name);
  return true;
}

// ---------------------------------------------------------------------------
// Order of menus and items in a settings exchange.

std::uint16_t TExchangeHost::NextMenuToExchange(std::uint16_t from) {
  auto next = [](std::uint16_t after, std::uint16_t kind) -> std::uint16_t {
    const std::size_t count = std::min<std::size_t>({MenuCount, MenuStages.size(), MenuPages.size()});
    for (std::size_t k = after + 1u; k <= count; ++k)
      if (MenuPages[k - 1] && MenuPages[k - 1]->TabVisible() && MenuStages[k - 1].kind == kind)
        return static_cast<std::uint16_t>(k);
    return 0;
  };
  if (!SecondKindPass) {
    if (const std::uint16_t k = next(from, MenuKindConfiguration)) return k;
    SecondKindPass = true;
    from = 0;
  }
  return next(from, MenuKindOther);
}

std::uint16_t TExchangeHost::NextItemToExchange(std::uint16_t from, bool includeReadOnly) const {
  if (CurrentMenu == 0 || CurrentMenu > MenuRows.size()) return 0;
  const auto& rows = MenuRows[CurrentMenu - 1];
  for (std::size_t i = from + 1u; i <= rows.size(); ++i) {
    const TMenuPanel* row = rows[i - 1];
    if (row && !row->isHidden() && (row->Ro != 1 || includeReadOnly)) return static_cast<std::uint16_t>(i);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The port.

void TExchangeHost::ReleasePort() {
  if (SPort) SPort->ReleasePort();
}

void TExchangeHost::RequestPortRelease() {
  if (SPort) SPort->Engine.ClosePortPending = true;
}

bool TExchangeHost::PortIsModbus() const { return PortSettings.ModbusMode != 0; }

void TExchangeHost::SendCommand(const std::string& command, std::uint16_t replyId) {
  if (CommandSender) CommandSender(command, replyId);
}
