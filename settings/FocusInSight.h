#pragma once
// Keys act where the user sees them. In a window given to KeepFocusInSight
// the control that takes the focus, by Tab, a click or code, is scrolled into
// view in every scroll area it lies in (the innermost first), and a list or
// tree that takes it shows its current item. An arrow key the focused control
// leaves unused moves the focus to its neighbour rather than scrolling the
// box away from it.
#include <functional>

class QRect;
class QWidget;

void KeepFocusInSight(QWidget* window);

// A key scrolled a box while a control inside its `content` had the focus.
// Unless the control is still seen whole within `seen` (a part of `view`),
// the focus goes to the control seen whole there nearest to it, among those
// `mayTake` accepts when given; with none in view, `showAgain` scrolls the
// focused control back into view.
void FocusFollowsScroll(QWidget* content, const QWidget* view, const QRect& seen,
                        const std::function<void(QWidget*)>& showAgain,
                        const std::function<bool(const QWidget*)>& mayTake = {});
