#pragma once
// What the settings model needs of the main window: the page control that
// holds the menu pages, the head panel, caption and status texts, the service
// mode, and the showing and hiding of menus and rows. The main window fills
// this in; tests use a plain implementation without a window.
#include <QString>
#include <cstdint>

class QTabWidget;

class TMainWindowPort {
 public:
  virtual ~TMainWindowPort() = default;

  // The page control `Menu`: one tab per menu page.
  virtual QTabWidget* PageControl() = 0;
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
};

// The main window as the settings model sees it; must be set before a
// configuration is loaded.
extern TMainWindowPort* MainPort;
