#pragma once
// What the settings model needs of the main window: the page control that
// holds the menu pages, the head panel, caption and status texts, the service
// mode, and the showing and hiding of menus and rows. The main window fills
// this in; tests use a plain implementation without a window.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

class TPageControl;

// One open or save file dialog as the settings files ask for it. The filter
// is written as pairs "caption|patterns", separated by "|"; FilterIndex
// counts its pairs from 1.
class QFileDialog;

struct TFileDialogRequest {
  bool Save = false;
  QString Folder;    // the folder the dialog opens in
  QString FileName;  // the proposed name (save dialog)
  QString Filter;
  int FilterIndex = 1;
  QString Title;  // the dialog's caption; empty: the platform's own
};

// What the user did with a file dialog.
struct TFileDialogResult {
  bool Accepted = false;  // false: cancelled
  QString FileName;       // full path of the chosen file
  int FilterIndex = 1;    // the filter pair chosen
};

// The request's filter as the file dialog takes it: one "caption (patterns)"
// per pair, the patterns separated by blanks, so the dialog lists the files
// they match.
QStringList QtFileDialogFilters(const QString& filter);

// Sets up a save dialog for request as the program shows it. A proposed
// folder that is not there yet (the archive's folders are made only once the
// user confirms) opens the dialog in the nearest folder that is, with the
// rest of the path in front of the proposed name.
void PrepareSaveDialog(QFileDialog& dialog, const TFileDialogRequest& request);

// Answers file dialogs in place of the user (see MainWindowPortSeam.h).
using FileDialogAnswerer = std::function<TFileDialogResult(const TFileDialogRequest&)>;
// Installs an answerer (an empty one restores the real dialog) and returns
// the previous one.
FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer);

class TMainWindowPort {
 public:
  virtual ~TMainWindowPort() = default;

  // The page control `Menu`: one tab per menu page.
  virtual TPageControl* PageControl() = 0;
  // Width of the main window; new rows are made 50 pixels narrower.
  virtual int MainWidth() const { return 1000; }
  // Service mode: "НАСТРОЙКА" menus are shown only while it is on.
  virtual bool RirevMode() const { return false; }

  virtual void SetHeadPanelVisible(bool /*visible*/) {}
  virtual void SetCurTabName(const QString& /*text*/) {}
  virtual void SetCaption(const QString& /*text*/) {}
  virtual void ShowStatus(const QString& /*text*/, int /*ticks*/) {}
  // The page control is hidden while a whole configuration is being built.
  virtual void SetPageControlVisible(bool visible);
  // The mouse wheel scrolls the page only while no row's list is open.
  virtual void SetWheelEnabled(bool /*enabled*/) {}

  // Show or hide a menu's tab (with its linked rows) and one row; menu and
  // item are zero-based. The default is the settings model's own rule:
  // renumbering of the visible tabs and stacking of the visible rows.
  virtual void SetMenuVisible(uint16_t menu, bool visible);
  virtual void SetItemVisible(uint16_t menu, uint16_t item, bool visible);

  // --- what the settings files need of the main window's unit ---------------
  // The defaults keep the state here, so tests need no main window; the main
  // window overrides them to use its own globals.

  // Base folder of the device archive, ending in "/". Default: the program
  // folder until something is set.
  virtual QString ArchiveDir() const;
  virtual void SetArchiveDir(const QString& folder);

  // The answer of the last scope question (0 all, 1 current or "Да",
  // 2 "Нет" or not asked, 3 cancelled).
  virtual uint8_t ExchangeScope() const { return exchangeScope_; }
  virtual void SetExchangeScope(uint8_t scope) { exchangeScope_ = scope; }

  // The identity stored in the open configuration as the device-information
  // window shows it in its configuration column: object, substation,
  // connection, serial number ("---" when empty). The main window also lets
  // the information window take the link's MODBUS settings from it.
  virtual std::array<QString, 4> ConfigIdentity();

  // Shows an open or save dialog; the installed answerer takes its place.
  virtual TFileDialogResult RunFileDialog(const TFileDialogRequest& request);

  // --- what the settings reports need (ModbusMap.h) ---------------------------
  // Fills the device-information window's configuration column from the open
  // configuration and returns it: rows 1..8 are modification, order code,
  // serial number, firmware version, object, substation, connection, MODBUS
  // address ("---" where it shows nothing); index 0 is unused.
  virtual std::array<QString, 9> FillInfoFromConfig();
  // Sets every value of the device-information window back to "---".
  virtual void ClearInfo() {}
  // True while the configuration is still being read from the device.
  virtual bool ConfigurationBeingBuilt() const { return false; }

 private:
  QString archiveDir_;
  uint8_t exchangeScope_ = 2;
};

// The main window as the settings model sees it; must be set before a
// configuration is loaded.
extern TMainWindowPort* MainPort;
