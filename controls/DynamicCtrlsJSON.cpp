/*
 * Keeps named controls in a map and the rest in a list, and applies JSON updates by looking each
 * name up. An entry pairs a control with a weak reference to its window, and lookups test that
 * reference so that a control destroyed by the toolkit is passed over. Registration advances a
 * single id counter, so the host must read the id before it registers the next control.
 */
#include "controls/DynamicCtrlsJSON.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "foundation/TraceLogFile.h"

namespace WindowsLib {

using Pelorvane::TraceLogFile;
using Pelorvane::trace;

namespace {

constexpr const char* kChannel = "Controls";
constexpr size_t kLoggedItemChars = 200;

void logFailedUpdate(const char* what, const nlohmann::json& item) {
  // Replaces invalid UTF-8 instead of throwing: this runs inside a catch handler of loadData,
  // where a new JSON exception would end the whole load.
  std::string text = item.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > kLoggedItemChars) text.resize(kLoggedItemChars);
  trace(TraceLogFile::kDebug, kChannel, "    -> update FAILED: {} JSON: {}", what, text);
}

}  // namespace

// The cast goes from one base of the control across to another and gives null when the control is
// no window. isWindow remembers that, since a null reference alone could also mean a destroyed
// window.
DynamicCtrlsJSON::Entry::Entry(DynamicControlJSON* c)
    : control(c), window(dynamic_cast<wxWindow*>(c)), isWindow(window.get() != nullptr) {
  control->wnd_ = window.get();
}

DynamicControlJSON* DynamicCtrlsJSON::Entry::living() const {
  return !isWindow || window ? control : nullptr;
}

// Deleting one window can destroy registered children with it; their entries then yield null and
// the delete does nothing.
void DynamicCtrlsJSON::release(Entry& entry) {
  // Deleting the object destroys its window too.
  delete entry.living();
  entry.control = nullptr;
}

DynamicCtrlsJSON::~DynamicCtrlsJSON() {
  for (Entry& entry : controls_) release(entry);
  for (auto& [name, entry] : wnds_) release(entry);
  controls_.clear();
  wnds_.clear();
  ids_.clear();
}

void DynamicCtrlsJSON::addControl(DynamicControlJSON* control) {
  controls_.emplace_back(control);
  ++lastId_;
}

void DynamicCtrlsJSON::addNamedControl(DynamicControlJSON* control, const std::string& name) {
  // try_emplace builds no entry when the name is taken, so the refused control gets its only entry
  // in the list.
  if (!wnds_.try_emplace(name, control).second) controls_.emplace_back(control);
  ++lastId_;
  // Registering "a" twice from the start gives ids 20001 and 20002, both mapped to "a".
  ids_[static_cast<unsigned>(lastId_)] = name;
}

bool DynamicCtrlsJSON::onCommand(unsigned id, unsigned code) {
  const auto named = ids_.find(id);
  if (named == ids_.end() || named->second.empty()) return false;
  const auto found = wnds_.find(named->second);
  if (found == wnds_.end() || !found->second.isWindow) return false;
  DynamicControlJSON* control = found->second.living();
  return control && control->acceptsNotification(id, code);
}

std::string DynamicCtrlsJSON::controlNameForId(unsigned id) const {
  const auto named = ids_.find(id);
  return named == ids_.end() ? std::string() : named->second;
}

wxWindow* DynamicCtrlsJSON::findControl(const std::string& name) const {
  const auto found = wnds_.find(name);
  return found == wnds_.end() ? nullptr : found->second.window.get();
}

bool DynamicCtrlsJSON::hasWarnings() const {
  for (const auto& [name, entry] : wnds_) {
    if (const DynamicControlJSON* control = entry.living(); control && control->warnings_ != 0) {
      return true;
    }
  }
  return false;
}

void DynamicCtrlsJSON::loadData(const nlohmann::json& data) {
  for (auto& [name, entry] : wnds_) {
    if (DynamicControlJSON* control = entry.living()) control->warnings_ = 0;
  }
  try {
    // A null value has size zero, so an object without the key is an empty load, while data that
    // is no object throws on indexing.
    static const nlohmann::json kNoItems;
    const nlohmann::json& items =
        data.is_object() && !data.contains("controls_data") ? kNoItems : data["controls_data"];
    trace(TraceLogFile::kDebug, kChannel, "DynamicCtrlsJSON::loadData - controls_data count: {}",
          items.size());
    for (const nlohmann::json& item : items) {
      // Read outside the inner try, so a missing or non-string name ends the load; elements
      // already applied stay applied.
      const std::string name = jsonKey(item, "control_name").get<std::string>();
      trace(TraceLogFile::kDebug, kChannel, "  loadData: updating control: {}", name);
      const auto found = wnds_.find(name);
      DynamicControlJSON* control = found == wnds_.end() ? nullptr : found->second.living();
      if (!control) {
        trace(TraceLogFile::kDebug, kChannel, "    -> control NOT FOUND in wnds_");
        continue;
      }
      try {
        control->update(item);
        trace(TraceLogFile::kDebug, kChannel, "    -> update succeeded");
      } catch (const nlohmann::json::exception& e) {
        logFailedUpdate(e.what(), item);
      } catch (const std::invalid_argument& e) {
        // A value that is no number fails that element only, like a wrong type.
        logFailedUpdate(e.what(), item);
      } catch (const std::out_of_range& e) {
        logFailedUpdate(e.what(), item);
      }
    }
  } catch (const nlohmann::json::exception& e) {
    trace(TraceLogFile::kDebug, kChannel, "loadData exception: '{}'", e.what());
    return;
  }
  // Reached only when the load was not cut short, since the handler above returns first.
  for (auto& [name, entry] : wnds_) {
    if (wxWindow* window = entry.window.get()) window->Refresh();
  }
}

}  // namespace WindowsLib
