#pragma once
// The measurement window "ИЗМЕРЕНИЕ И КОНТРОЛЬ": measurement rows with their
// primary and secondary values, angles and four-threshold alarms; the
// control values and the device clock; reading them over the USB text
// protocol or MODBUS, once or automatically; setting the device clock.
//
// The replies arrive through the main window's dispatchers, which hand this
// window its reply ids (MonitorRouting); the decoders and formats live in
// MsrReplies and MsrFormat, the configuration tables in MsrConfig.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "monitor/MsrFormat.h"
#include "monitor/MsrReplies.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QToolBar;
class TSerialLed;
class TDiagramView;
class TExchangeHost;

// One measurement row.
struct TMsrData {
  QFrame* panel = nullptr;
  QLabel* number = nullptr;
  QLabel* name = nullptr;
  QLineEdit* primary = nullptr;
  QLabel* unit1 = nullptr;
  TAlarmThresholds thresholds;
  std::array<std::string, 4> sounds;  // for alarm states 1..4
  std::uint16_t state = 0;
  std::uint16_t mask = 0;
  QLineEdit* secondary = nullptr;
  QLabel* unit2 = nullptr;
  QLineEdit* angle = nullptr;
  QLabel* empty = nullptr;
  QCheckBox* check = nullptr;
  QFrame* colour = nullptr;
  bool visible = true;
  std::uint32_t colourValue = 0;  // 0xBBGGRR
};

// One control-value row.
struct TChkData {
  QFrame* panel = nullptr;
  QLabel* number = nullptr;
  QLabel* name = nullptr;
  QLineEdit* value = nullptr;
};

// One control-panel item on the panel.
struct TSWData {
  std::uint16_t value = 0;
  QGroupBox* group = nullptr;               // "sel"
  std::vector<QPushButton*> options;        // "sel"
  QLabel* indicator = nullptr;              // "ind"
  QLabel* caption = nullptr;                // "str"
};

// The window's unit state in one place, so a test resets it in one call.
struct TMsrUnitState {
  TRowTexts RowTexts;
  // Presence masks: MSR and calcMSR (the text reply's msrBmask, calcBmask), CHK.
  std::array<std::uint64_t, 2> MsrBmask{};
  std::uint64_t ChkBmask = 0;
  TPollState Poll;
  std::uint16_t VisibleRowCount = 0;
  // Automatic reading was on when the window closed: it resumes when it opens.
  bool ResumeAutoRead = false;
  // Background of the middle panel's picture (0xBBGGRR).
  std::uint32_t DiagramColor = 0xF0F0F0;
  // The middle panel shows the vector diagram (else the breaker panel).
  bool VectorMode = true;
  // The breaker: 0 not read, 1 on, 2 on and off both signalled, 3 off, 4 neither.
  std::uint16_t SwitchState = 0;
  std::uint8_t SwitchOnInput = 0;  // the on input read before the off input
  // The selected option of the last selector read lifts the interlocks.
  bool InterlockOverride = false;
  // Where the next control-panel item goes.
  int NextItemTop = 270;
  // Measurement rows 1..64 (bit k-1 for row k) whose alarm blinks, and those
  // of them that keep their colour.
  std::uint64_t BlinkMask = 0;
  std::uint64_t SteadyMask = 0;
  // Half-seconds left for the breaker panel's selected command, and that
  // command (0: none).
  std::uint16_t SelectCountdown = 0;
  std::uint16_t PendingSwitchCommand = 0;
};
extern TMsrUnitState MsrUnit;

inline TRowTexts& RowTexts = MsrUnit.RowTexts;
inline std::array<std::uint64_t, 2>& MsrBmask = MsrUnit.MsrBmask;
inline std::uint64_t& ChkBmask = MsrUnit.ChkBmask;
inline std::uint64_t& BlinkMask = MsrUnit.BlinkMask;
inline std::uint64_t& SteadyMask = MsrUnit.SteadyMask;
inline std::uint16_t& SelectCountdown = MsrUnit.SelectCountdown;
inline std::uint16_t& PendingSwitchCommand = MsrUnit.PendingSwitchCommand;

// 1-based index of the Config.ini measurement entry with this name and
// primary unit; 0 when there is none.
std::size_t FindMsrSetting(const std::string& name, const std::string& dimension);

class TMsr : public QWidget {
 public:
  explicit TMsr(QWidget* parent = nullptr);
  ~TMsr() override;

  // Registers this window with the main window: operations 12-15, its reply
  // ids, its continuation after the identity, its lost-link reset, its share
  // of the half-second tick and the main window's button.
  void Install(TExchangeHost& host);

