/*
 * Breaks overlong words before the system's box lays out the text, and turns the box's wxID_*
 * answer into the matching wxYES-style flag.
 */
#include "controls/PeloMessageBox.h"

namespace WindowsLib {

wxString breakLongWords(const wxString& text, size_t lineChars) {
  wxString out;
  out.reserve(text.length());
  // Characters since the last blank or inserted break. The break waits for the next non-blank, so
  // a word of exactly lineChars gets none; with a limit of 4, "abcdefghi" becomes "abcd", "efgh"
  // and "i".
  size_t run = 0;
  for (const wxUniChar c : text) {
    if (wxIsspace(c)) {
      run = 0;
    } else if (run == lineChars) {
      out += '\n';
      run = 0;
    }
    if (!wxIsspace(c)) ++run;
    out += c;
  }
  return out;
}

PeloMessageBox::PeloMessageBox(wxWindow* parent, const wxString& text, const wxString& caption,
                               long style)
    : wxMessageDialog(parent, breakLongWords(text, kLineChars), caption, style) {}

int showMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style) {
  // An icon the caller named is kept.
  if ((style & wxICON_MASK) == 0) {
    style |= (style & wxYES) != 0 ? wxICON_QUESTION : wxICON_INFORMATION;
  }
  PeloMessageBox box(parent, text, caption, style);
  switch (box.ShowModal()) {
    case wxID_YES:
      return wxYES;
    case wxID_NO:
      return wxNO;
    case wxID_CANCEL:
      return wxCANCEL;
    case wxID_HELP:
      return wxHELP;
    // wxID_OK ends here too.
    default:
      return wxOK;
  }
}

}  // namespace WindowsLib
