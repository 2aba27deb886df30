#include "MainWindowPort.h"

#include <QTabWidget>

#include "Interrelations.h"

TMainWindowPort* MainPort = nullptr;

void TMainWindowPort::SetPageControlVisible(bool visible) {
  if (QTabWidget* tabs = PageControl()) tabs->setVisible(visible);
}

void TMainWindowPort::SetMenuVisible(uint16_t menu, bool visible) { ApplyMenuVisible(menu, visible); }

void TMainWindowPort::SetItemVisible(uint16_t menu, uint16_t item, bool visible) {
  ApplyItemVisible(menu, item, visible);
}
