#pragma once
// Ravik's main window. It owns the settings pages (the page control `Menu`),
// the menus and tool bar, the status bar with progress and the half-second
// tick, and it is the settings model's view of the main window. The exchange
// with the device is the exchange host's (ExchangeHost.h), which the window
// makes and shows.
#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ExchangeHost.h"
#include "app/ExchangeState.h"
#include "app/StatusWidthCheck.h"
#include "settings/MainWindowPort.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QProgressBar;
class TPageControl;
class QTimer;
class QToolBar;
class TPaintPacer;
class TXmlDocument;

class TMain : public QMainWindow, public TMainWindowPort {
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
  TPageControl* Menu;
  QLabel* StatusText;  // status panel 0
  QProgressBar* ProgressBar;
  QTimer* TimerSys;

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

  // Hands a file (document, help, folder) to the desktop; false when the
  // desktop could not open it. Tests record it; unset, the desktop's opener
  // takes the file and a failure it finds later is said on its own.
  std::function<bool(const QString& path)> ShellOpen;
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
  // Opens a file through ShellOpen or the desktop's opener; a failure is
  // shown under `caption`, with its reason.
  void OpenForUser(const std::string& caption, const QString& path);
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
  // Draws the connection summary in the menu bar: at half the window's width,
  // or further left when the text would run past the bar's end, never over
  // the menus; the window is kept wide enough for menus and text side by side.
  void ShowConnectionText();
  // The smallest width the window takes without a long connection text.
  static constexpr int kMinimumWidth = 850;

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

  // The exchange host this window shows.
  TExchangeHost& Host() { return *host_; }

  // --- what the exchange host shows ------------------------------------------------
  // The menus, pages and tool bar; the port settings item with portSetup.
  void EnableWindowControls(bool enable, bool portSetup);
  // A new maximum; the bar starts again at `position`.
  void SetProgressMax(int maximum, int position = 0);
  // One step of the bar with its status text and percentage; an empty text
  // resets the bar.
  void StepProgressBar(const std::string& text);
  // The bar counted anew in maximum steps, keeping the share already shown.
  void RecountProgress(int maximum);
  void ShowStatus(const QString& text, int ticks) override;
  // A description read built the configuration: the head panel and pages,
  // the device's name as caption, the active page's name.
  void ShowReadConfiguration();
  void TimerSysTimer();

  // --- the settings model's view -----------------------------------------------
  TPageControl* PageControl() override { return Menu; }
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
  std::unique_ptr<TExchangeHost> host_;
  // The width the progress bar follows when the window is resized.
  int lastWidth_ = 0;
  int progressWidth_ = 530;
  // The steps the progress bar counts; 0: none.
  int progressMax_ = 0;
  // The progress bar and the status text step with every reply; they are
  // drawn once a frame.
  TPaintPacer* progressPacer_;
  // Which status texts the status panel may have to widen for.
  TStatusWidthCheck statusWidth_;
};

// The one main window of the program.
extern TMain* Main;
