#pragma once
// The main window's actions that the monitoring windows use: the tool
// buttons that show and hide them, the port settings item that stays
// disabled while an automatic reading is on, and the toggle that shows a
// monitoring window beside the main window. The main window fills them in;
// without one the actions are null and the toggle is unset.
#include <QPoint>
#include <functional>

class QAction;
class QWidget;

struct TMainWindowActions {
  QAction* ShowMsr = nullptr;
  QAction* ShowEvent = nullptr;
  QAction* ShowOsc = nullptr;
  QAction* PortSetup = nullptr;
  // A shown window is closed and its button released; otherwise the button
  // is pressed and the window shown at offset from the main window's top
  // left corner, outside service mode staying on top (its stay-on-top item
  // checked).
  std::function<void(QAction* button, QWidget* window, QAction* onTopItem, QPoint offset)> ToggleMonitorWindow;
  // The port settings item follows enabled (when there is one).
  void EnablePortSetup(bool enabled) const;
};

extern TMainWindowActions MainWindowActions;
