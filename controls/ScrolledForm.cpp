#include "controls/ScrolledForm.h"

#include <gtk/gtk.h>
#include <wx/wupdlock.h>

namespace WindowsLib {

ScrolledForm::ScrolledForm(wxWindow* parent, wxWindowID id) : wxScrolledWindow(parent, id) {
  // A scroll bar of its own beside the controls: the toolkit's overlay bar fades in and out over
  // the form for a second or two after each pane beside it moves, redrawing its column each frame.
  if (GTK_IS_SCROLLED_WINDOW(GetHandle())) {
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(GetHandle()), FALSE);
  }
}

void ScrolledForm::ScrollWindow(int dx, int dy, const wxRect*) {
  if (dx == 0 && dy == 0) return;
  moved_ += wxPoint(dx, dy);
  {
    wxWindowUpdateLocker frozen(this);
    for (wxWindow* child : GetChildren()) {
      if (child->IsTopLevel()) continue;
      // A child may come to stand at -1, which is no default position here.
      child->Move(child->GetPosition() + wxPoint(dx, dy),
                  wxSIZE_USE_EXISTING | wxSIZE_ALLOW_MINUS_ONE);
    }
  }
  Refresh();
}

void ScrolledForm::AdjustScrollbars() {
  const wxPoint before = GetViewStart();
  const wxPoint movedBefore = moved_;
  wxScrolledWindow::AdjustScrollbars();
  int unitX = 0;
  int unitY = 0;
  GetScrollPixelsPerUnit(&unitX, &unitY);
  const wxPoint shift = before - GetViewStart();
  // Only what the base (or a layout it set off) left undone.
  const wxPoint rest = wxPoint(shift.x * unitX, shift.y * unitY) - (moved_ - movedBefore);
  if (rest != wxPoint()) ScrollWindow(rest.x, rest.y);
}

}  // namespace WindowsLib
