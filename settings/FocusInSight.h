#pragma once
// Keys act where the user sees them. In a window given to KeepFocusInSight
// the control that takes the focus, by Tab, a click or code, is scrolled into
// view in every scroll area it lies in (the innermost first), and a list or
// tree that takes it shows its current item.
class QWidget;

void KeepFocusInSight(QWidget* window);
