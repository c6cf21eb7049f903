// The numeric edit box of a configuration view. Keys are filtered as the user types (digits, one
// separator with at most `decimalPlaces_` digits after it, the keypad's minus in front; Space
// beeps, Enter is eaten). It reports text changes (kNotifyTextChanged), also those an update
// makes, and the loss of the focus (kNotifyFocusLost). User-interface thread only.
#pragma once

#include <wx/textctrl.h>

#include "controls/DynamicControlJSON.h"
#include "controls/EditBoxKeyRules.h"

namespace WindowsLib {

class PeloEditBoxMFC : public wxTextCtrl, public DynamicControlJSON {
 public:
  explicit PeloEditBoxMFC(bool bordered);

  long windowStyle() const;
  bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  bool acceptsNotification(unsigned id, unsigned code) override;
  // Reads "value" and "visible".
  void update(const nlohmann::json& item) override;

  bool bordered() const { return bordered_; }
  bool allowNegative() const { return allowNegative_; }
  int decimalPlaces() const { return decimalPlaces_; }

 private:
  void onKeyDown(wxKeyEvent& event);

  bool bordered_;
  bool allowNegative_ = true;
  int decimalPlaces_ = 2;
};

}  // namespace WindowsLib
