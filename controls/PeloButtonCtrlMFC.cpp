/*
 * Turns three events of a push button into notification codes for the host and lets the host show
 * or hide it. The events are bound in the constructor, before Create makes the window.
 */
#include "controls/PeloButtonCtrlMFC.h"

#include <nlohmann/json.hpp>

namespace WindowsLib {

PeloButtonCtrlMFC::PeloButtonCtrlMFC() {
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { notifyHost(this, kNotifyButtonClicked); });
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
    event.Skip();
    notifyHost(this, kNotifyButtonDoubleClicked);
  });
  // wxWidgets needs focus events skipped, so that the native control can finish losing the focus.
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    notifyHost(this, kNotifyButtonFocusLost);
  });
}

bool PeloButtonCtrlMFC::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                               const wxPoint& pos, const wxSize& size) {
  return wxButton::Create(parent, id, caption, pos, size, windowStyle());
}

// Judged by the code alone; the control's id plays no part.
bool PeloButtonCtrlMFC::acceptsNotification(unsigned, unsigned code) {
  return code == kNotifyButtonClicked || code == kNotifyButtonDoubleClicked ||
         code == kNotifyButtonFocusLost;
}

void PeloButtonCtrlMFC::update(const nlohmann::json& item) { applyVisible(*this, item); }

}  // namespace WindowsLib
