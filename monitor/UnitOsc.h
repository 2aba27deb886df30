#pragma once
// The signal recorder window "РЕГИСТРАТОР СИГНАЛОВ": the list of the device's
// disturbance records merged with those saved on disk, and the four device
// operations of the scheduler: 3 refresh the list, 4 download records into
// COMTRADE files, 5 delete all records, 6 start a recording, over the text
// protocol or MODBUS. The list itself and the files are plain C++ (OscList.h,
// ComtradeText.h); this window shows them and runs the exchanges.
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "monitor/OscState.h"
#include "monitor/TextWidths.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QStatusBar;
class TPaintPacer;
class QTableWidget;
class QToolBar;
class TExchangeHost;

// How long "Busy" answers to the same request are repeated before the
// exchange ends (a device that stays busy must not hold it forever).
extern std::chrono::milliseconds OscBusyPatience;

// Where a request for a sample block goes: the command, its reply id and the
// byte count that completes the reply (0: keep the one set before). By
// default the port settings window's engine.
using TOscBlockSender = std::function<void(const std::string& command, std::uint16_t replyId, std::uint16_t length)>;
extern TOscBlockSender OscBlockSender;

class TOsc : public QWidget {
 public:
  explicit TOsc(QWidget* parent = nullptr);
  ~TOsc() override;

  // Registers this window with the main window: operations 3-6, its reply
  // ids, its continuation after the identity, its lost-link reset, its
  // controls and the main window's button.
  void Install(TExchangeHost& host);

  QMenuBar* OscMenu = nullptr;
  QToolBar* ToolBar = nullptr;
  QAction* ButRefresh = nullptr;
  QAction* ButDownload = nullptr;
  QAction* ButDel = nullptr;
  QAction* ButStart = nullptr;
  QMenu* Device = nullptr;
  QAction* RefreshList = nullptr;
  QAction* DownloadOsc = nullptr;
  QAction* DelOsc = nullptr;
  QAction* StartOsc = nullptr;
  QMenu* WinOsc = nullptr;
  QAction* ClearList = nullptr;
  QAction* OnTopO = nullptr;
  QStatusBar* OscStatusBar = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QProgressBar* OscProgressBar = nullptr;
  QTableWidget* OscList = nullptr;

  // Opens a saved file with the desktop; false when it could not.
  std::function<bool(const std::string& path)> ShellOpen;

  // --- operations of the scheduler -------------------------------------------
  void RefreshRecords();   // 3
  void DownloadRecords();  // 4
  void DeleteRecords();    // 5
  void StartRecorder();    // 6

  // --- the exchange's steps ----------------------------------------------------
  // askSameDevice false: the device the window last worked with is taken
  // without the question (the list read again after an unanswered command).
  bool ConfirmDevice(const std::string& question, bool currentEnabled, bool needPassword, bool askSameDevice = true);
  bool SelectRowToRead(std::uint16_t row);
  // The first request of the record OscCurrentRow.
  void RequestRecord();
  // The identity has come with pending action 3: the list is asked for.
  void ContinueWithList();
  void SaveRecord(bool complete);
  // Text replies 14-18 and the sample block (19); MODBUS replies 20-32.
  void TextReply(std::uint16_t id, const std::string& reply);
  void SampleBlock(const std::vector<std::uint8_t>& bytes, std::size_t high);
  void ModbusReply(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t high, bool exception);

  // --- MODBUS requests -----------------------------------------------------------
  void WriteRecorderRegister(std::uint16_t reg, std::uint16_t replyId);
  void ReadRecorderStatus(std::uint16_t replyId);
  void SelectRecord();
  void SelectChannel();

  // --- the window ----------------------------------------------------------------
  void StepProgress(const std::string& text);
  void SetProgressMax(int maximum);
  void SetStatusText(const std::string& text);
  void EnableCommands(bool enabled);
  void InitGrid();
  void ClearListRows();  // the list emptied, caption back
  void ShowRows(std::uint16_t row);  // the grid follows OscCells (row from 1; 0: all rows)
  void ShowRow(int index);           // one grid row (from 0) takes its cells
  void ClearListClick();
  void OnTopOClick();
  void OscListDblClick();
  // The file link of column 4.
  void OscListMouseMove(int row, int col);
  void OscListMouseDown(int row, int col);
  // The row selected in the grid (from 1; 0: none).
  std::uint16_t SelectedRow() const;
  void SelectRow(std::uint16_t row);
  void SetSiteCaption();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Widens a column to a text it shows; the last column also to a wide window.
  void FitColumn(int column, const QString& text);
  void FitLastColumn();
  std::array<int, OscColumnCount> columnNeeds_{};
  TTextWidths cellWidths_;
  int cellGap_ = 0;  // room around a cell's text
  // Files of the records saved by this download that could not be written.
  std::vector<std::string> unsavedFiles_;
  // Ends the exchange with a message (caption "Регистратор сигналов").
  void End(const std::string& text, std::uint8_t kind, bool resetProgress = false);
  // End of a list read: the text, and the note when the list was cut.
  void EndList(const std::string& text, std::uint8_t kind);
  // "Busy" to a request that is repeated; false when the device stayed busy too long.
  bool StillPatient();
  void SendLine(const std::string& command, std::uint16_t replyId);
  void StartSamples();
  void RequestNextBlock();
  void ChannelsDone();
  void ListReply(const std::string& reply);
  void ConfigReply(const std::string& reply);
  void ChannelReply(const std::string& reply);
  void CommandReply(std::uint16_t id, const std::string& reply);
  void RecorderStatus(std::uint16_t id, const std::vector<std::uint8_t>& bytes, std::size_t high, bool exception);
  void RedrawCell(int row, int col, bool linked);

  std::string lastRequest_;  // repeated on "Busy"
  bool busy_ = false;
  // The next list read follows a delete or start that went unanswered.
  bool listAgain_ = false;
  std::chrono::steady_clock::time_point busySince_;
  int progressMax_ = 0;
  // The progress bar and its status text step with every reply; they are
  // drawn once a frame.
  TPaintPacer* progressPacer_ = nullptr;
};

// The one signal recorder window of the program.
extern TOsc* Osc;