  // --- components ---------------------------------------------------------------
  QMenuBar* MsrMenu = nullptr;
  QToolBar* ToolBar = nullptr;
  QAction* ButGetMsr = nullptr;
  QAction* ButStartMsr = nullptr;
  TSerialLed* MsrAutoLed = nullptr;
  QAction* ButArrow = nullptr;
  QAction* ButSwich = nullptr;
  QAction* ButCtr = nullptr;
  QWidget* MsrPanel = nullptr;
  QPushButton* ButSoundOff = nullptr;
  QCheckBox* CheckAll = nullptr;
  QScrollArea* MsrBox = nullptr;
  QWidget* ArrowPanel = nullptr;
  QFrame* HeadArrow = nullptr;  // the middle panel's header
  QLabel* LabelArrow = nullptr;
  QLabel* MaxI = nullptr;
  QLabel* MaxU = nullptr;
  QPushButton* ButConfirmRel = nullptr;
  QPushButton* ButConfirmLed = nullptr;
  QScrollArea* ArrowBox = nullptr;
  TDiagramView* Graph = nullptr;
  QWidget* CtrPanel = nullptr;
  QScrollArea* CtrBox = nullptr;
  QAction* ReadFileM = nullptr;
  QAction* SaveRepM = nullptr;
  QAction* ReadM = nullptr;
  QAction* AutoReadM = nullptr;
  QAction* VektorM = nullptr;
  QAction* SwichM = nullptr;
  QAction* ControlM = nullptr;
  QAction* ClearAlM = nullptr;
  QAction* OnTopM = nullptr;
  // The breaker panel.
  QPushButton* ButOn = nullptr;
  QPushButton* ButOff = nullptr;
  QPushButton* ButSel = nullptr;
  QLabel* DelayLab = nullptr;
  QFrame* BevelSw = nullptr;
  std::vector<TSWData> SwitchItems;
  // The date/time row.
  QLineEdit* DateText = nullptr;
  QLineEdit* TimeText = nullptr;
  QPushButton* SyncTimeBut = nullptr;

  // The row menu ("Выбор каналов", "Сигнализация") and the diagram's
  // background menu.
  QMenu* AlarmPopup = nullptr;
  QAction* AP1 = nullptr;
  QAction* AP2 = nullptr;
  QMenu* ColorPopup = nullptr;
  QAction* CP1 = nullptr;
  QAction* CP2 = nullptr;

  std::vector<TMsrData> MsrRows;
  std::vector<TChkData> ChkRows;

  // Plays a system sound by its alias name; tests record it.
  std::function<void(const std::string& alias)> PlaySoundAlias;
  // Runs a dialog modally and gives its result; tests answer in its place.
  std::function<int(QDialog&)> RunDialog;
  // The colour dialog: the chosen colour (0xBBGGRR), nothing when cancelled.
  std::function<std::optional<std::uint32_t>(std::uint32_t current)> ChooseColor;
  // The present local date and time as seconds since 1970 (tests fix it).
  std::function<std::int64_t()> LocalSeconds;

  // --- rows ----------------------------------------------------------------------
  void UpdateMsrRow();
  void AddMsrRow();
  void UpdateChkRow();
  void AddChkRow();
  void ShowDeviceTime(const std::string& date, const std::string& time);
  void DecodeModbusTime(const std::vector<std::uint8_t>& reply, std::size_t lastIndex);
  // 0 everything, 1 measurement rows, 2 control rows, 3 control-panel items.
  void ClearDisplay(int part);
  void ClearWindow();
  void ToggleAutoRead();
  void EnableCommands(bool on);
  void SetAutoLed(bool on);
  // 1 vector diagram, 2 control panel, 3 control-values panel.
  void PanelLayout(int kind, bool on);
  void ButSoundOffClick();
  // Right click on row `row` (from 1): the row menu; "Сигнализация" only on
  // the primary value box.
  void MsrMouseDown(int row, bool onPrimaryBox, const QPoint& globalPos);
  void AlarmDialog(int row);
  void ChannelDialog();
  void CheckAllClick();
  void CP1Click();
  void CP2Click();
  // A row's colour panel: the colour dialog, the settings entry, the picture.
  void SelectColor(int row);
  // The row (from 1) of the measurement with this name and unit, 0 when there
  // is none: dialogs find their row again after a reading rebuilt the rows.
  std::size_t FindMsrRow(const std::string& name, const std::string& unit) const;
  // The middle panel's picture again: the diagram, or the breaker picture.
  void RedrawPicture();
  void DrawSwitch(bool stateOnly);
  // --- the breaker panel ---------------------------------------------------------
  // OpSwitchPanelStep, OpResetRelayLatch (the output relays' latch), OpResetIndication.
  void SwitchOperation(std::uint16_t code);
  void AddSwitchItem(std::size_t index, std::uint16_t value);
  void UpdateSwitchItem(bool select);
  // 1 ButOn, 2 ButOff, 3 ButSel.
  void SetSwitchButton(int button, bool enabled);
  void ButSelClick();
  void ButOnClick();
  void ButOffClick();
  // An option button of a selector: tag = item index x 128 + option index.
  void BoxButClick(int tag);
  void ButConfirmRelClick();
  void ButConfirmLedClick();
  void MsrMenuChange();
  // The alarm indicator of row k (from 1): white, or coloured by its alarm
  // state (alarm true); the row's alarm sound, false when it has none to play.
  bool IndicatorIsWhite(int row) const;
  void SetIndicator(int row, bool alarm);
  bool PlayAlarmSound(int row);
  // The next row after from (1-based) whose alarm blinks; 0 when there is none.
  int NextBlinkSignal(int from) const;
  // With the half-second tick: alarmed rows blink (steady ones keep their
  // colour), one sound per tick at most.
  void BlinkAlarms();
  // With the half-second tick: the breaker panel's selection runs out; a
  // command still waiting for confirmation ends the panel's exchange.
  void CountDownSwitchSelection();

