#pragma once
// The exchange host: the one scheduler of device operations and the place
// every exchange reports to. It starts operations by their code (each waiting
// its turn while an exchange runs), ends and aborts exchanges, takes the lost
// link, confirms the connected device (asking for the password), walks the
// menus and items of a settings exchange, sends text requests, and receives
// every reply from the link (the text and byte dispatchers).
//
// The link and the monitoring windows talk to the host. What it shows goes
// through the main window's hooks (TExchangeWindow); without a window nothing
// is shown. Windows that are built later (measurements, events, disturbance
// records, the settings exchange routines) plug in through the hook tables
// below; a hook that is not set does nothing.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/OperationCodes.h"
#include "link/MainWindowLink.h"

class QTimer;

// The routines of the settings exchange with the device.
struct TSettingsExchangeHooks {
  std::function<void()> ReadSettingsFromDevice;      // after the identity, operation 1
  std::function<void()> WriteSettingsToDevice;       // after the identity, operation 2
  std::function<void(bool allMenus)> ReadSettingsModbus;  // read-back after a MODBUS write
  // Sends the next item of the current menu; false when none is left.
  std::function<bool()> SendItemValue;
};

// What the monitoring windows give the host.
struct TMonitorHooks {
  std::function<void(bool)> OscEnableCommands;
  std::function<void(bool)> LogEnableCommands;
  std::function<void(bool)> MsrEnableCommands;
  // One automatic reading of events / of measurements.
  std::function<void()> LogAutoReadTick;
  std::function<void()> MsrReadValues;
  // The link died: LEDs off, progress reset, start buttons enabled, automatic
  // readings switched off.
  std::function<void()> ResetAfterLostLink;
  // Text and byte replies that the routing tables give the monitoring
  // windows; ReplyId is already 0 when they are called. A byte reply is
  // bytes[0..lastIndex], with exception set for a MODBUS exception reply.
  std::function<void(std::uint16_t id, const std::string& reply)> TextReply;
  std::function<void(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex,
                     bool exception)>
      ByteReply;
  // The identity arrived with PendingAction 1, 2 or 3: continue that window's reading.
  std::function<void(std::uint8_t pendingAction)> ContinueAfterInfo;
  // The measurement window's share of the main window's half-second tick:
  // the breaker panel's selection runs out, alarmed measurement rows blink.
  std::function<void()> SwitchSelectionTick;
  std::function<void()> BlinkAlarms;
  // The program ends or the link is lost: a breaker panel selection still
  // open, or a panel command awaiting its answer, is dropped.
  std::function<void()> DropSwitchSelection;
  // A command that changes the device went unanswered under `reply` (lost,
  // or its spoiled answer not taken): the device may have carried it out, so
  // the window that sent it reads again what it changed instead of showing
  // what the device may no longer hold. Called once the message saying so
  // has closed and no exchange runs.
  std::function<void(std::uint16_t reply)> CommandUnanswered;
  // The event recorder's command block now awaited carries a delete.
  std::function<bool()> EventBlockDeletes;
};

// What the host shows through the main window.
struct TExchangeWindow {
  // The window's menus, pages and tool bar; the port settings item follows
  // portSetup, which stays off while an automatic reading is switched on.
  std::function<void(bool enable, bool portSetup)> EnableControls;
  // The progress bar: a new maximum with the bar at position; one step with
  // its status text (an empty text resets the bar); the bar counted anew in
  // maximum steps, keeping the share already shown.
  std::function<void(int maximum, int position)> SetProgressMax;
  std::function<void(const std::string& text)> StepProgress;
  std::function<void(int maximum)> RecountProgress;
  // The status text for a number of half-second ticks.
  std::function<void(const QString& text, int ticks)> ShowStatus;
  // A description read has built the whole configuration: show it.
  std::function<void()> ShowReadConfiguration;
};

class TExchangeHost : public TMainWindowLink {
 public:
  TExchangeHost();
  ~TExchangeHost() override;
  TExchangeHost(const TExchangeHost&) = delete;
  TExchangeHost& operator=(const TExchangeHost&) = delete;

  // --- hooks -----------------------------------------------------------------------
  TExchangeWindow Window;
  // Start routine of each operation code OpReadSettings..OpLast (index = code).
  std::array<std::function<void()>, OpLast + 1> Operations;
  TSettingsExchangeHooks SettingsExchange;
  TMonitorHooks Monitors;
  // Identification of the connected device; empty when none answered. The
  // default asks the port settings window.
  std::function<std::string()> IdentifyDevice;
  // The password dialog; the main window shows TPasswordForm.
  std::function<std::string()> PasswordAsker;
  // Sends a text request as a line reply; the default goes through the port
  // settings window's engine.
  std::function<void(const std::string& command, std::uint16_t replyId)> CommandSender;

  // The pause between automatic readings; stopped while one runs, its ticks
  // sending nothing while another exchange runs.
  QTimer* TimerAutoRead;
  static constexpr int kAutoReadMs = 2000;

