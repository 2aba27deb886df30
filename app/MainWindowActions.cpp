/*
 * The one shared action set; the port item changes only when it is set.
 */
#include "app/MainWindowActions.h"

#include <QAction>

TMainWindowActions MainWindowActions;

void TMainWindowActions::EnablePortSetup(bool enabled) const {
  if (PortSetup) PortSetup->setEnabled(enabled);
}
