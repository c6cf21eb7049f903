// The base of the application's own dialogs: Enter and Escape never close it (nor press its
// default button), so a dialog ends only through its own buttons and commands. There is no
// escape or affirmative id. User-interface thread only.
#pragma once

#include <wx/dialog.h>

#include <functional>

namespace WindowsLib {

class PeloDialogMFC : public wxDialog {
 public:
  PeloDialogMFC(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_DIALOG_STYLE);

 private:
  void onCharHook(wxKeyEvent& event);
};

// The window a dialog or box opens over: `asked`, or else the program's main window. One made
// without a parent is placed by the window system alone (at first in the screen's corner) and the
// keyboard need not go to it.
wxWindow* dialogOwner(wxWindow* asked);

// Realizes the window before its first show. The toolkit puts off the first show of a window
// whose kind of borders the window manager has not told yet; meanwhile the window stands in the
// screen's corner and the keyboard goes to its default button instead of its first field.
void realizeBeforeShow(wxTopLevelWindow& window);

// Escape cancels the dialog, whichever of its controls has the focus: it ends with wxID_CANCEL, or
// runs `cancel` when one is given. A control that takes Escape itself (an open cell editor) keeps
// it. Bound after a base's own key handling, so it is asked first.
void cancelOnEscape(wxDialog& dialog, std::function<void()> cancel = {});

}  // namespace WindowsLib
