#include "controls/ModalTooltipGuard.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <vector>

namespace WindowsLib {

namespace {

// The modal dialogs a guard saw open and not yet end. A native message box runs a loop of the
// toolkit's own and never counts as modal to wxWidgets, yet is announced to the guard as any
// modal dialog is.
std::vector<const wxDialog*>& runningDialogs() {
  static std::vector<const wxDialog*> running;
  return running;
}

// Whether a guard saw a popup menu or a drop-down list open and not yet close.
bool& menuOpen() {
  static bool open = false;
  return open;
}

}  // namespace

bool isBehindModalDialog(wxWindow* window) {
  const wxWindow* own = wxGetTopLevelParent(window);
  for (const wxDialog* dialog : runningDialogs()) {
    if (dialog != own) return true;
  }
  for (wxWindow* top : wxTopLevelWindows) {
    const auto* dialog = dynamic_cast<wxDialog*>(top);
    if (dialog != nullptr && dialog != own && dialog->IsModal()) return true;
  }
  return false;
}

bool tooltipWouldCover(wxWindow* window) { return menuOpen() || isBehindModalDialog(window); }

ModalTooltipGuard::ModalTooltipGuard() {
  Register();
  wxEvtHandler::AddFilter(this);
}

ModalTooltipGuard::~ModalTooltipGuard() {
  wxEvtHandler::RemoveFilter(this);
  Unregister();
  if (menusOpen_ > 0) menuOpen() = false;
}

void ModalTooltipGuard::takeFrom(wxWindow* window, Taken& taken) {
  const wxString text = window->GetToolTipText();
  if (!text.empty()) {
    taken.emplace_back(window, text);
    window->UnsetToolTip();
  }
  for (wxWindow* child : window->GetChildren()) {
    // A dialog among a frame's children is a top-level window of its own.
    if (!child->IsTopLevel()) takeFrom(child, taken);
  }
}

void ModalTooltipGuard::hold(const void* owner, const wxWindow* kept) {
  Taken taken;
  for (wxWindow* window : wxTopLevelWindows) {
    if (window != kept) takeFrom(window, taken);
  }
  taken_.emplace_back(owner, std::move(taken));
}

void ModalTooltipGuard::release(const void* owner) {
  auto entry = std::find_if(taken_.begin(), taken_.end(),
                            [&](const auto& each) { return each.first == owner; });
  if (entry == taken_.end()) return;
  if (entry + 1 != taken_.end()) {
    // A dialog opened meanwhile still runs: what this hold took comes back when it ends.
    Taken& above = (entry + 1)->second;
    above.insert(above.end(), entry->second.begin(), entry->second.end());
    taken_.erase(entry);
    return;
  }
  const Taken taken = std::move(entry->second);
  taken_.erase(entry);
  // A window that set a tooltip of its own meanwhile keeps it.
  for (const auto& [window, text] : taken) {
    if (window && window->GetToolTipText().empty()) window->SetToolTip(text);
  }
}

int ModalTooltipGuard::Enter(wxDialog* dialog) {
  hold(dialog, dialog);
  runningDialogs().push_back(dialog);
  return wxID_NONE;
}

void ModalTooltipGuard::Exit(wxDialog* dialog) {
  bool running = false;
  for (const auto& entry : taken_) running = running || entry.first == dialog;
  while (running && !taken_.empty()) {
    const void* ended = taken_.back().first;
    if (ended == &menusOpen_) {
      // Left open by a dialog that ended under it.
      menusOpen_ = 0;
      menuOpen() = false;
    }
    release(ended);
    std::vector<const wxDialog*>& shown = runningDialogs();
    shown.erase(std::remove(shown.begin(), shown.end(), ended), shown.end());
    running = ended != dialog;
  }
}

int ModalTooltipGuard::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_MENU_OPEN || type == wxEVT_COMBOBOX_DROPDOWN) {
    if (menusOpen_++ == 0) {
      hold(&menusOpen_, nullptr);
      menuOpen() = true;
    }
  } else if (type == wxEVT_MENU_CLOSE || type == wxEVT_COMBOBOX_CLOSEUP) {
    if (menusOpen_ > 0 && --menusOpen_ == 0) {
      menuOpen() = false;
      release(&menusOpen_);
    }
  }
  return Event_Skip;
}

}  // namespace WindowsLib
