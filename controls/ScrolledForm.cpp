#include "controls/ScrolledForm.h"

#include <wx/wupdlock.h>

namespace WindowsLib {

ScrolledForm::ScrolledForm(wxWindow* parent, wxWindowID id) : wxScrolledWindow(parent, id) {}

void ScrolledForm::ScrollWindow(int dx, int dy, const wxRect*) {
  if (dx == 0 && dy == 0) return;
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

}  // namespace WindowsLib
