// The second base of every control that a configuration view creates from the controls JSON: it
// lets the registry (DynamicCtrlsJSON) reach the control's window, ask whether a notification is
// one the control reports, and apply one element of "controls_data". User-interface thread only.
//
// The controls report to their host with one command event, EVT_DYNAMIC_CONTROL_COMMAND, which
// carries the control's window id and, as its int, one of the notification codes below; it goes
// up the parent chain like any command event, so the host binds it once on the view and hands
// (GetId(), GetInt()) to DynamicCtrlsJSON::onCommand.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <wx/event.h>

class wxWindow;

namespace WindowsLib {

inline constexpr unsigned kNotifyButtonClicked = 0;
inline constexpr unsigned kNotifyButtonDoubleClicked = 5;
inline constexpr unsigned kNotifyButtonFocusLost = 7;
inline constexpr unsigned kNotifyComboSelection = 9;
inline constexpr unsigned kNotifyFocusLost = 0x200;
inline constexpr unsigned kNotifyTextChanged = 0x300;

wxDECLARE_EVENT(EVT_DYNAMIC_CONTROL_COMMAND, wxCommandEvent);

class ICmdJSON {
 public:
  virtual ~ICmdJSON() = default;
  // Whether the control reports this notification to its host.
  virtual bool acceptsNotification(unsigned id, unsigned code) = 0;
};

class DynamicControlJSON : public ICmdJSON {
 public:
  // Applies one element of "controls_data". The JSON library's exceptions report a key of the
  // wrong type or a missing one; the base only lets the window draw again.
  virtual void update(const nlohmann::json& item);

  wxWindow* window() const { return wnd_; }
  int warnings() const { return warnings_; }

 protected:
  // Sends EVT_DYNAMIC_CONTROL_COMMAND with `code` from `window` to its host.
  static void notifyHost(wxWindow* window, unsigned code);
  void setWarnings(int warnings) { warnings_ = warnings; }

 private:
  friend class DynamicCtrlsJSON;

  wxWindow* wnd_ = nullptr;  // this control as a window, set at registration
  int warnings_ = 0;         // counted by the combo box only; reset by every load
};

// item[key] for an object (a missing key throws the library's out_of_range); for any other value
// the library's type error, as indexing it would raise. Never reads beyond the value.
const nlohmann::json& jsonKey(const nlohmann::json& item, const char* key);
// Shows or hides the window as item["visible"] says.
void applyVisible(wxWindow& window, const nlohmann::json& item);

}  // namespace WindowsLib
