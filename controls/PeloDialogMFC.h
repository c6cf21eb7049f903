// The base of the application's own dialogs: Enter and Escape never close it (nor press its
// default button), so a dialog ends only through its own buttons and commands. There is no
// escape or affirmative id. User-interface thread only.
#pragma once

#include <wx/dialog.h>

namespace WindowsLib {

class PeloDialogMFC : public wxDialog {
 public:
  PeloDialogMFC(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_DIALOG_STYLE);

 private:
  void onCharHook(wxKeyEvent& event);
};

}  // namespace WindowsLib
