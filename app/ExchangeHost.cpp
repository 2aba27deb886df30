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

void TExchangeHost::StartOperation(std::uint16_t code) {
  // Nothing starts before the rest of a reply given up has left the line:
  // an operation waits for that, an idle request lets the wait go on.
  if (code == OpIdle ? LinkAwaitsQuietLine() : HoldForQuietLine()) {
    if (code != OpIdle) {
      OperationCode = code;
      operationWaits_ = true;
    }
    return;
  }
  if (code == OpIdle && operationWaits_ && ReplyId == 0) {
    // The exchange an operation waited for has ended: it runs now, never
    // dropped unseen.
    code = OperationCode;
  } else if ((LogAutoRead || MsrAutoRead) && (!TimerAutoRead->isActive() || ReplyId != 0)) {
    // An automatic reading is in progress (its timer is stopped meanwhile),
    // or another exchange awaits its reply: the operation waits for its end;
    // an idle request lets the cycle go on.
    if (code != OpIdle) {
      OperationCode = code;
      operationWaits_ = true;
      EnableControls(false);
      return;
    }
    if (!operationWaits_) OperationCode = OpIdle;
    TimerAutoRead->start();
    return;
  }
  OperationCode = code;
  operationWaits_ = false;
  TimerAutoRead->stop();
  if (code == OpIdle) {
    RequestPortRelease();
    return;
  }
  if (code > OpLast) return;
  // The trace of an operation holds its own requests from the first one, the
  // device identification included, and nothing left by an earlier one.
  TraceText.clear();
  TraceOn = RirevMode;
  // A release asked for by the end of the previous exchange must not hit
  // this one at the next tick.
  if (SPort) SPort->Engine.ClosePortPending = false;
  if (Operations[code]) Operations[code]();
}

void TExchangeHost::StartAutoRead() {
  TimerAutoRead->setInterval(kAutoReadMs);
  TimerAutoRead->start();
  if (OperationCode != OpIdle) StartOperation(OperationCode);
}

void TExchangeHost::ArmFirstAutoRead() {
  TimerAutoRead->setInterval(kFirstAutoReadMs);
  // A tick left over from a reading switched off before may not come
  // meanwhile either.
  if (ExchangeRunning()) TimerAutoRead->stop();
  else TimerAutoRead->start();
}

void TExchangeHost::TimerAutoReadTimer() {
  // A reply is still awaited: a request now would land inside it. The end of
  // that exchange arms the timer again (StartAutoRead, or StartOperation(0)
  // while an automatic reading is switched on).
  if (ReplyId != 0 || HoldForQuietLine()) {
    TimerAutoRead->stop();
    return;
  }
  if (OperationCode != OpIdle) {
    StartOperation(OperationCode);
    return;
  }
  TimerAutoRead->stop();
  if (LogAutoRead) {
    if (Monitors.LogAutoReadTick) Monitors.LogAutoReadTick();
  } else if (MsrAutoRead) {
    if (Monitors.MsrReadValues) Monitors.MsrReadValues();
  }
}

void TExchangeHost::AbandonExchange() {
  ReplyId = 0;
  if (SPort) SPort->Engine.Abandon();
}

void TExchangeHost::ReleasePortWhenIdle() {
  // The line is watched until the reply given up has ended; that end lets it go.
  if (SPort && SPort->Engine.ClosePortPending && !LinkAwaitsQuietLine()) {
    SPort->Engine.ClosePortPending = false;
    ReplyId = 0;
    ReleasePort();
  }
}

void TExchangeHost::ServeReadAgain() {
  if (readAgainReply_ == 0 || MessageDialogOpen() || ExchangeRunning()) return;
  const std::uint16_t reply = readAgainReply_;
  readAgainReply_ = 0;
  if (Monitors.CommandUnanswered) Monitors.CommandUnanswered(reply);
}

void TExchangeHost::ReadAgainAfter(std::uint16_t reply) {
  readAgainReply_ = reply;
  ServeReadAgain();
}

void TExchangeHost::StopEverything() {
  readAgainReply_ = 0;
  TimerAutoRead->stop();
  LogAutoRead = false;
  MsrAutoRead = false;
  OperationCode = OpIdle;
  operationWaits_ = false;
  PendingAction = PendingNone;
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
  // Nothing of the broken exchange may start later, a breaker or selector
  // command that awaited its answer neither.
  OperationCode = OpIdle;
  operationWaits_ = false;
  PendingAction = PendingNone;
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
