#pragma once
// Ravik's main window. It owns the settings pages (the page control `Menu`),
// the status bar with progress, the timers, and the exchange with the device:
// the operation scheduler, the end and abort of every exchange, the check of
// the connected device, and the text reply dispatcher. It is the settings
// model's and the link's view of the main window.
//
// Windows that are built later (measurements, events, disturbance records,
// device information, the settings exchange routines) plug in through the
// hook tables below; a hook that is not set does nothing.
#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/MainWindowLink.h"
#include "app/ExchangeState.h"
#include "settings/MainWindowPort.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolBar;
class TPaintPacer;
class TXmlDocument;

// The routines of the settings exchange with the device.
struct TSettingsExchangeHooks {
  std::function<void()> ReadSettingsFromDevice;      // after the identity, operation 1
  std::function<void()> WriteSettingsToDevice;       // after the identity, operation 2
  std::function<void(bool allMenus)> ReadSettingsModbus;  // read-back after a MODBUS write
  // Sends the next item of the current menu; false when none is left.
  std::function<bool()> SendItemValue;
};

// What the monitoring windows and the information window give the main window.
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
  // Text replies of the monitoring windows (ids 8-18 and 21-25); ReplyId is
  // already 0 when it is called.
  std::function<void(std::uint16_t id, const std::string& reply)> TextReply;
  // Byte replies (MODBUS frames, sample blocks). No longer called: byte
  // replies go to the byte dispatcher (ByteDispatcher.h), which hands the
  // monitoring windows theirs.
  std::function<void(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex)> ByteReply;
  // The identity arrived with PendingAction 1, 2 or 3: continue that window's reading.
  std::function<void(std::uint8_t pendingAction)> ContinueAfterInfo;
  // Alarm indicators of the measurement rows (rows from 1), served by the
  // half-second tick: the number of rows; whether row's indicator is white;
  // colour it by its alarm state (alarm true) or make it white; play the
  // row's alarm sound, false when the row has none to play.
  std::function<int()> MsrRowCount;
  std::function<bool(int row)> IndicatorIsWhite;
  std::function<void(int row, bool alarm)> SetIndicator;
  std::function<bool(int row)> PlayAlarmSound;
  // The breaker panel's countdown: its label loses its last character /
  // is emptied; the on and off buttons are disabled; the measurement start
  // commands (ButStartMsr, AutoReadM) are enabled.
  std::function<void()> ChopDelayLabel;
  std::function<void()> ClearDelayLabel;
  std::function<void()> DisableSwitchButtons;
  std::function<void()> EnableMsrStart;
};

// Half-seconds left for the breaker panel's selected command, and that
// command (0: none).
extern std::uint16_t SelectCountdown;
extern std::uint16_t PendingSwitchCommand;

// Measurement rows 1..64 (bit k-1 for row k) whose alarm blinks, and those of
// them that keep their colour.
extern std::uint64_t BlinkMask;
extern std::uint64_t SteadyMask;

class TMain : public QMainWindow, public TMainWindowPort, public TMainWindowLink {
 public:
  explicit TMain(QWidget* parent = nullptr);
  ~TMain() override;

  // --- components ------------------------------------------------------------
  QMenu* FileM;
  QMenu* DeviceM;
  QAction* SetupM;
  QMenu* HelpM;
  QAction* AboutM;
  QToolBar* MainCoolBar;
  QLabel* CurTabName;
  QWidget* HeadPanel;
  QTabWidget* Menu;
  QLabel* StatusText;  // status panel 0
  QProgressBar* ProgressBar;
  QTimer* TimerSys;
  QTimer* TimerAutoRead;

  // Menu "Файл".
  QAction* OpenM = nullptr;
  QAction* SaveM = nullptr;
  QAction* SaveAsM = nullptr;
  QAction* SaveRepM = nullptr;
  QAction* SaveCartM = nullptr;
  QAction* CloseM = nullptr;
  QAction* ExitM = nullptr;
  QAction* xmlTorvksmesmr = nullptr;  // service mode only
  QAction* rvksmesmrToxml = nullptr;  // service mode only
  // Menu "Устройство".
  QAction* ReadM = nullptr;
  QAction* WriteM = nullptr;
  // Menu "Справка".
  QAction* Helpmm = nullptr;
  QMenu* AboutDev = nullptr;  // the device documents; disabled while there is none
  // The connection summary drawn in the menu bar.
  QLabel* UM = nullptr;
  // Tool bar buttons.
  QAction* ButOpen = nullptr;
  QAction* ButSave = nullptr;
  QAction* ButRead = nullptr;
  QAction* ButWrite = nullptr;
  QAction* ShowMsr = nullptr;
  QAction* ShowEvent = nullptr;
  QAction* ShowOsc = nullptr;
  QAction* ButInfo = nullptr;
  // Column heads above the rows: "№", "Описание", "Текущее значение",
  // "Новое значение", "Диапазон", "Шаг".
  QLabel* Label5 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* StatusClock = nullptr;  // status panel 2

  // Hands a file (document, help, folder) to the desktop; tests record it.
  std::function<void(const QString& path)> ShellOpen;
  // Ends the process's event loop once the main window has closed; tests
  // count it instead.
  std::function<void()> QuitProgram;

