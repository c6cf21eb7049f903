// The push button of a configuration view. Its caption is the control's name, set by the host;
// an update only shows or hides it. It reports a click (kNotifyButtonClicked), a double click and
// the loss of the focus. User-interface thread only.
#pragma once

#include <wx/button.h>

#include "controls/DynamicControlJSON.h"

namespace WindowsLib {

class PeloButtonCtrlMFC : public wxButton, public DynamicControlJSON {
 public:
  PeloButtonCtrlMFC();

  static long windowStyle() { return 0; }  // caption centred both ways
  bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  bool acceptsNotification(unsigned id, unsigned code) override;
  // Reads "visible".
  void update(const nlohmann::json& item) override;
};

}  // namespace WindowsLib