  // --- reading -----------------------------------------------------------------
  void ReadValues();
  void RequestValues();
  void ReadFileMClick();
  void SyncTimeClick();
  void SyncTime();
  bool CheckAccess();
  void ReadValuesFailed();
  void PollSwitchPanel();
  // "Сохр. карту памяти": the measurement memory map, fetching the
  // configuration first when there is none.
  void SaveRepMClick();
  void ExportModbusMap();
  void FinishSwitchPoll();
  // The vector diagram of the marked rows, while the middle panel shows it.
  void DrawVectorDiagram();
  // Reply arms (ReplyId is already 0).
  void TextReply(std::uint16_t id, const std::string& reply);
  void ByteReply(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception);
  // The identity arrived for a reading: the first value request.
  void ContinueAfterInfo();
  void ResetAfterLostLink();
  // The answer to a panel command was lost: the breaker's state is no longer
  // known; the panel is read again at once.
  void RereadSwitchPanel();
  // The answer to a command of this window was lost under `reply`: a clock
  // set is followed by a reading (which shows the device's clock), a panel
  // command or latch reset by the panel read again.
  void ReadAgainAfterCommand(std::uint16_t reply);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWindow();
  void BuildPopups();
  void BuildSwitchControls(QWidget* parent);
  void ShowSwitchControls(bool on);
  // The middle panel is as wide as the breaker panel's widest part needs:
  // the latch buttons in its header, the items in its box (which does not
  // scroll sideways).
  void FitSwitchPanel();
  void ClearSwitchItems();
  void ReadSwitchItems();
  void SwitchReply(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception);
  void SwitchControlTail();
  void BreakerCommand(bool on);
  void EnableReadControls(bool on);
  void EndReading();
  void FailReading(const std::string& caption, const std::string& text, bool clearWindow);
  void ReleaseAfterFailure();
  void SendFirstValueRequest();
  void ShowBoxes(bool measurements, bool controls);
  void PlaceMsrRow(TMsrData& row);
  void ApplyAlarm(std::size_t index);
  bool ParseMsrValues(const std::string& reply);
  bool ParseChkValues(const std::string& reply);
  void ConfigReply(std::uint16_t id, const std::string& reply);
  void ConfigFailed();
  bool IsRowHidden(std::size_t entry, bool calc) const;
  void RequestCoefficient();
  void RequestNextMeasurement();
  void RequestNextControl();
  void RequestClock();
  void SyncTimeModbus(std::int64_t seconds);
  // The clock set request for that moment: the text command, and the MODBUS
  // frame without its slave address and CRC.
  static std::string ClockSetCommand(std::int64_t seconds);
  static std::vector<std::uint8_t> ClockSetFrame(std::int64_t seconds);
  void SetCaption(bool withDevice);
  void BuildDateTimeRow();
  // The middle panel's caption stays centred in its header.
  void CentreArrowCaption();
  // The width changes by `change`, within the screen.
  void ResizeWidthBy(int change);
  // The window is never narrower than its shown panels need side by side,
  // nor lower than 200 pixels or than their heads and a few lines of their
  // boxes need, unless the screen is: they then scroll.
  void FitSizeToPanels();
  // The columns of the rows (Msr row and control row parts), grown to their texts.
  struct TMsrColumns {
    int name = 70, primary = 100, unit1 = 48, secondary = 55, unit2 = 43, angle = 45;
  };
  struct TCtrColumns {
    int name = 118, value = 100;
  };
  void FitMsrColumns(TMsrData& row);
  void PlaceMsrParts(TMsrData& row);
  void PlaceMsrHead();
  void FitCtrColumns(TChkData& row);
  void PlaceCtrParts(TChkData& row);
  void ResetRowColumns(bool measurements, bool controls);
  TMsrColumns msrColumns_;
  TCtrColumns ctrColumns_;
  std::vector<TChkData> clockRows_;  // the date and time lines
  QLabel* msrHeadPrimary_ = nullptr;
  QLabel* msrHeadSecondary_ = nullptr;
  QLabel* msrHeadAngle_ = nullptr;
  QLabel* ctrHeadValue_ = nullptr;
  QScrollArea* panelsScroll_ = nullptr;
  QWidget* msrContent_ = nullptr;
  QWidget* ctrContent_ = nullptr;
  QFrame* dateRow_ = nullptr;
  QFrame* timeRow_ = nullptr;
  int ctrNextTop_ = 4;
  int popupRow_ = 0;
  QWidget* arrowContent_ = nullptr;
  static constexpr int kArrowPanelWidth = 250;  // the middle panel's least width
  static constexpr int kLeastHeight = 200;
  std::size_t pendingItem_ = 0;  // the selector whose write is awaited
  bool breakerCommandOn_ = false;  // the breaker command sent last switches on
};

// The one measurement window of the program.
extern TMsr* Msr;
