#pragma once
// Keys act where the user sees them. In a window given to KeepFocusInSight
// the control that takes the focus, by Tab, a click or code, is scrolled into
// view in every scroll area it lies in (the innermost first), and a list or
// tree that takes it shows its current item. An arrow key the focused control
// leaves unused moves the focus to its neighbour rather than scrolling the
// box away from it.
class QWidget;

void KeepFocusInSight(QWidget* window);
