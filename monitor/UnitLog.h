#pragma once
// The event recorder window "РЕГИСТРАТОР СОБЫТИЙ": the device's events as a
// tree of days (newest day on top, newest event first), reading all or only
// the new events (by hand or every two seconds), deleting one day or all
// events in the device, and the event files. The main window's dispatchers
// hand this window its replies (text ids 8-12, byte ids 12-18) through the
// monitoring windows' routing table.
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/EventBook.h"
#include "monitor/TextWidths.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class TExchangeHost;
class TPaintPacer;
class TXmlDocument;

class TLog : public QMainWindow {
 public:
  explicit TLog(QWidget* parent = nullptr);
  ~TLog() override;

  // --- components ---------------------------------------------------------
  QAction* ButOpen = nullptr;
  QAction* ButSave = nullptr;
  QAction* ButRead = nullptr;
  QAction* ButAutoRead = nullptr;
  QLabel* LogAutoLed = nullptr;
  QTreeWidget* TreeView = nullptr;
  QLabel* LogStatus0 = nullptr;  // status panels 0 and 1
  QLabel* LogStatus1 = nullptr;
  QProgressBar* LogProgressBar = nullptr;
  QMenu* FileL = nullptr;
  QAction* OpenL = nullptr;
  QAction* SaveAsL = nullptr;
  QAction* GetMaskL = nullptr;
  QAction* ExitL = nullptr;
  QAction* GetAlL = nullptr;
  QAction* GetNewL = nullptr;
  QAction* AutoReadL = nullptr;
  QMenu* EditL = nullptr;
  QAction* DelAlL = nullptr;
  QAction* DelCurL = nullptr;
  QAction* ShowAlL = nullptr;
  QAction* HideAlL = nullptr;
  QAction* ClearAll = nullptr;
  QAction* OnTopL = nullptr;
  QMenu* LogPopup = nullptr;
  QAction* DelCurLP = nullptr;
  QAction* DelAlLP = nullptr;

  // --- routines of the scheduler, the dispatchers and the main window --------
  void ReadEvents();     // operation 8
  void AutoReadTick();   // operation 7 and every automatic tick
  void RequestEventCount(bool start);
  void RequestEvents(bool first);
  bool LoadEventsXml(const TXmlDocument& doc);
  bool DecodeModbusEvent(const std::vector<std::uint8_t>& reply, std::size_t lastIndex);
  void ModbusWriteCommand(std::uint32_t sec, std::uint16_t msec, std::uint16_t code, std::uint16_t idx);
  void ModbusCommandStep(std::uint16_t value);
  void ModbusReadEventData(bool countOnly);
  void DeleteEvents(bool all);  // operations 9 (false) and 10 (true)
  void DeleteDay(int index);
  void RemoveDayFromWindow(int index);
  void ClearEvents();
  void ClearWindow();
  void EnableCommands(bool enable);
  void ToggleAutoRead();
  void ToggleOnTop();
  void StepProgress(const std::string& text);
  void SetProgressMax(int maximum);
  void SetAutoLed(bool on);
  void GetMaskLClick();
  void LogMenuChange();
  bool LoadEventLogConfig();
  bool SaveEventLogConfig();
  // Event files.
  void OpenEventFile(const std::string& fileName);
  void SaveEventsAs();
  // why, when given, says why a file was not written when its text was the
  // cause.
  bool WriteEventFile(const std::string& fileName, std::string* why = nullptr);

  // The dispatchers' states of this window.
  void TextReply(std::uint16_t id, const std::string& reply);
  void ByteReply(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t lastIndex, bool exception);
  // The identity arrived for this window's reading.
  void ContinueAfterInfo();
  // The link died.
  void ResetAfterLostLink();

  // Absolute tree position of the selected node (day and event nodes
  // counted together from the top); -1 when none is selected.
  int SelectedPosition() const;
  // The lines of the tree, day lines first with their events after a TAB.
  std::vector<std::string> TreeLines() const;

  // Registers this window with the main window: operations 7-10, its reply
  // ids, its continuation after the identity and its lost-link reset.
  void Install(TExchangeHost& host);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildBody();
  void AddToTree(const TAddOutcome& outcome, const TLogData& e);
  void FitColumns(const QStringList& parts);
  std::array<int, 5> columnNeeds_{};
  TTextWidths partWidths_;
  const TLogData* NewestEvent() const;
  bool ModbusMode() const;
  bool DeviceCheck(bool withPassword, std::string& name);
  // The events shown are the connected device's (or no device's yet);
  // otherwise the user is told and the scheduler goes idle.
  bool EventsOfDevice(const std::string& name);
  void SendText(const std::string& command, std::uint16_t replyId);
  void SendFrame(std::vector<std::uint8_t> frame, std::uint16_t replyId);
  // Ends of a reading: automatic cycle goes on, or the exchange ends with text.
  void ReadingDone(const char* text);
  void EventErrorEnd(const std::string& text);
  void EventTail();
  void ExpandTop();
  void CountReply(const std::string& reply);
  void BlockReply(const std::string& reply);
  void DescriptionReply(const std::string& reply);
  // "Считать все" and the deletions offer unsaved events for saving; false when cancelled.
  bool OfferUnsaved(const char* caption);
  // Over MODBUS the events cannot be reached without the description file:
  // where to get it.
  void ReportMissingDescription();
  // Over MODBUS the description is loaded when it is not; false (said, and
  // the operation ended) when there is none.
  bool HaveDescriptionForModbus();
  void SetCaptionSuffix();

  int progressMax_ = 0;
  // The progress bar and its status text step with every reply; they are
  // drawn once a frame.
  TPaintPacer* progressPacer_ = nullptr;
  std::uint16_t blockSize_ = 0;
};

// The one event recorder window of the program.
extern TLog* Log;

// An event file named on a command line: the window is shown as its tool
// button shows it, then the file is opened.
void OpenEventFileFromCommandLine(const std::string& fileName);