  // --- commands of the menus and the tool bar -----------------------------------
  void OpenMClick();
  // The settings protocol and the MODBUS memory map of the open configuration.
  void SaveRepMClick();
  void SaveCartMClick();
  void SaveMClick();
  void SaveAsMClick();
  void CloseMClick();
  void HelpmmClick();
  void ButInfoClick();
  void AboutMClick();
  // The device documents of the program folder's "Технические описания".
  void BuildDeviceDocsMenu();
  void SubMenuClick(QAction* item);
  // Shows or hides the file conversion commands of service mode.
  void SetConversionItemsVisible(bool visible);
  // Converts a settings, event-recorder or measurement file between the
  // readable XML and the Base64 form (toNative: XML to Base64).
  void ConvertFiles(bool toNative);
  // The tool buttons of the monitoring windows: a shown window is closed and
  // its button released; otherwise the button is pressed and the window shown
  // at offset from the main window's top left corner, outside service mode
  // staying on top (its stay-on-top item checked). The windows' buttons call
  // it once the windows exist.
  void ToggleMonitorWindow(QAction* button, QWidget* window, QAction* onTopItem, QPoint offset);
  // Draws the connection summary in the menu bar.
  void ShowConnectionText();

  // --- window events ----------------------------------------------------------------
  // True when the program may close now.
  bool FormCloseQuery();
  // The main window has closed: every exchange, automatic reading and
  // timer ends, the port is released, the other windows close and the
  // process ends.
  void LeaveProgram();
  // One mouse wheel turn over the window (delta in eighths of a degree, 120
  // per notch); true when it scrolled the active page.
  bool FormMouseWheel(int delta);
  void FormResize(int newWidth);
  // Another page became active.
  void MenuChange();

  // --- hooks of the windows built later ------------------------------------------
  // Start routine of each operation code 1..15 (index = code).
  std::array<std::function<void()>, 16> Operations;
  TSettingsExchangeHooks SettingsExchange;
  TMonitorHooks Monitors;
  // Identification of the connected device; empty when none answered. The
  // default asks the port settings window.
  std::function<std::string()> IdentifyDevice;
  // The password dialog; the default shows TPasswordForm.
  std::function<std::string()> PasswordAsker;
  // Sends a text request as a line reply; the default goes through the port
  // settings window's engine.
  std::function<void(const std::string& command, std::uint16_t replyId)> CommandSender;

  // --- scheduler and exchange control -----------------------------------------------
  void StartOperation(std::uint16_t code) override;
  void EnableControls(bool enable) override;
  void StepProgress(const std::string& text) override;
  // A new maximum; the bar starts again at `position`.
  void SetProgressMax(int maximum, int position = 0);
  // The full settings read over the text protocol: the first request, with
  // the progress bar counting from it on.
  void StartDescriptionRead();
  void ShowStatus(const QString& text, int ticks) override;
  void StartAutoRead();
  void TimerAutoReadTimer();
  void TimerSysTimer();
  void FinishExchange(bool continueModbus);
  // The next measurement row after from (1-based) whose alarm blinks; 0 when
  // there is none or no measurement rows exist.
  int NextBlinkSignal(int from) const;
  void ConnectionLost(bool dataError) override;
  void BadReplyTaken() override;
  void BadReplyRefused() override;
  bool ConfirmDevice(bool reading);
  std::string AskPassword();
  QString GetDeviceName(std::uint16_t index) const;
  std::string BuildArchivePath(const std::string& base);

  // Menus and rows taking part in a settings exchange (1-based; 0 = none).
  std::uint16_t NextMenuToExchange(std::uint16_t from);
  std::uint16_t NextItemToExchange(std::uint16_t from, bool includeReadOnly) const;

  // --- reply dispatchers ----------------------------------------------------------
  void ProcessTextReply(const std::string& reply) override;
  void ProcessByteReply(const std::vector<std::uint8_t>& bytes, std::size_t lastIndex) override;

  // End of an exchange: trace, the message (none when caption is empty),
  // progress reset, controls enabled, scheduler idle.
  void EndExchange(const std::string& caption, const std::string& text, std::uint8_t kind);

  // --- the settings model's view -----------------------------------------------
  QTabWidget* PageControl() override { return Menu; }
  int MainWidth() const override { return width(); }
  bool RirevMode() const override { return ::RirevMode; }
  void SetHeadPanelVisible(bool visible) override;
  void SetCurTabName(const QString& text) override;
  void SetCaption(const QString& text) override;
  void SetWheelEnabled(bool enabled) override;
  QString ArchiveDir() const override;
  void SetArchiveDir(const QString& folder) override;
  std::uint8_t ExchangeScope() const override { return ::ExchangeScope; }
  void SetExchangeScope(std::uint8_t scope) override { ::ExchangeScope = scope; }
  std::array<QString, 9> FillInfoFromConfig() override;
  void ClearInfo() override;
  bool ConfigurationBeingBuilt() const override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Parts of the window, built by the constructor.
  void BuildMenus();
  void BuildToolBar();
  void BuildPages(QWidget* central);
  void BuildStatusBar();
  void BlinkAlarms();
  void CountDownSwitchSelection();
  // The width the progress bar follows when the window is resized.
  int lastWidth_ = 0;
  int progressWidth_ = 530;
  // The steps the progress bar counts; 0: none.
  int progressMax_ = 0;
  // The progress bar and the status text step with every reply; they are
  // drawn once a frame.
  TPaintPacer* progressPacer_;

  // Dispatcher states.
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
  bool PortIsModbus() const;
};

// The one main window of the program.
extern TMain* Main;
