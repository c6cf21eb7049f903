// The keyboard focus as a user sees it and as the windows are told of it, for every window of the
// program. Register one for the application's life. User-interface thread only.
//
// Some controls are built of several toolkit widgets, and the toolkit moves the focus onto a part
// the control was never told of: the button of a drop-down list (all of a list without an edit
// field). The control then had the focus on the screen while to wxWidgets nothing had it, so
// FindFocus() gave null, the control got no focus events, and a Tab walk seemed to stop on
// nothing. Such a part's focus is handed to its control as the control's own.
//
// The toolkit also draws no focus mark in a window until a key is pressed there: a dialog opened
// with its default button focused showed nothing focused. Every top-level window shows its focus
// from the start.
#pragma once

namespace Pelorvane::Quayset {

class KeyboardFocus {
 public:
  KeyboardFocus();
  ~KeyboardFocus();
  KeyboardFocus(const KeyboardFocus&) = delete;
  KeyboardFocus& operator=(const KeyboardFocus&) = delete;

 private:
  unsigned long focusIn_ = 0;
  unsigned long focusOut_ = 0;
  unsigned long mapped_ = 0;
};

}  // namespace Pelorvane::Quayset
