/*
 * Puts each key press through the filter before the text control acts on it, and reports changes
 * and the loss of the focus to the host. filterEditBoxKey makes the decision; onKeyDown only
 * gathers its input and carries out the verdict. SetValue raises the same text event as typing, so
 * an update that alters the text is reported too.
 */
#include "controls/PeloEditBoxMFC.h"

#include <nlohmann/json.hpp>

#include "controls/ModalPrompts.h"

namespace WindowsLib {

// The border choice must be stored before Create, which reads it through windowStyle().
PeloEditBoxMFC::PeloEditBoxMFC(bool bordered) : bordered_(bordered) {
  Bind(wxEVT_KEY_DOWN, &PeloEditBoxMFC::onKeyDown, this);
  Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    notifyHost(this, kNotifyTextChanged);
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    notifyHost(this, kNotifyFocusLost);
  });
}

long PeloEditBoxMFC::windowStyle() const { return bordered_ ? wxBORDER_SIMPLE : wxBORDER_NONE; }

bool PeloEditBoxMFC::Create(wxWindow* parent, wxWindowID id, const wxString& value,
                            const wxPoint& pos, const wxSize& size) {
  return wxTextCtrl::Create(parent, id, value, pos, size, windowStyle());
}

bool PeloEditBoxMFC::acceptsNotification(unsigned, unsigned code) {
  return code == kNotifyTextChanged || code == kNotifyFocusLost;
}

void PeloEditBoxMFC::update(const nlohmann::json& item) {
  const wxString value = wxString::FromUTF8(jsonKey(item, "value").get<std::string>());
  // The same text again would report a change the user never made, and a host that answers a
  // change with new controls data would come straight back here.
  if (value != GetValue()) SetValue(value);
  applyVisible(*this, item);
}

void PeloEditBoxMFC::onKeyDown(wxKeyEvent& event) {
  // With nothing selected, both ends are the caret position.
  long start = 0, end = 0;
  GetSelection(&start, &end);
  switch (filterEditBoxKey(event.GetKeyCode(), event.ControlDown(), GetValue().utf8_string(),
                           start, end, {allowNegative_, decimalPlaces_},
                           numericLocaleChars())) {
    case KeyVerdict::kPass:
      // Only a skipped key-down goes on to become a character in the box; in the other cases the
      // text stays as it is.
      event.Skip();
      return;
    case KeyVerdict::kRefuse:
      ringBell();
      return;
    case KeyVerdict::kEat:
      return;
  }
}

}  // namespace WindowsLib
