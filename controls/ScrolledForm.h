// The scrolled page of a configuration form. It scrolls as a wxScrolledWindow does, but moves its
// controls itself, so controls it hides cost nothing when it scrolls. User-interface thread only.
#pragma once

#include <wx/scrolwin.h>

namespace WindowsLib {

class ScrolledForm : public wxScrolledWindow {
 public:
  ScrolledForm(wxWindow* parent, wxWindowID id);

  // wxGTK 3.2 scrolls a window by shifting the allocation of every child widget, hidden ones
  // included, and GTK 3 refuses a hidden widget's allocation with "gtk_widget_set_allocation:
  // assertion '_gtk_widget_get_visible (widget) || _gtk_widget_is_toplevel (widget)' failed",
  // once for each hidden control at each step. The form hides the controls a configuration does
  // not use, so it moves its children through wxWidgets instead, which lays out only the shown.
  void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;
  // wxGTK 3.2 sets the view start back to the top-left corner when the page grows past what it
  // holds, without scrolling the window there: the controls follow here, so none stays where the
  // scrolled page had it.
  void AdjustScrollbars() override;

 private:
  wxPoint moved_;  // how far ScrollWindow moved the controls, in all
};

}  // namespace WindowsLib
