/*
 * Creates the label in two steps, the native control first and its colours only once that
 * succeeded, and lets through notifications of whatever code.
 */
#include "controls/PeloStaticMFC.h"

#include <wx/settings.h>

namespace WindowsLib {

bool PeloStaticMFC::Create(wxWindow* parent, wxWindowID id, const wxString& text,
                           const wxPoint& pos, const wxSize& size) {
  if (!wxStaticText::Create(parent, id, text, pos, size)) return false;
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetForegroundColour(*wxBLACK);
  return true;
}

bool PeloStaticMFC::acceptsNotification(unsigned, unsigned) { return true; }

}  // namespace WindowsLib