  // --- scheduler and exchange control -----------------------------------------------
  void StartOperation(std::uint16_t code) override;
  void EnableControls(bool enable) override;
  void StepProgress(const std::string& text) override;
  // A new maximum; the bar starts again at `position`.
  void SetProgressMax(int maximum, int position = 0);
  void ShowStatus(const QString& text, int ticks);
  // The full settings read over the text protocol: the first request, with
  // the progress bar counting from it on.
  void StartDescriptionRead();
  // A reading of the automatic cycle has ended: the next one comes after the
  // pause, an operation that waited for it before that.
  void StartAutoRead();
  // An automatic reading has been switched on: its first reading comes after
  // a moment, or, while an exchange runs, a moment after that has ended.
  void ArmFirstAutoRead();
  void TimerAutoReadTimer();
  // The first operation that waits runs, unless an exchange is under way or
  // a message is up (the main window's tick asks again).
  void TakeWaitingTurn();
  void FinishExchange(bool continueModbus);
  void ConnectionLost(bool dataError) override;
  void BadReplyTaken() override;
  void BadReplyRefused(std::uint16_t refusedReply) override;
  bool ConfirmDevice(bool reading);
  std::string AskPassword();
  // The exchange in progress is given up: its reply is awaited no more, and
  // the link lets the device finish sending it before the next request.
  void AbandonExchange();
  // The link waits for the line to fall quiet: the status line says so.
  void AwaitingQuietLine() override;
  // That wait has ended: what waited for it starts now, or, the line still
  // busy, is told so and dropped.
  void QuietLineWaitEnded(bool quiet) override;
  // A window closed under its exchange: it is given up and told (caption and
  // "Операция была прервана пользователем"), the controls come back and the
  // exchange ends as any other does: what waited for it runs, an automatic
  // reading goes on after its full pause, or the port is let go.
  void GiveUpExchange(const std::string& caption);
  // The half-second tick: the port is released at the first tick after the
  // scheduler went idle, never under an exchange that runs.
  void ReleasePortWhenIdle();
  // The half-second tick: a window's reading again after an unanswered
  // command, which waited for a message to close or an exchange to end, runs
  // (one at a time: the next one waits for that reading to end).
  void ServeReadAgain();
  // The program ends: no automatic reading, no exchange (a reply still on
  // its way finds nothing awaited), no breaker selection, and the port is let go.
  void StopEverything();

  // Menus and rows taking part in a settings exchange (1-based; 0 = none).
  std::uint16_t NextMenuToExchange(std::uint16_t from);
  std::uint16_t NextItemToExchange(std::uint16_t from, bool includeReadOnly) const;

  // --- reply dispatchers ----------------------------------------------------------
  void ProcessTextReply(const std::string& reply) override;
  void ProcessByteReply(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) override;

  // End of an exchange: trace, the message (none when caption is empty),
  // progress reset, controls enabled, scheduler idle.
  void EndExchange(const std::string& caption, const std::string& text, std::uint8_t kind);

 private:
  // Text dispatcher states.
  void DescriptionReply(std::uint16_t id, const std::string& reply);
  void MenuItemsReply(const std::string& reply);
  void MenuValuesReply(const std::string& reply);
  void ItemWrittenReply(const std::string& reply);
  void MenuSavedReply(const std::string& reply);
  void InfoReply(const std::string& reply);
  // "GETSUBITEMS index stage 0" for the menu record at position (0-based).
  bool RequestMenuItems(std::uint16_t position, std::uint16_t replyId);
  void SendCommand(const std::string& command, std::uint16_t replyId);
  // Drops the half-built configuration of a description read.
  void DropDescription();
  void ReleasePort();
  void RequestPortRelease();
  // A reply given up may still be on the line: the link waits for it to
  // fall quiet (true), and the controls rest meanwhile.
  bool HoldForQuietLine();
  bool PortIsModbus() const;
  // `reply` decides whether a command that changes the device was carried
  // out (a settings write, an event or record delete, a recording start, the
  // clock, a latch reset, a breaker or selector command): lost or spoiled, it
  // does not say the command was not carried out.
  bool AwaitsDeviceChange(std::uint16_t reply) const;
  // What a message about an answer lost or refused under `reply` adds: how
  // much of a running write the device may hold, or that a command may have
  // been carried out; "" for any other exchange.
  std::string UnansweredNote(std::uint16_t reply) const;
  // The window whose command went unanswered under `reply` reads again what
  // it changed, once no message is up and the link is free.
  void ReadAgainAfter(std::uint16_t reply);
  // The replies of unanswered commands whose windows are to read again, in
  // the order the commands went unanswered, each once.
  std::deque<std::uint16_t> readAgainReplies_;
  // Scheduler steps: an operation joins the waiting ones; one runs; the
  // exchange under way has ended (StartOperation(0)).
  void WaitForTurn(std::uint16_t code);
  void RunOperation(std::uint16_t code);
  void ExchangeEnded();
  void TakeTurnSoon();
  // Nothing runs or waits any more (the link lost, the program left).
  void DropEveryExchange();
  std::unique_ptr<QTimer> timerAutoRead_;
};

// The one exchange host of the program (made with the main window); null
// while there is none.
extern TExchangeHost* ExchangeHost;
