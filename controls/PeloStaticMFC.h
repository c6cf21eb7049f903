// The text label of a configuration view: black text on the button-face colour. No update names
// it; it reports every notification. User-interface thread only.
#pragma once

#include <wx/stattext.h>

#include "controls/DynamicControlJSON.h"

namespace WindowsLib {

class PeloStaticMFC : public wxStaticText, public DynamicControlJSON {
 public:
  PeloStaticMFC() = default;

  // Visible, with the label's colours.
  bool Create(wxWindow* parent, wxWindowID id, const wxString& text,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  bool acceptsNotification(unsigned id, unsigned code) override;
};

}  // namespace WindowsLib
