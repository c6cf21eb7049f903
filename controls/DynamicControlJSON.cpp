/*
 * Supplies what the JSON-driven controls share: thawing on update, reporting to the host, and
 * checked reads of an element's keys.
 */
#include "controls/DynamicControlJSON.h"

#include <nlohmann/json.hpp>
#include <wx/window.h>

namespace WindowsLib {

wxDEFINE_EVENT(EVT_DYNAMIC_CONTROL_COMMAND, wxCommandEvent);

void DynamicControlJSON::update(const nlohmann::json&) {
  if (wnd_ && wnd_->IsFrozen()) wnd_->Thaw();
}

void DynamicControlJSON::notifyHost(wxWindow* window, unsigned code) {
  wxCommandEvent event(EVT_DYNAMIC_CONTROL_COMMAND, window->GetId());
  event.SetInt(static_cast<int>(code));
  event.SetEventObject(window);
  window->ProcessWindowEvent(event);
}

const nlohmann::json& jsonKey(const nlohmann::json& item, const char* key) {
  // Indexing a const object does not check for a missing key, so objects go through at(); other
  // values throw from operator[].
  return item.is_object() ? item.at(key) : item[key];
}

void applyVisible(wxWindow& window, const nlohmann::json& item) {
  window.Show(jsonKey(item, "visible").get<bool>());
}

}  // namespace WindowsLib
