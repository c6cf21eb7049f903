// The program's message box: the window system's box, with a name or path longer than a line
// broken over several lines, so that the box stays within the screen. GTK's box wraps between
// words only, and one unbroken name made it as wide as the name. User-interface thread only.
#pragma once

#include <wx/msgdlg.h>

namespace WindowsLib {

// The text with every run of characters without a blank longer than `lineChars` broken after
// each `lineChars` characters; the rest as it was.
wxString breakLongWords(const wxString& text, size_t lineChars);

class PeloMessageBox : public wxMessageDialog {
 public:
  // The characters a line of the box holds at most, as the window system wraps it.
  static constexpr size_t kLineChars = 60;

  PeloMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style);
};

// The box as wxMessageBox shows it (an icon chosen when the style names none), with its answer:
// wxOK, wxYES, wxNO or wxCANCEL.
int showMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style);

}  // namespace WindowsLib
