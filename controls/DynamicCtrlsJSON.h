// The registry of the controls that one configuration view creates from the controls JSON: it
// owns them, hands out their window ids (20001 upward, one per registration, never reused), maps
// ids back to control names, routes notifications, applies a controls-data object and says
// whether any control shows a warning. It creates no window: the host creates the control object,
// registers it, then creates its window with the id lastControlId() gives.
//
// A control whose window its parent destroyed first is forgotten, not deleted twice; the registry
// deletes the others when it goes, so it must not be destroyed from inside one of its controls'
// own event handlers. User-interface thread only.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <wx/weakref.h>
#include <wx/window.h>

#include <map>
#include <string>
#include <vector>

#include "controls/DynamicControlJSON.h"

namespace WindowsLib {

class DynamicCtrlsJSON {
 public:
  static constexpr int kFirstId = 20001;

  DynamicCtrlsJSON() = default;
  virtual ~DynamicCtrlsJSON();
  DynamicCtrlsJSON(const DynamicCtrlsJSON&) = delete;
  DynamicCtrlsJSON& operator=(const DynamicCtrlsJSON&) = delete;

  // A control no update names (a text label); takes ownership.
  void addControl(DynamicControlJSON* control);
  // Takes ownership. A name already registered keeps its first control; the new id then maps to
  // that name, and the refused control is still owned (deleted with the registry).
  void addNamedControl(DynamicControlJSON* control, const std::string& name);
  // The id for the window of the control registered last.
  int lastControlId() const { return lastId_; }

  // Whether the named control behind `id` reports this notification; false for ids of labels,
  // ids never handed out and controls whose window is gone.
  bool onCommand(unsigned id, unsigned code);
  // Empty when `id` was not handed to a named control.
  std::string controlNameForId(unsigned id) const;
  // Null when no living control has that name.
  wxWindow* findControl(const std::string& name) const;
  bool hasWarnings() const;

  // Applies every element of data["controls_data"] to the control its "control_name" names and
  // then invalidates every named control. An element that names no control, or whose update
  // meets a key of the wrong type or a value that is no number, is logged and skipped; a
  // malformed object ends the load (logged). Diagnostics go to the trace log at DEBUG.
  void loadData(const nlohmann::json& data);

 private:
  struct Entry {
    explicit Entry(DynamicControlJSON* control);
    // Null once the window was destroyed by someone else.
    DynamicControlJSON* living() const;

    DynamicControlJSON* control;
    wxWeakRef<wxWindow> window;
    bool isWindow;
  };
  static void release(Entry& entry);

  std::vector<Entry> controls_;            // labels and refused duplicates
  std::map<std::string, Entry> wnds_;      // named controls
  std::map<unsigned, std::string> ids_;    // id -> name of a named registration
  int lastId_ = kFirstId - 1;
};

}  // namespace WindowsLib
